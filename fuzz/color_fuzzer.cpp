// Builds a one-page PDF/A document around colour choices the input makes and
// validates it in full: an ICC profile (the input's own bytes, or a header
// with chosen class, colour space and version in front of them; compressed,
// garbage behind /FlateDecode, with odd /N and /Alternate) used by ICCBased
// spaces and as an output intent's destination profile; DeviceN,
// Separation, Indexed chains and Pattern spaces; an ExtGState with blend
// modes, alphas, soft masks, transfer functions and halftones of every
// type; an image whose depth, masks, alternates and JPEG 2000 data (the
// input's bytes again, plain, deflated or in a JP2 wrapper) are chosen; a
// form with PostScript, OPI, references and groups; and content that uses
// them. Some inputs run with decode, depth and object limits small enough
// to be reached, and some also through the lazy run.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "tarn/validation/driver.hpp"

#include "generated_pdf.hpp"

namespace {

using namespace tarn::fuzzing;

// Object numbers.
constexpr int kCatalog = 1;
// Each constant is the object number its object is written under and the number other objects use
// to refer to it, so renumbering one also changes every hard-coded "N 0 R" string that names it.
constexpr int kPages = 2;
constexpr int kPage = 3;
constexpr int kContent = 4;
constexpr int kResources = 5;
constexpr int kProfile = 6;
constexpr int kIntent = 7;
constexpr int kSecondProfile = 8;
constexpr int kTint = 9;
constexpr int kExtGState = 10;
constexpr int kImage = 11;
constexpr int kForm = 12;
constexpr int kPattern = 13;
constexpr int kSoftMask = 14;
constexpr int kMask = 15;
constexpr int kHalftone = 16;
constexpr int kSubHalftone = 17;
constexpr int kTransfer = 18;
constexpr int kMetadata = 19;
// Holds the plain integer 3, so references such as "/N 20 0 R" or "/BitsPerComponent 20 0 R"
// resolve to a number rather than to a direct value.
constexpr int kInteger = 20;
constexpr int kNames = 21;
constexpr int kAttributes = 22;
constexpr int kPlainTint = 23;
// Holds the name /JPXDecode, referenced from filters but also from entries that want other types,
// such as "/RI 24 0 R" and "/BM [24 0 R]".
constexpr int kJpxName = 24;
// Indexed chains take numbers 30 up to 30 + kMaxIndexed - 1, that is 30 to 41, so they never reach
// kMissing.
constexpr int kFirstIndexed = 30;
constexpr int kMaxIndexed = 12;
constexpr int kMissing = 90;  // beyond the table

// Data and the /Filter entry that reads it back, chosen by `how`: plain,
// deflated, the raw bytes claimed to be deflated, deflated twice, hex.
std::string encoded_stream(std::uint8_t how, std::string_view entries, std::string_view data) {
    // Six cases but only five branches: 0 and 5 both fall to the plain default. For example, how
    // 11 gives 11 % 6 = 5, which is plain. Case 2 puts undeflated bytes behind /FlateDecode, so
    // decoding them should fail.
    switch (how % 6) {
        case 1: return stream(std::string(entries) + " /Filter /FlateDecode", deflated(data));
        case 2: return stream(std::string(entries) + " /Filter /FlateDecode", data);
        case 3:
            return stream(std::string(entries) + " /Filter [/FlateDecode /FlateDecode]", deflated(deflated(data)));
        case 4: return stream(std::string(entries) + " /Filter /ASCIIHexDecode", hex(data));
        default: return stream(entries, data);
    }
}

// Both tables have eight entries, so the three-bit selectors in icc_header always index inside
// them.
constexpr const char* kClasses[] = {"mntr", "prtr", "scnr", "spac", "link", "abst", "nmcl", "\x01\xFFzz"};
constexpr const char* kSpaces[] = {"GRAY", "RGB ", "CMYK", "Lab ", "XYZ ", "2CLR", "FCLR", "\0\0\0\0"};

// A 128-byte ICC header with the chosen class, colour space and version in
// front of `tail`.
std::string icc_header(std::uint8_t shape, std::uint8_t version, std::string_view tail) {
    // The four-byte length at the start counts the header too. A 100-byte tail gives 228, written
    // most significant byte first.
    std::string header(128, '\0');
    const std::uint32_t size = static_cast<std::uint32_t>(128 + tail.size());
    for (int i = 0; i < 4; ++i) header[i] = static_cast<char>(size >> (24 - 8 * i));
    // The low three bits of `version` go to byte 8 and its high nibble to byte 9, so a single byte
    // picks both parts.
    header[8] = static_cast<char>(version & 7);
    header[9] = static_cast<char>(version & 0xF0);
    // The explicit count of 4 copies entries that hold zero bytes. Without it the copy would stop
    // at the first NUL.
    header.replace(12, 4, kClasses[shape & 7], 4);
    header.replace(16, 4, kSpaces[(shape >> 3) & 7], 4);
    // The connection space comes from bit 6 of `shape`, independent of the colour space chosen in
    // bits 3 to 5.
    header.replace(20, 4, shape & 0x40 ? "Lab " : "XYZ ");
    header.replace(36, 4, "acsp");
    return header + std::string(tail);
}

// Indexed by bits 1 to 3 of the profile's form byte. The set includes a missing /N, valid counts,
// a negative count, a name, and a reference to the integer object.
constexpr const char* kComponentCounts[] = {"", "/N 1", "/N 3", "/N 4", "/N 2", "/N -1", "/N /Three", "/N 20 0 R"};
// Indexed by bits 4 to 6 of the form byte. Entries point at the second profile, the head of the
// indexed chain, a DeviceN space, and the missing object.
constexpr const char* kAlternates[] = {
    "",
    "/Alternate /DeviceRGB",
    "/Alternate /DeviceCMYK",
    "/Alternate [/ICCBased 6 0 R]",  // itself
    "/Alternate [/ICCBased 8 0 R]",
    "/Alternate 30 0 R",
    "/Alternate [/DeviceN [/Cyan /Spot1] /DeviceCMYK 9 0 R]",
    "/Alternate 90 0 R",
};

// Reads exactly three bytes, from its own three-byte Bytes. The tail is passed separately as
// `bytes`, so it is never consumed here.
std::string profile(Bytes& in, std::string_view bytes) {
    const std::uint8_t form = in.next();
    const std::uint8_t shape = in.next();
    const std::uint8_t version = in.next();
    // Bit 0 of `form` chooses between a made-up header in front of the bytes and the input's bytes
    // used as the whole profile.
    const std::string data = form & 1 ? icc_header(shape, version, bytes) : std::string(bytes);
    const std::string entries =
        std::string(kComponentCounts[(form >> 1) & 7]) + " " + kAlternates[(form >> 4) & 7];
    // Bit 7 chooses the encoding, reusing shape's top three bits. For example, form 0x80 with
    // shape 0xE0 gives how 7, and 7 % 6 = 1 is deflate. Any other form keeps the data plain.
    return encoded_stream(form >> 7 ? shape >> 5 : 0, entries, data);
}

// Names cycle through this table in devicen. It includes None and a name written with a #20
// escape.
constexpr const char* kColorants[] = {"Cyan", "Magenta", "Yellow", "Black", "None", "Spot1", "Spot2", "Spot#20Three"};

// Colorant counts around the bounds of each level, and far beyond.
constexpr int kColorantCounts[] = {0, 1, 2, 3, 4, 5, 8, 9, 15, 31, 32, 33, 40, 64, 200, 1000};

// `count` arrives as kind >> 4 from color_space, so all sixteen colorant counts can be reached.
std::string devicen(std::uint8_t count, std::uint8_t shape) {
    std::string names = "[";
    const int n = kColorantCounts[count & 15];
    // Names start at `shape` modulo 8 and wrap around. With shape 2 and n = 3 this gives Yellow,
    // Black, None.
    for (int i = 0; i < n; ++i) names += " /" + std::string(kColorants[(i + shape) % 8]);
    names += "]";
    // Bit 7 swaps the inline names for a reference to the array object. Bit 6 picks an ICC
    // alternate over DeviceCMYK. The tint transform is always the PostScript function in object 9.
    std::string space = "[/DeviceN " + (shape & 0x80 ? ref(kNames) : names) + " " +
                        (shape & 0x40 ? "[/ICCBased 6 0 R]" : "/DeviceCMYK") + " " + ref(kTint);
    // Bits 3 and 4 add an attributes dictionary: an inline NChannel one, a reference to object 22,
    // or one whose /Colorants points at the missing object.
    switch ((shape >> 3) & 3) {
        case 1: space += " << /Subtype /NChannel /Colorants << /Spot1 [/Separation /Spot1 /DeviceCMYK 9 0 R] >> >>"; break;
        case 2: space += " " + ref(kAttributes); break;
        case 3: space += " << /Colorants 90 0 R >>"; break;
        default: break;
    }
    return space + "]";
}

// Bits 0 and 1 pick the tint transform, bits 2 and 3 the base space, and bit 7 the colorant name.
// Bits 4 to 6 are unused here.
std::string separation(std::uint8_t shape) {
    constexpr const char* kTints[] = {"9 0 R", "23 0 R",
                                      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>",
                                      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>"};
    constexpr const char* kBases[] = {"/DeviceCMYK", "/DeviceRGB", "[/ICCBased 6 0 R]", "30 0 R"};
    const char* name = shape & 0x80 ? "/Spot2" : "/Spot1";
    return std::string("[/Separation ") + name + " " + kBases[(shape >> 2) & 3] + " " + kTints[shape & 3] + "]";
}

// One colour space value for the resource dictionary.
std::string color_space(std::uint8_t kind, std::uint8_t shape) {
    // Sixteen choices. Kind 15 falls to an empty array. color_space is also called with defaults
    // >> 3, which ranges up to 31 and is folded by the % 16.
    switch (kind % 16) {
        case 0: return "[/ICCBased 6 0 R]";
        case 1: return "/DeviceRGB";
        case 2: return devicen(kind >> 4, shape);
        case 3: return separation(shape);
        case 4: return ref(kFirstIndexed);
        case 5: return shape & 1 ? "/Pattern" : "[/Pattern [/ICCBased 6 0 R]]";
        case 6: return "[/ICCBased 8 0 R]";
        case 7: return "[/Indexed [/ICCBased 6 0 R] 1 <000000FFFFFF>]";
        case 8: return "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]";
        case 9: return "[/Lab << /WhitePoint [0.9505 1 1.089] >>]";
        case 10: return "/DeviceCMYK";
        case 11: return "/DeviceGray";
        case 12: return "[/ICCBased 90 0 R]";
        case 13: return "[/Indexed /Indexed 1 <00>]";
        case 14: return "[/ICCBased]";
        default: return "[]";
    }
}

// Indexed spaces each based on the next; the last on a profile, a device
// space, the first again, or nothing that exists.
void indexed_chain(std::map<int, std::string>& objects, std::uint8_t shape) {
    // The chain has 1 to 12 links. For example, shape 0x25 gives 37 % 12 = 1, so two links: object
    // 30 is based on 31. Since (37 >> 4) & 3 = 2, object 31 is based on 30, which closes a loop.
    const int count = 1 + shape % kMaxIndexed;
    for (int i = 0; i < count; ++i) {
        const int number = kFirstIndexed + i;
        std::string base;
        if (i + 1 < count) {
            base = ref(number + 1);
        } else {
            switch ((shape >> 4) & 3) {
                case 0: base = "[/ICCBased 6 0 R]"; break;
                case 1: base = "/DeviceRGB"; break;
                case 2: base = ref(kFirstIndexed); break;
                default: base = ref(kMissing); break;
            }
        }
        // Bit 6 uses the short family name I. Bit 7 replaces the lookup string with a reference to
        // the transfer function stream.
        objects[number] = "[/" + std::string(shape & 0x40 ? "I" : "Indexed") + " " + base + " 1 " +
                          (shape & 0x80 ? ref(kTransfer) : std::string("<00FF00FF00FF>")) + "]";
    }
}

// Each table pairs valid values with wrong types, unknown names, and references. Entry counts are
// eight or four, which match the bit masks extgstate uses to index them.
constexpr const char* kBlendModes[] = {"",
                                       "/BM /Normal",
                                       "/BM /Multiply",
                                       "/BM /Compatible",
                                       "/BM /Bogus",
                                       "/BM [/Multiply /Normal]",
                                       "/BM [/Normal /Nonsense 20 0 R]",
                                       "/BM [24 0 R]"};
constexpr const char* kAlphas[] = {"", "/CA 1", "/CA 0.5", "/ca 1.0", "/ca 0.999", "/CA /Half /ca (x)", "/ca 20 0 R",
                                   "/CA 0 /ca 0"};
constexpr const char* kSoftMasks[] = {"",
                                      "/SMask /None",
                                      "/SMask << /Type /Mask /S /Luminosity /G 12 0 R >>",
                                      "/SMask 90 0 R"};
constexpr const char* kTransfers[] = {"", "/TR /Identity", "/TR 18 0 R", "/TR2 /Default", "/TR2 18 0 R",
                                      "/TR [18 0 R 18 0 R 18 0 R 18 0 R]", "/TR null", "/TR2 90 0 R"};
constexpr const char* kIntents[] = {"", "/RI /Perceptual", "/RI /Bogus", "/RI 24 0 R"};

// Uses two bytes. From `a`: bits 0 to 2 pick the blend mode, 3 to 5 the alpha, and 5 and 6 the
// halftone. From `b`: bits 0 to 2 pick the transfer, 3 and 4 the intent, 5 adds /HTP, and 6 and 7
// pick the soft mask.
std::string extgstate(Bytes& in) {
    const std::uint8_t a = in.next();
    const std::uint8_t b = in.next();
    std::string body = "<<";
    if (a & 0x80) body += " /Type /ExtGState";
    // Bit 6 of `a` is also the high bit of the halftone selector. So whenever /HT is /Default or
    // inline (a = 0x40, for example), the soft mask is always the luminosity group on object 12.
    body += std::string(" ") + kBlendModes[a & 7] + " " + kAlphas[(a >> 3) & 7] + " " + kSoftMasks[(a >> 6) & 1 ? 2 : (b >> 6) & 3];
    body += std::string(" ") + kTransfers[b & 7] + " " + kIntents[(b >> 3) & 3];
    if (b & 0x20) body += " /HTP [0 0]";
    switch ((a >> 5) & 3) {
        case 1: body += " /HT 16 0 R"; break;
        case 2: body += " /HT /Default"; break;
        case 3: body += " /HT << /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round /TransferFunction 18 0 R >>"; break;
        default: break;
    }
    // Every graphics state sets overprint with mode 1, whatever the input.
    body += " /OP true /OPM 1";
    return body + " >>";
}

// Writes object 17 itself, as the sub-halftone, and returns the text for object 16. The caller
// must store the result under kHalftone.
std::string halftone(Bytes& in, std::map<int, std::string>& objects) {
    const std::uint8_t a = in.next();
    const std::uint8_t b = in.next();
    // Type 5 appears twice, so it is picked more often. A 0 writes the name /Five instead of a
    // number.
    constexpr int kTypes[] = {1, 5, 6, 10, 16, 5, 0, 1};
    const int type = kTypes[a & 7];
    std::string entries = (a & 8 ? "/Type /Halftone " : "") +
                          (type ? "/HalftoneType " + std::to_string(type) : std::string("/HalftoneType /Five"));
    if (a & 0x10) entries += " /HalftoneName (screen)";
    if (a & 0x20) entries += " /TransferFunction 18 0 R";
    const std::string sub = std::string("<< /HalftoneType ") + (b & 1 ? "5 /Cyan 16 0 R" : "1") +
                            (b & 2 ? " /TransferFunction /Identity" : "") + " >>";
    // The sub-halftone is either a one-pixel threshold stream or a dictionary. The type-5 variant
    // of that dictionary points back at object 16, which forms a cycle.
    objects[kSubHalftone] = b & 4 ? stream("/HalftoneType 6 /Width 1 /Height 1", "\x80") : sub;
    // Only type 5 gets colorant entries, among them a reference to the missing object and one to
    // the integer object.
    if (type == 5) {
        entries += " /Default << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round >>";
        if (b & 0x08) entries += " /Cyan 17 0 R";
        if (b & 0x10) entries += " /Spot1 17 0 R";
        if (b & 0x20) entries += " /Spot2 << /HalftoneType 1 /TransferFunction 18 0 R >>";
        if (b & 0x40) entries += " /Magenta 16 0 R /Black 90 0 R";
        if (b & 0x80) entries += " /Yellow 20 0 R";
    }
    // The threshold types become streams with a 2 by 2 grid and four data bytes. Every other type
    // stays a dictionary.
    if (type == 6 || type == 10 || type == 16)
        return stream(entries + " /Width 2 /Height 2", "\x00\x40\x80\xC0");
    return "<< " + entries + " >>";
}

// Twelve entries indexed by (a >> 3) % 12, where a >> 3 ranges 0 to 31. Entries 0 to 7 are each
// hit by three values and entries 8 to 11 by two.
constexpr const char* kDepths[] = {"/BitsPerComponent 8", "/BitsPerComponent 1", "/BitsPerComponent 16",
                                   "/BitsPerComponent 4", "/BitsPerComponent 3", "/BitsPerComponent 0",
                                   "/BitsPerComponent -1", "/BitsPerComponent 20 0 R", "", "/BitsPerComponent /Eight",
                                   "/BitsPerComponent 2", "/BitsPerComponent 32"};
constexpr const char* kInterpolates[] = {"", "/Interpolate false", "/Interpolate true", "/Interpolate 1",
                                         "/Interpolate 90 0 R", "/Interpolate null"};
// "/CMYK" is an abbreviated name, and the empty entry leaves the image without a /ColorSpace.
constexpr const char* kImageSpaces[] = {"/ColorSpace /DeviceRGB", "/ColorSpace [/ICCBased 6 0 R]", "/ColorSpace 30 0 R",
                                        "", "/ColorSpace /DeviceGray", "/ColorSpace [/ICCBased 8 0 R]",
                                        "/ColorSpace /CMYK", "/ColorSpace 90 0 R"};

// JPEG 2000 data from the input: the bytes as they are, or in boxes whose
// header, colour specifications and codestream depths the input chooses.
std::string jpx(Bytes& in, std::string_view bytes) {
    // Bit 0 clear returns the bytes unchanged and consumes nothing more. Otherwise JP2 boxes are
    // built, reading further choice bytes.
    const std::uint8_t shape = in.next();
    if (!(shape & 1)) return std::string(bytes);
    // The length field is four big-endian bytes and includes the 8-byte header. A 7-byte colr
    // content gives 15.
    auto box = [](std::string_view type, std::string_view content) {
        const std::uint32_t size = static_cast<std::uint32_t>(8 + content.size());
        std::string out;
        for (int i = 0; i < 4; ++i) out += static_cast<char>(size >> (24 - 8 * i));
        return out + std::string(type) + std::string(content);
    };
    // Channel count 0 to 5 and a free depth byte are placed into the image header box after its
    // fixed leading bytes.
    const std::uint8_t channels = in.next() % 6;
    const std::uint8_t depth = in.next();
    std::string ihdr("\0\0\0\1\0\0\0\1\0", 9);
    ihdr += static_cast<char>(channels);
    ihdr += static_cast<char>(depth);
    ihdr += std::string("\7\0\0", 3);
    std::string header = box("ihdr", ihdr);
    // Zero to three colour specification boxes, each reading one more byte.
    const int colours = (shape >> 1) & 3;
    for (int i = 0; i < colours; ++i) {
        const std::uint8_t spec = in.next();
        std::string colr;
        // The method is spec & 3, or 4 when that is zero. Bit 2 fills the next field. Bit 7 picks
        // between two enumerated values.
        colr += static_cast<char>(spec & 3 ? spec & 3 : 4);
        colr += '\0';
        colr += static_cast<char>((spec >> 2) & 1);
        colr += std::string("\0\0\0", 3);
        colr += static_cast<char>(spec & 0x80 ? 19 : 16);
        header += box("colr", colr);
    }
    // Signature and file-type boxes come first, then the header superbox holding ihdr and any colr
    // boxes.
    std::string out = box("jP  ", "\r\n\x87\n") + box("ftyp", std::string("jp2 \0\0\0\0jp2 ", 12));
    out += box("jp2h", header);
    if (shape & 8) {
        // A codestream with its size segment, each component's depth chosen.
        std::string siz = "\xFF\x4F\xFF\x51";
        // 1 to 16 components from the high nibble. Lsiz is 38 plus 3 per component; for shape 0xF9
        // that is 16 components and length 86.
        const std::uint16_t components = 1 + (shape >> 4);
        const std::uint16_t length = static_cast<std::uint16_t>(38 + 3 * components);
        siz += static_cast<char>(length >> 8);
        siz += static_cast<char>(length & 0xFF);
        // The 34 zero bytes fill Rsiz and the eight image, offset and tile size fields of the SIZ
        // segment.
        siz += std::string(34, '\0');
        siz += static_cast<char>(components >> 8);
        siz += static_cast<char>(components & 0xFF);
        // Each component gets an input-chosen precision byte followed by two fixed sampling bytes.
        for (int i = 0; i < components; ++i) siz += std::string(1, static_cast<char>(in.next())) + "\1\1";
        out += box("jp2c", siz + std::string(bytes));
    } else {
        out += box("jp2c", bytes);
    }
    return out;
}

// `a` picks the colour space (bits 0 to 2) and the depth (bits 3 to 7). `b` % 6 picks
// interpolation while its bits 3 to 7 also add OPI, alternates, a soft mask and mask kinds, so
// these choices are correlated.
std::string image(Bytes& in, std::string_view bytes) {
    const std::uint8_t a = in.next();
    const std::uint8_t b = in.next();
    const std::uint8_t c = in.next();
    std::string entries = "/Type /XObject /Subtype /Image /Width 1 /Height 1 " +
                          std::string(kImageSpaces[a & 7]) + " " + kDepths[(a >> 3) % 12] + " " +
                          kInterpolates[b % 6];
    if (b & 0x08) entries += " /OPI << /1.3 << /F (x.tif) >> >>";
    // Alternates include the soft-mask image, a reference to the missing object, and the stencil
    // mask marked for printing.
    if (b & 0x10) entries += " /Alternates [<< /Image 14 0 R >> 90 0 R << /Image 15 0 R /DefaultForPrinting true >>]";
    if (b & 0x20) entries += " /SMask 14 0 R";
    switch ((b >> 6) & 3) {
        case 1: entries += " /Mask 15 0 R"; break;
        case 2: entries += " /Mask [0 1 0 1 0 1]"; break;
        case 3: entries += " /ImageMask true"; break;
        default: break;
    }
    if (c & 0x80) entries += " /Group << /S /Transparency >>";
    // jpx reads more choice bytes only when bit 6 of `c` is set.
    const std::string data = (c & 0x40) ? jpx(in, bytes) : std::string(bytes);
    // Case 3 claims Flate over undeflated data. Cases 5 and 6 name the filter through the name
    // object. Case 7 deflates without JPX.
    switch (c & 7) {
        case 1: return stream(entries + " /Filter /JPXDecode", data);
        case 2: return stream(entries + " /Filter [/FlateDecode /JPXDecode]", deflated(data));
        case 3: return stream(entries + " /Filter [/FlateDecode /JPXDecode]", data);
        case 4: return stream(entries + " /Filter [/ASCIIHexDecode /FlateDecode /JPXDecode]", hex(deflated(data)));
        case 5: return stream(entries + " /Filter 24 0 R", data);
        case 6: return stream(entries + " /Filter [24 0 R] /DecodeParms [null]", data);
        case 7: return stream(entries + " /Filter /FlateDecode", deflated(data));
        default: return stream(entries, data);
    }
}

// Bits 0 to 3 add OPI, PostScript, Subtype2 and a reference to another file. Bits 4 and 5 pick the
// group, bit 6 drops /Resources, and bit 7 picks the content.
std::string form(std::uint8_t a) {
    std::string entries = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";
    if (a & 1) entries += " /OPI << /2.0 << /F (x.eps) >> >>";
    if (a & 2) entries += " /PS 18 0 R";
    if (a & 4) entries += " /Subtype2 /PS";
    if (a & 8) entries += " /Ref << /F (other.pdf) /Page 0 >>";
    switch ((a >> 4) & 3) {
        case 1: entries += " /Group << /S /Transparency >>"; break;
        case 2: entries += " /Group << /S /Transparency /CS [/ICCBased 6 0 R] /I true >>"; break;
        case 3: entries += " /Group << /S /Transparency /CS 90 0 R >>"; break;
        default: break;
    }
    if (!(a & 0x40)) entries += " /Resources 5 0 R";
    // When object 5 holds the full resources, /Fm0 names this form itself, so the first content
    // invokes the form recursively.
    const char* content = a & 0x80 ? "/G0 gs /C1 cs 1 scn 0 0 1 1 re f /Im0 Do /Fm0 Do" : "/C0 CS 0 SCN 0 0 m 1 1 l S /Im0 Do";
    return stream(entries, content);
}

// Bit 0 picks a tiling pattern that uses resources 5, where /P0 is this pattern. Otherwise it is
// an axial shading pattern with function 9 over an ICC space or the indexed chain.
std::string pattern(std::uint8_t a) {
    if (a & 1)
        return stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources 5 0 R",
                      a & 2 ? "/C2 cs 0 scn 0 0 1 1 re f /Fm0 Do" : "/Im0 Do /P0 scn");
    return std::string("<< /PatternType 2 /Shading << /ShadingType 2 /Coords [0 0 1 1] /Function 9 0 R /ColorSpace ") +
           (a & 2 ? "[/ICCBased 6 0 R]" : "30 0 R") + " >> >>";
}

// /C9 names no resource, since only /C0 to /C3 are written. The inline images use abbreviated keys
// and filters.
constexpr const char* kOperations[] = {
    "/C0 cs 0.5 scn 0 0 1 1 re f",
    "/C1 CS 1 SCN 0 0 m 1 1 l S",
    "/C2 cs 0 0 0 scn 0 0 1 1 re B",
    "/C3 CS 0.2 SC 0 0 m 1 1 l s",
    "/Pattern cs /P0 scn 0 0 1 1 re f",
    "/C0 cs /P0 scn 0 0 1 1 re f*",
    "/G0 gs 0 0 1 1 re f",
    "/Im0 Do",
    "/Fm0 Do",
    "/RelativeColorimetric ri",
    "/Bogus ri",
    "BI /W 1 /H 1 /BPC 8 /CS /RGB /F /LZW ID \x80\x0B\x60\x50\x22\x0C\x0C\x85\x01 EI",
    "BI /W 1 /H 1 /BPC 8 /CS /C0 /I true ID \x01\x02\x03 EI",
    "BI /W 1 /H 1 /BPC 8 /CS /G /F [/AHx /LZW] ID 00> EI",
    "0.5 g 0 0 1 1 re f",
    "1 0 0 rg 0 0 1 1 re f",
    "0 0 0 1 K 0 0 m 1 1 l S",
    "q /G0 gs /C3 cs 1 scn 0 0 1 1 re f Q",
    "/Sh0 sh",
    "/C9 cs 0 0 1 1 re f",
    "/DeviceN cs 0 0 1 1 re f",
    "0 0 1 1 re W n",
};
// Derived from the table, so adding an operation needs no other change. With 22 entries, byte % 22
// hits entries 0 to 13 twelve times each and the rest eleven times.
constexpr std::size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

// The part number follows the chosen profile, and conformance is always B.
std::string metadata(tarn::ValidationProfile profile) {
    const char part = profile == tarn::ValidationProfile::PdfA1b   ? '1'
                      : profile == tarn::ValidationProfile::PdfA2b ? '2'
                                                                   : '3';
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
        "<pdfaid:part>" +
        std::string(1, part) +
        "</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>"
        "<?xpacket end=\"w\"?>";
    return stream("/Type /Metadata /Subtype /XML", packet);
}

// choice % 8 reads the same low bits of the catalog byte whose bits 3 and 4 pick the page group.
// Case 4 lists object 7 twice. Case 5 mixes an integer reference, the missing object and a bare
// number. Case 6 is a dictionary, not an array.
std::string output_intents(std::uint8_t choice) {
    const std::string intent = "/Type /OutputIntent /OutputConditionIdentifier (sRGB) /DestOutputProfile ";
    switch (choice % 8) {
        case 1: return " /OutputIntents [<< " + intent + "6 0 R /S /GTS_PDFA1 >>]";
        case 2: return " /OutputIntents [<< " + intent + "6 0 R /S /GTS_PDFX /DestOutputProfileRef << /URLs [] >> >>]";
        case 3:
            return " /OutputIntents [<< " + intent + "6 0 R /S /GTS_PDFA1 >> << " + intent + "8 0 R /S /GTS_PDFX >>]";
        case 4: return " /OutputIntents [7 0 R 7 0 R]";
        case 5: return " /OutputIntents [<< " + intent + "20 0 R /S /GTS_PDFA1 >> 90 0 R 5]";
        case 6: return " /OutputIntents << /S /GTS_PDFA1 >>";
        case 7: return " /OutputIntents [<< " + intent + "90 0 R /S 24 0 R >> << " + intent + "8 0 R /S /GTS_PDFA1 >>]";
        default: return "";
    }
}

// Filled by document_from and read by the entry point. It carries the profile and limits to
// validate with and whether a lazy run follows.
struct Settings {
    tarn::ValidationProfile profile = tarn::ValidationProfile::PdfA1b;
    tarn::SafetyLimits limits;
    bool lazy = false;
};

std::string document_from(Bytes& in, Settings& settings) {
    const std::uint8_t flags = in.next();
    constexpr tarn::ValidationProfile kProfiles[] = {tarn::ValidationProfile::PdfA1b, tarn::ValidationProfile::PdfA2b,
                                                     tarn::ValidationProfile::PdfA3b};
    // (flags & 3) % 3 sends 3 back to PDF/A-1b, so that profile is chosen twice as often.
    settings.profile = kProfiles[(flags & 3) % 3];
    // The default limits are 1 MiB per stream and 4 MiB in total.
    settings.limits.max_decoded_stream_size = 1 << 20;
    settings.limits.max_total_decoded_content_size = 4 << 20;
    if (flags & 4) {
        const std::uint8_t size = in.next();
        // Above the metadata's size, so that the run gets as far as the
        // profile and the image.
        settings.limits.max_decoded_stream_size = 640 + 32 * static_cast<std::size_t>(size);
        settings.limits.max_total_decoded_content_size = 8192;
        settings.limits.max_reference_depth = 6;
        settings.limits.max_form_invocations = 16;
        settings.limits.max_object_count = 48 + size % 64;
    }
    settings.lazy = flags & 8;

    // Where the input's tail is split between the profile and the image.
    const std::size_t split = (std::size_t{in.next()} << 8) | in.next();

    std::map<int, std::string> objects;
    const std::uint8_t catalog = in.next();
    // The catalog always names the pages and the metadata stream.
    objects[kCatalog] = "<< /Type /Catalog /Pages 2 0 R /Metadata 19 0 R" + output_intents(catalog) + " >>";
    objects[kPages] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources 5 0 R";
    switch ((catalog >> 3) & 3) {
        case 1: page += " /Group << /S /Transparency >>"; break;
        case 2: page += " /Group << /S /Transparency /CS /DeviceRGB >>"; break;
        default: break;
    }
    objects[kPage] = page + " >>";
    objects[kMetadata] = metadata(settings.profile);

    // Four colour spaces, /C0 to /C3, each from a kind byte and a shape byte.
    std::string spaces = "<<";
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t kind = in.next();
        const std::uint8_t shape = in.next();
        spaces += " /C" + std::to_string(i) + " " + color_space(kind, shape);
    }
    // Bits 0 to 2 add default spaces, bits 3 to 7 pick the shading space, and bit 7 also moves the
    // full resources into the page.
    const std::uint8_t defaults = in.next();
    if (defaults & 1) spaces += " /DefaultRGB [/ICCBased 6 0 R]";
    if (defaults & 2) spaces += " /DefaultGray 30 0 R";
    // Passing `defaults` as the shape ties the separation's tint choice to bits 0 and 1, which
    // also toggle the other defaults.
    if (defaults & 4) spaces += " /DefaultCMYK " + separation(defaults);
    spaces += " >>";
    const std::string resources = "<< /ColorSpace " + spaces +
                                  " /ExtGState << /G0 10 0 R >> /XObject << /Im0 11 0 R /Fm0 12 0 R >>"
                                  " /Pattern << /P0 13 0 R >> /Shading << /Sh0 << /ShadingType 1 /ColorSpace " +
                                  color_space(defaults >> 3, defaults) + " >> >> >>";
    // With bit 7 set, object 5 holds only colour spaces, so the form and tiling pattern that
    // reference it see no XObjects, states or patterns.
    objects[kResources] = defaults & 0x80 ? "<< /ColorSpace " + spaces + " >>" : resources;
    // Inserts before the closing ">>" of " >>". The page already names 5 0 R, so its dictionary
    // gets a second /Resources key, placed last.
    if (defaults & 0x80) objects[kPage].insert(objects[kPage].size() - 2, "/Resources " + resources + " ");

    // Zero to 23 operations, each consuming one byte.
    const std::uint8_t count = in.next() % 24;
    std::string content;
    for (int i = 0; i < count; ++i) content += std::string(kOperations[in.next() % kOperationCount]) + "\n";
    // Only plain or deflated, since how is 0 or 1.
    objects[kContent] = encoded_stream(in.next() & 1, "", content);

    // The byte `second` drives object 8. Bits 6 and 7 pick one of the first four encodings and
    // bits 3 to 5 the alternate. The header shape is 0x11 (printer class, CMYK) unless the low
    // three bits are zero, and the version is 2 when any of bits 3 to 5 is set, else 4.
    const std::uint8_t second = in.next();
    objects[kSecondProfile] = encoded_stream(
        second >> 6, "/N 4 " + std::string(kAlternates[(second >> 3) & 7]),
        icc_header(second & 0x07 ? 0x11 : second, second & 0x38 ? 2 : 4, std::string(16, '\0')));
    // Object 7 is reached only through output_intents case 4. Bit 0 picks which profile it names.
    objects[kIntent] = "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) /DestOutputProfile " +
                       ref(second & 1 ? kProfile : kSecondProfile) + " >>";
    // Traced on input x, the program leaves x 0 x 0, four values for the four-entry range.
    const std::string ps = "{ dup 0 exch 0 }";
    objects[kTint] = stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", ps);
    // Bit 2 deflates the plain tint and bit 1 swaps its program for one that drops the input and
    // pushes four constants.
    objects[kPlainTint] = encoded_stream(second & 0x04 ? 1 : 0, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]",
                                         second & 0x02 ? ps : "{ pop 0 0 0 1 }");
    objects[kInteger] = "3";
    objects[kNames] = "[/Cyan /Spot1 /Spot2 /None]";
    objects[kAttributes] = "<< /Colorants << /Spot1 [/Separation /Spot1 /DeviceCMYK 9 0 R] /Spot2 null >> >>";
    objects[kJpxName] = "/JPXDecode";
    // Reads one byte, after the colour choices, so the input's byte layout depends on this call
    // order.
    indexed_chain(objects, in.next());
    objects[kExtGState] = extgstate(in);
    // Must run after indexed_chain and extgstate to keep the byte order, and it also writes object
    // 17.
    objects[kHalftone] = halftone(in, objects);
    objects[kTransfer] = stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ }");
    // Read before the form's byte although the pattern is built after the form.
    const std::uint8_t shapes = in.next();
    objects[kForm] = form(in.next());
    objects[kPattern] = pattern(shapes);
    // The soft mask's depth uses (shapes >> 2) % 12. Of its 64 values, entries 0 to 3 get six each
    // and the others five.
    objects[kSoftMask] = stream(std::string("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray ") +
                                    kDepths[(shapes >> 2) % 12] + (shapes & 0x40 ? " /Interpolate true" : ""),
                                "\x7F");
    objects[kMask] = stream(std::string("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true ") +
                                (shapes & 0x80 ? "/BitsPerComponent 8" : "/BitsPerComponent 1"),
                            "\x80");

    // The profile and image choices come last so that the rest of the input
    // is theirs.
    const std::uint8_t p0 = in.next();
    // These 22 choice bytes are read before any tail is taken, so the split point falls after a
    // fixed-length prefix.
    const std::uint8_t p1 = in.next();
    const std::uint8_t p2 = in.next();
    const std::uint8_t i0 = in.next();
    const std::uint8_t i1 = in.next();
    const std::uint8_t i2 = in.next();
    std::uint8_t jpx_choices[16];
    for (std::uint8_t& b : jpx_choices) b = in.next();
    // The split is folded into 0 to left bytes. For example, split 300 with 100 left gives 300 %
    // 101 = 98 for the profile and 2 for the image.
    const std::string_view profile_bytes = in.take(split % (in.left() + 1));
    const std::string_view image_bytes = in.take(in.left());

    const std::uint8_t profile_shape[] = {p0, p1, p2};
    // Separate readers over copied choice bytes keep profile and image choices from eating into
    // the tail data.
    Bytes profile_in(profile_shape, sizeof profile_shape);
    objects[kProfile] = profile(profile_in, profile_bytes);
    // Three image bytes and then the sixteen JPEG 2000 choices, 19 bytes in all.
    std::uint8_t image_shape[3 + sizeof jpx_choices] = {i0, i1, i2};
    for (std::size_t i = 0; i < sizeof jpx_choices; ++i) image_shape[3 + i] = jpx_choices[i];
    Bytes image_in(image_shape, sizeof image_shape);
    objects[kImage] = image(image_in, image_bytes);
    // Serialized with a version-1.4 header, a binary comment line and a fixed file ID in the
    // trailer.
    return serialize(objects, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", " /ID [<0123456789ABCDEF> <0123456789ABCDEF>]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input builds no document.
    if (size == 0) return 0;
    Bytes in(data, size);
    Settings settings;
    const std::string pdf = document_from(in, settings);

    // The full exhaustive validation runs on every input, with the limits that document_from
    // chose.
    auto report = tarn::validate_bytes_with_mode(pdf, settings.profile, settings.limits,
                                                 tarn::ValidationMode::Exhaustive);
    // The JSON rendering is exercised only when a report was produced.
    if (report) (void)report->to_json();
    // The lazy path repeats validation on the same bytes and limits, only for inputs with bit 3 of
    // the flags byte set.
    if (settings.lazy) (void)tarn::validate_bytes_lazy(pdf, settings.profile, settings.limits);
    return 0;
}
