// Builds a one- or two-page document around interactive dictionaries the
// input chooses and validates it in full: annotations of every subtype with
// chosen flags, rectangles, appearance streams and state dictionaries,
// colours, opacity, contents and languages, shared between pages, pointing
// at themselves or hanging under field /Parent chains; /Tabs as a name or a
// string; an AcroForm with /NeedAppearances, field trees with and without
// /T, cycles and deep nesting, and /XFA; actions on the catalog, pages,
// annotations, fields and outlines, chained through /Next (single, arrays,
// loops) and of every kind (Launch, JavaScript, Named, GoToR and GoToE to
// embedded files, Rendition with media clips); outlines whose /First and
// /Next loop; a /JavaScript name tree with doubled kids; embedded files
// (sometimes a tiny PDF, or the rest of the input); optional content
// configurations; page boundaries; /Perms; and a structure tree with object
// references to the annotations. The profile is PDF/UA-1, PDF/A-1b, 2b or
// 3b; some inputs run with depth, object and decode limits small enough to
// be reached, and some also through the lazy run.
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
constexpr int kPages = 2;
constexpr int kPage1 = 3;
constexpr int kPage2 = 4;
constexpr int kContent = 5;
constexpr int kMetadata = 6;
constexpr int kAcroForm = 7;
constexpr int kStructRoot = 8;
constexpr int kDocumentElement = 9;
// The numbered ranges do not overlap: annotations take 10–17, structure elements 20–27, fields
// 30–37 and actions 40–47, since each count below is 8.
constexpr int kFirstAnnot = 10;
constexpr int kAnnots = 8;
constexpr int kFirstElement = 20;  // one per annotation
constexpr int kFirstField = 30;
constexpr int kFields = 8;
constexpr int kFirstAction = 40;
constexpr int kActions = 8;
// The outline root is 50, and its items are 51 to 53.
constexpr int kOutlines = 50;  // and three items after it
constexpr int kJsTree = 54;
constexpr int kJsKid = 55;
constexpr int kFilesTree = 56;
constexpr int kFileSpec = 57;
constexpr int kEmbedded = 58;
constexpr int kAppearance = 60;
constexpr int kOcg = 61;
constexpr int kClip = 62;
constexpr int kXfa = 63;
// The highest number ever written is 63 (kXfa), so serialize's table has /Size 64 and any
// reference to 90 points at an object the file does not hold.
constexpr int kMissing = 90;  // beyond the table

// annotation() indexes this list modulo 21, so one value in 21 leaves /Subtype out. "(Widget)"
// gives a string where a name is expected, and "" gives /Subtype with no value.
constexpr const char* kSubtypes[] = {
    "/Text", "/Link", "/Widget", "/FreeText", "/Popup", "/FileAttachment", "/Sound", "/Movie", "/Screen", "/3D",
    "/RichMedia", "/PrinterMark", "/TrapNet", "/Watermark", "/Redact", "/Stamp", "/Ink", "/Square", "(Widget)", "",
};
constexpr std::size_t kSubtypeCount = sizeof kSubtypes / sizeof kSubtypes[0];
// There are sixteen entries, so every value of a low nibble reaches one. "/F 4" appears four
// times, which makes it the most frequent choice; the rest give other bits, a real, a string, a
// negative value or a missing reference.
constexpr const char* kFlags[] = {"", "/F 4", "/F 0", "/F 2", "/F 32", "/F 4.5", "/F (4)", "/F 6", "/F 1", "/F 36",
                                  "/F 256", "/F -1", "/F 90 0 R", "/F 4", "/F 4", "/F 4"};
constexpr const char* kRects[] = {"",           "/Rect [0 0 10 10]", "/Rect [0 0 0 0]", "/Rect [5 5 5 5]",
                                  "/Rect [0 0 10]", "/Rect /R",      "/Rect 90 0 R",    "/Rect [10 10 0 0]"};
// The entries cover a single normal appearance, on/off state subdictionaries with a chosen /AS, a
// state whose stream is missing, an empty /AP, a number, and a state that is a plain dictionary
// rather than a stream.
constexpr const char* kAppearances[] = {
    "",
    "/AP << /N 60 0 R >>",
    "/AP << /N << /On 60 0 R /Off 60 0 R >> /D 60 0 R >> /AS /On",
    "/AP << /N << /On 90 0 R >> >> /AS /Off",
    "/AP << >>",
    "/AP << /N 5 >>",
    "/AP << /N 60 0 R /R 60 0 R >>",
    "/AP << /N << /On << /X 1 >> >> >>",
};
constexpr const char* kColours[] = {"",     "/C [1 0 0]",          "/CA 0.5",  "/CA 1",
                                    "/C [] /CA 0", "/IC [0 1 0] /ca 0.5", "/C [1 0 0 0] /CA (1)", "/CA 90 0 R /BM /Multiply"};
constexpr const char* kTexts[] = {"",
                                  "/Contents (note)",
                                  "/Contents () /Lang (en-US)",
                                  "/Contents <FEFF00410042> /Lang (x-!!)",
                                  "/Contents 90 0 R",
                                  "/Contents /name /Lang ()",
                                  "/Contents (x) /Lang 5",
                                  "/TU (tip) /Contents (y)"};
// Ten names, indexed modulo 10 by action(). They include an unknown name and a string in place of
// a name.
constexpr const char* kNamedActions[] = {"/NextPage", "/PrevPage", "/FirstPage", "/LastPage", "/Print",
                                         "/SaveAs",   "/Quit",     "/Bogus",     "(NextPage)", "/ZoomIn"};
constexpr const char* kTabs[] = {"", "/Tabs /S", "/Tabs (S)", "/Tabs /R", "/Tabs /C", "/Tabs 90 0 R", "/Tabs /W", "/Tabs /S"};
// Page boundaries that are well formed, zero-sized, short, huge, not numeric, given as a name, or
// missing.
constexpr const char* kBoxes[] = {"",
                                  "/CropBox [0 0 100 100]",
                                  "/CropBox [0 0 0 0] /TrimBox [1 1 2 2]",
                                  "/BleedBox [0 0 50 50] /ArtBox [0 0 60]",
                                  "/TrimBox 90 0 R",
                                  "/CropBox [0 0 1e9 1e9] /BleedBox /X",
                                  "/ArtBox [(a) 0 1 1]",
                                  "/CropBox [0 0 100 100] /BleedBox [0 0 100 100] /TrimBox [0 0 100 100] /ArtBox [0 0 1 1]"};

// A low nibble of 0xF gives the missing object. Any other value gives 40 plus value modulo 8; for
// example, 0x2F gives 90 0 R and 0x13 gives 19 % 8 = 3, which is 43 0 R.
std::string action_ref(std::uint8_t value) {
    if ((value & 0x0F) == 0x0F) return ref(kMissing);
    return ref(kFirstAction + value % kActions);
}

// An /AA dictionary with keys of the given set, each one a chosen action.
std::string additional_actions(Bytes& in, const char* const* keys, int key_count) {
    // A zero mask writes nothing, and 0xFF writes a reference to the missing object. Otherwise
    // each set bit below key_count adds that key and reads one more byte for its action; for
    // example, mask 0x05 with the catalog triggers adds /WC and /DS and reads two bytes.
    const std::uint8_t mask = in.next();
    if (!mask) return "";
    if (mask == 0xFF) return " /AA 90 0 R";
    std::string aa = " /AA <<";
    // Mask bits at or above key_count are ignored.
    for (int i = 0; i < key_count && i < 8; ++i)
        if (mask & (1 << i)) aa += std::string(" /") + keys[i] + " " + action_ref(in.next());
    return aa + " >>";
}

constexpr const char* kCatalogTriggers[] = {"WC", "WS", "DS", "WP", "DP"};
constexpr const char* kPageTriggers[] = {"O", "C", "X"};
constexpr const char* kAnnotTriggers[] = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PV"};
constexpr const char* kFieldTriggers[] = {"K", "F", "V", "C", "E"};

// Reads exactly two bytes. kind modulo 20 picks the action type, and next picks the /Next shape
// and its targets. index is the action's own slot, so /Next can refer back to it.
std::string action(Bytes& in, int index) {
    const std::uint8_t kind = in.next();
    const std::uint8_t next = in.next();
    std::string body = "<< /Type /Action";
    switch (kind % 20) {
        case 0: body += " /S /JavaScript /JS (app.alert\\(1\\))"; break;
        case 1: body += " /S /JavaScript /JS 60 0 R"; break;
        case 2: body += " /S /Launch /F (x.exe) /Win << /F (cmd.exe) >>"; break;
        // Case 3 takes the name from kind's top three bits, and case 4 from next's high nibble.
        // For example, kind 43 gives 43 % 20 = 3 and 43 >> 5 = 1, which is /PrevPage.
        case 3: body += std::string(" /S /Named /N ") + kNamedActions[(kind >> 5) % 10]; break;
        case 4: body += std::string(" /S /Named /N ") + kNamedActions[(next >> 4) % 10]; break;
        case 5: body += " /S /GoTo /D [3 0 R /Fit]"; break;
        case 6: body += " /S /GoToR /F 57 0 R /D [0 /Fit]"; break;
        case 7: body += " /S /GoToE /F 57 0 R /D [0 /Fit] /T << /R /C /N (f.pdf) >>"; break;
        case 8: body += " /S /GoToE /T << /R /P /P 1 /A 0 /T << /R /C /N (x) >> >>"; break;
        case 9: body += " /S /Rendition /OP 0 /AN 10 0 R /R << /Type /Rendition /S /MR /C 62 0 R >>"; break;
        case 10: body += " /S /Rendition /JS (play\\(\\))"; break;
        case 11: body += " /S /URI /URI (http://example.com)"; break;
        case 12: body += " /S /SubmitForm /F << /FS /URL /F (http://x) >>"; break;
        case 13: body += " /S /ResetForm"; break;
        case 14: body += " /S /ImportData /F (d.fdf)"; break;
        case 15: body += " /S /Hide /T 10 0 R"; break;
        case 16: body += " /S /SetOCGState /State [/OFF 61 0 R]"; break;
        case 17: body += " /S /Sound /Sound 60 0 R"; break;
        case 18: body += " /S /Movie /T (m)"; break;
        default: body += " /S /Trans"; break;
    }
    // Values 6 to 15 wrap, so case 0 (no /Next) is the most frequent. The two targets in case 2
    // come from overlapping bits of next. Cases 3 and 4 make the action its own successor.
    switch ((next & 0x0F) % 6) {
        case 1: body += " /Next " + action_ref(next >> 4); break;
        case 2: body += " /Next [" + action_ref(next >> 4) + " " + action_ref(next >> 2) + "]"; break;
        case 3: body += " /Next " + ref(kFirstAction + index); break;  // itself
        case 4: body += " /Next [" + ref(kFirstAction + index) + " << /S /JavaScript /JS (x) >>]"; break;
        case 5: body += " /Next << /S /Named /N /Print /Next " + action_ref(next >> 4) + " >>"; break;
        default: break;
    }
    return body + " >>";
}

// Reads six bytes up front, and more only through additional_actions. a[0] picks the subtype; a[1]
// the flags and rectangle; a[2] the appearance and colours; a[3] the text, the field entries and
// whether /A and /AA are present; a[4] the action target and structure flags; a[5] the parent and
// extra entries.
std::string annotation(Bytes& in, int index, bool second_page) {
    std::uint8_t a[6];
    for (std::uint8_t& b : a) b = in.next();
    std::string body = "<< /Type /Annot";
    // For example, a[0] = 41 gives 41 % 21 = 20, which leaves the subtype out, and a[0] = 22 gives
    // 1, which is /Link.
    if (a[0] % (kSubtypeCount + 1) < kSubtypeCount) body += std::string(" /Subtype ") + kSubtypes[a[0] % (kSubtypeCount + 1)];
    body += std::string(" ") + kFlags[a[1] & 15] + " " + kRects[(a[1] >> 4) & 7] + " " + kAppearances[a[2] & 7] + " " +
            kColours[(a[2] >> 3) & 7] + " " + kTexts[a[3] & 7];
    // Cases 3 and 6 make the annotation refer to itself. Case 7 makes another annotation, possibly
    // this one, its /Parent.
    switch ((a[3] >> 3) & 7) {
        case 1: body += " /FT /Tx /T (a" + std::to_string(index) + ")"; break;
        case 2: body += " /Parent " + ref(kFirstField + a[5] % kFields); break;
        case 3: body += " /Parent " + ref(kFirstAnnot + index); break;  // itself
        case 4: body += " /FT /Btn /Ff 65536 /Parent " + ref(kFirstField + a[5] % kFields); break;
        case 5: body += " /FT /Sig /V << /Type /Sig >>"; break;
        case 6: body += " /Popup " + ref(kFirstAnnot + (index + 1) % kAnnots) + " /IRT " + ref(kFirstAnnot + index); break;
        case 7: body += " /Parent " + ref(kFirstAnnot + a[5] % kAnnots) + " /FT /Ch"; break;
        default: break;
    }
    // The low nibble of a[4] picks the action, while its bits 0x10 and 0x20 are read separately
    // below.
    if (a[3] & 0x40) body += " /A " + action_ref(a[4]);
    if (a[3] & 0x80) body += additional_actions(in, kAnnotTriggers, 8);
    // The index matches parent-tree keys 0 to 7, which the structure tree in document_from maps to
    // elements.
    if (a[4] & 0x10) body += " /StructParent " + std::to_string(index);
    if (a[4] & 0x20) body += " /P " + ref(second_page ? kPage2 : kPage1);
    // a[5] >> 5 ranges from 0 to 7. Values 0 and 7 add nothing.
    switch (a[5] >> 5) {
        case 1: body += " /FS 57 0 R"; break;
        case 2: body += " /Sound 60 0 R /Movie << /F (m.mov) >>"; break;
        case 3: body += " /OC 61 0 R /MK << /CA (x) >>"; break;
        case 4: body += " /RichMediaContent << /Assets << /Names [(a) 57 0 R] >> >>"; break;
        case 5: body += " /Dest [3 0 R /Fit] /Alt (alt)"; break;
        case 6: body += " /Kids [" + ref(kFirstAnnot + index) + "] /T (k)"; break;
        default: break;
    }
    return body + " >>";
}

// Reads four bytes, then one per kid and any /AA bytes. With bit 0 of f[0] set, the field has no
// /T.
std::string field(Bytes& in, int index) {
    std::uint8_t f[4];
    for (std::uint8_t& b : f) b = in.next();
    std::string body = "<<";
    if (!(f[0] & 1)) body += " /T (f" + std::to_string(index) + ")";
    static constexpr const char* kTypes[] = {"", "/FT /Tx", "/FT /Btn", "/FT /Ch", "/FT /Sig", "/FT (Tx)", "/FT 90 0 R", "/FT /Tx"};
    body += std::string(" ") + kTypes[(f[0] >> 1) & 7];
    if (f[0] & 0x10) body += " /TU (tooltip)";
    if (f[0] & 0x20) body += " /Parent " + ref(kFirstField + f[3] % kFields);
    // Kids: fields further down (deep nesting), any field (cycles),
    // annotations (widgets) or missing objects.
    const int count = f[1] & 3;
    // With a count of 0 and bit 2 set, /Kids is an empty array.
    if (count || (f[1] & 4)) {
        body += " /Kids [";
        for (int k = 0; k < count; ++k) {
            const std::uint8_t kid = in.next();
            switch (kid & 3) {
                // Kids count forward from this field and wrap past 37. For example, index 2 with
                // kid 8 gives (2 + 1 + 2) % 8 = 5, which is 35 0 R; index 7 with kid 0 gives 30 0
                // R, which closes a cycle.
                case 0: body += ref(kFirstField + (index + 1 + kid / 4) % kFields); break;
                // Division binds before modulo, so this is (kid / 4) % 8.
                case 1: body += ref(kFirstField + kid / 4 % kFields); break;
                case 2: body += ref(kFirstAnnot + kid / 4 % kAnnots); break;
                // When kid & 3 is 3, bit 2 picks between a missing reference and an inline widget
                // with no parent.
                default: body += kid & 4 ? ref(kMissing) : "<< /Subtype /Widget /Rect [0 0 1 1] >>"; break;
            }
            body += " ";
        }
        body += "]";
    }
    if (f[1] & 0x08) body += additional_actions(in, kFieldTriggers, 5);
    if (f[1] & 0x10) body += " /V (v) /DV (d)";
    if (f[1] & 0x20) body += " /Lang (de)";
    // When a /Kids array was already written, this second /Kids key repeats it in the same
    // dictionary.
    if (f[1] & 0x40) body += " /Kids 90 0 R";
    if (f[2] & 1) body += " /A " + action_ref(f[2] >> 1);
    return body + " >>";
}

// The XMP packet names the chosen profile. For PDF/UA-1 it gives pdfuaid part 1 and a dc:title;
// for the others it gives pdfaid part 1, 2 or 3 with conformance B.
std::string metadata(tarn::ValidationProfile profile) {
    std::string identification;
    switch (profile) {
        case tarn::ValidationProfile::PdfUa1:
            identification =
                "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
                "<pdfuaid:part>1</pdfuaid:part></rdf:Description>"
                "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
                "<rdf:li xml:lang=\"x-default\">Form</rdf:li></rdf:Alt></dc:title></rdf:Description>";
            break;
        default: {
            // Any profile other than PdfA1b or PdfA2b gets part 3. document_from only passes the
            // four profiles in its kProfiles table.
            const char part = profile == tarn::ValidationProfile::PdfA1b   ? '1'
                              : profile == tarn::ValidationProfile::PdfA2b ? '2'
                                                                           : '3';
            identification = "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
                             "<pdfaid:part>" +
                             std::string(1, part) +
                             "</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>";
            break;
        }
    }
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
        identification + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    return stream("/Type /Metadata /Subtype /XML", packet);
}

// A small well-formed PDF, for embedded files that are PDFs themselves.
std::string tiny_pdf() {
    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>";
    return serialize(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", " /ID [<0123456789ABCDEF> <0123456789ABCDEF>]");
}

// Filled in by document_from and then read by the entry point for the validation calls.
struct Settings {
    tarn::ValidationProfile profile = tarn::ValidationProfile::PdfUa1;
    tarn::SafetyLimits limits;
    bool lazy = false;
};

// Bytes are read in a fixed order: flags, three catalog bytes, eight actions, optional catalog
// /AA, annotations, listing, pages, form, fields, tree, elements, outline, names and embed, with
// the rest as file data. Every reader shares the same cursor, so reordering the calls changes what
// each corpus byte means. Past the end every byte is 0, so a short input falls back to the first
// choices.
std::string document_from(Bytes& in, Settings& settings) {
    const std::uint8_t flags = in.next();
    constexpr tarn::ValidationProfile kProfiles[] = {tarn::ValidationProfile::PdfUa1, tarn::ValidationProfile::PdfA1b,
                                                     tarn::ValidationProfile::PdfA2b, tarn::ValidationProfile::PdfA3b};
    // The low two flag bits pick the profile; bit 2 turns on small limits, bit 3 the lazy run and
    // bit 4 a second page.
    settings.profile = kProfiles[flags & 3];
    // A walk budget well under the default, so that trees of shared kids
    // end on the limit rather than on the fuzzer's clock.
    settings.limits.max_object_count = 100000;
    settings.limits.max_decoded_stream_size = 1 << 20;
    settings.limits.max_total_decoded_content_size = 4 << 20;
    if (flags & 4) {
        const std::uint8_t size = in.next();
        // Above the metadata's size, so that the run gets past it.
        settings.limits.max_decoded_stream_size = 2048 + 32 * static_cast<std::size_t>(size);
        settings.limits.max_total_decoded_content_size = 16384;
        settings.limits.max_reference_depth = 6;
        settings.limits.max_object_count = 100 + 4 * static_cast<std::size_t>(size);
    }
    settings.lazy = flags & 8;
    const bool two_pages = flags & 0x10;

    std::map<int, std::string> objects;
    // These bytes are read before the actions, although they are used afterwards. c2 supplies the
    // /OpenAction target and the /AF bit.
    const std::uint8_t c0 = in.next();
    const std::uint8_t c1 = in.next();
    const std::uint8_t c2 = in.next();

    // Actions first, so that everything else can point at them.
    for (int i = 0; i < kActions; ++i) objects[kFirstAction + i] = action(in, i);

    std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R";
    // Objects 8, 9 and 20–27 are written whatever this bit is, so without it the structure tree is
    // present but unreferenced.
    if (c0 & 1) catalog += " /MarkInfo << /Marked true >> /StructTreeRoot 8 0 R";
    if (c0 & 2) catalog += " /Lang (en-US)";
    if (c0 & 4) catalog += " /ViewerPreferences << /DisplayDocTitle true >>";
    // The choices are the indirect form in object 7, an inline form listing fields 30 and 31, or a
    // missing object.
    switch ((c0 >> 3) & 3) {
        case 1: catalog += " /AcroForm 7 0 R"; break;
        case 2: catalog += " /AcroForm << /Fields [30 0 R 31 0 R] /NeedAppearances true >>"; break;
        case 3: catalog += " /AcroForm 90 0 R"; break;
        default: break;
    }
    switch ((c0 >> 5) & 7) {
        case 1: catalog += " /OpenAction " + action_ref(c2); break;
        case 2: catalog += " /OpenAction [3 0 R /Fit]"; break;
        case 3: catalog += " /OpenAction << /S /JavaScript /JS (x) /Next " + action_ref(c2) + " >>"; break;
        // Cases 4 and 5 read further bytes for a catalog /AA; the other cases read none here.
        case 4: catalog += additional_actions(in, kCatalogTriggers, 5); break;
        case 5: catalog += " /OpenAction " + action_ref(c2) + additional_actions(in, kCatalogTriggers, 5); break;
        default: break;
    }
    if (c1 & 1) catalog += " /Outlines 50 0 R";
    // Bit 1 adds both trees. Bit 2 only counts when bit 1 is clear.
    if (c1 & 2) catalog += " /Names << /JavaScript 54 0 R /EmbeddedFiles 56 0 R >>";
    else if (c1 & 4) catalog += " /Names << /EmbeddedFiles 56 0 R >>";
    switch ((c1 >> 3) & 7) {
        case 1:
            catalog += " /OCProperties << /OCGs [61 0 R] /D << /Name (Default) /Order [61 0 R] >> >>";
            break;
        case 2:
            catalog += " /OCProperties << /OCGs [61 0 R] /D << /Order [61 0 R] /AS [<< /Event /View /OCGs [61 0 R]"
                       " /Category [/View] >>] >> /Configs [<< /Name (C) >> << >>] >>";
            break;
        case 3:
            catalog += " /OCProperties << /OCGs [61 0 R 90 0 R] /D << /Name (D) >> /Configs [<< /Name (D) >> "
                       "<< /Name (E) /AS [] >>] >>";
            break;
        case 4: catalog += " /OCProperties << /D 90 0 R >>"; break;
        case 5: catalog += " /OCProperties << /OCGs 61 0 R /Configs << /Name (X) >> >>"; break;
        default: break;
    }
    switch (c1 >> 6) {
        case 1: catalog += " /Perms << /DocMDP << /Type /Sig /Filter /Adobe.PPKLite >> >>"; break;
        case 2: catalog += " /Perms << /UR3 << /Type /Sig >> /DocMDP 90 0 R >>"; break;
        case 3: catalog += " /Perms << /Bogus 1 >>"; break;
        default: break;
    }
    if (c2 & 0x80) catalog += " /AF [57 0 R]";

    // Annotations, and where the pages list them.
    for (int i = 0; i < kAnnots; ++i) objects[kFirstAnnot + i] = annotation(in, i, two_pages && (i & 1));
    std::string annots[2] = {"[", "["};
    const std::uint8_t listing = in.next();
    // The low three bits give up to seven /Annots entries. With two pages, each pick's top bit
    // chooses the page.
    const int listed = listing & 7;
    for (int i = 0; i < listed; ++i) {
        const std::uint8_t pick = in.next();
        const int page = two_pages ? (pick >> 7) : 0;
        // Pick bits 0x70 give an inline widget under field 30, 0x60 puts a page object into
        // /Annots, and anything else gives annotation 10 plus pick modulo 8.
        if ((pick & 0x70) == 0x70)
            annots[page] += "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 30 0 R >> ";
        else if ((pick & 0x70) == 0x60)
            annots[page] += "3 0 R ";  // a page, not an annotation
        else
            annots[page] += ref(kFirstAnnot + pick % kAnnots) + " ";
    }
    annots[0] += "]";
    annots[1] += "]";

    // Pages.
    const std::uint8_t p0 = in.next();
    const std::uint8_t p1 = in.next();
    objects[kPages] = two_pages ? "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"
                                : "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    for (int page = 0; page < (two_pages ? 2 : 1); ++page) {
        const std::uint8_t p = page ? p1 : p0;
        std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R /Resources << >>";
        body += std::string(" ") + kBoxes[p & 7] + " " + kTabs[(p >> 3) & 7];
        // Pages get /StructParents 8 and 9, the parent-tree keys that the structure tree below
        // maps to arrays.
        if (listing & 0x08) body += " /StructParents " + std::to_string(kAnnots + page);
        // The top two bits choose no /Annots, the built array, the array plus a page /AA, or a
        // missing object.
        switch (p >> 6) {
            case 1: body += " /Annots " + annots[page]; break;
            case 2: body += " /Annots " + annots[page] + additional_actions(in, kPageTriggers, 3); break;
            case 3: body += " /Annots 90 0 R"; break;
            default: break;
        }
        objects[page ? kPage2 : kPage1] = body + " >>";
    }
    // Both pages share this one content stream, which carries marked content MCID 0.
    objects[kContent] = stream("", "/P << /MCID 0 >> BDC 0 0 1 1 re f EMC");
    objects[kMetadata] = metadata(settings.profile);

    // The form.
    const std::uint8_t form = in.next();
    std::string acro = "<< /Fields [";
    // The form lists one to four fields, stepping by 1 plus form's top two bits. For example, form
    // 0xC3 gives four entries with step 4: 30, 34, 30 and 34, so fields repeat.
    for (int i = 0; i < 1 + (form & 3); ++i) acro += ref(kFirstField + (i * (1 + (form >> 6))) % kFields) + " ";
    // Bit 2 puts annotation 10 straight into /Fields.
    acro += form & 0x04 ? "10 0 R]" : "]";
    static constexpr const char* kNeed[] = {"", " /NeedAppearances true", " /NeedAppearances false",
                                            " /NeedAppearances (true)"};
    acro += kNeed[(form >> 2) & 3];
    if (form & 0x10) acro += " /XFA 63 0 R";
    else if (form & 0x20) acro += " /XFA [(config) 63 0 R (template) 60 0 R (x) 90 0 R]";
    objects[kAcroForm] = acro + " >>";
    for (int i = 0; i < kFields; ++i) objects[kFirstField + i] = field(in, i);
    const std::string xfa =
        "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><config><acrobat><acroform><dynamicRender>required"
        "</dynamicRender></acroform></acrobat></config></xdp:xdp>";
    objects[kXfa] = form & 0x80 ? stream("/Filter /FlateDecode", deflated(xfa)) : stream("", xfa);

    // The structure tree: an element with an object reference per annotation.
    const std::uint8_t tree = in.next();
    std::string kids = "[";
    std::string nums = "[";
    // Each element's OBJR points at annotation i, or with bit 3 at the next one. /Pg names object
    // 4 when bit 4 is set, and with one page object 4 is never written.
    for (int i = 0; i < kAnnots; ++i) {
        static constexpr const char* kRoles[] = {"/Form", "/Annot", "/Link", "/Figure", "/P", "/Span", "/Form", "/Form"};
        const std::uint8_t e = in.next();
        std::string element = std::string("<< /Type /StructElem /S ") + kRoles[e & 7] + " /P 9 0 R";
        const std::string objr = "<< /Type /OBJR /Obj " + ref(kFirstAnnot + ((e & 0x08) ? (i + 1) % kAnnots : i)) +
                                 (e & 0x10 ? " /Pg 4 0 R" : " /Pg 3 0 R") + " >>";
        element += e & 0x20 ? " /K [" + objr + " 0]" : " /K " + objr;
        if (e & 0x40) element += " /Alt (field)";
        if (e & 0x80) element += " /Lang (fr)";
        objects[kFirstElement + i] = element + " >>";
        kids += ref(kFirstElement + i) + " ";
        // With tree bit 0 set, key i maps to element (i + tree) % 8 instead of element i; for
        // example, tree 3 maps key 0 to element 23.
        nums += std::to_string(i) + " " + ref(kFirstElement + ((tree & 1) ? (i + tree) % kAnnots : i)) + " ";
    }
    // Keys 8 and 9 hold arrays for the pages' /StructParents, and the next key is 10.
    nums += std::to_string(kAnnots) + " [" + ref(kFirstElement) + "] " + std::to_string(kAnnots + 1) + " [" +
            ref(kFirstElement + 1) + "]]";
    objects[kStructRoot] = "<< /Type /StructTreeRoot /K 9 0 R /ParentTree << /Nums " + nums +
                           " >> /ParentTreeNextKey " + std::to_string(kAnnots + 2) +
                           (tree & 2 ? " /RoleMap << /Annot /Form >>" : "") + " >>";
    objects[kDocumentElement] = "<< /Type /StructElem /S /Document /P 8 0 R /K " + kids + "] >>";

    // Outlines, with loops through /First and /Next.
    const std::uint8_t outline = in.next();
    objects[kOutlines] = "<< /Type /Outlines /First 51 0 R /Last 53 0 R /Count 3 >>";
    for (int i = 1; i <= 3; ++i) {
        std::string item = "<< /Title (item" + std::to_string(i) + ") /Parent 50 0 R";
        // Each item takes two outline bits. Shape 1 on the last item loops back to item 1, shape 2
        // makes the item its own child, and shape 3 makes the outline root its child.
        const int shape = (outline >> (2 * (i - 1))) & 3;
        if (i < 3) item += " /Next " + ref(kOutlines + i + 1);
        else if (shape == 1) item += " /Next 51 0 R";  // loops back
        if (shape == 2) item += " /First " + ref(kOutlines + i) + " /Last " + ref(kOutlines + i);  // itself
        if (shape == 3) item += " /First 50 0 R";
        // Each item shifts outline by its own number, so items 1 to 3 can point at different
        // actions.
        item += (outline & 0x40) ? " /A " + action_ref(outline >> i) : " /Dest [3 0 R /Fit]";
        objects[kOutlines + i] = item + " >>";
    }
    // This replaces the root with one whose /Last is missing and whose /Count is negative.
    if (outline & 0x80) objects[kOutlines] = "<< /Type /Outlines /First 51 0 R /Last 90 0 R /Count -3 >>";

    // Name trees: /JavaScript with doubled kids, /EmbeddedFiles.
    const std::uint8_t names = in.next();
    // The choices are a kid listed twice, a leaf with a missing value, a kid next to the root
    // itself, or /Kids and /Names together.
    switch (names & 3) {
        case 0: objects[kJsTree] = "<< /Kids [55 0 R 55 0 R] >>"; break;
        case 1: objects[kJsTree] = "<< /Names [(a) " + action_ref(names >> 2) + " (b) 90 0 R] >>"; break;
        case 2: objects[kJsTree] = "<< /Kids [55 0 R 54 0 R] >>"; break;
        default: objects[kJsTree] = "<< /Kids [55 0 R] /Names [(z) 40 0 R] >>"; break;
    }
    // With bit 2 set, the kid lists the root and itself, which makes a loop.
    objects[kJsKid] = names & 4 ? "<< /Kids [54 0 R 55 0 R] >>"
                                : "<< /Names [(js) " + action_ref(names >> 3) + " (js2) << /S /JavaScript /JS (y) >>]"
                                  " /Limits [(js) (js2)] >>";
    // With bit 5 set, the files tree lists itself as a kid; otherwise its second name points at a
    // missing object.
    objects[kFilesTree] = names & 0x20 ? "<< /Kids [<< /Names [(f.pdf) 57 0 R] >> 56 0 R] >>"
                                       : "<< /Names [(f.pdf) 57 0 R (g) 90 0 R] >>";
    static constexpr const char* kRelationships[] = {"/AFRelationship /Data", "", "/AFRelationship /Bogus",
                                                     "/AFRelationship (Source)"};
    objects[kFileSpec] = std::string("<< /Type /Filespec /F (f.pdf) /UF (f.pdf) /Desc (file) ") +
                         kRelationships[(names >> 6) & 3] +
                         ((names & 0x10) ? " /EF << /F 58 0 R /UF 58 0 R >> >>" : " /EF << /F 90 0 R >> >>");
    const std::uint8_t embed = in.next();
    static constexpr const char* kMimes[] = {"/Subtype /application#2Fpdf", "", "/Subtype /text#2Fplain",
                                             "/Subtype (application/pdf)"};
    std::string entries = std::string("/Type /EmbeddedFile ") + kMimes[embed & 3];
    if (embed & 4) entries += " /Params << /ModDate (D:20240101000000Z) /Size 3 >>";
    // rest() does not move the cursor, so the file holds every byte after the embed byte and
    // nothing is read after it.
    const std::string data = embed & 8 ? tiny_pdf() : std::string(in.rest());
    objects[kEmbedded] = embed & 0x10 ? stream(entries + " /Filter /FlateDecode", deflated(data)) : stream(entries, data);

    objects[kAppearance] = stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
    objects[kOcg] = "<< /Type /OCG /Name (Layer) >>";
    static constexpr const char* kClips[] = {
        "<< /Type /MediaClip /S /MCD /CT (video/mp4) /Alt [(en) (a clip)] /D 57 0 R >>",
        "<< /Type /MediaClip /S /MCD /CT (audio/x-wav) /D << /Type /Filespec /F (s.wav) >> >>",
        "<< /Type /MediaClip /S /MCD /Alt [(en)] /D 57 0 R >>",
        "<< /Type /MediaClip /S /MCD /CT 5 /Alt (alt) >>",
    };
    // Bits 5 and 6 of embed pick the media clip.
    objects[kClip] = kClips[(embed >> 5) & 3];
    // The catalog string is stored last, after every byte it depends on has been read; serialize
    // still writes it first, as object 1.
    objects[kCatalog] = catalog + " >>";
    return serialize(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", " /ID [<0123456789ABCDEF> <0123456789ABCDEF>]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no flags byte to read.
    if (size == 0) return 0;
    Bytes in(data, size);
    Settings settings;
    const std::string pdf = document_from(in, settings);

    // The report is serialized to JSON only when validation returns one.
    auto report = tarn::validate_bytes_with_mode(pdf, settings.profile, settings.limits,
                                                 tarn::ValidationMode::Exhaustive);
    if (report) (void)report->to_json();
    // The lazy run reuses the same bytes, profile and limits.
    if (settings.lazy) (void)tarn::validate_bytes_lazy(pdf, settings.profile, settings.limits);
    return 0;
}
