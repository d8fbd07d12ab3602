/*
 * Tests the XObject inspection pass that runs after content execution. Each test writes a one-page
 * PDF from a Fixture, then loads it, resolves the catalog and pages, and executes the page content
 * so the summary knows which XObjects are drawn and how. It then hands that summary to
 * xobject::inspect. The resulting XObjectSummary keeps one list of RuleFailure texts per check,
 * and validate_xobjects maps those lists to rule-tagged ValidationFailures for a chosen profile.
 * Tests compare the texts, the rule ids under PDF/A-1b and PDF/A-2b, and the run-ending errors
 * raised when a SafetyLimits cap is crossed.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/color/xobjects.hpp"
#include "tarn/content/executor.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;

// One page (object 10, content 11) whose /XObject resources are `xobjects`
// (entries as written); objects below 10 other than 1 and 2 are free.
struct Fixture {
    // Spliced verbatim into the page's /XObject dictionary, so it must be name and reference pairs
    // such as "/Im1 5 0 R"; an empty string leaves the dictionary empty.
    std::string xobjects;
    // Written unfiltered as content stream 11, so the operators here are exactly what the executor
    // reads.
    std::string content;
    // Appended after /Resources inside the page dictionary, which is how a test adds entries such
    // as /Annots.
    std::string page_entries;
    // Plain objects by number; their numbers must avoid 1, 2, 10 and 11, which build always
    // writes.
    std::map<std::uint32_t, std::string> objects;
    // Each value is (extra stream dictionary entries, raw stream data); the data is stored as
    // given, so any /Filter named in the entries must match how the data was encoded.
    std::map<std::uint32_t, std::pair<std::string, std::string>> streams;

    // The fixed objects are written first and the extra ones follow in ascending number order,
    // because std::map iterates by key; the xref is written last so that it covers every object.
    std::string build() const {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
        // The MediaBox and /Contents are fixed here, so only the XObject resources and the extra
        // page entries vary between tests.
        pdf.object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 11 0 R /Resources << /XObject << " +
                           xobjects + " >> >> " + page_entries + " >>");
        pdf.stream(11, "", content);
        for (const auto& [number, body] : objects) pdf.object(number, body);
        for (const auto& [number, s] : streams) pdf.stream(number, s.first, s.second);
        pdf.xref("/Root 1 0 R").startxref();
        return pdf.str();
    }
};

// Keeps the file bytes, the loaded document and both summaries in one heap object, so the buffer
// passed to Document::load as a string_view stays at the same address for as long as the document
// is used.
struct Run {
    std::string bytes;
    std::optional<pdf::Document> document;
    ContentExecutionSummary content;
    // Starts as a successful empty summary, so a Run is well-formed before inspect assigns the
    // real result.
    PdfResult<XObjectSummary> summary{XObjectSummary{}};
};

// Runs the whole pipeline once. The same limits go to page collection and to content execution as
// well as to inspection, so a small cap can end any of these steps; the tests only check the
// inspection result.
std::unique_ptr<Run> run(const Fixture& fixture, const SafetyLimits& limits = {}) {
    auto out = std::make_unique<Run>();
    out->bytes = fixture.build();
    auto document = pdf::Document::load(std::string_view(out->bytes), pdf::LoadOptions{});
    EXPECT_TRUE(document) << document.error().message;
    out->document.emplace(std::move(*document));
    // 32 is the reference depth allowed while resolving the catalog; it is independent of the
    // limits passed in.
    auto catalog = resolve_catalog(*out->document, 32);
    auto pages = collect_pages(*out->document, *(*catalog)->dictionary, limits);
    EXPECT_TRUE(pages);
    ContentCache cache;
    std::size_t total = 0;
    // A fresh cache and a zero byte total keep each run independent. The empty braces give no
    // tagged-text language, and the default options leave PDF/UA checks off.
    auto content = execute_content(*out->document, *pages, cache, {}, limits, total, ContentExecutionOptions{});
    EXPECT_TRUE(content) << content.error().display();
    out->content = std::move(*content);
    // Inspection reads the execution summary rather than the page resources, so it judges only
    // XObjects the content actually reached, and it judges them by how they were reached.
    out->summary = xobject::inspect(*out->document, out->content, limits);
    return out;
}

// Records a test failure when inspection returned an error, but still returns a usable reference
// (a static empty summary), so the expectations that follow fail without dereferencing an error.
const XObjectSummary& ok(const Run& r) {
    EXPECT_TRUE(r.summary) << r.summary.error().display();
    static const XObjectSummary empty;
    return r.summary ? *r.summary : empty;
}

// A fresh ValidationFailures per call, so failures from one profile never leak into the counts for
// another.
ValidationFailures validate(const XObjectSummary& summary, ValidationProfile profile) {
    ValidationFailures failures;
    validate_xobjects(summary, profile, failures);
    return failures;
}

// A multiset rather than a set, because the same rule can fire once per object and the tests
// compare those counts.
std::multiset<std::string> rule_ids(const ValidationFailures& failures) {
    std::multiset<std::string> out;
    for (const ValidationFailure& f : failures.entries) out.insert(f.rule_id);
    return out;
}

// Only the descriptions are kept, which are the texts the inspection pass writes for each finding.
std::vector<std::string> texts(const std::vector<RuleFailure>& list) {
    std::vector<std::string> out;
    for (const RuleFailure& f : list) out.push_back(f.description);
    return out;
}

// compressBound gives zlib's worst-case output size for the input. compress then writes the real
// length back into size, and the string is trimmed to that length.
std::string zlib_compress(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// Writes the low `width` bytes of value, most significant first; for example be(0x0102, 2) gives
// the bytes 0x01 0x02, and be(1, 4) gives three zero bytes followed by 0x01.
std::string be(std::uint64_t value, int width) {
    std::string out;
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
// A JP2 box: a four-byte length that counts its own eight header bytes (length plus four-character
// type) as well as the content, then the type, then the content. For example, a content of 14
// bytes gives a length of 22.
std::string box(const std::string& type, const std::string& content) { return be(8 + content.size(), 4) + type + content; }

// A JP2 header with `channels` channels of 8 bits and one colour box naming
// an enumerated space.
std::string jp2(std::uint16_t channels, std::uint32_t colour_space = 16) {
    // Height 1 and width 1, then the channel count. The two fields of 7 are the depth (JP2 stores
    // the bit depth minus one, so 7 means 8 bits) and the fixed field after it; the last two bytes
    // are zero. This content is 14 bytes, so the box is 22.
    const std::string ihdr = box("ihdr", be(1, 4) + be(1, 4) + be(channels, 2) + be(7, 1) + be(7, 1) + be(0, 2));
    // Method 1 selects an enumerated colour space, the two zero bytes are the precedence and
    // approximation fields, and the last four bytes carry the enumerated value. This content is 7
    // bytes, so the box is 15.
    const std::string colr = box("colr", be(1, 1) + be(0, 2) + be(colour_space, 4));
    // A signature box (12 bytes) followed by a header superbox holding ihdr then colr (8 + 22 + 15
    // = 45 bytes). No codestream follows, so only header reading is exercised; jp2(3) is 57 bytes
    // in all.
    return box("jP  ", "\x0D\x0A\x87\x0A") + box("jp2h", ihdr + colr);
}

// A 1x1 DeviceGray image with no /BitsPerComponent, so each case supplies its own depth and may
// add other entries.
const std::string kImage = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray";
// The smallest form the tests need; cases append entries such as /OPI, /PS or /Ref.
const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";

using P = ValidationProfile;

// Each case lists the rule ids expected under PDF/A-1b and under PDF/A-2b. A depth of 16 is
// flagged only under PDF/A-1, a depth of 3 under both, and a stencil mask's depth or a non-integer
// depth under neither. /Interpolate is flagged whenever it is anything other than false, and an
// /OPI entry is flagged only when it resolves to something that is not null.
TEST(XObjectRules, ImageDictionaryPerLevel) {
    struct Case {
        const char* name;
        std::string image;
        std::multiset<std::string> pdfa1;
        std::multiset<std::string> pdfa2;
    };
    const std::vector<Case> cases = {
        {"8 bits", "/BitsPerComponent 8", {}, {}},
        {"16 bits only under PDF/A-1", "/BitsPerComponent 16", {"PDFA1B-IMAGE-BPC-001"}, {}},
        {"3 bits", "/BitsPerComponent 3", {"PDFA1B-IMAGE-BPC-001"}, {"PDFA1B-IMAGE-BPC-001"}},
        {"a stencil mask's depth is not judged here", "/ImageMask true /BitsPerComponent 3", {}, {}},
        {"a depth that is not an integer", "/BitsPerComponent 3.0", {}, {}},
        {"Interpolate false", "/BitsPerComponent 8 /Interpolate false", {}, {}},
        {"Interpolate true", "/BitsPerComponent 8 /Interpolate true", {"PDFA1B-IMAGE-INTERPOLATE-001"},
         {"PDFA1B-IMAGE-INTERPOLATE-001"}},
        {"Interpolate of another type", "/BitsPerComponent 8 /Interpolate 0", {"PDFA1B-IMAGE-INTERPOLATE-001"},
         {"PDFA1B-IMAGE-INTERPOLATE-001"}},
        {"OPI", "/BitsPerComponent 8 /OPI << /1.3 5 0 R >>", {"PDFA1B-XOBJECT-OPI-001"}, {"PDFA1B-XOBJECT-OPI-001"}},
        {"OPI null", "/BitsPerComponent 8 /OPI null", {}, {}},
        {"OPI naming no object", "/BitsPerComponent 8 /OPI 9 0 R", {}, {}},
        {"Alternates", "/BitsPerComponent 8 /Alternates []", {"PDFA1B-IMAGE-ALTERNATES-001"},
         {"PDFA1B-IMAGE-ALTERNATES-001"}},
    };
    // Each case gets a fresh fixture and run, so findings from one image never carry into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.xobjects = "/Im1 5 0 R";
        fixture.content = "q /Im1 Do Q";
        // One zero byte of image data is enough for a 1x1 image at any depth these cases use.
        fixture.streams[5] = {kImage + " " + c.image, std::string(1, '\0')};
        const auto r = run(fixture);
        EXPECT_EQ(rule_ids(validate(ok(*r), P::PdfA1b)), c.pdfa1);
        EXPECT_EQ(rule_ids(validate(ok(*r), P::PdfA2b)), c.pdfa2);
    }
}

// One image breaks two rules at once, so this shows how a finding is worded, which object it
// names, and how it is ordered once validated.
TEST(XObjectInspection, FindingsNameTheObject) {
    Fixture fixture;
    fixture.xobjects = "/Im1 5 0 R";
    fixture.content = "q /Im1 Do Q";
    fixture.streams[5] = {kImage + " /BitsPerComponent 16 /Interpolate true", std::string(2, '\0')};
    const auto r = run(fixture);
    const XObjectSummary& summary = ok(*r);
    EXPECT_EQ(texts(summary.image_bits_per_component),
              std::vector<std::string>{"XObject object 5 0 image dictionary has /BitsPerComponent Some(16)"});
    // A depth of 16 is allowed under PDF/A-2, so the PDF/A-2 depth list stays empty even though
    // the PDF/A-1 list has the finding.
    EXPECT_TRUE(summary.image_bits_per_component_pdfa2.empty());
    ASSERT_EQ(summary.image_interpolate.size(), 1u);
    EXPECT_EQ(summary.image_interpolate[0].object_id, (PdfObjectId{5, 0}));
    EXPECT_EQ(summary.image_interpolate[0].description, "XObject object 5 0 image dictionary /Interpolate is not false");

    const ValidationFailures failures = validate(summary, P::PdfA1b);
    // The interpolate failure comes first and the depth failure second; each rule here has a
    // single finding, so each entry carries that object's id.
    ASSERT_EQ(failures.entries.size(), 2u);
    EXPECT_EQ(failures.entries[1].rule_id, "PDFA1B-IMAGE-BPC-001");
    EXPECT_EQ(failures.entries[1].message, "XObject object 5 0 image dictionary has /BitsPerComponent Some(16)");
    EXPECT_EQ(failures.entries[1].object_id, (PdfObjectId{5, 0}));
}

// A mask reached through /Mask is judged by the mask depth rule and never by the image depth rule.
// Only a depth of 1 passes, so 3 produces a mask finding but no image finding.
TEST(XObjectInspection, ExplicitMaskDepth) {
    struct Case {
        const char* name;
        std::string mask_depth;
        std::vector<std::string> mask_findings;
    };
    const std::vector<Case> cases = {
        {"8 bits", "8", {"XObject object 6 0 image mask dictionary has /BitsPerComponent Some(8)"}},
        // 3 would fail the image rule too, were the mask judged as an image.
        {"3 bits", "3", {"XObject object 6 0 image mask dictionary has /BitsPerComponent Some(3)"}},
        {"1 bit", "1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.xobjects = "/Im1 5 0 R";
        fixture.content = "q /Im1 Do Q";
        // The image drawn is 8-bit and names stream 6 as its /Mask; stream 6 is never drawn
        // directly, only reached through that entry.
        fixture.streams[5] = {kImage + " /BitsPerComponent 8 /Mask 6 0 R", std::string(1, '\0')};
        fixture.streams[6] = {kImage + " /ImageMask true /BitsPerComponent " + c.mask_depth, std::string(1, '\0')};
        const auto r = run(fixture);
        const XObjectSummary& summary = ok(*r);
        EXPECT_EQ(texts(summary.mask_bits_per_component), c.mask_findings);
        EXPECT_TRUE(summary.image_bits_per_component.empty());
        EXPECT_TRUE(summary.image_bits_per_component_pdfa2.empty());
        const ValidationFailures failures = validate(summary, P::PdfA2b);
        // Under PDF/A-2b the mask rule fires once per mask finding: zero for 1 bit, one otherwise.
        EXPECT_EQ(rule_ids(failures).count("PDFA1B-IMAGE-MASK-BPC-001"), c.mask_findings.size());
        EXPECT_EQ(rule_ids(failures).count("PDFA1B-IMAGE-BPC-001"), 0u);
    }
}

// Stream 5 carries /OPI and /PS and stream 6 carries /Ref; both are drawn as forms from the page.
TEST(XObjectInspection, FormPostScriptAndReference) {
    Fixture fixture;
    fixture.xobjects = "/Fm1 5 0 R /Fm2 6 0 R";
    fixture.content = "/Fm1 Do /Fm2 Do";
    fixture.streams[5] = {kForm + " /OPI << >> /PS 7 0 R", ""};
    fixture.streams[6] = {kForm + " /Ref << /F (other.pdf) /Page 0 >>", ""};
    // Stream 7 is reached only as the /PS value of form 5, and its PostScript text is never
    // executed.
    fixture.streams[7] = {"", "0 0 moveto"};
    const auto r = run(fixture);
    const XObjectSummary& summary = ok(*r);
    EXPECT_EQ(texts(summary.form_opi), std::vector<std::string>{"XObject object 5 0 Form dictionary contains /OPI"});
    EXPECT_EQ(texts(summary.form_postscript),
              std::vector<std::string>{"XObject object 5 0 Form dictionary contains /PS or /Subtype2 /PS"});
    EXPECT_EQ(texts(summary.form_reference), std::vector<std::string>{"XObject object 6 0 Form dictionary contains /Ref"});

    const ValidationFailures pdfa2 = validate(summary, P::PdfA2b);
    // Under PDF/A-2b the form /OPI text is reported under the PostScript rule, so three texts fall
    // under two rule ids: three failed checks but two entries.
    EXPECT_EQ(rule_ids(pdfa2), (std::multiset<std::string>{"PDFA1B-FORM-POSTSCRIPT-001", "PDFA1B-FORM-REFERENCE-001"}));
    EXPECT_EQ(pdfa2.failed_checks, 3u);
    EXPECT_EQ(pdfa2.entries[0].rule_id, "PDFA1B-FORM-POSTSCRIPT-001");
    // The first PostScript entry takes the first of that rule's texts, which is the /OPI finding.
    EXPECT_EQ(pdfa2.entries[0].message, "XObject object 5 0 Form dictionary contains /OPI");
    // Two texts of one object: the object is not named.
    EXPECT_EQ(pdfa2.entries[0].object_id, std::nullopt);

    const ValidationFailures pdfa1 = validate(summary, P::PdfA1b);
    // Under PDF/A-1b the /OPI text gets its own rule, so each of the three texts has a separate
    // rule id.
    EXPECT_EQ(rule_ids(pdfa1), (std::multiset<std::string>{"PDFA1B-XOBJECT-OPI-001", "PDFA1B-FORM-POSTSCRIPT-001",
                                                            "PDFA1B-FORM-REFERENCE-001"}));
    EXPECT_EQ(pdfa1.failed_checks, 3u);

    // The PDF/UA check reads only the /Ref list and names the single object it came from.
    ValidationFailures pdfua;
    validate_pdfua_form_reference(summary, pdfua);
    ASSERT_EQ(pdfua.entries.size(), 1u);
    EXPECT_EQ(pdfua.entries[0].rule_id, "PDFUA1-FORM-REFERENCE-001");
    EXPECT_EQ(pdfua.entries[0].object_id, (PdfObjectId{6, 0}));
}

// Where an XObject is met decides which lists it can land in. A painted image is judged as an
// image, an appearance is always judged as a form, and a drawn /Subtype /PS XObject is reported as
// PostScript while its /OPI is not reported. /Subtype2 /PS never adds a form PostScript finding
// here.
TEST(XObjectInspection, UsesDecideTheChecks) {
    struct Case {
        const char* name;
        std::string xobject_entries;
        std::string annotation_entries;
        std::vector<std::string> image_opi;
        std::vector<std::string> form_opi;
        std::vector<std::string> postscript;
    };
    const std::vector<Case> cases = {
        {"a painted image with /Subtype2 /PS", kImage + " /BitsPerComponent 8 /OPI << >> /Subtype2 /PS", "",
         {"XObject object 5 0 image dictionary contains /OPI"}, {}, {}},
        // An appearance is a form whatever it says it is.
        {"an image as appearance", "", kImage + " /BitsPerComponent 8 /OPI << >>", {},
         {"XObject object 6 0 Form dictionary contains /OPI"}, {}},
        {"a PostScript XObject", "/Type /XObject /Subtype /PS /OPI << >>", "", {}, {},
         {"XObject object 5 0 XObject has /Subtype /PS"}},
        {"a PostScript appearance", "", "/Subtype /PS", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        // An empty xobject_entries means the case has only an annotation, so no XObject resource
        // and no stream 5 are written.
        if (!c.xobject_entries.empty()) {
            fixture.xobjects = "/X1 5 0 R";
            fixture.content = "/X1 Do";
            fixture.streams[5] = {c.xobject_entries, std::string(1, '\0')};
        }
        if (!c.annotation_entries.empty()) {
            fixture.page_entries = "/Annots [7 0 R]";
            // The square annotation's normal appearance is stream 6, reached only through /AP and
            // never through page resources.
            fixture.objects[7] = "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 6 0 R >> >>";
            fixture.streams[6] = {c.annotation_entries, ""};
        }
        const auto r = run(fixture);
        const XObjectSummary& summary = ok(*r);
        EXPECT_EQ(texts(summary.image_opi), c.image_opi);
        EXPECT_EQ(texts(summary.form_opi), c.form_opi);
        // The form PostScript list stays empty in every case, including an image carrying
        // /Subtype2 /PS.
        EXPECT_TRUE(summary.form_postscript.empty());
        EXPECT_EQ(texts(summary.postscript_xobject), c.postscript);
    }
}

// The JPEG 2000 header is read after the filters that come before /JPXDecode have been undone;
// anything listed after it is not applied. A chain without /JPXDecode is never read as JPEG 2000.
TEST(XObjectInspection, Jpeg2000DataIsDecodedUpToItsFilter) {
    struct Case {
        const char* name;
        std::string filter;
        std::string data;
        std::vector<std::string> channels;
        std::vector<std::string> colour_space;
    };
    const std::vector<Case> cases = {
        {"stored data", "/JPXDecode", jp2(2), {"XObject object 5 0 has 2 colour channels"}, {}},
        {"a one-filter array", "[/JPXDecode]", jp2(3, 19), {}, {"XObject object 5 0 uses enumerated colour space 19 (CIEJab)"}},
        {"Flate first", "[/FlateDecode /JPXDecode]", zlib_compress(jp2(2)), {"XObject object 5 0 has 2 colour channels"},
         {}},
        {"hex then Flate first", "[/ASCIIHexDecode 8 0 R /JPXDecode /FlateDecode]", [] {
             std::string hex;
             const char* digits = "0123456789ABCDEF";
             for (unsigned char b : zlib_compress(jp2(2))) hex += {digits[b >> 4], digits[b & 15]};
             return hex + ">";
         }(),
         {"XObject object 5 0 has 2 colour channels"}, {}},
        {"not JPEG 2000", "/FlateDecode", zlib_compress(jp2(2)), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.xobjects = "/Im1 5 0 R";
        fixture.content = "/Im1 Do";
        fixture.streams[5] = {kImage + " /BitsPerComponent 8 /Filter " + c.filter, c.data};
        // Object 8 holds the bare name /FlateDecode for the filter array's indirect entry; cases
        // that do not refer to it leave it unused.
        fixture.objects[8] = "/FlateDecode";
        const auto r = run(fixture);
        const XObjectSummary& summary = ok(*r);
        // Slot 0 of jpeg2000_failures holds the channel findings and slot 3 the colour space
        // findings, as the rule counts below confirm.
        EXPECT_EQ(texts(summary.jpeg2000_failures[0]), c.channels);
        EXPECT_EQ(texts(summary.jpeg2000_failures[3]), c.colour_space);
        const auto pdfa2 = rule_ids(validate(summary, P::PdfA2b));
        EXPECT_EQ(pdfa2.count("PDFA1B-JPEG2000-CHANNELS-001"), c.channels.size());
        EXPECT_EQ(pdfa2.count("PDFA1B-JPEG2000-COLOR-SPACE-001"), c.colour_space.size());
        // None of these JPEG 2000 checks apply under PDF/A-1b.
        EXPECT_TRUE(validate(summary, P::PdfA1b).entries.empty());
    }
}

// Data that fails to decode before /JPXDecode becomes a finding in the channels list, carrying
// zlib's own message, and is not an error; the next image is still inspected. Both texts share one
// rule, so validation gives one entry and two failed checks.
TEST(XObjectInspection, UndecodableJpeg2000DataIsAFinding) {
    Fixture fixture;
    fixture.xobjects = "/Im1 5 0 R /Im2 6 0 R";
    fixture.content = "/Im1 Do /Im2 Do";
    fixture.streams[5] = {kImage + " /BitsPerComponent 8 /Filter [/FlateDecode /JPXDecode]", "not zlib data"};
    fixture.streams[6] = {kImage + " /BitsPerComponent 8 /Filter /JPXDecode", jp2(2)};
    const auto r = run(fixture);
    const XObjectSummary& summary = ok(*r);
    EXPECT_EQ(texts(summary.jpeg2000_failures[0]),
              (std::vector<std::string>{
                  "XObject object 5 0 has JPEG 2000 data that cannot be decoded: flate: incorrect header check",
                  "XObject object 6 0 has 2 colour channels"}));
    const ValidationFailures failures = validate(summary, P::PdfA2b);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-JPEG2000-CHANNELS-001");
    EXPECT_EQ(failures.failed_checks, 2u);
}

// The cap applies to the JPEG 2000 data as it stands after the filters that come before
// /JPXDecode: the stored bytes when there are none, the inflated bytes after Flate. jp2(3) is 57
// bytes, so a cap of 56 ends the run and a cap of 57 passes; the 7-byte page content stays well
// under both.
TEST(XObjectInspection, Jpeg2000DataOverTheCapEndsTheRun) {
    const std::string data = jp2(3);
    struct Case {
        const char* name;
        std::string filter;
        std::string stored;
        std::size_t cap;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"stored data one byte over", "/JPXDecode", data, data.size() - 1, true},
        {"stored data at the cap", "/JPXDecode", data, data.size(), false},
        {"stored data in an array", "[/JPXDecode]", data, data.size() - 1, true},
        {"decoded data one byte over", "[/FlateDecode /JPXDecode]", zlib_compress(data), data.size() - 1, true},
        {"decoded data at the cap", "[/FlateDecode /JPXDecode]", zlib_compress(data), data.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.xobjects = "/Im1 5 0 R";
        fixture.content = "/Im1 Do";
        fixture.streams[5] = {kImage + " /BitsPerComponent 8 /Filter " + c.filter, c.stored};
        SafetyLimits limits;
        // Only the per-stream decoded-size cap changes; every other limit keeps its default.
        limits.max_decoded_stream_size = c.cap;
        const auto r = run(fixture, limits);
        // A refused case must end with an error, not with a finding; an accepted case must produce
        // a summary.
        ASSERT_EQ(!r->summary, c.refused);
        if (!c.refused) continue;
        ASSERT_TRUE(r->summary.error().is<PdfError::ContentDecodeLimit>());
        EXPECT_EQ(r->summary.error().display(), "a content stream exceeds the decoded-size limit of " +
                                                    std::to_string(c.cap) + " bytes");
    }
}

// /BitsPerComponent is reached through objects 6, 7 and 8, one link more than a reference depth of
// 2 allows. Inspection then ends the run with a ReferenceDepth error instead of treating the value
// as missing.
TEST(XObjectInspection, ReferenceChainsTooDeepEndTheRun) {
    Fixture fixture;
    fixture.xobjects = "/Im1 5 0 R";
    fixture.content = "/Im1 Do";
    fixture.streams[5] = {kImage + " /BitsPerComponent 6 0 R", std::string(1, '\0')};
    fixture.objects[6] = "7 0 R";
    fixture.objects[7] = "8 0 R";
    fixture.objects[8] = "16";
    SafetyLimits limits;
    limits.max_reference_depth = 2;
    const auto r = run(fixture, limits);
    ASSERT_FALSE(r->summary);
    EXPECT_TRUE(r->summary.error().is<PdfError::ReferenceDepth>());
}

}  // namespace
}  // namespace tarn
