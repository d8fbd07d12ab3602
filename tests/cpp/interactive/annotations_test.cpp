/*
 * Runs annotation inspection and the annotation rules against small PDFs built in memory.
 * AnnotatedPdf writes a catalog, a page tree whose /CropBox the two pages inherit, and numbered
 * annotation objects. inspect_annotations parses those bytes, collects the pages and runs
 * annotations::inspect, so each test checks the resulting AnnotationSummary. The table-driven
 * tests name the lists they expect to be filled through member pointers into AnnotationSummary,
 * and every other list they check must stay empty. RulesPerLevel fills a summary by hand and
 * checks which rule ids validate_annotations emits for each profile and output intent.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/raw_pdf.hpp"
#include "tarn/interactive/annotations.hpp"

namespace tarn {
namespace {

using testing::RawPdf;
using List = std::vector<RuleFailure> AnnotationSummary::*;
using A = AnnotationSummary;

// Pages 3 and 4 (crop box 0 0 100 100) with the given /Annots and extra
// page entries; annotation objects from 10 on.
struct AnnotatedPdf {
    // By default object 10 is the only annotation on the first page; tests replace this to change
    // the page entries.
    std::string first_page = "/Annots [10 0 R]";
    std::string second_page;
    // Keyed by object number; std::map iterates in ascending order, so these are written in number
    // order after the four fixed objects.
    std::map<std::uint32_t, std::string> objects;

    // The pages inherit a 100x100 crop box from object 2 but have a 200x200 media box, so a
    // rectangle such as [150 150 160 160] is on the page yet outside the crop box.
    std::string bytes() const {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /CropBox [0 0 100 100] >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + first_page + " >>")
            .object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + second_page + " >>");
        for (const auto& [number, body] : objects) pdf.object(number, body);
        // The xref table and startxref come after every object, so the table can cover all of
        // them; /Root names the catalog, object 1.
        pdf.xref("/Root 1 0 R").startxref();
        return pdf.str();
    }
};

// catalog_lang stands for a catalog /Lang, and enclosing maps annotation ids to their structure
// element; both pass straight through to annotations::inspect.
AnnotationSummary inspect_annotations(const AnnotatedPdf& annotated, bool catalog_lang = false,
                                      const std::map<PdfObjectId, EnclosingElement>& enclosing = {}) {
    const std::string bytes = annotated.bytes();
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{});
    // EXPECT rather than ASSERT because the function returns a value; on a load failure an empty
    // summary comes back, so the caller's comparisons report the case too.
    EXPECT_TRUE(document);
    if (!document) return {};
    // The pages come from the catalog's page tree under default SafetyLimits.
    auto pages = collect_pages(*document, *resolve_catalog(*document, 32).value()->dictionary, SafetyLimits{});
    EXPECT_TRUE(pages);
    auto summary = annotations::inspect(*document, *pages, catalog_lang, enclosing, SafetyLimits{});
    EXPECT_TRUE(summary);
    // The summary is moved out only on success; otherwise a default, empty one is returned.
    return summary ? std::move(*summary) : AnnotationSummary{};
}

// Builds the expected failure for the object with this number and generation 0.
RuleFailure at(std::uint32_t number, std::string text) { return {PdfObjectId{number, 0}, std::move(text)}; }

// A printable Square with a normal appearance: passes every PDF/A test.
const std::string kGood = "/Type /Annot /Subtype /Square /Rect [10 10 20 20] /F 4 /AP << /N 11 0 R >>";
// A form XObject whose data is empty, matching /Length 0.
const std::string kStream = "<< /Length 0 /Subtype /Form /BBox [0 0 1 1] >>\nstream\n\nendstream";

// In each case object 10 is the annotation, 11 its appearance stream and 12 a button field that a
// widget can name as /Parent.
TEST(Annotations, PdfaListsPerAnnotation) {
    struct Case {
        const char* name;
        std::string annotation;
        std::vector<std::pair<List, std::string>> expected;
    };
    // Annotation index 0 on page 1: pages count from 1 and positions in /Annots count from 0.
    const std::string c0 = "annotation 0 on page 1 ";
    // A key repeated after kGood, such as /F 6 or /Subtype /Caret, is expected to take effect, so
    // the later entry wins. /F 6 sets Hidden besides Print. A Text annotation whose rectangle has
    // zero width but height 10 still needs /AP. A widget inheriting /FT /Btn from field 12 passes
    // with a states dictionary but fails with a plain stream, while /FT /Tx accepts a stream.
    const Case cases[] = {
        {"a printable square with an appearance", "<< " + kGood + " >>", {}},
        {"/F 6", "<< " + kGood + " /F 6 >>",
         {{&A::invalid_flags, "is not printable or is hidden, invisible, or not viewable"},
          {&A::invalid_flags_pdfa2, "has invalid PDF/A-2/3 annotation flags"}}},
        {"no /F", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 11 0 R >> >>",
         {{&A::invalid_flags, "has no required /F annotation flags"},
          {&A::missing_flags_pdfa2, "has no required /F annotation flags"}}},
        {"no /F on a Popup", "<< /Subtype /Popup /Rect [10 10 20 20] /AP << /N 11 0 R >> >>", {}},
        {"a PDF/A-2 subtype", "<< " + kGood + " /Subtype /Caret >>",
         {{&A::invalid_subtypes, "has a missing or forbidden /Subtype"}}},
        {"an unknown subtype", "<< " + kGood + " /Subtype /Movie >>",
         {{&A::invalid_subtypes, "has a missing or forbidden /Subtype"},
          {&A::invalid_subtypes_pdfa2, "has a missing or forbidden /Subtype"}}},
        {"/CA 0.5 and /IC", "<< " + kGood + " /CA 0.5 /IC [1 0 0] >>",
         {{&A::invalid_opacities, "has /CA other than 1"}, {&A::color_uses, "contains /C or /IC"}}},
        {"/CA 1.0 passes", "<< " + kGood + " /CA 1.0 >>", {}},
        {"no /AP on a zero-size rectangle", "<< /Subtype /Text /Rect [10 10 10 10] /F 4 >>", {}},
        {"no /AP on a rectangle", "<< /Subtype /Text /Rect [10 10 10 20] /F 4 >>",
         {{&A::missing_appearances_pdfa2, "has no required /AP appearance dictionary"}}},
        {"/AP with /D", "<< " + kGood + " /AP << /N 11 0 R /D 11 0 R >> >>",
         {{&A::invalid_appearance_entries, "has an /AP dictionary with entries other than only /N"}}},
        {"/N that is a dictionary", "<< " + kGood + " /AP << /N << /On 11 0 R >> >> >>",
         {{&A::invalid_other_appearances, "has a normal appearance that is not a stream"}}},
        {"a button widget with states", "<< " + kGood + " /Subtype /Widget /Parent 12 0 R /AP << /N << /On 11 0 R >> >> >>",
         {}},
        {"a button widget with a stream", "<< " + kGood + " /Subtype /Widget /FT /Btn >>",
         {{&A::invalid_button_appearances, "is a button Widget whose normal appearance is not a nonempty subdictionary"}}},
        {"a text widget with a stream", "<< " + kGood + " /Subtype /Widget /FT /Tx >>", {}},
    };
    // Every case is compared against all of these lists, so a failure in a list that the case does
    // not name makes the case fail.
    const std::vector<List> lists = {&A::invalid_subtypes, &A::invalid_subtypes_pdfa2, &A::invalid_opacities,
                                     &A::invalid_flags,    &A::invalid_flags_pdfa2,    &A::missing_flags_pdfa2,
                                     &A::missing_appearances_pdfa2, &A::color_uses, &A::invalid_appearance_entries,
                                     &A::invalid_button_appearances, &A::invalid_other_appearances};
    for (const Case& c : cases) {
        AnnotatedPdf pdf;
        pdf.objects[10] = c.annotation;
        pdf.objects[11] = kStream;
        // Defined for every case, although only the button widget with states refers to it.
        pdf.objects[12] = "<< /FT /Btn /T (group) >>";
        const AnnotationSummary summary = inspect_annotations(pdf);
        for (List list : lists) {
            std::vector<RuleFailure> expected;
            // Expected failures are gathered per list in the order the case gives them, all at
            // object 10.
            for (const auto& [l, text] : c.expected)
                if (l == list) expected.push_back(at(10, c0 + text));
            // The case name labels which row failed.
            EXPECT_EQ(summary.*list, expected) << c.name;
        }
    }
}

// /Annots on page 1 holds a null, the integer 5, a reference to undefined object 13 and then 10.
// The skipped entries still count, so 10 is annotation 3.
TEST(Annotations, PagesIndicesAndSharedAnnotations) {
    AnnotatedPdf pdf;
    // Index counts skipped elements; 10 is on both pages, reported once.
    pdf.first_page = "/Annots [null 5 13 0 R 10 0 R]";
    pdf.second_page = "/Annots [10 0 R 14 0 R] /Tabs /S";
    pdf.objects[10] = "<< /Subtype /Text /Rect [0 0 5 5] >>";
    // Object 14 has /F 4, so the only failure for it is the missing /AP, at index 1 on page 2.
    pdf.objects[14] = "<< /Subtype /Text /Rect [0 0 5 5] /F 4 >>";
    // A catalog /Lang is reported to the inspector.
    const AnnotationSummary summary = inspect_annotations(pdf, true);
    EXPECT_EQ(summary.missing_flags_pdfa2,
              (std::vector<RuleFailure>{at(10, "annotation 3 on page 1 has no required /F annotation flags")}));
    // Two entries: object 10 once despite being listed on both pages, then 14, which [1] reads.
    EXPECT_EQ(summary.missing_appearances_pdfa2.size(), 2u);
    EXPECT_EQ(summary.missing_appearances_pdfa2[1],
              at(14, "annotation 1 on page 2 has no required /AP appearance dictionary"));
    // Page 1 has annotations and no /Tabs; page 2 has /Tabs /S.
    EXPECT_EQ(summary.pages_missing_tabs,
              (std::vector<RuleFailure>{at(3, "page 1 has annotations but no /Tabs /S")}));

    // Page 1 has no /Annots and page 2 an empty array, so neither page needs /Tabs.
    AnnotatedPdf none;
    none.first_page = "";
    none.second_page = "/Annots []";
    const AnnotationSummary empty = inspect_annotations(none);
    EXPECT_TRUE(empty.pages_missing_tabs.empty());

    AnnotatedPdf string_tabs;
    // /Tabs given as the string (S) instead of the name /S still counts as missing.
    string_tabs.first_page = "/Annots [10 0 R] /Tabs (S)";
    string_tabs.objects[10] = "<< " + kGood + " >>";
    string_tabs.objects[11] = kStream;
    EXPECT_EQ(inspect_annotations(string_tabs).pages_missing_tabs.size(), 1u);
}

TEST(Annotations, PdfUaTaggingAndAlternatives) {
    // As the cases use them, the third argument marks a non-empty /Alt on the element and the
    // fourth a language.
    const EnclosingElement annot{PdfObjectId{30, 0}, StructureType::Annot, false, false};
    const EnclosingElement annot_with_alt{PdfObjectId{30, 0}, StructureType::Annot, true, true};
    const EnclosingElement link{PdfObjectId{31, 0}, StructureType::Link, false, false};
    const EnclosingElement paragraph{PdfObjectId{32, 0}, StructureType::P, false, false};
    struct Case {
        const char* name;
        std::string annotation;
        std::optional<EnclosingElement> element;
        bool catalog_lang;
        std::vector<std::pair<List, std::string>> expected;
    };
    // Printable (/F 4) and inside the inherited crop box, so every PDF/UA check applies to it.
    const std::string square = "/Subtype /Square /Rect [10 10 20 20] /F 4";
    // Hidden squares, squares outside the crop box, untagged PrinterMarks and widgets produce no
    // finding. A Link inside an Annot element is flagged as untagged for links, and it gets no
    // Annot-level finding.
    const Case cases[] = {
        {"a tagged square with /Contents", square + " /Contents (box)", annot, true, {}},
        {"an untagged square", square, std::nullopt, true,
         {{&A::annotations_not_nested_in_annot, "is not nested within an Annot structure element"},
          {&A::annotations_missing_contents_or_alt,
           "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its enclosing structure element"}}},
        {"a square in a P", square, paragraph, true,
         {{&A::annotations_not_nested_in_annot, "is not nested within an Annot structure element"},
          {&A::annotations_missing_contents_or_alt,
           "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its enclosing structure element"}}},
        {"the element's /Alt stands in for /Contents", square, annot_with_alt, false, {}},
        {"/Contents without any language", square + " /Contents (box)", annot, false,
         {{&A::contents_language_failures, "has /Contents without a tagged-structure or catalog /Lang"}}},
        {"/Contents with its own /Lang", square + " /Contents (box) /Lang (en)", annot, false, {}},
        {"a hidden square is not judged", "/Subtype /Square /Rect [10 10 20 20] /F 6", std::nullopt, false, {}},
        {"a square outside the crop box", "/Subtype /Square /Rect [150 150 160 160] /F 4", std::nullopt, false, {}},
        {"a tagged link with /Contents", "/Subtype /Link /Rect [10 10 20 20] /F 4 /Contents (go)", link, true, {}},
        {"a link in an Annot element without /Contents", "/Subtype /Link /Rect [10 10 20 20] /F 4", annot, true,
         {{&A::links_not_nested_in_link, "is not nested within a Link structure element"},
          {&A::links_missing_contents, "does not include a non-empty /Contents alternate description"}}},
        {"a visible TrapNet", "/Subtype /TrapNet /Rect [10 10 20 20] /F 4 /Contents (t)", annot, true,
         {{&A::trapnet_annotations, "is a visible, in-crop-box TrapNet annotation"}}},
        {"a tagged PrinterMark", "/Subtype /PrinterMark /Rect [10 10 20 20] /F 4", annot, true,
         {{&A::printer_mark_annotations,
           "is a visible, in-crop-box PrinterMark annotation included in logical structure"}}},
        {"an untagged PrinterMark", "/Subtype /PrinterMark /Rect [10 10 20 20] /F 4", std::nullopt, true, {}},
        {"widgets belong to the form rules", "/Subtype /Widget /Rect [10 10 20 20] /F 4", std::nullopt, false, {}},
    };
    const std::vector<List> lists = {&A::annotations_not_nested_in_annot, &A::links_not_nested_in_link,
                                     &A::links_missing_contents, &A::annotations_missing_contents_or_alt,
                                     &A::trapnet_annotations, &A::printer_mark_annotations,
                                     &A::contents_language_failures};
    for (const Case& c : cases) {
        AnnotatedPdf pdf;
        // Page 1 always carries /Tabs /S.
        pdf.first_page = "/Annots [10 0 R] /Tabs /S";
        pdf.objects[10] = "<< " + c.annotation + " >>";
        std::map<PdfObjectId, EnclosingElement> enclosing;
        // Without an element the annotation counts as untagged.
        if (c.element) enclosing[PdfObjectId{10, 0}] = *c.element;
        const AnnotationSummary summary = inspect_annotations(pdf, c.catalog_lang, enclosing);
        for (List list : lists) {
            std::vector<RuleFailure> expected;
            for (const auto& [l, text] : c.expected)
                if (l == list) expected.push_back(at(10, "annotation 0 on page 1 " + text));
            EXPECT_EQ(summary.*list, expected) << c.name;
        }
    }
}

TEST(Annotations, RulesPerLevel) {
    AnnotationSummary summary;
    // 40 colour failures, plus one failure each in the two flags lists and the opacity list.
    for (std::uint32_t i = 0; i < 40; ++i) summary.color_uses.push_back(at(10 + i, "annotation contains /C or /IC"));
    summary.invalid_flags.push_back(at(5, "a"));
    summary.invalid_flags_pdfa2.push_back(at(5, "b"));
    summary.invalid_opacities.push_back(at(6, "c"));
    // Returns the rule ids in emitted order together with failed_checks.
    auto rules = [&](ValidationProfile profile, std::optional<std::string> output) {
        ValidationFailures failures;
        validate_annotations(summary, profile, output, failures);
        std::vector<std::string> ids;
        for (const auto& f : failures.entries) ids.push_back(f.rule_id);
        return std::pair{ids, failures.failed_checks};
    };
    // Each failing rule gives one entry, while failed_checks counts each failure: 1 opacity + 1
    // flags + 40 colour = 42.
    EXPECT_EQ(rules(ValidationProfile::PdfA1b, std::nullopt),
              (std::pair{std::vector<std::string>{"PDFA1B-ANNOTATION-OPACITY-001", "PDFA1B-ANNOTATION-FLAGS-001",
                                                  "PDFA1B-ANNOTATION-COLOR-001"},
                         std::size_t{42}}));
    // An RGB output intent allows colour under PDF/A-1.
    EXPECT_EQ(rules(ValidationProfile::PdfA1b, "RGB ").first,
              (std::vector<std::string>{"PDFA1B-ANNOTATION-OPACITY-001", "PDFA1B-ANNOTATION-FLAGS-001"}));
    // Under PDF/A-2b only the flags rule is reported, and it keeps the same rule id.
    EXPECT_EQ(rules(ValidationProfile::PdfA2b, std::nullopt).first,
              std::vector<std::string>{"PDFA1B-ANNOTATION-FLAGS-001"});
}

}  // namespace
}  // namespace tarn
