/*
 * Checks XMP properties against the predefined XMP 2004 schemas and against schema-declared types.
 * Two static texts, one line per property, are parsed once into lookup maps. There is one map for
 * the base table and one for PDF/A-2 and PDF/A-3, where the additions take precedence. Matching a
 * value to a type first normalises the type name with xmp_type_key. matches_key then walks the
 * value: language alternatives, bag/seq/alt arrays, built-in structures, extension-declared types
 * and finally scalar shapes. Structures and arrays recurse back into matches_key one level deeper.
 * The inspect functions walk an rdf:RDF tree and return sorted, de-duplicated sets of offending
 * property names or numeric codes.
 */
#include "tarn/xmp/predefined.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarn/syntax/xml_safety.hpp"
#include "tarn/xmp/date.hpp"
#include "tarn/xmp/extension.hpp"
#include "tarn/xmp/namespaces.hpp"
#include "tarn/xmp/unicode.hpp"

namespace tarn {

namespace {

using xml::Node;

// ---------------------------------------------------------------------------
// The tables, one "{namespace}Name=type" line per property. The additions
// are read only for PDF/A-2 and PDF/A-3, and win over the base table where
// both name a property.

constexpr std::string_view kBaseTable =
    "{http://ns.adobe.com/exif/1.0/}ApertureValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}BrightnessValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}CFAPattern=cfapattern\n"
    "{http://ns.adobe.com/exif/1.0/}ColorSpace=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ComponentsConfiguration=seq integer\n"
    "{http://ns.adobe.com/exif/1.0/}CompressedBitsPerPixel=rational\n"
    "{http://ns.adobe.com/exif/1.0/}Contrast=integer\n"
    "{http://ns.adobe.com/exif/1.0/}CustomRendered=integer\n"
    "{http://ns.adobe.com/exif/1.0/}DateTimeDigitized=date\n"
    "{http://ns.adobe.com/exif/1.0/}DateTimeOriginal=date\n"
    "{http://ns.adobe.com/exif/1.0/}DeviceSettingDescription=devicesettings\n"
    "{http://ns.adobe.com/exif/1.0/}DigitalZoomRatio=rational\n"
    "{http://ns.adobe.com/exif/1.0/}ExifVersion=text\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureBiasValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureIndex=rational\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureMode=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureProgram=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureTime=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FNumber=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FileSource=integer\n"
    "{http://ns.adobe.com/exif/1.0/}Flash=flash\n"
    "{http://ns.adobe.com/exif/1.0/}FlashEnergy=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FlashpixVersion=text\n"
    "{http://ns.adobe.com/exif/1.0/}FocalLength=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FocalLengthIn35mmFilm=integer\n"
    "{http://ns.adobe.com/exif/1.0/}FocalPlaneResolutionUnit=integer\n"
    "{http://ns.adobe.com/exif/1.0/}FocalPlaneXResolution=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FocalPlaneYResolution=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSAltitude=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSAltitudeRef=integer\n"
    "{http://ns.adobe.com/exif/1.0/}GPSAreaInformation=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDOP=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestBearing=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestBearingRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestDistance=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestDistanceRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestLatitude=gpscoordinate\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestLongitude=gpscoordinate\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDifferential=integer\n"
    "{http://ns.adobe.com/exif/1.0/}GPSImgDirection=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSImgDirectionRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSLatitude=gpscoordinate\n"
    "{http://ns.adobe.com/exif/1.0/}GPSLongitude=gpscoordinate\n"
    "{http://ns.adobe.com/exif/1.0/}GPSMapDatum=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSMeasureMode=integer\n"
    "{http://ns.adobe.com/exif/1.0/}GPSProcessingMethod=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSSatellites=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSSpeed=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSSpeedRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSStatus=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSTimeStamp=date\n"
    "{http://ns.adobe.com/exif/1.0/}GPSTrack=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSTrackRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSVersionID=text\n"
    "{http://ns.adobe.com/exif/1.0/}GainControl=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ISOSpeedRatings=seq integer\n"
    "{http://ns.adobe.com/exif/1.0/}ImageUniqueID=text\n"
    "{http://ns.adobe.com/exif/1.0/}LightSource=integer\n"
    "{http://ns.adobe.com/exif/1.0/}MakerNote=text\n"
    "{http://ns.adobe.com/exif/1.0/}MaxApertureValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}MeteringMode=integer\n"
    "{http://ns.adobe.com/exif/1.0/}OECF=oecf/sfr\n"
    "{http://ns.adobe.com/exif/1.0/}PixelXDimension=integer\n"
    "{http://ns.adobe.com/exif/1.0/}PixelYDimension=integer\n"
    "{http://ns.adobe.com/exif/1.0/}RelatedSoundFile=text\n"
    "{http://ns.adobe.com/exif/1.0/}Saturation=integer\n"
    "{http://ns.adobe.com/exif/1.0/}SceneCaptureType=integer\n"
    "{http://ns.adobe.com/exif/1.0/}SceneType=integer\n"
    "{http://ns.adobe.com/exif/1.0/}SensingMethod=integer\n"
    "{http://ns.adobe.com/exif/1.0/}Sharpness=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ShutterSpeedValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}SpatialFrequencyResponse=oecf/sfr\n"
    "{http://ns.adobe.com/exif/1.0/}SpectralSensitivity=text\n"
    "{http://ns.adobe.com/exif/1.0/}SubjectArea=seq integer\n"
    "{http://ns.adobe.com/exif/1.0/}SubjectDistance=rational\n"
    "{http://ns.adobe.com/exif/1.0/}SubjectDistanceRange=integer\n"
    "{http://ns.adobe.com/exif/1.0/}SubjectLocation=seq integer\n"
    "{http://ns.adobe.com/exif/1.0/}UserComment=lang alt\n"
    "{http://ns.adobe.com/exif/1.0/}WhiteBalance=integer\n"
    "{http://ns.adobe.com/pdf/1.3/}Keywords=text\n"
    "{http://ns.adobe.com/pdf/1.3/}PDFVersion=text\n"
    "{http://ns.adobe.com/pdf/1.3/}Producer=agentname\n"
    "{http://ns.adobe.com/photoshop/1.0/}AuthorsPosition=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}CaptionWriter=propername\n"
    "{http://ns.adobe.com/photoshop/1.0/}Category=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}City=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Country=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Credit=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}DateCreated=date\n"
    "{http://ns.adobe.com/photoshop/1.0/}Headline=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Instructions=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Source=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}State=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}SupplementalCategories=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}TransmissionReference=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Urgency=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Artist=propername\n"
    "{http://ns.adobe.com/tiff/1.0/}BitsPerSample=seq integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Compression=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Copyright=lang alt\n"
    "{http://ns.adobe.com/tiff/1.0/}DateTime=date\n"
    "{http://ns.adobe.com/tiff/1.0/}ImageDescription=lang alt\n"
    "{http://ns.adobe.com/tiff/1.0/}ImageLength=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}ImageWidth=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Make=propername\n"
    "{http://ns.adobe.com/tiff/1.0/}Model=propername\n"
    "{http://ns.adobe.com/tiff/1.0/}Orientation=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}PhotometricInterpretation=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}PlanarConfiguration=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}PrimaryChromaticities=seq rational\n"
    "{http://ns.adobe.com/tiff/1.0/}ReferenceBlackWhite=seq rational\n"
    "{http://ns.adobe.com/tiff/1.0/}ResolutionUnit=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}SamplesPerPixel=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Software=agentname\n"
    "{http://ns.adobe.com/tiff/1.0/}TransferFunction=seq integer\n"
    "{http://ns.adobe.com/tiff/1.0/}WhitePoint=seq rational\n"
    "{http://ns.adobe.com/tiff/1.0/}XResolution=rational\n"
    "{http://ns.adobe.com/tiff/1.0/}YCbCrCoefficients=seq rational\n"
    "{http://ns.adobe.com/tiff/1.0/}YCbCrPositioning=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}YCbCrSubSampling=seq integer\n"
    "{http://ns.adobe.com/tiff/1.0/}YResolution=rational\n"
    "{http://ns.adobe.com/xap/1.0/bj/}JobRef=bag job\n"
    "{http://ns.adobe.com/xap/1.0/mm/}DerivedFrom=resourceref\n"
    "{http://ns.adobe.com/xap/1.0/mm/}DocumentID=uri\n"
    "{http://ns.adobe.com/xap/1.0/mm/}History=seq resourceevent\n"
    "{http://ns.adobe.com/xap/1.0/mm/}InstanceID=uri\n"
    "{http://ns.adobe.com/xap/1.0/mm/}LastURL=url\n"
    "{http://ns.adobe.com/xap/1.0/mm/}ManageTo=uri\n"
    "{http://ns.adobe.com/xap/1.0/mm/}ManageUI=uri\n"
    "{http://ns.adobe.com/xap/1.0/mm/}ManagedFrom=resourceref\n"
    "{http://ns.adobe.com/xap/1.0/mm/}Manager=agentname\n"
    "{http://ns.adobe.com/xap/1.0/mm/}ManagerVariant=text\n"
    "{http://ns.adobe.com/xap/1.0/mm/}RenditionClass=renditionclass\n"
    "{http://ns.adobe.com/xap/1.0/mm/}RenditionOf=resourceref\n"
    "{http://ns.adobe.com/xap/1.0/mm/}RenditionParams=text\n"
    "{http://ns.adobe.com/xap/1.0/mm/}SaveID=integer\n"
    "{http://ns.adobe.com/xap/1.0/mm/}VersionID=text\n"
    "{http://ns.adobe.com/xap/1.0/mm/}Versions=seq version\n"
    "{http://ns.adobe.com/xap/1.0/rights/}Certificate=url\n"
    "{http://ns.adobe.com/xap/1.0/rights/}Marked=boolean\n"
    "{http://ns.adobe.com/xap/1.0/rights/}Owner=bag propername\n"
    "{http://ns.adobe.com/xap/1.0/rights/}UsageTerms=lang alt\n"
    "{http://ns.adobe.com/xap/1.0/rights/}WebStatement=url\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}MaxPageSize=dimensions\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}NPages=integer\n"
    "{http://ns.adobe.com/xap/1.0/}Advisory=bag text\n"
    "{http://ns.adobe.com/xap/1.0/}BaseURL=url\n"
    "{http://ns.adobe.com/xap/1.0/}CreateDate=date\n"
    "{http://ns.adobe.com/xap/1.0/}CreatorTool=agentname\n"
    "{http://ns.adobe.com/xap/1.0/}Identifier=bag text\n"
    "{http://ns.adobe.com/xap/1.0/}MetadataDate=date\n"
    "{http://ns.adobe.com/xap/1.0/}ModifyDate=date\n"
    "{http://ns.adobe.com/xap/1.0/}Nickname=text\n"
    "{http://ns.adobe.com/xap/1.0/}Thumbnails=alt thumbnail\n"
    "{http://purl.org/dc/elements/1.1/}contributor=bag propername\n"
    "{http://purl.org/dc/elements/1.1/}coverage=text\n"
    "{http://purl.org/dc/elements/1.1/}creator=seq propername\n"
    "{http://purl.org/dc/elements/1.1/}date=seq date\n"
    "{http://purl.org/dc/elements/1.1/}description=lang alt\n"
    "{http://purl.org/dc/elements/1.1/}format=mimetype\n"
    "{http://purl.org/dc/elements/1.1/}identifier=text\n"
    "{http://purl.org/dc/elements/1.1/}language=bag locale\n"
    "{http://purl.org/dc/elements/1.1/}publisher=bag propername\n"
    "{http://purl.org/dc/elements/1.1/}relation=bag text\n"
    "{http://purl.org/dc/elements/1.1/}rights=lang alt\n"
    "{http://purl.org/dc/elements/1.1/}source=text\n"
    "{http://purl.org/dc/elements/1.1/}subject=bag text\n"
    "{http://purl.org/dc/elements/1.1/}title=lang alt\n"
    "{http://purl.org/dc/elements/1.1/}type=bag text\n"
    "{http://www.aiim.org/pdfa/ns/id/}amd=text\n"
    "{http://www.aiim.org/pdfa/ns/id/}conformance=text\n"
    "{http://www.aiim.org/pdfa/ns/id/}part=integer\n";

// Some lines repeat base entries, such as photoshop SupplementalCategories as "bag text" and exif
// GPSMeasureMode as "text". The extended table adds this text first, so these types replace the
// base ones for PDF/A-2 and PDF/A-3; identical repeats like ExifVersion change nothing.
constexpr std::string_view kAdditionsTable =
    "{http://www.aiim.org/pdfa/ns/id/}corr=text\n"
    "{http://ns.adobe.com/xap/1.0/}Label=text\n"
    "{http://ns.adobe.com/xap/1.0/}Rating=real\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}Fonts=bag font\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}Colorants=seq colorant\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}PlateNames=seq text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}projectRef=projectlink\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoFrameRate=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoFrameSize=dimensions\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoPixelAspectRatio=rational\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoAlphaUnityIsTransparent=boolean\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoAlphaPremultipleColor=colorant\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoCompressor=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioSampleRate=integer\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioCompressor=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}speakerPlacement=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}fileDataRate=rational\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}tapeName=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}altTapeName=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}startTimecode=timecode\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}altTimecode=timecode\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}duration=time\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}scene=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}shotName=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}shotDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}shotLocation=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}logComment=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}markers=seq marker\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}contributedMedia=bag media\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}absPeakAudioFilePath=uri\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}relativePeakAudioFilePath=uri\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoModDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioModDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}metadataModDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}artist=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}album=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}trackNumber=integer\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}genre=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}copyright=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}releaseDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}composer=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}engineer=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}tempo=real\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}instrument=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}introTime=time\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}outCue=time\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}relativeTimestamp=time\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}loop=boolean\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}numberOfBeats=real\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}timeScaleParams=timescalestretch\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}resampleParams=resamplestretch\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}beatSpliceParams=beatsplicestretch\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoPixelDepth=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoColorSpace=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoAlphaMode=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoFieldOrder=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}pullDown=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioSampleType=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioChannelType=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}key=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}stretchMode=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}timeSignature=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}scaleType=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}AutoBrightness=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}AutoContrast=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}AutoExposure=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}AutoShadows=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}BlueHue=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}BlueSaturation=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Brightness=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CameraProfile=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ChromaticAberrationB=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ChromaticAberrationR=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ColorNoiseReduction=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Contrast=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropTop=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropLeft=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropBottom=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropRight=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropAngle=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropWidth=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropHeight=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropUnits=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Exposure=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}GreenHue=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}GreenSaturation=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}HasCrop=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}HasSettings=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}LuminanceSmoothing=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}RawFileName=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}RedHue=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}RedSaturation=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Saturation=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Shadows=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ShadowTint=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Sharpness=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Temperature=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Tint=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ToneCurveName=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Version=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}VignetteAmount=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}VignetteMidpoint=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}WhiteBalance=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ToneCurve=seq text\n"
    "{http://ns.adobe.com/exif/1.0/aux/}Lens=text\n"
    "{http://ns.adobe.com/exif/1.0/aux/}SerialNumber=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}SupplementalCategories=bag text\n"
    "{http://ns.adobe.com/exif/1.0/}ExifVersion=text\n"
    "{http://ns.adobe.com/exif/1.0/}FlashpixVersion=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSMeasureMode=text\n";

/// A structured value type: the namespace all its fields lie in, and its
/// fields as "name=type" separated by ";".
struct StructureType {
    // The type word used in the tables, for example "flash" in "Flash=flash"; builtin_structure
    // looks structures up by this exact key.
    std::string_view key;
    // Every field of a value of this structure must carry this namespace URI, or structure_matches
    // rejects it.
    std::string_view ns;
    // Parsed by builtin_structure into (name, type) pairs; each type is a raw type name that is
    // normalised with xmp_type_key before matching.
    std::string_view fields;
};

// A field type may itself name a structure ("event=resourceevent" inside "version") or an array
// ("childFontFiles=seq text"); matches_key resolves those recursively.
constexpr StructureType kStructureTypes[] = {
    {"dimensions", "http://ns.adobe.com/xap/1.0/sType/Dimensions#", "h=real;unit=text;w=real"},
    {"resourceevent", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#",
     "softwareAgent=agentname;action=text;instanceID=uri;parameters=text;when=date"},
    {"resourceref", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#",
     "managerVariant=text;manageUI=uri;versionID=text;instanceID=uri;manager=agentname;"
     "renditionParams=text;manageTo=uri;documentID=uri;renditionClass=renditionclass"},
    {"version", "http://ns.adobe.com/xap/1.0/sType/Version#",
     "comments=text;modifyDate=date;event=resourceevent;version=text;modifier=propername"},
    {"job", "http://ns.adobe.com/xap/1.0/sType/Job#", "name=text;url=url;id=text"},
    {"font", "http://ns.adobe.com/xap/1.0/sType/Font#",
     "fontName=text;fontFamily=text;fontFace=text;fontType=text;versionString=text;"
     "composite=boolean;fontFileName=text;childFontFiles=seq text"},
    {"colorant", "http://ns.adobe.com/xap/1.0/g/",
     "swatchName=text;mode=text;type=text;cyan=real;magenta=real;yellow=real;black=real;"
     "red=integer;green=integer;blue=integer;L=real;A=integer;B=integer"},
    {"thumbnail", "http://ns.adobe.com/xap/1.0/g/img/", "width=integer;format=text;image=text;height=integer"},
    {"flash", "http://ns.adobe.com/exif/1.0/",
     "Function=boolean;Return=text;RedEyeMode=boolean;Fired=boolean;Mode=text"},
    {"oecf/sfr", "http://ns.adobe.com/exif/1.0/", "Names=seq text;Values=seq rational;Columns=integer;Rows=integer"},
    {"cfapattern", "http://ns.adobe.com/exif/1.0/", "Values=seq integer;Columns=integer;Rows=integer"},
    {"devicesettings", "http://ns.adobe.com/exif/1.0/", "Columns=integer;Settings=seq text;Rows=integer"},
    {"beatsplicestretch", "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
     "useFileBeatsMarker=boolean;riseInDecibel=real;riseInTimeDuration=time"},
    {"marker", "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
     "startTime=any;duration=any;comment=text;name=text;location=uri;target=text;type=text"},
    {"media", "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
     "path=uri;track=text;startTime=time;duration=time;managed=boolean;webStatement=uri"},
    {"projectlink", "http://ns.adobe.com/xmp/1.0/DynamicMedia/", "path=uri;type=text"},
    {"resamplestretch", "http://ns.adobe.com/xmp/1.0/DynamicMedia/", "quality=text"},
    {"time", "http://ns.adobe.com/xmp/1.0/DynamicMedia/", "value=integer;scale=rational"},
    {"timecode", "http://ns.adobe.com/xmp/1.0/DynamicMedia/", "timeValue=text;timeFormat=text"},
    {"timescalestretch", "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
     "frameSize=real;frameOverlappingPercentage=real;quality=text"},
};

// Both views point into the static table texts or into the caller's strings for a lookup, so keys
// are cheap to build and compare.
struct PropertyKey {
    std::string_view ns;
    std::string_view name;

    bool operator==(const PropertyKey&) const = default;
};

struct PropertyKeyHash {
    std::size_t operator()(const PropertyKey& key) const noexcept {
        const std::hash<std::string_view> hash;
        // Combines the two hashes by multiplying the namespace hash by 31 and adding the name
        // hash; std::size_t arithmetic wraps, so overflow is harmless.
        return hash(key.ns) * 31 + hash(key.name);
    }
};

/// One consulted view of the tables. The views borrow from the static
/// table texts, so lookups never allocate.
struct TypeTable {
    // Maps (namespace, local name) to the text after '=', e.g. "seq integer".
    std::unordered_map<PropertyKey, std::string_view, PropertyKeyHash> types;
    // Every namespace with at least one line in the consulted tables; predefined_xmp2004_namespace
    // answers from this set.
    std::unordered_set<std::string_view> namespaces;
};

// An entry already present is kept, so the text added first wins.
void add_lines(TypeTable& table, std::string_view text) {
    // Each pass takes one line off the front of text, so the loop ends once the text is used up.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a trailing newline gives end == npos, and the whole remainder is
        // dropped.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t close = line.find('}');
        // Searching for '=' only after '}' keeps an '=' inside the namespace URI from splitting
        // the line; if '}' is missing, find from npos also gives npos.
        const std::size_t equals = line.find('=', close);
        // Blank or malformed lines are skipped silently rather than producing partial entries.
        if (!line.starts_with('{') || close == std::string_view::npos || equals == std::string_view::npos) continue;
        const std::string_view ns = line.substr(1, close - 1);
        table.types.emplace(PropertyKey{ns, line.substr(close + 1, equals - close - 1)}, line.substr(equals + 1));
        table.namespaces.insert(ns);
    }
}

// Both function-local statics are built on the first call, whatever the flag. C++ guarantees their
// initialisation runs once, even with concurrent callers, and the returned reference lives for the
// whole program.
const TypeTable& type_table(bool pdfa_2_or_3) {
    static const TypeTable base = [] {
        TypeTable table;
        add_lines(table, kBaseTable);
        return table;
    }();
    static const TypeTable extended = [] {
        TypeTable table;
        add_lines(table, kAdditionsTable);
        // The base table is added second, so for a name in both texts the entry from the additions
        // stays.
        add_lines(table, kBaseTable);
        return table;
    }();
    return pdfa_2_or_3 ? extended : base;
}

// The parsed form of a StructureType; fields keep the table's order.
struct Structure {
    std::string_view ns;
    std::vector<std::pair<std::string_view, std::string_view>> fields;

    // A linear scan, which suits the few fields each structure has; an unknown field name gives
    // nullopt, and structure_matches rejects it.
    std::optional<std::string_view> field_type(std::string_view name) const {
        for (const auto& [field, type] : fields)
            if (field == name) return type;
        return std::nullopt;
    }
};

// Returns a pointer into a static map, valid for the program's lifetime, or nullptr when key names
// no built-in structure.
const Structure* builtin_structure(std::string_view key) {
    static const std::unordered_map<std::string_view, Structure> structures = [] {
        std::unordered_map<std::string_view, Structure> out;
        for (const StructureType& type : kStructureTypes) {
            Structure structure{type.ns, {}};
            std::string_view rest = type.fields;
            // Splits "h=real;unit=text;w=real" on ';' into entries and each entry on its first
            // '=', giving ("h","real"), ("unit","text"), ("w","real").
            while (!rest.empty()) {
                const std::size_t end = rest.find(';');
                const std::string_view entry = rest.substr(0, end);
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
                const std::size_t equals = entry.find('=');
                structure.fields.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
            }
            out.emplace(type.key, std::move(structure));
        }
        return out;
    }();
    const auto found = structures.find(key);
    return found == structures.end() ? nullptr : &found->second;
}

// Scalar names every schema may use. A schema that declares a type with one
// of these keys (or with the key of a built-in structure) does not replace
// it: the built-in meaning is the same for every file.
constexpr std::array<std::string_view, 16> kBuiltinScalars = {
    "agentname", "any",  "boolean",        "date", "gpscoordinate", "integer", "locale", "mimetype",
    "propername", "rational", "real", "renditionclass", "text", "uri", "url", "xpath"};

// A linear search over the sixteen fixed names; callers pass already normalised keys, so the
// comparison is exact.
bool is_builtin_scalar(std::string_view key) {
    return std::find(kBuiltinScalars.begin(), kBuiltinScalars.end(), key) != kBuiltinScalars.end();
}

// ---------------------------------------------------------------------------
// Scalar shapes

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Empty text counts as all digits, so callers reject empty text before calling this.
bool all_ascii_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_digit); }

// "DD,DD,DDx" or "DD,DD.DDx", x one of N S E W.
bool is_gps_coordinate(std::string_view text) {
    // Example: "52,22,30N" and "52,22.50N" are both nine characters and pass; "52,22.5N" has eight
    // and fails.
    if (text.size() != 9) return false;
    return is_ascii_digit(text[0]) && is_ascii_digit(text[1]) && text[2] == ',' && is_ascii_digit(text[3]) &&
           is_ascii_digit(text[4]) && (text[5] == ',' || text[5] == '.') && is_ascii_digit(text[6]) &&
           is_ascii_digit(text[7]) && std::string_view("NSEW").find(text[8]) != std::string_view::npos;
}

// The empty string fails, so "/pdf" and "application/" are rejected.
bool is_mime_token(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '+' || c == '-' ||
               c == '.' || c == '_';
    });
}

// Splits at the first slash only; "application/pdf" passes, "text" has no slash and fails, and
// "a/b/c" fails because '/' is not a token character.
bool is_mime_type(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    return is_mime_token(text.substr(0, slash)) && is_mime_token(text.substr(slash + 1));
}

// pugixml reports a bad expression either by throwing xpath_exception or, when built without
// exceptions, through the query's bool conversion; both paths give false, and so does running out
// of memory.
bool compiles_as_xpath(const std::string& text) {
    // XML text holds no NUL, so c_str() sees the whole value.
    try {
        const pugi::xpath_query query(text.c_str());
        return static_cast<bool>(query);
    } catch (const pugi::xpath_exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// key is a normalised type key. Keys without a shape rule here, such as text, uri, agentname or
// propername, accept any value. Boolean is case sensitive, so "true" fails.
bool scalar_matches(std::string_view key, const std::string& value) {
    if (key == "boolean") return value == "True" || value == "False";
    if (key == "integer") return signed_decimal(value, false);
    if (key == "real") return signed_decimal(value, true);
    if (key == "date") return ParsedDate::from_xmp(value).has_value();
    if (key == "gpscoordinate") return is_gps_coordinate(value);
    if (key == "mimetype") return is_mime_type(value);
    if (key == "xpath") return compiles_as_xpath(value);
    return true;
}

// ---------------------------------------------------------------------------
// Value shapes

// Every step of the recursion below goes one element deeper (array item,
// structure field), so the XML depth limit bounds it already; this guard
// keeps the bound for trees built without that limit.
constexpr std::size_t kMaxTypeRecursion = 2 * kMaxXmlDepth;

// Declared up front because structure_matches and matches_key call each other.
bool matches_key(const XmpProperty& property, std::string_view key, const ExtensionTypes* extension_types,
                 std::size_t depth);

// FieldType is any callable from a field name to an optional type name, so built-in structures and
// declared structures share this check without a wrapper. A structure with no fields passes, since
// the loop never runs.
template <typename FieldType>
bool structure_matches(const XmpProperty& property, std::string_view ns, FieldType field_type,
                       const ExtensionTypes* extension_types, std::size_t depth) {
    // An array is no structure, though it is not simple either.
    if (property.is_simple() || property.array_kind()) return false;
    // Fields come from rdf:parseType="Resource" children or from a nested rdf:Description; see
    // structured_xmp_fields.
    for (const XmpProperty& field : structured_xmp_fields(property)) {
        const auto field_ns = field.namespace_uri();
        // Any field without a namespace, or in another namespace than the structure's, fails the
        // whole value.
        if (!field_ns || *field_ns != ns) return false;
        const std::optional<std::string_view> type = field_type(field.name());
        if (!type) return false;
        // Field types are raw names such as "seq text", so they are normalised before recursing,
        // one level deeper.
        if (!matches_key(field, xmp_type_key(*type), extension_types, depth + 1)) return false;
    }
    return true;
}

// Each call normalises every declared name again, so lookup is linear in the number of
// declarations. The first match in the map's iteration order wins.
const ExtensionTypeDefinition* declared_type(std::string_view key, const ExtensionTypes* extension_types) {
    if (!extension_types) return nullptr;
    // Declared names are matched by their keys, so "MyType", "mytype" and
    // "Closed Choice of MyType" all name the declaration "MyType".
    for (const auto& [name, definition] : *extension_types)
        if (xmp_type_key(name) == key) return &definition;
    return nullptr;
}

// The checks run in a fixed order: language alternative, arrays, built-in structures, declared
// types, then scalars. Because built-in structures come before declared types, a schema cannot
// redefine "dimensions" or "flash".
bool matches_key(const XmpProperty& property, std::string_view key, const ExtensionTypes* extension_types,
                 std::size_t depth) {
    // Exceeding the bound counts as a mismatch rather than a pass.
    if (depth > kMaxTypeRecursion) return false;
    // Every item of the Alt must carry a language; an empty Alt passes because no item fails.
    if (key == "lang alt") {
        if (property.array_kind() != ArrayKind::Alt) return false;
        for (const XmpProperty& item : property.array_items())
            if (!item.language()) return false;
        return true;
    }
    // Each prefix ends in a space, so "bag text" matches but a declared type called "bagpipe" does
    // not.
    static constexpr std::array<std::pair<std::string_view, ArrayKind>, 3> kArrays = {
        {{"bag ", ArrayKind::Bag}, {"seq ", ArrayKind::Seq}, {"alt ", ArrayKind::Alt}}};
    for (const auto& [prefix, kind] : kArrays) {
        if (!key.starts_with(prefix)) continue;
        if (property.array_kind() != kind) return false;
        // Example: for "seq integer" the kind must be Seq, and each item is checked against
        // "integer", which reaches signed_decimal through scalar_matches. An empty array passes.
        const std::string item_key = xmp_type_key(key.substr(prefix.size()));
        for (const XmpProperty& item : property.array_items())
            if (!matches_key(item, item_key, extension_types, depth + 1)) return false;
        return true;
    }
    if (const Structure* structure = builtin_structure(key))
        return structure_matches(
            property, structure->ns, [structure](std::string_view name) { return structure->field_type(name); },
            extension_types, depth);
    // Built-in scalar keys are never looked up among declarations, so a declared "Integer" cannot
    // loosen the integer check.
    if (!is_builtin_scalar(key)) {
        if (const ExtensionTypeDefinition* declared = declared_type(key, extension_types)) {
            // A declared non-structured type constrains only the form: any simple value passes,
            // whatever its text.
            if (!declared->structured) return property.is_simple();
            const ExtensionTypeDefinition::Structured& structured = *declared->structured;
            return structure_matches(
                property, structured.ns,
                [&structured](std::string_view name) -> std::optional<std::string_view> {
                    const auto found = structured.fields.find(name);
                    if (found == structured.fields.end()) return std::nullopt;
                    // The view refers to the string stored in the declaration, which outlives this
                    // check.
                    return std::string_view(found->second);
                },
                extension_types, depth);
        }
    }
    // Arrays and structures fail here for scalar keys. A key that is neither built in nor declared
    // falls through to scalar_matches and accepts any simple value.
    if (!property.is_simple()) return false;
    // A simple property without any value (an empty element) is read as the
    // empty text: fine for text types, no number, date or coordinate.
    return scalar_matches(key, property.value().value_or(std::string()));
}

// Builds the same "{namespace}Name" form the tables use; the two extra bytes are the braces.
std::string qualified_name(std::string_view ns, std::string_view name) {
    std::string out;
    out.reserve(ns.size() + name.size() + 2);
    out.append("{").append(ns).append("}").append(name);
    return out;
}

// A property without a namespace never matches.
bool field_named(const XmpProperty& property, std::string_view namespace_uri, std::string_view name) {
    const auto ns = property.namespace_uri();
    return ns && *ns == namespace_uri && property.name() == name;
}

}  // namespace

// With the flag set, namespaces that only the additions use, such as DynamicMedia and camera-raw
// settings, also count as predefined.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool pdfa_2_or_3) {
    return type_table(pdfa_2_or_3).namespaces.contains(namespace_uri);
}

// The returned view points into the static table text, so it outlives the call.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri, std::string_view name,
                                                        bool pdfa_2_or_3) {
    const TypeTable& table = type_table(pdfa_2_or_3);
    const auto found = table.types.find(PropertyKey{namespace_uri, name});
    if (found == table.types.end()) return std::nullopt;
    return found->second;
}

// Collects properties that lie in a predefined namespace but name no property defined there. The
// std::set sorts the names and reports each name once however often it appears.
std::set<std::string> inspect_predefined_xmp_properties(const Node& rdf, bool pdfa_2_or_3) {
    std::set<std::string> out;
    for (const XmpProperty& property : xmp_properties(rdf)) {
        const auto ns = property.namespace_uri();
        if (!ns || !predefined_xmp2004_namespace(*ns, pdfa_2_or_3)) continue;
        if (!predefined_xmp2004_type(*ns, property.name(), pdfa_2_or_3))
            out.insert(qualified_name(*ns, property.name()));
    }
    return out;
}

// No extension types are passed, so only the built-in tables decide. A typed mismatch is reported
// as "{ns}name (seq integer)", and an unknown name in a predefined namespace as "{ns}name
// (undefined)". Properties outside predefined namespaces are skipped.
std::set<std::string> inspect_predefined_xmp_value_types(const Node& rdf, bool pdfa_2_or_3) {
    std::set<std::string> out;
    for (const XmpProperty& property : xmp_properties(rdf)) {
        const auto ns = property.namespace_uri();
        if (!ns) continue;
        if (const auto type = predefined_xmp2004_type(*ns, property.name(), pdfa_2_or_3)) {
            if (!value_type_matches(property, *type, nullptr))
                out.insert(qualified_name(*ns, property.name()) + " (" + std::string(*type) + ")");
        } else if (predefined_xmp2004_namespace(*ns, pdfa_2_or_3)) {
            out.insert(qualified_name(*ns, property.name()) + " (undefined)");
        }
    }
    return out;
}

// The public entry point; the raw type name is normalised once, and recursion depth starts at
// zero.
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypes* extension_types) {
    return matches_key(property, xmp_type_key(value_type), extension_types, 0);
}

// Example: "Closed Choice of Text" becomes "closed choice of text"; "choice " is found at offset
// 7, everything through it is erased, leaving "of text", and then "of " goes, giving "text".
std::string xmp_type_key(std::string_view value_type) {
    // Lower-cased in ASCII only: type names are ASCII words, and declared
    // names go through this same function, so both sides agree anyway.
    std::string key(value_type);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

    // "Open Choice", "Closed Choice of Text": the choice wording says which
    // values are expected, not what shape they have.
    if (key.ends_with("choice")) {
        // Example: "Open Choice" becomes "open " after dropping "choice", then empty after
        // dropping "open ", and the empty-key rule below turns it into "text".
        key.resize(key.size() - 6);
        if (key.ends_with("open "))
            key.resize(key.size() - 5);
        else if (key.ends_with("closed "))
            key.resize(key.size() - 7);
    }
    // A choice phrase in the middle keeps only what follows it, so any leading array word before
    // "choice" is dropped along with it.
    if (const std::size_t at = key.find("choice "); at != std::string::npos) {
        key.erase(0, at + 7);
        if (key.starts_with("of ")) key.erase(0, 3);
        if (key.ends_with("open ")) key.resize(key.size() - 5);
    }

    // Any byte up to 0x20, control characters included, counts as blank. The unsigned cast keeps
    // UTF-8 bytes of 0x80 and above from counting as blank.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    const auto first = std::find_if_not(key.begin(), key.end(), blank);
    key.erase(key.begin(), first);
    while (!key.empty() && blank(key.back())) key.pop_back();

    // A name that is empty or only blanks is read as text.
    if (key.empty()) return "text";
    // Returned before the array rule so "lang alt" does not become "lang alt text".
    if (key.ends_with("lang alt")) return key;
    // A bare array kind is an array of text. Only the whole last word
    // counts, so a type named "Handbag" stays what it is.
    for (const std::string_view kind : {"bag", "seq", "alt"}) {
        // When key is not the kind itself yet ends with it, it is longer than the kind, so the
        // index of the preceding character is in range. Example: "seq" gives "seq text", "bag
        // propername" stays as it is, and "handbag" stays as it is.
        if (key == kind || (key.ends_with(kind) && key[key.size() - kind.size() - 1] == ' ')) {
            key.append(" text");
            break;
        }
    }
    return key;
}

// Parses a signed 32-bit integer. Each code point is decoded from UTF-8 and must have a digit
// value according to decimal_digit_value; invalid UTF-8, a non-digit, or a lone sign gives
// nullopt. Leading zeros are accepted.
std::optional<std::int32_t> xmp_integer_value(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a magnitude; -2147483648 has one more than the maximum.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = decode_utf8(text, i);
        if (!c) return std::nullopt;
        const std::optional<int> digit = decimal_digit_value(*c);
        if (!digit) return std::nullopt;
        // The check after every digit keeps magnitude at or below 2^31 before the next multiply,
        // so the int64 arithmetic never overflows.
        magnitude = magnitude * 10 + *digit;
        if (magnitude > limit) return std::nullopt;
    }
    // A magnitude of 2^31 only occurs when negative, and its negation fits std::int32_t.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// Checks shape only, in ASCII. There is an optional sign, no spaces and no exponent; "+12" passes,
// and "1.5" passes only when decimals are allowed.
bool signed_decimal(std::string_view text, bool allow_decimal_point) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (text.empty()) return false;
    if (!allow_decimal_point) return all_ascii_digits(text);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return all_ascii_digits(text);
    const std::string_view fraction = text.substr(point + 1);
    // Digits must follow the point, so "1." fails; the integer part may be empty, so ".5" passes.
    // A second point lies in the fraction and fails the digit test.
    return all_ascii_digits(text.substr(0, point)) && !fraction.empty() && all_ascii_digits(fraction);
}

// For a qualified property, the fields are read from its rdf:value rather than from the property
// element. Attribute-form properties have no fields. Without parseType="Resource", only the first
// rdf:Description child supplies fields; a plain text or array value gives an empty list.
std::vector<XmpProperty> structured_xmp_fields(const XmpProperty& property) {
    std::vector<XmpProperty> out;
    const std::optional<XmpProperty> qualified = property.qualified_value();
    const XmpProperty& base = qualified ? *qualified : property;
    if (base.is_attribute()) return out;
    const Node& node = base.node();
    if (const xml::Attribute* parse_type = node.attribute(xmp_ns::kRdf, "parseType");
        parse_type && parse_type->value == "Resource") {
        for (const Node* child : node.children)
            if (child->is_element()) out.push_back(XmpProperty::element(*child));
        return out;
    }
    for (const Node* child : node.children)
        if (child->is_element(xmp_ns::kRdf, "Description")) return child_properties(*child);
    return out;
}

// Returns the first match among the top-level properties in their order; later duplicates are
// ignored.
std::optional<XmpProperty> first_document_property(const Node& rdf, std::string_view namespace_uri,
                                                   std::string_view name) {
    for (const XmpProperty& property : top_level_properties(rdf))
        if (field_named(property, namespace_uri, name)) return property;
    return std::nullopt;
}

// An absent property is not reported. A property whose prefix cannot be read counts as having the
// wrong prefix.
bool identification_property_has_wrong_prefix(const Node& rdf, std::string_view xml, std::string_view namespace_uri,
                                              std::string_view name, std::string_view expected_prefix) {
    const std::optional<XmpProperty> property = first_document_property(rdf, namespace_uri, name);
    if (!property) return false;
    const std::optional<std::string_view> prefix = property->prefix(xml);
    return !prefix || *prefix != expected_prefix;
}

// Each code is inserted when the paired pdfaid property exists but is not written with the
// "pdfaid" prefix; the codes are returned as they stand.
std::set<std::uint8_t> inspect_identification_prefixes(const Node& rdf, std::string_view xml) {
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> kChecks = {
        {{"part", 4}, {"conformance", 5}, {"amd", 6}, {"corr", 7}}};
    std::set<std::uint8_t> out;
    for (const auto& [name, code] : kChecks)
        if (identification_property_has_wrong_prefix(rdf, xml, xmp_ns::kPdfaId, name, "pdfaid")) out.insert(code);
    return out;
}

// The same check for the PDF/UA identification namespace and the "pdfuaid" prefix, with its own
// code numbers.
std::set<std::uint8_t> inspect_pdfua_identification_prefixes(const Node& rdf, std::string_view xml) {
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 3> kChecks = {
        {{"part", 3}, {"amd", 4}, {"corr", 5}}};
    std::set<std::uint8_t> out;
    for (const auto& [name, code] : kChecks)
        if (identification_property_has_wrong_prefix(rdf, xml, xmp_ns::kPdfuaId, name, "pdfuaid"))
            out.insert(code);
    return out;
}

}  // namespace tarn
