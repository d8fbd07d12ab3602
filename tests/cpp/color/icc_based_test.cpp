/*
 * Builds small one-page PDF/A files in memory, validates them exhaustively and compares the
 * colour-related failures with expected rule identifiers, messages and object ids. ColourDocument
 * assembles the catalog, page, content stream and XMP metadata, plus any extra objects and
 * streams. colour_failures runs the validator and keeps only failures whose rule id names one of
 * the colour families. The tests cover ICCBased profile headers, decoded-size and reference-depth
 * limits that abort validation, device spaces judged against the output intent, output intent
 * consistency, and DeviceN and Separation rules; icc_profile and deflated supply the profile bytes
 * and Flate data the streams carry.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include <zlib.h>

#include "support/metadata.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/color/icc_based.hpp"
#include "tarn/color/rules.hpp"
#include "tarn/validation/driver.hpp"

namespace tarn {
namespace {

using namespace tarn::testing;
using P = ValidationProfile;

// An ICC profile of 128 bytes whose header says what a case needs.
std::string icc_profile(const std::string& device_class, const std::string& color_space, int major, int minor = 0) {
    // 128 bytes, the size of an ICC header; every field except the version, class and colour space
    // stays zero.
    std::string bytes(128, '\0');
    bytes[8] = static_cast<char>(major);
    // The minor version sits in the high nibble of byte 9, so minor 1 gives 0x10; the messages
    // print major and minor as, for example, 4.0.
    bytes[9] = static_cast<char>(minor << 4);
    // replace keeps the string at 128 bytes only for four-character arguments, which every caller
    // passes, so three-letter signatures carry their trailing space, as in "RGB ".
    bytes.replace(12, 4, device_class);
    bytes.replace(16, 4, color_space);
    return bytes;
}

std::string deflated(const std::string& data) {
    // compressBound gives the worst-case output size; compress then lowers size to the bytes
    // actually written, and resize trims to that.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(size);
    return out;
}

// A one-page PDF/A document: page content `content` with the colour spaces
// /CS0.. given, the catalog's output intents, and extra objects from 20 on.
struct ColourDocument {
    // The metadata packet declares this profile, and colour_failures validates against the same
    // one.
    ValidationProfile profile = P::PdfA2b;
    // The default content selects /CS0 as fill space and fills a rectangle, so color_spaces[0] is
    // used; cases that paint device colours replace it.
    std::string content = "/CS0 cs 0 0 10 10 re f";
    // Entry i becomes the page resource /CSi, in order.
    std::vector<std::string> color_spaces;
    /// Further entries of the page's /ColorSpace resources.
    std::string named_spaces;
    // Value of the catalog's /OutputIntents; when empty, the key is left out entirely.
    std::string output_intents;
    // Extra plain objects and streams (dictionary entries, data) keyed by object number; numbers 1
    // to 5 are taken by the fixed objects bytes() writes.
    std::map<std::uint32_t, std::string> objects;
    std::map<std::uint32_t, std::pair<std::string, std::string>> streams;

    // Fixed layout: 1 catalog, 2 page tree, 3 the page with its /ColorSpace resources, 4 content
    // stream, 5 XMP metadata. The extras follow in ascending number because std::map is ordered.
    std::string bytes() const {
        std::string resources;
        for (std::size_t i = 0; i < color_spaces.size(); ++i)
            resources += "/CS" + std::to_string(i) + " " + color_spaces[i] + " ";
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + metadata_entry(5) +
                          (output_intents.empty() ? "" : " /OutputIntents " + output_intents) + " >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << "
                       "/ColorSpace << " + resources + named_spaces + " >> >> >>")
            .stream(4, "", content)
            .stream(5, metadata_dictionary(), xmp_packet(xmp_declaring(profile)));
        for (const auto& [number, body] : objects) pdf.object(number, body);
        for (const auto& [number, stream] : streams) pdf.stream(number, stream.first, stream.second);
        // xref and startxref come last so the table covers every object written before; the
        // trailer /ID is a fixed pair.
        pdf.xref("/Root 1 0 R /ID [<00> <00>]").startxref();
        return pdf.str();
    }
};

// The colour rules a validation reports: rule identifier, message, object.
using Found = std::vector<std::tuple<std::string, std::string, std::optional<PdfObjectId>>>;

// A validation that fails outright is itself a test failure and yields an empty list. Otherwise,
// failures whose rule id contains one of the five family tags are kept in report order. A rule id
// with two tags would be listed twice; -DEVICE- does not match -DEVICEN-, since N follows DEVICE
// there.
Found colour_failures(const ColourDocument& document, const SafetyLimits& limits = {}) {
    auto report = validate_bytes_with_mode(document.bytes(), document.profile, limits, ValidationMode::Exhaustive);
    EXPECT_TRUE(report) << (report ? "" : report.error().display());
    Found found;
    if (!report) return found;
    for (const auto& f : report->failures) {
        for (std::string_view family : {"-ICCBASED-", "-DEVICEN-", "-SEPARATION-", "-DEVICE-", "-OUTPUTINTENT-"})
            if (f.rule_id.find(family) != std::string::npos) found.emplace_back(f.rule_id, f.message, f.object_id);
    }
    return found;
}

// Generation is 0 for every object these documents write.
PdfObjectId id(std::uint32_t number) { return {number, 0}; }

TEST(IccBased, ProfilesOfColourSpaces) {
    struct Case {
        const char* name;
        ValidationProfile profile;
        std::string header_class, header_space;
        int major;
        std::string n;
        Found expected;
    };
    const std::string rgb_v4 = "ICCBased profile has class \"mntr\", colour space \"RGB \", and version 4.0";
    const std::string abstract = "ICCBased profile has class \"abst\", colour space \"RGB \", and version 2.0";
    // Every case references stream 20 from /CS0 and paints with it, so expected id 20 names the
    // one failing profile. Version 4 fails only under PDF/A-1, and the abstract class fails under
    // PDF/A-2. A /N that disagrees with the header's colour space, or is absent, fails the
    // component rule with /N printed as Some(3) or None.
    const Case cases[] = {
        {"v2 monitor RGB", P::PdfA1b, "mntr", "RGB ", 2, "3", {}},
        {"v4 monitor RGB under PDF/A-1", P::PdfA1b, "mntr", "RGB ", 4, "3",
         {{"PDFA1B-ICCBASED-001", rgb_v4, id(20)}}},
        {"v4 monitor RGB under PDF/A-2", P::PdfA2b, "mntr", "RGB ", 4, "3", {}},
        {"an abstract profile", P::PdfA2b, "abst", "RGB ", 2, "3", {{"PDFA2B-ICCBASED-001", abstract, id(20)}}},
        {"/N 3 with a CMYK profile", P::PdfA2b, "prtr", "CMYK", 2, "3",
         {{"PDFA2B-ICCBASED-COMPONENTS-001", "ICCBased profile has /N Some(3) and data colour space \"CMYK\"",
           id(20)}}},
        {"no /N", P::PdfA2b, "scnr", "GRAY", 2, "",
         {{"PDFA2B-ICCBASED-COMPONENTS-001", "ICCBased profile has /N None and data colour space \"GRAY\"",
           id(20)}}},
    };
    for (const Case& c : cases) {
        ColourDocument document;
        document.profile = c.profile;
        document.color_spaces = {"[/ICCBased 20 0 R]"};
        // An empty n omits /N entirely, which gives the None message.
        document.streams[20] = {c.n.empty() ? "" : "/N " + c.n, icc_profile(c.header_class, c.header_space, c.major)};
        EXPECT_EQ(colour_failures(document), c.expected) << c.name;
    }

    // Short and undecodable profiles, each reported once however often used;
    // PDF/A-2 reads them through the component rule only.
    ColourDocument broken;
    // CS0 and CS2 share stream 20, so three uses reach only two distinct profiles.
    broken.color_spaces = {"[/ICCBased 20 0 R]", "[/ICCBased 21 0 R]", "[/ICCBased 20 0 R]"};
    // CS2 is selected with CS, the stroking operator, so the shared profile is reached through
    // both fill and stroke.
    broken.content = "/CS0 cs 0 0 1 1 re f /CS1 cs 0 0 1 1 re f /CS2 CS 0 0 1 1 re S";
    broken.streams[20] = {"/N 3", "short"};
    // Data that is not Flate cannot be decoded, so profile 21 fails as well as the five-byte
    // stream 20.
    broken.streams[21] = {"/N 3 /Filter /FlateDecode", "not deflate data"};
    const std::string too_short = "ICCBased profile is too short to determine its data colour space";
    // Under PDF/A-2 only the component rule fires; its findings for both profiles merge into one
    // entry with no object id.
    EXPECT_EQ(colour_failures(broken), (Found{{"PDFA2B-ICCBASED-COMPONENTS-001", too_short, std::nullopt}}));
    // The metadata then declares PDF/A-1, matching the profile passed explicitly below.
    broken.profile = P::PdfA1b;
    // Validated directly to read checks.failed, which counts each finding, whereas the failures
    // list merges them per rule.
    auto report = validate_bytes_with_mode(broken.bytes(), P::PdfA1b, SafetyLimits{}, ValidationMode::Exhaustive);
    ASSERT_TRUE(report);
    EXPECT_EQ(colour_failures(broken),
              (Found{{"PDFA1B-ICCBASED-001",
                      "ICCBased profile is shorter than the 20-byte header prefix required by this check", std::nullopt},
                     {"PDFA1B-ICCBASED-COMPONENTS-001", too_short, std::nullopt}}));
    // Two profiles, two findings per rule: the third use is the first's.
    EXPECT_EQ(report->checks.failed, 4u);

    // Profiles are listed by object, not by use: 14 used before 12 still
    // gives 12's message.
    ColourDocument order;
    order.color_spaces = {"[/ICCBased 14 0 R]", "[/ICCBased 12 0 R]"};
    order.content = "/CS0 cs 0 0 1 1 re f /CS1 cs 0 0 1 1 re f";
    order.streams[12] = {"/N 3", icc_profile("abst", "RGB ", 2)};
    // Stream 14 has version 3.0; the expected 2.0 shows that stream 12's message is chosen, and
    // the merged entry carries no object id.
    order.streams[14] = {"/N 3", icc_profile("abst", "RGB ", 3)};
    EXPECT_EQ(colour_failures(order),
              (Found{{"PDFA2B-ICCBASED-001",
                      "ICCBased profile has class \"abst\", colour space \"RGB \", and version 2.0", std::nullopt}}));
}

TEST(IccBased, DecodeLimitAndNestingBound) {
    ColourDocument document;
    document.color_spaces = {"[/ICCBased 20 0 R]"};
    // Larger than the metadata packet, so the profile is what meets the bound.
    const std::string profile = icc_profile("mntr", "RGB ", 2) + std::string(16384, '\0');
    document.streams[20] = {"/N 3 /Filter /FlateDecode", deflated(profile)};
    SafetyLimits limits;
    // The limit is inclusive: a decoded size equal to it passes, while one byte less aborts the
    // whole validation with an error instead of a finding.
    limits.max_decoded_stream_size = profile.size();
    EXPECT_TRUE(validate_bytes_with_mode(document.bytes(), P::PdfA2b, limits, ValidationMode::Exhaustive));
    limits.max_decoded_stream_size = profile.size() - 1;
    auto report = validate_bytes_with_mode(document.bytes(), P::PdfA2b, limits, ValidationMode::Exhaustive);
    // Exceeding the limit makes validate_bytes_with_mode return an error, and its text names the
    // stream's role and the place it was used.
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().display(),
              "ICC profile stream exceeds the decoded-size limit: ICCBased profile: page 1 path painting");

    // The painted space is depth 0; each Indexed base one level more.
    auto nested = [](int levels) {
        // Objects 20 to 19+levels are Indexed arrays, each naming the next object as its base, and
        // object 20+levels is /DeviceRGB; nested(4) therefore puts DeviceRGB at depth 4.
        ColourDocument document;
        for (int i = 0; i < levels; ++i)
            document.objects[20 + i] = "[/Indexed " + std::to_string(21 + i) + " 0 R 0 <00>]";
        document.objects[20 + levels] = "/DeviceRGB";
        document.color_spaces = {"20 0 R"};
        return document;
    };
    // Reset so that only the depth limit differs from the defaults.
    limits = SafetyLimits{};
    limits.max_reference_depth = 4;
    // Depth 4 equals the bound and passes; depth 5 aborts with the depth error.
    EXPECT_TRUE(validate_bytes_with_mode(nested(4).bytes(), P::PdfA2b, limits, ValidationMode::Exhaustive));
    auto deep = validate_bytes_with_mode(nested(5).bytes(), P::PdfA2b, limits, ValidationMode::Exhaustive);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().display(), "reference chain exceeds the configured depth of 4");
}

TEST(DeviceColour, OutputIntentDecidesDeviceSpaces) {
    // The intent points at stream 30, which the loop adds as a CMYK printer profile only for cases
    // that use an intent.
    const std::string cmyk_intent = "[<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 30 0 R >>]";
    const std::string cmyk_profile = icc_profile("prtr", "CMYK", 2);
    struct Case {
        const char* name;
        std::string content;
        std::string output_intents;
        std::vector<std::string> color_spaces;
        Found expected;
    };
    // With no intent, each device space fails; a CMYK intent permits DeviceGray but not DeviceRGB.
    // The operators g, rg and k select device spaces without resources, so color_spaces is empty
    // except in the Indexed case. There, the base is reported with the context suffix /Indexed
    // base.
    const Case cases[] = {
        {"DeviceGray without an output intent", "0.5 g 0 0 1 1 re f", "", {},
         {{"PDFA2B-DEVICE-GRAY-001",
           "DeviceGray is selected in page 1 path painting, but no PDF/A-1 output colour space is defined",
           std::nullopt}}},
        {"DeviceGray with a CMYK output intent", "0.5 g 0 0 1 1 re f", cmyk_intent, {}, {}},
        {"DeviceRGB with a CMYK output intent", "1 0 0 rg 0 0 1 1 re f", cmyk_intent, {},
         {{"PDFA2B-DEVICE-RGB-001",
           "DeviceRGB is selected in page 1 path painting, but the PDF/A-1 output colour space is Some(\"CMYK\")",
           std::nullopt}}},
        {"DeviceCMYK without an output intent", "0 0 0 1 k 0 0 1 1 re f", "", {},
         {{"PDFA2B-DEVICE-CMYK-001",
           "DeviceCMYK is selected in page 1 path painting, but the PDF/A-1 output colour space is None",
           std::nullopt}}},
        {"an Indexed base", "/CS0 cs 0 sc 0 0 1 1 re f", "", {"[/Indexed /DeviceRGB 0 <000000>]"},
         {{"PDFA2B-DEVICE-RGB-001",
           "DeviceRGB is selected in page 1 path painting/Indexed base, but the PDF/A-1 output colour space is None",
           std::nullopt}}},
    };
    for (const Case& c : cases) {
        ColourDocument document;
        document.content = c.content;
        document.output_intents = c.output_intents;
        document.color_spaces = c.color_spaces;
        if (!c.output_intents.empty()) document.streams[30] = {"/N 4", cmyk_profile};
        EXPECT_EQ(colour_failures(document), c.expected) << c.name;
    }

    // Gray painted through DefaultGray is device-independent: no DeviceGray
    // finding, while the default's profile is still checked.
    ColourDocument defaulted;
    defaulted.named_spaces = "/DefaultGray [/ICCBased 20 0 R]";
    defaulted.content = "0.5 g 0 0 1 1 re f";
    // The profile is abstract, so PDFA2B-ICCBASED-001 must fire, which shows that the DefaultGray
    // profile was examined.
    defaulted.streams[20] = {"/N 1", icc_profile("abst", "GRAY", 2)};
    // Checked against the raw failures list for presence and absence only, so other findings do
    // not affect the result.
    auto report = validate_bytes_with_mode(defaulted.bytes(), P::PdfA2b, SafetyLimits{}, ValidationMode::Exhaustive);
    ASSERT_TRUE(report);
    std::vector<std::string> rules;
    for (const auto& f : report->failures) rules.push_back(f.rule_id);
    EXPECT_NE(std::find(rules.begin(), rules.end(), "PDFA2B-ICCBASED-001"), rules.end());
    EXPECT_EQ(std::find(rules.begin(), rules.end(), "PDFA2B-DEVICE-GRAY-001"), rules.end());
}

TEST(OutputIntents, ProfilesAndIdentity) {
    // Builds one intent dictionary, splicing in the subtype and the /DestOutputProfile value
    // unchanged.
    const auto intent = [](const std::string& subtype, const std::string& profile) {
        return "<< /Type /OutputIntent /S /" + subtype + " /DestOutputProfile " + profile + " >>";
    };
    struct Case {
        const char* name;
        std::string intents;
        std::map<std::uint32_t, std::string> profiles;
        Found expected;
    };
    const std::string rgb = icc_profile("mntr", "RGB ", 2);
    // Identity findings attach to the catalog, object 1, and name only the first two differing
    // references although three differ here. A rejected class is reported with the profile's id as
    // prefix and as object. One short profile used by two intents gives both messages joined by ";
    // " and no object id. /DestOutputProfileRef in a PDF/X intent fails even beside a valid PDF/A
    // intent.
    const Case cases[] = {
        {"two intents share one profile", "[" + intent("GTS_PDFA1", "30 0 R") + intent("GTS_PDFX", "30 0 R") + "]",
         {{30, rgb}}, {}},
        {"two different profiles",
         "[" + intent("GTS_PDFA1", "30 0 R") + intent("GTS_PDFX", "31 0 R") + intent("ISO_PDFE1", "32 0 R") + "]",
         {{30, rgb}, {31, rgb}, {32, rgb}},
         {{"PDFA2B-OUTPUTINTENT-IDENTITY-001",
           "output intents reference different indirect destination profiles: 30 0 and 31 0", id(1)}}},
        {"a scanner output profile", "[" + intent("GTS_PDFA1", "30 0 R") + "]", {{30, icc_profile("scnr", "RGB ", 2)}},
         {{"PDFA2B-OUTPUTINTENT-001",
           "30 0: ICC output profile has class \"scnr\", colour space \"RGB \", and version 2.0", id(30)}}},
        {"two intents with one short profile", "[" + intent("GTS_PDFA1", "30 0 R") + intent("GTS_PDFA1", "30 0 R") + "]",
         {{30, "tiny"}},
         {{"PDFA2B-OUTPUTINTENT-001",
           "30 0: ICC output profile is shorter than the 20-byte header prefix required by this check; 30 0: ICC "
           "output profile is shorter than the 20-byte header prefix required by this check",
           std::nullopt}}},
        {"a PDF/X intent with a profile reference",
         "[" + intent("GTS_PDFA1", "30 0 R") + "<< /S /GTS_PDFX /DestOutputProfileRef << /URL (x) >> >>]",
         {{30, rgb}},
         {{"PDFA2B-OUTPUTINTENT-PROFILE-REF-001",
           "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry", id(1)}}},
    };
    for (const Case& c : cases) {
        ColourDocument document;
        // A stroke with no colour selected, which adds no colour finding of its own, as the first
        // case's empty expectation shows.
        document.content = "0 0 1 1 re S";
        document.output_intents = c.intents;
        // Every profile gets /N 3, including the four-byte "tiny".
        for (const auto& [number, profile] : c.profiles) document.streams[number] = {"/N 3", profile};
        EXPECT_EQ(colour_failures(document), c.expected) << c.name;
    }
    // The output colour space is the last PDF/A intent's.
    std::vector<OutputIntentSummary> entries(2);
    // Summaries built by hand, without parsing a PDF; both are dictionary-based with stream
    // profiles, so only the subtype and the header vary.
    for (auto& e : entries) {
        e.is_dictionary_based = e.dest_output_profile_is_stream = true;
        e.subtype = "GTS_PDFA1";
    }
    entries[0].dest_output_profile_header = IccHeader::parse(icc_profile("prtr", "CMYK", 2));
    entries[1].dest_output_profile_header = IccHeader::parse(icc_profile("mntr", "RGB ", 2));
    // Both entries are GTS_PDFA1, so the later RGB one wins; once it becomes GTS_PDFX it is
    // skipped and CMYK remains.
    EXPECT_EQ(pdfa_output_color_space(entries), "RGB ");
    entries[1].subtype = "GTS_PDFX";
    EXPECT_EQ(pdfa_output_color_space(entries), "CMYK");
}

TEST(DeviceN, ComponentsColorantsAndSeparations) {
    // Spot names /Spot0 to /Spot(count-1), alternate DeviceCMYK and tint transform 40; attributes
    // becomes the fourth array element, or nothing when empty.
    auto devicen = [](int count, const std::string& attributes) {
        std::string names;
        for (int i = 0; i < count; ++i) names += "/Spot" + std::to_string(i) + " ";
        return "[/DeviceN [" + names + "] /DeviceCMYK 40 0 R " + attributes + "]";
    };
    std::string colorants;
    // /Colorants for Spot0 to Spot39, each the Separation 41, which covers every count used below.
    for (int i = 0; i < 40; ++i) colorants += "/Spot" + std::to_string(i) + " 41 0 R ";
    const std::string with_colorants = "<< /Colorants << " + colorants + ">> >>";
    struct Case {
        const char* name;
        ValidationProfile profile;
        std::string space;
        std::vector<std::string> rules;
    };
    // Nine components fail under PDF/A-1 but pass under PDF/A-2, where 33 fail. Spot names need
    // /Colorants entries, while the process colorants Cyan and Black do not.
    const Case cases[] = {
        {"9 components under PDF/A-1", P::PdfA1b, devicen(9, with_colorants), {"PDFA1B-DEVICEN-COMPONENTS-001"}},
        {"9 components under PDF/A-2", P::PdfA2b, devicen(9, with_colorants), {}},
        {"33 components under PDF/A-2", P::PdfA2b, devicen(33, with_colorants), {"PDFA2B-DEVICEN-COMPONENTS-001"}},
        {"a spot colour without /Colorants", P::PdfA2b, devicen(2, ""), {"PDFA2B-DEVICEN-COLORANTS-001"}},
        {"process colorants need no entry", P::PdfA2b, "[/DeviceN [/Cyan /Black] /DeviceCMYK 40 0 R]", {}},
    };
    for (const Case& c : cases) {
        ColourDocument document;
        document.profile = c.profile;
        document.color_spaces = {"20 0 R"};
        document.objects[20] = c.space;
        // A type 2 function from one input to four outputs, matching the CMYK alternate.
        document.objects[40] = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>";
        document.objects[41] = "[/Separation /S /DeviceCMYK 40 0 R]";
        // Paints with the DeviceN space, then with DeviceCMYK. The CMYK intent lets the second
        // fill pass, so only DeviceN rules appear.
        document.content = "/CS0 cs 0 0 1 1 re f 0 0 0 0 k 0 0 1 1 re f";
        document.output_intents = "[<< /S /GTS_PDFA1 /DestOutputProfile 30 0 R >>]";
        document.streams[30] = {"/N 4", icc_profile("prtr", "CMYK", 2)};
        std::vector<std::string> rules;
        // Only rule ids are compared, not messages or objects.
        for (const auto& f : colour_failures(document)) rules.push_back(std::get<0>(f));
        EXPECT_EQ(rules, c.rules) << c.name;
    }

    // Separations of one name: tint transforms that differ only in how they
    // are stored are the same; other data is not.
    const std::string function = "{ 0 exch 0 exch 0 exch }";
    // Stream 41 is the second Gold tint transform; inconsistent says whether the two Separations
    // must be reported.
    struct SeparationCase {
        const char* name;
        std::pair<std::string, std::string> second;
        bool inconsistent;
    };
    // Deflated but otherwise identical data counts as consistent; a changed program or /Domain
    // does not, and that finding carries no object id.
    const SeparationCase separations[] = {
        {"the same data stored compressed", {"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] /Filter /FlateDecode",
                                             deflated(function)},
         false},
        {"other data", {"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ 1 exch 0 exch 0 exch }"}, true},
        {"another domain", {"/FunctionType 4 /Domain [0 2] /Range [0 1 0 1 0 1]", function}, true},
    };
    for (const SeparationCase& c : separations) {
        ColourDocument document;
        // Both are named /Gold with alternate DeviceRGB, so only tint transforms 40 and 41 can
        // differ.
        document.color_spaces = {"[/Separation /Gold /DeviceRGB 40 0 R]", "[/Separation /Gold /DeviceRGB 41 0 R]"};
        document.content = "/CS0 cs 1 sc 0 0 1 1 re f /CS1 cs 1 sc 0 0 1 1 re f";
        document.streams[40] = {"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", function};
        document.streams[41] = c.second;
        // An RGB output intent, so the DeviceRGB alternate adds no device finding, as the
        // consistent case's empty expectation shows.
        document.output_intents = "[<< /S /GTS_PDFA1 /DestOutputProfile 30 0 R >>]";
        document.streams[30] = {"/N 3", icc_profile("mntr", "RGB ", 2)};
        Found expected;
        if (c.inconsistent)
            expected.emplace_back("PDFA2B-SEPARATION-CONSISTENCY-001",
                                  "Separation /Gold has inconsistent alternate space or tint transform", std::nullopt);
        EXPECT_EQ(colour_failures(document), expected) << c.name;
    }
}

}  // namespace
}  // namespace tarn
