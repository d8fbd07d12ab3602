/*
 * Tests graphics inspection by building small PDFs from text, loading them, resolving the catalog
 * and pages and executing page content, then running graphics::inspect over the result. Findings
 * land in the lists of a GraphicsSummary; the tests flatten them into a map of list name to
 * "number generation: text" strings through the kLists table of member pointers, so a case states
 * every non-empty list it expects. execute must run before inspect, since inspection reads the
 * loaded document, the collected pages and the content summary from the Run. The rule tests then
 * pass a summary to validate_graphics and compare the rule ids or displayed messages each profile
 * reports.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/color/graphics.hpp"
#include "tarn/content/executor.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;
using P = ValidationProfile;

// The catalog is 1, the page tree 2, page i is 10 + 2i with its content
// stream after it; the case's own objects take the other numbers.
struct Fixture {
    // The first string of each pair is spliced into the page dictionary after /Contents, for
    // example "/Resources << ... >>" or a /Group; the second is the raw bytes of that page's
    // content stream.
    std::vector<std::pair<std::string, std::string>> pages;  // (page entries, content)
    // Keyed by object number, so the case's objects are written in ascending order; numbers 1, 2
    // and 10 + 2i and 11 + 2i for each page i belong to the fixed objects.
    std::map<std::uint32_t, std::string> objects;

    std::string build() const {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        // Two pages give "10 0 R 12 0 R ", and /Count is set from the same pages.size().
        for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
        pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // Page 0 becomes object 10 with content 11; page 1 becomes 12 with content 13. The
            // content number page + 1 must match the /Contents reference written on the next line.
            const auto page = static_cast<std::uint32_t>(10 + 2 * i);
            pdf.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " +
                                 std::to_string(page + 1) + " 0 R " + pages[i].first + " >>");
            pdf.stream(page + 1, "", pages[i].second);
        }
        // Structured bindings over the map, so objects come out sorted by number regardless of the
        // order a case listed them.
        for (const auto& [number, body] : objects) pdf.object(number, body);
        // The trailer names object 1 as /Root, which is the catalog written first.
        pdf.xref("/Root 1 0 R").startxref();
        return pdf.str();
    }
};

// A document loaded and its content executed with the default limits.
struct Run {
    // The Run is handed out through unique_ptr, so these bytes keep their address after execute
    // returns while the document loaded from a string_view over them is kept.
    std::string bytes;
    std::optional<pdf::Document> document;
    std::vector<PageEntry> pages;
    ContentExecutionSummary content;
};

// Each stage records a test failure and returns the partly filled Run when it fails. A Run without
// a document then makes inspect return an empty summary instead of touching unset state.
std::unique_ptr<Run> execute(const Fixture& fixture) {
    auto run = std::make_unique<Run>();
    run->bytes = fixture.build();
    auto document = pdf::Document::load(std::string_view(run->bytes), pdf::LoadOptions{});
    EXPECT_TRUE(document) << document.error().message;
    if (!document) return run;
    run->document.emplace(std::move(*document));
    auto catalog = resolve_catalog(*run->document, 32);
    // The catalog result must both succeed and hold a value; either miss stops before pages are
    // collected.
    EXPECT_TRUE(catalog && *catalog);
    if (!catalog || !*catalog) return run;
    // Pages come from the resolved catalog's dictionary under default SafetyLimits, and
    // execute_content reads them afterwards, so this order is needed.
    auto pages = collect_pages(*run->document, *(*catalog)->dictionary, SafetyLimits{});
    EXPECT_TRUE(pages);
    if (pages) run->pages = std::move(*pages);
    ContentCache cache;
    std::size_t total = 0;
    // A fresh cache per run, so no content state carries over between fixtures; the summary it
    // yields is what inspect reads as run.content.
    auto content = execute_content(*run->document, run->pages, cache, {}, SafetyLimits{}, total);
    EXPECT_TRUE(content) << content.error().display();
    if (content) run->content = std::move(*content);
    return run;
}

// Limits default to SafetyLimits{}; the depth test passes its own. An error from graphics::inspect
// is passed through unchanged, while a missing document yields an empty, successful summary.
PdfResult<GraphicsSummary> inspect(const Run& run, const SafetyLimits& limits = {}) {
    GraphicsSummary summary;
    if (!run.document) return summary;
    if (auto r = graphics::inspect(*run.document, run.content, run.pages, limits, nullptr, summary); !r)
        return std::unexpected(r.error());
    return summary;
}

// One page drawing with the ExtGState object 5, whose entries are given.
// The page's group names a blending space (and is no transparency group),
// so the transparency content finds adds nothing to these findings.
Fixture used_extgstate(const std::string& entries, std::map<std::uint32_t, std::string> objects = {},
                       const std::string& page_group = "/Group << /CS /DeviceRGB >>") {
    // The content selects /G with gs and then strokes a line, so object 5 counts as a used
    // ExtGState on this page.
    Fixture fixture;
    fixture.pages.push_back(
        {"/Resources << /ExtGState << /G 5 0 R >> >> " + page_group, "/G gs 0 0 m 1 1 l S"});
    // Written after the caller's objects are taken by value, so an entry 5 in that map is replaced
    // by the ExtGState; other numbers such as 6 pass through as referenced objects.
    objects[5] = "<< " + entries + " >>";
    fixture.objects = std::move(objects);
    return fixture;
}

// A page (one per fixture) with nothing drawn, around the case's objects.
Fixture objects_only(std::map<std::uint32_t, std::string> objects) {
    // No resources and empty content: nothing is drawn, so any finding must come from walking the
    // document's objects rather than from used resources.
    Fixture fixture;
    fixture.pages.push_back({"", ""});
    fixture.objects = std::move(objects);
    return fixture;
}

using List = std::vector<RuleFailure> GraphicsSummary::*;
using G = GraphicsSummary;

// non_empty reads only the lists named here, so a GraphicsSummary list left out of this table is
// never compared by any case. The names become the keys of the expected Findings.
const std::pair<std::string_view, List> kLists[] = {
    {"transfer_functions", &G::transfer_functions},
    {"transfer_functions_2", &G::transfer_functions_2},
    {"rendering_intents", &G::rendering_intents},
    {"extgstate_soft_masks", &G::extgstate_soft_masks},
    {"xobject_soft_masks", &G::xobject_soft_masks},
    {"transparency_groups", &G::transparency_groups},
    {"transparency_groups_missing_cs", &G::transparency_groups_missing_cs},
    {"pages_with_transparency_missing_cs", &G::pages_with_transparency_missing_cs},
    {"blend_modes", &G::blend_modes},
    {"blend_modes_pdfa2", &G::blend_modes_pdfa2},
    {"stroke_alpha", &G::stroke_alpha},
    {"fill_alpha", &G::fill_alpha},
    {"extgstate_htp", &G::extgstate_htp},
    {"halftone_types", &G::halftone_types},
    {"halftone_names", &G::halftone_names},
    {"halftone_transfer_functions", &G::halftone_transfer_functions},
};

// A finding as "N G: text", or "-: text" without object: readable when a
// comparison fails.
std::string finding_text(const RuleFailure& finding) {
    // Object 5 generation 0 gives "5 0: text"; a finding without an object id gives "-: text".
    const std::string object = finding.object_id ? std::to_string(finding.object_id->object_number) + " " +
                                                       std::to_string(finding.object_id->generation)
                                                 : "-";
    return object + ": " + finding.description;
}

using Findings = std::map<std::string, std::vector<std::string>>;

// Every non-empty list by name, so a case states all it expects.
Findings non_empty(const GraphicsSummary& summary) {
    // A key is created only when a list has at least one finding, because operator[] runs inside
    // the inner loop; an expected {} therefore means every listed summary list is empty.
    Findings found;
    for (const auto& [name, list] : kLists)
        for (const RuleFailure& finding : summary.*list) found[std::string(name)].push_back(finding_text(finding));
    return found;
}

// Expected findings are always generation 0, matching the fixtures: at(5, "x") yields "5 0: x".
std::string at(std::uint32_t number, const std::string& text) {
    return finding_text({PdfObjectId{number, 0}, text});
}

struct Case {
    const char* name;
    Fixture fixture;
    Findings expected;
};

// ASSERT_TRUE returns from this helper, so a case whose inspection fails stops the remaining cases
// of the same vector.
void expect_findings(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Failures are tagged with the case name, since all cases share one EXPECT_EQ.
        SCOPED_TRACE(c.name);
        const auto run = execute(c.fixture);
        const auto summary = inspect(*run);
        ASSERT_TRUE(summary) << summary.error().display();
        EXPECT_EQ(non_empty(*summary), c.expected);
    }
}

// Text of the finding from the document walk; a used ExtGState with /HTP also yields "a used
// ExtGState dictionary contains /HTP", so the /HTP case expects both for object 5.
const std::string kWalkHtp = "an ExtGState dictionary contains /HTP";

// Cases expect alpha values of exactly one and values of non-number types to pass, a reference to
// a number to be followed, and /BM names outside PDF/A-1's set to be reported in blend_modes. Only
// unknown names are also reported in blend_modes_pdfa2, with one finding per offending array
// element.
TEST(GraphicsExtGState, UsedDictionaryEntries) {
    // The UTF-8 bytes of U+FFFD, the replacement character; the name /Bad#FF carries the byte
    // 0xFF, which is not UTF-8, and the expected text shows it in its place.
    const std::string replaced = "\xEF\xBF\xBD";
    expect_findings({
        {"alpha of exactly one, real or integer", used_extgstate("/CA 1.0 /ca 1"), {}},
        {"stroke alpha just below one",
         used_extgstate("/CA 0.999"),
         {{"stroke_alpha", {at(5, "used ExtGState dictionary has stroke alpha 0.999 instead of 1")}}}},
        {"integer fill alpha, and a stroke alpha through a reference",
         used_extgstate("/ca 0 /CA 6 0 R", {{6, "0.5"}}),
         {{"fill_alpha", {at(5, "used ExtGState dictionary has fill alpha 0 instead of 1")}},
          {"stroke_alpha", {at(5, "used ExtGState dictionary has stroke alpha 0.5 instead of 1")}}}},
        {"alpha values of other types read as absent", used_extgstate("/CA (0.5) /ca /Half"), {}},
        {"a blend mode only PDF/A-1 refuses",
         used_extgstate("/BM /Multiply"),
         {{"blend_modes", {at(5, "used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set")}}}},
        {"an unknown blend mode",
         used_extgstate("/BM /Foo"),
         {{"blend_modes", {at(5, "used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set")}},
          {"blend_modes_pdfa2", {at(5, "used ExtGState dictionary has unsupported blend mode /Foo")}}}},
        {"an array of one blend mode",
         used_extgstate("/BM [/Multiply]"),
         {{"blend_modes", {at(5, "used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set")}}}},
        {"an array: one finding per offending name, elements through references",
         used_extgstate("/BM [/Foo /Normal 6 0 R /Compatible]", {{6, "/Screen"}}),
         {{"blend_modes",
           {at(5, "used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set"),
            at(5, "used ExtGState dictionary has /BM /Screen outside PDF/A-1's allowed set")}},
          {"blend_modes_pdfa2", {at(5, "used ExtGState dictionary has unsupported blend mode /Foo")}}}},
        {"blend modes allowed everywhere, and values that are no names",
         used_extgstate("/BM [/Compatible /Normal (Foo) 3]"), {}},
        {"a blend-mode name that is not UTF-8",
         used_extgstate("/BM /Bad#FF"),
         {{"blend_modes",
           {at(5, "used ExtGState dictionary has /BM /Bad" + replaced + " outside PDF/A-1's allowed set")}},
          {"blend_modes_pdfa2", {at(5, "used ExtGState dictionary has unsupported blend mode /Bad" + replaced)}}}},
        {"/TR2 /Default, /SMask /None and a null /TR pass", used_extgstate("/TR2 /Default /SMask /None /TR null"), {}},
        {"/TR /Identity",
         used_extgstate("/TR /Identity"),
         {{"transfer_functions", {at(5, "used ExtGState dictionary contains /TR")}}}},
        {"/TR2 other than /Default and a soft mask",
         used_extgstate("/TR2 /Identity /SMask << /S /Alpha /G 6 0 R >>",
                        {{6, "<< /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"}}),
         {{"transfer_functions_2", {at(5, "used ExtGState dictionary has /TR2 other than /Default")}},
          {"extgstate_soft_masks", {at(5, "used ExtGState dictionary has /SMask other than /None")}}}},
        {"standard rendering intent", used_extgstate("/RI /AbsoluteColorimetric"), {}},
        {"non-standard rendering intent",
         used_extgstate("/RI /Foo"),
         {{"rendering_intents", {at(5, "used ExtGState dictionary uses rendering intent /Foo")}}}},
        {"/HTP: as a used ExtGState and in the document walk",
         used_extgstate("/HTP [1 2]"),
         {{"extgstate_htp", {at(5, "a used ExtGState dictionary contains /HTP"), at(5, kWalkHtp)}}}},
    });
}

// Object 5 is drawn from page 2; page 1 draws a direct ExtGState twice. The expectation is two
// findings, "-" for the direct one read once and "5 0" for the referenced one, not three.
TEST(GraphicsExtGState, DirectExtGStatesCarryNoObjectAndEachIsReadOnce) {
    Fixture fixture;
    // Drawn twice on one page and once more from a second page.
    fixture.pages.push_back({"/Resources << /ExtGState << /G << /ca 0.25 >> >> >> /Group << /CS /DeviceRGB >>",
                             "/G gs /G gs"});
    // The same alpha through object 5, so the two findings differ only in their object part.
    fixture.pages.push_back({"/Resources << /ExtGState << /G 5 0 R >> >> /Group << /CS /DeviceRGB >>", "/G gs"});
    fixture.objects[5] = "<< /ca 0.25 >>";
    const auto run = execute(fixture);
    const auto summary = inspect(*run);
    ASSERT_TRUE(summary) << summary.error().display();
    const std::string text = "used ExtGState dictionary has fill alpha 0.25 instead of 1";
    // The "-" entry comes first in the expected order.
    EXPECT_EQ(non_empty(*summary), (Findings{{"fill_alpha", {"-: " + text, at(5, text)}}}));
}

// Cases expect a page or invoked form with /S /Transparency to be reported, an absent or non-name
// /CS to add the missing-space findings, and a page without its own blending space to be reported
// when content it draws carries a transparency group. Image soft masks are reported on the image,
// not on the mask image, and a null /SMask passes.
TEST(GraphicsGroups, PagesAndInvokedXObjects) {
    // A form with an empty stream body, so invoking it draws nothing but its group.
    const std::string form = "/Subtype /Form /BBox [0 0 1 1] /Resources << >> /Length 0 ";
    const std::string image = "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
    // A one-byte body matching /Length 1 after the given dictionary entries.
    auto stream = [](const std::string& entries) {
        return "<< " + entries + " /Length 1 >>\nstream\n\x80\nendstream";
    };
    // A page drawing XObject 5 with Do; the group string is appended to the page dictionary and
    // may be empty.
    auto drawing = [](const std::string& group, std::map<std::uint32_t, std::string> objects) {
        Fixture fixture;
        fixture.pages.push_back({"/Resources << /XObject << /X 5 0 R >> >> " + group, "/X Do"});
        fixture.objects = std::move(objects);
        return fixture;
    };
    // A page that only strokes a line, testing the page's own /Group entry.
    auto page = [](const std::string& group) {
        Fixture fixture;
        fixture.pages.push_back({group, "0 0 m 1 1 l S"});
        return fixture;
    };
    // Object 10 is always the first page in these fixtures.
    const std::string page_without_cs =
        at(10, "page contains transparency without a /Group /CS blending colour space");
    expect_findings({
        {"a page transparency group with a blending space",
         page("/Group << /S /Transparency /CS /DeviceRGB >>"),
         {{"transparency_groups", {at(10, "page contains a transparency group")}}}},
        {"a page transparency group without one",
         page("/Group << /S /Transparency >>"),
         {{"transparency_groups", {at(10, "page contains a transparency group")}},
          {"transparency_groups_missing_cs",
           {at(10, "page contains a transparency group without a /CS blending colour space")}},
          {"pages_with_transparency_missing_cs", {page_without_cs}}}},
        {"a blending space of the wrong type reads as absent",
         page("/Group << /S /Transparency /CS 5 >>"),
         {{"transparency_groups", {at(10, "page contains a transparency group")}},
          {"transparency_groups_missing_cs",
           {at(10, "page contains a transparency group without a /CS blending colour space")}},
          {"pages_with_transparency_missing_cs", {page_without_cs}}}},
        {"a group of another kind", page("/Group << /S /Other >>"), {}},
        {"an invoked form's group, the page's own group naming the space",
         drawing("/Group << /CS /DeviceCMYK >>",
                 {{5, "<< " + form + "/Group << /S /Transparency /CS /DeviceCMYK >> >>\nstream\n\nendstream"}}),
         {{"transparency_groups", {at(5, "invoked Form contains a transparency group")}}}},
        {"an invoked form's group without a space, on a page without a group",
         drawing("", {{5, "<< " + form + "/Group << /S /Transparency >> >>\nstream\n\nendstream"}}),
         {{"transparency_groups", {at(5, "invoked Form contains a transparency group")}},
          {"transparency_groups_missing_cs",
           {at(5, "invoked Form contains a transparency group without a /CS blending colour space")}},
          {"pages_with_transparency_missing_cs", {page_without_cs}}}},
        {"an image with a soft mask; the mask itself has none",
         drawing("", {{5, stream(image + "/SMask 6 0 R")}, {6, stream(image)}}),
         {{"xobject_soft_masks", {at(5, "invoked XObject dictionary contains /SMask")}}}},
        {"an image with a null soft mask", drawing("", {{5, stream(image + "/SMask null")}}), {}},
    });
}

// Halftones of ExtGStates nothing draws: the walk finds them all.
TEST(GraphicsHalftones, DocumentWalk) {
    // A complete type 1 screen reused inside colourant dictionaries and as a plain /HT value.
    const std::string screen = "/HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round";
    // Leading space so it can be appended right after screen.
    const std::string tf = " /TransferFunction /Identity";
    // The colourant text carries its own leading space, so invalid_tf(6, " /Cyan") gives "6 0: a
    // /Cyan halftone has an invalid /TransferFunction entry" and an empty colourant gives "a
    // halftone ...".
    auto invalid_tf = [](std::uint32_t number, const std::string& colorant) {
        return at(number, "a" + colorant + " halftone has an invalid /TransferFunction entry");
    };
    // Cases expect process colourants such as /Cyan and /Black to be flagged when they carry
    // /TransferFunction and other colourants when they lack one. /Default is never checked, a
    // halftone for no colourant is flagged when it carries one, and a null value counts as absent.
    // Referenced colourants are reported under their own object numbers.
    expect_findings({
        {"valid type 1 and type 5 halftones",
         objects_only({{5, "<< /Type /ExtGState /HT 6 0 R >>"},
                       {6, "<< /Type /Halftone /HalftoneType 5 /Default << " + screen + tf + " >> /Cyan << " +
                               screen + " >> /Black << " + screen + " >> /PANTONE#20185#20C << " + screen + tf +
                               " >> >>"},
                       {7, "<< /Type /ExtGState /HT << " + screen + " /TransferFunction null >> >>"}}),
         {}},
        {"a process colourant with a transfer function",
         objects_only({{5, "<< /Type /ExtGState /HT 6 0 R >>"},
                       {6, "<< /HalftoneType 5 /Default << " + screen + " >> /Cyan << " + screen + tf + " >> >>"}}),
         {{"halftone_transfer_functions", {invalid_tf(6, " /Cyan")}}}},
        {"a spot colourant without one",
         objects_only({{5, "<< /Type /ExtGState /HT 6 0 R >>"},
                       {6, "<< /HalftoneType 5 /Default << " + screen + " >> /Spot << " + screen + " >> >>"}}),
         {{"halftone_transfer_functions", {invalid_tf(6, " /Spot")}}}},
        {"Default is never checked",
         objects_only({{5, "<< /Type /ExtGState /HT << /HalftoneType 5 /Default << " + screen + " >> >> >>"},
                       {6, "<< /Type /ExtGState /HT << /HalftoneType 5 /Default << " + screen + tf + " >> >> >>"}}),
         {}},
        {"a halftone for no colourant with a transfer function",
         objects_only({{5, "<< /Type /ExtGState /HT << " + screen + tf + " >> >>"}}),
         {{"halftone_transfer_functions", {invalid_tf(5, "")}}}},
        {"colourants through references are held by their own objects",
         objects_only({{5, "<< /Type /ExtGState /HT << /HalftoneType 5 /Magenta 6 0 R /Spot 7 0 R >> >>"},
                       {6, "<< " + screen + " /TransferFunction 8 0 R >>"},
                       {7, "<< " + screen + " >>"},
                       {8, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"}}),
         {{"halftone_transfer_functions", {invalid_tf(6, " /Magenta"), invalid_tf(7, " /Spot")}}}},
        {"a type 6 halftone with a name",
         objects_only({{5, "<< /Type /ExtGState /HT 6 0 R >>"},
                       {6, "<< /HalftoneType 6 /Width 1 /Height 1 /HalftoneName (Screen) /Length 1 >>\nstream\n"
                           "\x80\nendstream"}}),
         {{"halftone_types", {at(6, "a halftone dictionary has /HalftoneType 6 instead of 1 or 5")}},
          {"halftone_names", {at(6, "a halftone dictionary contains /HalftoneName")}}}},
        {"a halftone shared by two ExtGStates is read once",
         objects_only({{5, "<< /Type /ExtGState /HT 7 0 R >>"},
                       {6, "<< /Type /ExtGState /HT 7 0 R >>"},
                       {7, "<< /HalftoneType 2 >>"}}),
         {{"halftone_types", {at(7, "a halftone dictionary has /HalftoneType 2 instead of 1 or 5")}}}},
        {"values of the wrong type read as absent",
         objects_only({{5, "<< /Type /ExtGState /HT << /HalftoneType 6.0 /HalftoneName null >> >>"},
                       {6, "<< /Type /ExtGState /HT /Default >>"}}),
         {}},
        {"ExtGStates without /Type are found as resources; other dictionaries are not ExtGStates",
         objects_only({{5, "<< /ExtGState << /G1 6 0 R /G2 << /HTP [1] >> /G3 7 0 R >> >>"},
                       {6, "<< /HTP [1] /HT << /HalftoneType 3 >> >>"},
                       {7, "<< /Type /ExtGState >>"},
                       {8, "<< /HTP [1] /HT << /HalftoneType 3 >> >>"}}),
         {{"extgstate_htp", {at(5, kWalkHtp), at(6, kWalkHtp)}},
          {"halftone_types", {at(6, "a halftone dictionary has /HalftoneType 3 instead of 1 or 5")}}}},
        {"a /Type through a reference",
         objects_only({{5, "<< /Type 6 0 R /HTP [1] >>"}, {6, "/ExtGState"}}),
         {{"extgstate_htp", {at(5, kWalkHtp)}}}},
        {"a resource dictionary through a reference, and an ExtGState found twice",
         objects_only({{5, "<< /Font << >> /ExtGState 6 0 R >>"},
                       {6, "<< /G 7 0 R >>"},
                       {7, "<< /Type /ExtGState /HTP [1] >>"}}),
         {{"extgstate_htp", {at(7, kWalkHtp)}}}},
    });
}

// Dictionaries and arrays that refer back to each other must not make the walk loop. Each halftone
// is still reported once: 6 as the /Other colourant of 7 and 7 as the /Spot colourant of 6,
// neither having a transfer function.
TEST(GraphicsHalftones, LoopsOfObjectsEnd) {
    // Type 5 halftones naming each other as colourants, an ExtGState naming
    // itself, and arrays holding each other.
    const auto run = execute(objects_only({
        {5, "<< /Type /ExtGState /HT 6 0 R /Self 5 0 R >>"},
        {6, "<< /HalftoneType 5 /Spot 7 0 R >>"},
        {7, "<< /HalftoneType 5 /Other 6 0 R /Next [8 0 R] >>"},
        {8, "[7 0 R 9 0 R]"},
        {9, "[8 0 R 5 0 R]"},
    }));
    // Inspection must succeed here, unlike the pure reference loops of the depth test below.
    const auto summary = inspect(*run);
    ASSERT_TRUE(summary) << summary.error().display();
    EXPECT_EQ(non_empty(*summary),
              (Findings{{"halftone_transfer_functions",
                         {at(6, "a /Other halftone has an invalid /TransferFunction entry"),
                          at(7, "a /Spot halftone has an invalid /TransferFunction entry")}}}));
}

// Only max_reference_depth is varied. A failing case must fail with a ReferenceDepth error, not
// any error, and a passing one must succeed.
TEST(GraphicsHalftones, DepthIsBounded) {
    struct DepthCase {
        const char* name;
        std::map<std::uint32_t, std::string> objects;
        std::size_t depth;
        bool fails;
    };
    const std::string nested = "<< /A [[[[[ ]]]]] >>";  // the innermost array is 5 levels down
    // The /HT chain 5 -> 6 -> 7 -> 8 passes through the indirect values 6 and 7 before the
    // halftone; depth 3 is enough and 2 is not. The looping chains never reach a non-reference
    // value, so they fail even at depth 256.
    const std::vector<DepthCase> cases = {
        {"nesting at the limit", {{5, nested}}, 5, false},
        {"nesting beyond it", {{5, nested}}, 4, true},
        {"a /HT chain at the limit",
         {{5, "<< /Type /ExtGState /HT 6 0 R >>"}, {6, "7 0 R"}, {7, "8 0 R"}, {8, "<< /HalftoneType 1 >>"}},
         3,
         false},
        {"a /HT chain beyond it",
         {{5, "<< /Type /ExtGState /HT 6 0 R >>"}, {6, "7 0 R"}, {7, "8 0 R"}, {8, "<< /HalftoneType 1 >>"}},
         2,
         true},
        {"a /HT chain that loops", {{5, "<< /Type /ExtGState /HT 6 0 R >>"}, {6, "7 0 R"}, {7, "6 0 R"}}, 256, true},
        {"a /Type chain that loops", {{5, "<< /A << /Type 6 0 R >> >>"}, {6, "7 0 R"}, {7, "6 0 R"}}, 256, true},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = execute(objects_only(c.objects));
        SafetyLimits limits;
        // All other limits keep their defaults, so only the depth decides the outcome.
        limits.max_reference_depth = c.depth;
        const auto summary = inspect(*run, limits);
        if (c.fails) {
            // ASSERT inside the loop ends the test, skipping later depth cases, when a case that
            // should fail succeeds.
            ASSERT_FALSE(summary);
            EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>()) << summary.error().display();
        } else {
            EXPECT_TRUE(summary) << summary.error().display();
        }
    }
}

// Rule ids in the order validate_graphics appended them, with no id when inspection failed, so an
// ordering change shows up as a mismatch.
std::vector<std::string> rule_ids(const Run& run, ValidationProfile profile,
                                  const std::optional<std::string>& output_color_space) {
    const auto summary = inspect(run);
    EXPECT_TRUE(summary) << summary.error().display();
    ValidationFailures failures;
    if (summary) validate_graphics(*summary, profile, run.content, output_color_space, failures);
    std::vector<std::string> ids;
    for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
    return ids;
}

TEST(GraphicsRules, ProfileDecidesWhatIsReported) {
    struct RuleCase {
        const char* name;
        Fixture fixture;
        // Profile, output-intent colour space, rules reported in order.
        std::vector<std::tuple<ValidationProfile, std::optional<std::string>, std::vector<std::string>>> runs;
    };
    // No output intent colour space at all, as opposed to the empty string used in one case.
    const std::optional<std::string> none;
    // With this value the case below expects PDF/A-2 to drop the group blending-space rule, while
    // none or "" keep it.
    const std::optional<std::string> rgb = "RGB ";
    // Empty, so the page dictionary has no /Group and transparency on it lacks a blending space.
    const std::string no_group;
    const std::vector<RuleCase> cases = {
        {"alpha of exactly one", used_extgstate("/CA 1.0 /ca 1", {}, no_group), {{P::PdfA1b, none, {}}}},
        {"stroke alpha below one on a page without a group",
         used_extgstate("/CA 0.999", {}, no_group),
         {{P::PdfA1b, none, {"PDFA1B-EXTGSTATE-STROKE-ALPHA-001"}},
          {P::PdfA2b, none, {"PDFA1B-TRANSPARENCY-GROUP-CS-001"}},
          {P::PdfA3a, none, {"PDFA1B-TRANSPARENCY-GROUP-CS-001"}},
          {P::PdfA2b, rgb, {}},
          {P::PdfA2b, "", {"PDFA1B-TRANSPARENCY-GROUP-CS-001"}}}},
        {"/BM /Multiply",
         used_extgstate("/BM /Multiply"),
         {{P::PdfA1b, none, {"PDFA1B-EXTGSTATE-BLEND-MODE-001"}}, {P::PdfA2b, none, {}}}},
        {"/BM /Foo",
         used_extgstate("/BM /Foo"),
         {{P::PdfA1a, none, {"PDFA1B-EXTGSTATE-BLEND-MODE-001"}},
          {P::PdfA2u, none, {"PDFA1B-EXTGSTATE-BLEND-MODE-001"}},
          {P::PdfA3b, rgb, {"PDFA1B-EXTGSTATE-BLEND-MODE-001"}}}},
        {"/BM [/Multiply]",
         used_extgstate("/BM [/Multiply]"),
         {{P::PdfA1b, none, {"PDFA1B-EXTGSTATE-BLEND-MODE-001"}}, {P::PdfA2b, none, {}}}},
        {"/BM [/Foo]",
         used_extgstate("/BM [/Foo]"),
         {{P::PdfA1b, none, {"PDFA1B-EXTGSTATE-BLEND-MODE-001"}},
          {P::PdfA2b, none, {"PDFA1B-EXTGSTATE-BLEND-MODE-001"}}}},
        {"/TR2 /Default", used_extgstate("/TR2 /Default"), {{P::PdfA1b, none, {}}, {P::PdfA2b, none, {}}}},
        {"/TR /Identity with /HTP",
         used_extgstate("/TR /Identity /HTP [1]"),
         {{P::PdfA1b, none, {"PDFA1B-EXTGSTATE-TR-001"}},
          {P::PdfA2b, none, {"PDFA1B-EXTGSTATE-TR-001", "PDFA1B-EXTGSTATE-HTP-001"}},
          {P::PdfUa1, none, {}}}},
        {"a type 6 halftone",
         used_extgstate("/HT << /HalftoneType 6 /HalftoneName (H) >>"),
         {{P::PdfA1b, none, {}},
          {P::PdfA2b, none, {"PDFA1B-HALFTONE-TYPE-001", "PDFA1B-HALFTONE-NAME-001"}}}},
        {"soft masks and transparency groups are PDF/A-1's alone",
         [] {
             Fixture fixture;
             fixture.pages.push_back({"/Resources << /XObject << /X 5 0 R >> >> /Group << /S /Transparency "
                                      "/CS /DeviceRGB >>",
                                      "/X Do"});
             fixture.objects[5] = "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8 /SMask 6 0 R /Length 1 >>\nstream\n\x80\nendstream";
             fixture.objects[6] = "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream";
             return fixture;
         }(),
         {{P::PdfA1b, none, {"PDFA1B-XOBJECT-SMASK-001", "PDFA1B-TRANSPARENCY-GROUP-001"}},
          {P::PdfA2b, none, {}}}},
    };
    // Each fixture is executed once and its Run reused for every profile, since rule_ids only
    // reads it.
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = execute(c.fixture);
        for (const auto& [profile, space, expected] : c.runs) {
            // Names the profile and output space, so a mismatch shows which run of a case it came
            // from.
            SCOPED_TRACE(std::string(display(profile)) + " with output space " + space.value_or("(none)"));
            EXPECT_EQ(rule_ids(*run, profile, space), expected);
        }
    }
}

// Page 1 uses ExtGState 5 with stroke alpha 0.5, the rendering intent /Foo through ri and the
// operators zz and Ab; page 2 uses aa and zz and an inline image with an LZW filter and
// interpolation set. All these rules are checked at once, in their displayed form.
TEST(GraphicsRules, MessagesAndContentRules) {
    Fixture fixture;
    fixture.pages.push_back({"/Resources << /ExtGState << /G 5 0 R >> >> /Group << /CS /DeviceRGB >>",
                             "/G gs /Foo ri zz 0 0 m Ab 1 1 l S"});
    fixture.pages.push_back({"", "aa zz BI /W 1 /H 1 /F /LZW /I true ID x EI"});
    fixture.objects[5] = "<< /CA 0.5 >>";
    const auto run = execute(fixture);
    const auto summary = inspect(*run);
    ASSERT_TRUE(summary) << summary.error().display();

    // Validates with no output intent space and returns each failure's display string, so rule,
    // message, object and category are all compared.
    auto reported = [&](ValidationProfile profile) {
        ValidationFailures failures;
        validate_graphics(*summary, profile, run->content, std::nullopt, failures);
        std::vector<std::string> shown;
        for (const ValidationFailure& f : failures.entries) shown.push_back(f.display());
        return shown;
    };
    // Builds the expected display through the same failure() helper with the Conformance category.
    auto conformance = [](std::string rule, std::string message, std::optional<PdfObjectId> id) {
        return failure(std::move(rule), std::move(message), id, FailureCategory::Conformance).display();
    };
    // Operators in byte order: upper case first.
    const std::vector<std::string> content_rules = {
        conformance("PDFA1B-CONTENT-OPERATOR-001",
                    "content uses operators not defined by PDF 1.4: Ab: page 1; aa: page 2; zz: page 1",
                    std::nullopt),
        conformance("PDFA1B-INLINE-IMAGE-LZW-001",
                    "page 2/inline image declares the forbidden LZW inline-image filter", std::nullopt),
        conformance("PDFA1B-IMAGE-INTERPOLATE-001",
                    "page 2/inline image sets the forbidden true inline-image interpolation flag", std::nullopt),
    };
    // PDF/A-1 order: rendering intent, stroke alpha with its object 5, then the content-operator
    // and inline-image rules.
    std::vector<std::string> pdfa1 = {
        conformance("PDFA1B-RENDERING-INTENT-001", "content in page 1 uses rendering intent /Foo", std::nullopt),
        conformance("PDFA1B-EXTGSTATE-STROKE-ALPHA-001", "used ExtGState dictionary has stroke alpha 0.5 instead of 1",
                    PdfObjectId{5, 0}),
    };
    pdfa1.insert(pdfa1.end(), content_rules.begin(), content_rules.end());
    // PDF/A-2 keeps only the rendering-intent entry from the front of pdfa1 and drops stroke
    // alpha. Page 1's group names a blending space, so no group rule appears either.
    std::vector<std::string> pdfa2 = {pdfa1.front()};
    pdfa2.insert(pdfa2.end(), content_rules.begin(), content_rules.end());

    EXPECT_EQ(reported(P::PdfA1b), pdfa1);
    EXPECT_EQ(reported(P::PdfA2b), pdfa2);
    // PDF/UA-1 reports none of these graphics or content rules.
    EXPECT_EQ(reported(P::PdfUa1), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarn
