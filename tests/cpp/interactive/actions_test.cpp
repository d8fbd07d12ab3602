/*
 * Tests actions::inspect, which walks the places a document can trigger actions and sorts findings
 * into ActionSummary's per-rule lists, and validate_actions and validate_pdfua_media_clips, which
 * turn those lists into rule entries. ActionPdf assembles a two-page document from catalog and
 * page fragments plus numbered objects. inspect_actions loads it, collects the pages and runs the
 * inspection; inspected also requires success. Case tables name the expected lists through
 * pointers to ActionSummary members and compare rendered finding texts. The tests pin down context
 * strings, walk order, deduplication of shared objects, direct items without an object, cycles,
 * and the depth and object-count limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/finding_texts.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/interactive/actions.hpp"

namespace tarn {
namespace {

using testing::at;
using testing::texts;

using testing::RawPdf;
using List = std::vector<RuleFailure> ActionSummary::*;
using A = ActionSummary;

// A catalog with extra entries and pages 3 and 4; other objects as given.
struct ActionPdf {
    // Raw entries spliced into the catalog dictionary, such as "/OpenAction 20 0 R".
    std::string catalog;
    // Extra entries for object 3, which findings call page 1; second_page does the same for object
    // 4, page 2.
    std::string first_page;
    std::string second_page;
    // Objects beyond 1 to 4; tests number them from 10 up.
    std::map<std::uint32_t, std::string> objects;

    // Both pages get a /Parent and the same 200 by 200 /MediaBox, so the page tree stays well
    // formed whatever the fragments add.
    std::string bytes() const {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + first_page + " >>")
            .object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + second_page + " >>");
        for (const auto& [number, body] : objects) pdf.object(number, body);
        pdf.xref("/Root 1 0 R").startxref();
        return pdf.str();
    }
};

// Page collection runs with default SafetyLimits, so a lowered max_reference_depth or
// max_object_count reaches only actions::inspect. A failed load is recorded and answered with an
// empty summary; a failed page collection is recorded and the inspection runs over no pages.
PdfResult<ActionSummary> inspect_actions(const ActionPdf& input, const SafetyLimits& limits = {}) {
    const std::string bytes = input.bytes();
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{});
    if (!document) {
        ADD_FAILURE() << document.error().message;
        return ActionSummary{};
    }
    auto pages = collect_pages(*document, *resolve_catalog(*document, 32).value()->dictionary, SafetyLimits{});
    EXPECT_TRUE(pages);
    return actions::inspect(*document, pages ? *pages : std::vector<PageEntry>{}, limits);
}

// For cases that expect success: an inspect error is recorded and an empty summary returned, so
// the calling test still compares its lists.
ActionSummary inspected(const ActionPdf& input) {
    auto summary = inspect_actions(input);
    EXPECT_TRUE(summary) << (summary ? "" : summary.error().display());
    return summary ? std::move(*summary) : ActionSummary{};
}

// A JavaScript action, which lands in both action-type lists; tests use it wherever a trigger must
// be reported.
const std::string kScript = "<< /S /JavaScript /JS (app.alert(1)) >>";
// Suffix appended to a trigger's context when its action type is rejected.
const std::string kForbidden = " has a missing or forbidden /S";

TEST(Actions, TypesAndNamedActions) {
    struct Case {
        const char* name;
        std::string action;
        std::vector<List> lists;
    };
    // Each action becomes object 20, the catalog's /OpenAction, and lists names the lists that
    // must hold its single finding. GoToE is flagged only in the PDF/A-1 list, the page-moving
    // named action passes, and a /S that is a string counts as missing.
    const Case cases[] = {
        {"GoTo", "<< /S /GoTo /D [3 0 R /Fit] >>", {}},
        {"URI", "<< /S /URI /URI (https://example.org) >>", {}},
        {"SubmitForm", "<< /S /SubmitForm /F (x) >>", {}},
        {"JavaScript", kScript, {&A::invalid_action_types, &A::invalid_action_types_pdfa2}},
        {"Launch", "<< /S /Launch /F (x.exe) >>", {&A::invalid_action_types, &A::invalid_action_types_pdfa2}},
        {"no /S", "<< /D [3 0 R /Fit] >>", {&A::invalid_action_types, &A::invalid_action_types_pdfa2}},
        {"/S that is a string", "<< /S (GoTo) >>", {&A::invalid_action_types, &A::invalid_action_types_pdfa2}},
        {"GoToE from PDF/A-2 on", "<< /S /GoToE /D [0 /Fit] >>", {&A::invalid_action_types}},
        {"a page move", "<< /S /Named /N /NextPage >>", {}},
        {"Print", "<< /S /Named /N /Print >>", {&A::invalid_named_actions}},
        {"Named without /N", "<< /S /Named >>", {&A::invalid_named_actions}},
    };
    // Message suffix for each list; both action-type lists share the same wording.
    const std::pair<List, std::string> texts_of[] = {
        {&A::invalid_action_types, kForbidden},
        {&A::invalid_action_types_pdfa2, kForbidden},
        {&A::invalid_named_actions, " has a missing or forbidden named action /N"},
    };
    for (const Case& c : cases) {
        ActionPdf pdf;
        pdf.catalog = "/OpenAction 20 0 R";
        pdf.objects[20] = c.action;
        const ActionSummary summary = inspected(pdf);
        // Every list is checked in every case, so a finding in an unnamed list fails as surely as
        // a missing one.
        for (const auto& [list, text] : texts_of) {
            std::vector<std::string> expected;
            if (std::find(c.lists.begin(), c.lists.end(), list) != c.lists.end())
                expected.push_back(at(20, "catalog /OpenAction" + text));
            EXPECT_EQ(texts(summary.*list), expected) << c.name;
        }
    }
}

TEST(Actions, EveryTriggerWithItsContext) {
    ActionPdf pdf;
    // The destination array of /OpenAction is no action; /XX and /Z are no
    // triggers of their owners, so action 21 is never read.
    pdf.catalog =
        "/OpenAction [3 0 R /Fit] /AA << /WC 20 0 R /XX 21 0 R >> /Outlines 30 0 R "
        "/AcroForm << /Fields [40 0 R] >> /Names << /JavaScript << /Names [(init) 22 0 R] >> >>";
    pdf.first_page = "/AA << /O 23 0 R /Z 21 0 R >> /Annots [10 0 R 11 0 R]";
    // A page without annotations still has its actions read.
    pdf.second_page = "/AA << /C 24 0 R >>";
    pdf.objects = {
        {10, "<< /Subtype /Link /Rect [0 0 1 1] /A 25 0 R /AA << /E 26 0 R /O 21 0 R >> >>"},
        {11, "<< /Subtype /Widget /Rect [0 0 1 1] /A 27 0 R /AA << /Fo 28 0 R >> >>"},
        {30, "<< /Type /Outlines /First 31 0 R >>"},
        {31, "<< /Title (One) /A 29 0 R /Next 32 0 R >>"},
        {32, "<< /Title (Two) /First 33 0 R >>"},
        {33, "<< /Title (Two.One) >>"},
        {40, "<< /T (form) /Kids [41 0 R] >>"},
        {41, "<< /T (name) /AA << /K 35 0 R /E 21 0 R >> >>"},
    };
    // Every triggered action is the same JavaScript, so each trigger the walk reaches shows up as
    // exactly one rejected type carrying its context.
    for (std::uint32_t n : {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 35}) pdf.objects[n] = kScript;
    const ActionSummary summary = inspected(pdf);
    // The order follows the walk: catalog /AA, every page's /AA, annotations on the pages, outline
    // items, AcroForm fields, then the JavaScript name tree. Pages count from 1; annotations,
    // outline items and fields count from 0.
    EXPECT_EQ(texts(summary.invalid_action_types),
              (std::vector<std::string>{
                  at(20, "catalog /AA /WC" + kForbidden),
                  at(23, "page 1 /AA /O" + kForbidden),
                  at(24, "page 2 /AA /C" + kForbidden),
                  at(25, "annotation 0 on page 1 /A" + kForbidden),
                  at(26, "annotation 0 on page 1 /AA /E" + kForbidden),
                  at(27, "annotation 1 on page 1 /A" + kForbidden),
                  at(28, "annotation 1 on page 1 /AA /Fo" + kForbidden),
                  at(29, "outline item 0 /A" + kForbidden),
                  at(35, "AcroForm field 0 child 0 /AA /K" + kForbidden),
                  at(22, "action in the JavaScript name tree" + kForbidden),
              }));
    // All findings are JavaScript, which both lists reject, so the PDF/A-2 list equals the PDF/A-1
    // one.
    EXPECT_EQ(summary.invalid_action_types_pdfa2, summary.invalid_action_types);
    // Only the Widget annotation enters these lists; the Link annotation's /A and /AA do not.
    EXPECT_EQ(texts(summary.widgets_with_actions),
              std::vector<std::string>{at(11, "annotation 1 on page 1 is a Widget containing /A")});
    EXPECT_EQ(texts(summary.widgets_with_additional_actions),
              std::vector<std::string>{at(11, "annotation 1 on page 1 is a Widget containing /AA")});
    EXPECT_EQ(texts(summary.fields_with_additional_actions),
              std::vector<std::string>{at(41, "AcroForm field 0 child 0 contains /AA")});
    EXPECT_EQ(texts(summary.catalog_with_additional_actions),
              std::vector<std::string>{at(1, "document catalog contains /AA")});
    EXPECT_EQ(texts(summary.pages_with_additional_actions),
              (std::vector<std::string>{at(3, "page 1 contains /AA"), at(4, "page 2 contains /AA")}));
    // Every outline item is listed; nested ones are named by their parent's index and their
    // position among its children.
    EXPECT_EQ(texts(summary.outline_entries),
              (std::vector<std::string>{at(31, "outline item 0 is an outline entry"),
                                        at(32, "outline item 1 is an outline entry"),
                                        at(33, "outline item 1 child 0 is an outline entry")}));
}

TEST(Actions, SharedObjectsOnce) {
    ActionPdf pdf;
    // Action 20 is triggered from the catalog and from annotation 10, which
    // both pages list; outline item 32 leads back to 31 and holds 31 as a
    // child; one direct item is recorded without an object.
    pdf.catalog = "/OpenAction 20 0 R /Outlines << /First 31 0 R >>";
    pdf.first_page = "/Annots [10 0 R]";
    pdf.second_page = "/Annots [10 0 R]";
    pdf.objects = {
        {10, "<< /Subtype /Link /Rect [0 0 1 1] /A 20 0 R >>"},
        {20, kScript},
        {31, "<< /Title (One) /Next 32 0 R >>"},
        {32, "<< /Title (Two) /Next 31 0 R /First << /Title (Direct) /Next 31 0 R >> >>"},
    };
    const ActionSummary summary = inspected(pdf);
    // Action 20 is reported once, under the first context that reaches it, although annotation 10,
    // listed by both pages, reaches it twice more.
    EXPECT_EQ(texts(summary.invalid_action_types),
              std::vector<std::string>{at(20, "catalog /OpenAction" + kForbidden)});
    // The loop 31 to 32 to 31 and the direct item's /Next back to 31 add nothing; the direct item
    // has no object id, so its text carries the "-: " prefix.
    EXPECT_EQ(texts(summary.outline_entries),
              (std::vector<std::string>{at(31, "outline item 0 is an outline entry"),
                                        at(32, "outline item 1 is an outline entry"),
                                        "-: outline item 1 child 0 is an outline entry"}));
}

TEST(Actions, NextChains) {
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::string> objects;
        std::vector<std::string> expected;
    };
    const std::string open = "catalog /OpenAction";
    // Each hop along /Next appends " /Next" to the context, and an action already seen is skipped,
    // which ends cycles. In the array case, 21's chain (21, then 23) finishes before 22, whose
    // /Next entries were both seen. Behind reference 24, null and 5 are skipped, the direct
    // dictionary is reported without an object, and the GoTo at 20 passes.
    const Case cases[] = {
        {"a chain back to its start",
         {{20, "<< /S /Launch /Next 21 0 R >>"}, {21, "<< /S /Launch /Next 20 0 R >>"}},
         {at(20, open + kForbidden), at(21, open + " /Next" + kForbidden)}},
        {"an action that follows itself", {{20, "<< /S /Launch /Next 20 0 R >>"}}, {at(20, open + kForbidden)}},
        {"an array, depth first",
         {{20, "<< /S /Launch /Next [21 0 R 22 0 R] >>"},
          {21, "<< /S /Launch /Next 23 0 R >>"},
          {22, "<< /S /Launch /Next [20 0 R 21 0 R] >>"},
          {23, "<< /S /Launch >>"}},
         {at(20, open + kForbidden), at(21, open + " /Next" + kForbidden),
          at(23, open + " /Next /Next" + kForbidden), at(22, open + " /Next" + kForbidden)}},
        {"an array behind a reference with a direct action",
         {{20, "<< /S /GoTo /D [3 0 R /Fit] /Next 24 0 R >>"},
          {24, "[21 0 R << /S /Launch >> null 5]"},
          {21, "<< /S /Launch >>"}},
         {at(21, open + " /Next" + kForbidden), "-: " + open + " /Next" + kForbidden}},
        {"a destination array is no action", {{20, "[3 0 R /Fit]"}}, {}},
    };
    for (const Case& c : cases) {
        ActionPdf pdf;
        pdf.catalog = "/OpenAction 20 0 R";
        pdf.objects = c.objects;
        EXPECT_EQ(texts(inspected(pdf).invalid_action_types), c.expected) << c.name;
    }
}

TEST(Actions, DepthLimits) {
    // Five levels, the deepest at depth 4: a /Next chain 20 > 24, an outline
    // 30 > 34 (children), a field tree 40 > 44.
    struct Case {
        const char* name;
        std::string catalog;
        std::uint32_t first;
        std::string body;
        std::string link_open;
        std::string link_close;
    };
    const Case cases[] = {
        {"a /Next chain", "/OpenAction 20 0 R", 20, "/S /GoTo /D [3 0 R /Fit]", "/Next ", ""},
        {"an outline", "/Outlines << /First 30 0 R >>", 30, "/Title (x)", "/First ", ""},
        {"a field tree", "/AcroForm << /Fields [40 0 R] >>", 40, "/T (x)", "/Kids [", "]"},
    };
    for (const Case& c : cases) {
        ActionPdf pdf;
        pdf.catalog = c.catalog;
        // Builds objects first to first+4, each linking to the next through link_open and
        // link_close and the last linking nowhere; in the field tree, object 40 reads "<< /T (x)
        // /Kids [41 0 R] >>".
        for (std::uint32_t i = 0; i < 5; ++i)
            pdf.objects[c.first + i] =
                "<< " + c.body +
                (i < 4 ? " " + c.link_open + std::to_string(c.first + i + 1) + " 0 R" + c.link_close : "") + " >>";
        SafetyLimits limits;
        // A limit of 4 just covers the deepest level, so the walk succeeds; at 3 the fifth object
        // is out of reach and each of the three structures fails with the depth message.
        limits.max_reference_depth = 4;
        EXPECT_TRUE(inspect_actions(pdf, limits)) << c.name;
        limits.max_reference_depth = 3;
        auto failed = inspect_actions(pdf, limits);
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error().display(), "reference chain exceeds the configured depth of 3") << c.name;
    }
}

TEST(Actions, JavaScriptNameTree) {
    // Node 50 lists a leaf twice and itself once; 53 leads back to the root.
    ActionPdf pdf;
    pdf.catalog = "/Names << /JavaScript 50 0 R >>";
    pdf.objects = {
        {50, "<< /Kids [51 0 R 51 0 R 50 0 R 53 0 R] >>"},
        {51, "<< /Names [(a) 20 0 R (b) << /S /Launch >>] >>"},
        {53, "<< /Kids [50 0 R] /Names [(c) << /S /JavaScript /JS (x) >>] >>"},
        {20, kScript},
    };
    // Leaf 51 is read once although listed twice, and the self-reference and the path back through
    // 53 add nothing. The expected texts are action 20 with its object, then the direct Launch
    // under (b) and the direct JavaScript under (c), both without an object.
    const std::string context = "action in the JavaScript name tree" + kForbidden;
    EXPECT_EQ(texts(inspected(pdf).invalid_action_types),
              (std::vector<std::string>{at(20, context), "-: " + context, "-: " + context}));
}

TEST(Actions, DoubledKidsStayBounded) {
    // Every node lists the next one twice: 2^40 paths to the leaf.
    ActionPdf pdf;
    pdf.catalog = "/Names << /JavaScript 100 0 R >>";
    for (std::uint32_t i = 0; i < 40; ++i)
        pdf.objects[100 + i] = "<< /Kids [" + std::to_string(101 + i) + " 0 R " + std::to_string(101 + i) + " 0 R] >>";
    pdf.objects[140] = "<< /Names [(a) 20 0 R] >>";
    pdf.objects[20] = kScript;
    // The document holds only 46 objects, so the 10001 in the message is counted during the
    // name-tree walk against max_object_count, which stops it before it runs through the doubled
    // paths.
    SafetyLimits limits;
    limits.max_object_count = 10000;
    auto summary = inspect_actions(pdf, limits);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().display(), "PDF contains 10001 objects, exceeding the 10000-object limit");

    // Three levels fit the budget and report the leaf's action once.
    pdf.objects[103] = "<< /Kids [140 0 R 140 0 R] >>";
    auto small = inspect_actions(pdf, limits);
    ASSERT_TRUE(small) << small.error().display();
    // Although the walk reaches the leaf along several paths, action 20 is reported once.
    EXPECT_EQ(texts(small->invalid_action_types),
              std::vector<std::string>{at(20, "action in the JavaScript name tree" + kForbidden)});
}

TEST(Actions, MediaClips) {
    struct Case {
        const char* name;
        std::string rendition;
        std::string clip;
        bool missing_ct;
        bool missing_alt;
    };
    const std::string mr = "<< /S /MR /C 22 0 R >>";
    // Each case plays clip 22 through rendition 21 from the /OpenAction. /Alt must hold pairs of a
    // language and a non-empty text string, the text possibly behind a reference; an empty array
    // passes. An odd count, an empty or non-string text, an unresolved reference or a non-array
    // fails. A selector rendition's /R list is not followed, so the empty clip reachable through
    // 24 is not reported.
    const Case cases[] = {
        {"a type and a text", mr, "<< /CT (video/mp4) /Alt [(en) (A film)] >>", false, false},
        {"no /CT", mr, "<< /Alt [(en) (A film)] >>", true, false},
        {"an empty /Alt", mr, "<< /CT (video/mp4) /Alt [] >>", false, false},
        {"two pairs", mr, "<< /CT (video/mp4) /Alt [(en) (A film) (de) (Ein Film)] >>", false, false},
        {"languages are not examined", mr, "<< /CT (video/mp4) /Alt [5 (A film)] >>", false, false},
        {"a text through a reference", mr, "<< /CT (video/mp4) /Alt [(en) 23 0 R] >>", false, false},
        {"an odd /Alt", mr, "<< /CT (video/mp4) /Alt [(en) (A film) (de)] >>", false, true},
        {"an empty text", mr, "<< /CT (video/mp4) /Alt [(en) ()] >>", false, true},
        {"a text that is no string", mr, "<< /CT (video/mp4) /Alt [(en) /Film] >>", false, true},
        {"a text that does not resolve", mr, "<< /CT (video/mp4) /Alt [(en) 99 0 R] >>", false, true},
        {"/Alt that is no array", mr, "<< /CT (video/mp4) /Alt (A film) >>", false, true},
        {"neither", mr, "<< >>", true, true},
        {"a selector rendition", "<< /S /SR /R [24 0 R] >>", "<< >>", false, false},
        {"a rendition without a clip", "<< /S /MR >>", "<< >>", false, false},
    };
    for (const Case& c : cases) {
        ActionPdf pdf;
        pdf.catalog = "/OpenAction 20 0 R";
        pdf.objects = {{20, "<< /S /Rendition /R 21 0 R >>"}, {21, c.rendition}, {22, c.clip},
                       {23, "(A film)"}, {24, mr}};
        const ActionSummary summary = inspected(pdf);
        const std::vector<std::string> ct =
            c.missing_ct ? std::vector<std::string>{at(22, "catalog /OpenAction media clip is missing /CT")}
                         : std::vector<std::string>{};
        const std::vector<std::string> alt =
            c.missing_alt ? std::vector<std::string>{at(
                                22, "catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect value")}
                          : std::vector<std::string>{};
        EXPECT_EQ(texts(summary.media_clips_missing_ct), ct) << c.name;
        EXPECT_EQ(texts(summary.media_clips_missing_alt), alt) << c.name;
        // A rendition is no action PDF/A allows, whatever it plays.
        EXPECT_EQ(texts(summary.invalid_action_types), std::vector<std::string>{at(20, "catalog /OpenAction" + kForbidden)})
            << c.name;
    }
}

TEST(Actions, MediaClipReachedTwice) {
    // Clip 22 is played by the open action and by the annotation's; the
    // direct clip of the second rendition carries no object.
    ActionPdf pdf;
    pdf.catalog = "/OpenAction 20 0 R";
    pdf.first_page = "/Annots [10 0 R]";
    pdf.objects = {
        {10, "<< /Subtype /Screen /Rect [0 0 1 1] /A << /S /Rendition /R 21 0 R /Next 25 0 R >> >>"},
        {20, "<< /S /Rendition /R 21 0 R >>"},
        {21, "<< /S /MR /C 22 0 R >>"},
        {22, "<< /Alt [(en) (A film)] >>"},
        {25, "<< /S /Rendition /R << /S /MR /C << /Alt [(en) (A film)] >> >> >>"},
    };
    // The finding for 22 keeps the open action's context because the catalog is walked before the
    // page's annotations; the second text extends the annotation's context with /Next.
    EXPECT_EQ(texts(inspected(pdf).media_clips_missing_ct),
              (std::vector<std::string>{at(22, "catalog /OpenAction media clip is missing /CT"),
                                        "-: annotation 0 on page 1 /A /Next media clip is missing /CT"}));
}

TEST(Actions, FileSpecifications) {
    struct Case {
        const char* name;
        std::string action;
        std::string filespec;
        std::vector<std::pair<List, std::string>> expected;
    };
    const std::string ef = "/EF << /F 23 0 R >>";
    const std::string missing = " /F embedded-file specification is missing /F or /UF";
    const std::string empty = " /F embedded-file specification is missing or has an empty /F or /UF";
    const std::string embeds = " /F contains an EF entry";
    const std::string remote = "<< /S /GoToR /F 21 0 R /D [0 /Fit] >>";
    // Findings land on file specification 21 under the open action's context. /F alone lacks /UF,
    // and an empty /F counts only for the missing-or-empty list. Any /EF is reported, and the /F
    // and /UF checks apply only to specifications with /EF. Files named by a string, and file
    // specifications behind a plain GoTo, are not examined.
    const Case cases[] = {
        {"/F only", remote, "<< /Type /Filespec /F (a.pdf) " + ef + " >>",
         {{&A::file_specs_missing_f_or_uf, missing}, {&A::file_specs_missing_or_empty_f_or_uf, empty},
          {&A::file_specs_with_embedded_files, embeds}}},
        {"an empty /F", remote, "<< /Type /Filespec /F () /UF (a.pdf) " + ef + " >>",
         {{&A::file_specs_missing_or_empty_f_or_uf, empty}, {&A::file_specs_with_embedded_files, embeds}}},
        {"/F and /UF", remote, "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) " + ef + " >>",
         {{&A::file_specs_with_embedded_files, embeds}}},
        {"an embedded go-to", "<< /S /GoToE /F 21 0 R /D [0 /Fit] >>",
         "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) " + ef + " >>", {{&A::file_specs_with_embedded_files, embeds}}},
        {"a remote file that is not embedded", remote, "<< /Type /Filespec /F (a.pdf) >>", {}},
        {"a file named by a string", "<< /S /GoToR /F (a.pdf) /D [0 /Fit] >>", "<< >>", {}},
        {"a go-to within the document", "<< /S /GoTo /F 21 0 R /D [3 0 R /Fit] >>",
         "<< /Type /Filespec /F (a.pdf) " + ef + " >>", {}},
    };
    const List lists[] = {&A::file_specs_with_embedded_files, &A::file_specs_missing_f_or_uf,
                          &A::file_specs_missing_or_empty_f_or_uf};
    for (const Case& c : cases) {
        ActionPdf pdf;
        pdf.catalog = "/OpenAction 20 0 R";
        // Object 23 is an empty stream, so /EF /F points at an embedded file that loads.
        pdf.objects = {{20, c.action}, {21, c.filespec}, {23, "<< /Length 0 >>\nstream\n\nendstream"}};
        const ActionSummary summary = inspected(pdf);
        for (List list : lists) {
            std::vector<std::string> expected;
            for (const auto& [l, text] : c.expected)
                if (l == list) expected.push_back(at(21, "catalog /OpenAction" + text));
            EXPECT_EQ(texts(summary.*list), expected) << c.name;
        }
    }
}

TEST(Actions, RulesPerLevel) {
    // Each list gets one finding, pages two, with distinct messages and objects so every entry can
    // be traced to its list; the media-clip /Alt finding has no object.
    ActionSummary summary;
    summary.widgets_with_actions = {{PdfObjectId{10, 0}, "widget /A"}};
    summary.widgets_with_additional_actions = {{PdfObjectId{11, 0}, "widget /AA"}};
    summary.invalid_action_types = {{PdfObjectId{20, 0}, "type 1"}};
    summary.invalid_action_types_pdfa2 = {{PdfObjectId{21, 0}, "type 2"}};
    summary.invalid_named_actions = {{PdfObjectId{22, 0}, "named"}};
    summary.fields_with_additional_actions = {{PdfObjectId{40, 0}, "field"}};
    summary.catalog_with_additional_actions = {{PdfObjectId{1, 0}, "catalog"}};
    summary.pages_with_additional_actions = {{PdfObjectId{3, 0}, "page"}, {PdfObjectId{4, 0}, "page"}};
    summary.media_clips_missing_ct = {{PdfObjectId{30, 0}, "ct"}};
    summary.media_clips_missing_alt = {{std::nullopt, "alt"}};
    using Reported = std::vector<std::tuple<std::string, std::string, std::optional<PdfObjectId>>>;
    // Runs one validator on a fresh collection and returns its entries as (rule, message, object)
    // tuples together with failed_checks.
    auto reported = [&](auto validate) {
        ValidationFailures failures;
        validate(failures);
        Reported out;
        for (const ValidationFailure& f : failures.entries) out.emplace_back(f.rule_id, f.message, f.object_id);
        return std::pair{out, failures.failed_checks};
    };
    auto pdfa = [&](ValidationProfile profile) {
        return reported([&](ValidationFailures& f) { validate_actions(summary, profile, f); });
    };
    // PDF/A-1b reports six rules with one finding each, so every entry keeps its message and
    // object; the PDF/A-2 type list, page actions and media clips go unused.
    EXPECT_EQ(pdfa(ValidationProfile::PdfA1b),
              (std::pair{Reported{{"PDFA1B-WIDGET-ACTION-001", "widget /A", PdfObjectId{10, 0}},
                                  {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", "widget /AA", PdfObjectId{11, 0}},
                                  {"PDFA1B-ACTION-TYPE-001", "type 1", PdfObjectId{20, 0}},
                                  {"PDFA1B-NAMED-ACTION-001", "named", PdfObjectId{22, 0}},
                                  {"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", "field", PdfObjectId{40, 0}},
                                  {"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", "catalog", PdfObjectId{1, 0}}},
                         std::size_t{6}}));
    // From PDF/A-2 on a widget's /AA counts under the widget-action rule,
    // and page actions are reported.
    const auto pdfa2 = std::pair{Reported{{"PDFA1B-WIDGET-ACTION-001", "widget /A", std::nullopt},
                                          {"PDFA1B-ACTION-TYPE-001", "type 2", PdfObjectId{21, 0}},
                                          {"PDFA1B-NAMED-ACTION-001", "named", PdfObjectId{22, 0}},
                                          {"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", "field", PdfObjectId{40, 0}},
                                          {"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", "catalog", PdfObjectId{1, 0}},
                                          {"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", "page", std::nullopt}},
                                 std::size_t{8}};
    // The widget rule merges two findings and the page rule two, so both entries drop their object
    // and keep the first message; failed_checks is 2 + 1 + 1 + 1 + 1 + 2 = 8. PDF/A-3a gives the
    // same result.
    EXPECT_EQ(pdfa(ValidationProfile::PdfA2b), pdfa2);
    EXPECT_EQ(pdfa(ValidationProfile::PdfA3a), pdfa2);
    // validate_actions reports nothing for the PDF/UA profile.
    EXPECT_EQ(pdfa(ValidationProfile::PdfUa1).first, Reported{});

    // Media-clip findings go through their own PDF/UA validator, one entry per list, each keeping
    // its object or lack of one.
    EXPECT_EQ(reported([&](ValidationFailures& f) { validate_pdfua_media_clips(summary, f); }),
              (std::pair{Reported{{"PDFUA1-MEDIA-CLIP-CT-001", "ct", PdfObjectId{30, 0}},
                                  {"PDFUA1-MEDIA-CLIP-ALT-001", "alt", std::nullopt}},
                         std::size_t{2}}));
}

}  // namespace
}  // namespace tarn
