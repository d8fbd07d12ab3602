/*
 * Tests how validation failures are gathered from a parsed document and its inspection summary,
 * and how the inspection runner steps through its stages. collect_validation_failures takes a
 * profile, a mode and an optional stage cut-off. The tests show that a cut-off leaves out families
 * judged at later stages, that Lazy mode keeps only the first rule an exhaustive run lists, and
 * that families report in a fixed order. The runner tests build small PDFs with RawPdf, pass them
 * through prepare_for_validation and into_inspections_with_syntax, and read the facts recorded in
 * the summary. The last test checks how an InspectionPlan's needs settle as facts become known.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/raw_pdf.hpp"
#include "tarn/validation/driver.hpp"
#include "tarn/validation/collection.hpp"
#include "tarn/validation/inspection_summary.hpp"
#include "tarn/validation/runner.hpp"

namespace tarn {
namespace {

// Keeps the report order, because several tests compare the exact sequence of rule identifiers.
std::vector<std::string> rules_of(const ValidationFailures& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures.entries) out.push_back(f.rule_id);
    return out;
}

// Facts that break one early family (the header) and one late family (an
// oversized array, judged with the object limits after the stream stages).
InspectionSummary early_and_late_findings() {
    InspectionSummary inspections;
    // Of the header facts, the expected lists below show only HEADER-001 reported.
    inspections.header.has_valid_header = false;
    inspections.header.has_valid_pdfa23_header = false;
    inspections.header.has_binary_comment = true;
    inspections.header.last_trailer_id = std::string("id");
    // Object 7, generation 0, is recorded as an oversized array; its rule appears only once the
    // cut-off reaches the stage that judges object limits.
    inspections.object_limits.oversized_arrays.push_back(PdfObjectId{7, 0});
    return inspections;
}

// A document whose catalog and metadata satisfy every metadata rule of
// PDF/A-1b, so only the summaries' findings are reported.
PdfDocument declared_pdfa1b_document() {
    PdfDocument document;
    document.catalog_present = true;
    document.catalog_metadata = {true, true, true, true, false};
    XmpMetadata xmp;
    xmp.pdfa_identification_present = true;
    xmp.pdfa_parts = {"1"};
    xmp.pdfa_conformances = {"B"};
    xmp.actual_encoding_is_utf8 = true;
    document.xmp = xmp;
    return document;
}

TEST(Collection, StageCutOffsLeaveLaterFamiliesForLaterStages) {
    const PdfDocument document = declared_pdfa1b_document();
    const InspectionSummary inspections = early_and_late_findings();
    using S = InspectionStage;
    struct Case {
        ValidationMode mode;
        std::optional<InspectionStage> stage;
        std::vector<std::string> rules;
    };
    // Without a cut-off, Exhaustive reports both rules. The Content and Graphics cut-offs drop the
    // array rule, while StreamSafety and Complete keep it. Lazy with no cut-off stops at the
    // header rule.
    const Case cases[] = {
        {ValidationMode::Exhaustive, std::nullopt, {"PDFA1B-HEADER-001", "PDFA1B-ARRAY-LENGTH-001"}},
        {ValidationMode::Lazy, std::nullopt, {"PDFA1B-HEADER-001"}},
        {ValidationMode::Exhaustive, S::Content, {"PDFA1B-HEADER-001"}},
        {ValidationMode::Exhaustive, S::Graphics, {"PDFA1B-HEADER-001"}},
        {ValidationMode::Exhaustive, S::StreamSafety, {"PDFA1B-HEADER-001", "PDFA1B-ARRAY-LENGTH-001"}},
        {ValidationMode::Exhaustive, S::Complete, {"PDFA1B-HEADER-001", "PDFA1B-ARRAY-LENGTH-001"}},
    };
    for (const auto& c : cases) {
        auto failures = collect_validation_failures(document, inspections, ValidationProfile::PdfA1b, c.mode, c.stage);
        // On failure the message prints the mode and stage as integers, with -1 meaning no
        // cut-off.
        EXPECT_EQ(rules_of(failures), c.rules) << static_cast<int>(c.mode) << " "
                                               << (c.stage ? static_cast<int>(*c.stage) : -1);
    }
}

TEST(Collection, EncryptedContentThatCannotBeReadReportsOnlyEncryption) {
    PdfDocument document;
    // When the content cannot be read, only the encryption rule is reported, even though the
    // summary still holds the header and array findings.
    document.encrypted = true;
    document.encrypted_content_unavailable = true;
    const InspectionSummary inspections = early_and_late_findings();
    auto failures = collect_validation_failures(document, inspections, ValidationProfile::PdfA2b,
                                                ValidationMode::Exhaustive);
    // The identifier keeps its PDFA1B- form under PdfA2b. Collection reports the families' own
    // names, and renaming for the profile happens when the report is finished.
    EXPECT_EQ(rules_of(failures), std::vector<std::string>{"PDFA1B-ENCRYPTION-001"});
}

TEST(Collection, StructureFamiliesInTheirOrderAndStage) {
    // A PDF/UA document whose header, metadata and catalog pass, with
    // findings of the structure families; content findings come after their
    // cut-off.
    PdfDocument document = declared_pdfa1b_document();
    // Marking the XMP as PDF/UA part 1 with a title, along with the catalog facts below, leaves
    // only the structure and content findings reported, as the size check further down confirms.
    document.xmp->pdfua_identification_present = true;
    document.xmp->pdfua_parts = {"1"};
    document.xmp->dc_title_present = true;
    document.xmp->title_x_default = {"Title"};
    InspectionSummary inspections;
    inspections.header.has_valid_pdfa23_header = true;
    DocumentFeatureSummary& features = inspections.document_features;
    features.viewer_preferences_is_dictionary = true;
    features.display_doc_title = true;
    features.mark_info_is_dictionary = true;
    features.marked = true;
    features.struct_tree_root_present = true;
    features.struct_tree_root_valid = true;
    features.struct_tree_has_unmapped_type = true;
    // One failing element, object 9, is pushed into each structure fact list.
    const RuleFailure element{PdfObjectId{9, 0}, "x"};
    features.heading_nesting_failures.push_back(element);
    features.table_cells_with_undefined_headers.push_back(element);
    features.elements_without_parent.push_back(element);
    features.notes_with_duplicate_id.push_back(element);
    features.thead_elements_with_invalid_children.push_back(element);
    features.table_elements_with_invalid_children.push_back(element);
    features.li_elements_with_invalid_children.push_back(element);
    inspections.content.untagged_content.push_back(element);
    // This expected order differs from the order in which the facts are set above, so the order
    // comes from the collection itself.
    const std::vector<std::string> structure = {
        "PDFUA1-STRUCT-TREE-ROLE-MAP-001", "PDFUA1-STRUCT-ELEMENT-PARENT-001", "PDFUA1-LI-KIDS-001",
        "PDFUA1-TABLE-KIDS-001",           "PDFUA1-THEAD-KIDS-001",            "PDFUA1-TABLE-HEADERS-UNDEFINED-001",
        "PDFUA1-NOTE-ID-UNIQUE-001",       "PDFUA1-HEADING-NESTING-001",
    };
    // With the DocumentFeatures cut-off only the structure families report; the full run then adds
    // the content tagging rule last.
    auto staged = collect_validation_failures(document, inspections, ValidationProfile::PdfUa1,
                                              ValidationMode::Exhaustive, InspectionStage::DocumentFeatures);
    EXPECT_EQ(rules_of(staged), structure);
    auto all = collect_validation_failures(document, inspections, ValidationProfile::PdfUa1,
                                           ValidationMode::Exhaustive);
    ASSERT_EQ(all.entries.size(), structure.size() + 1);
    EXPECT_EQ(all.entries.back().rule_id, "PDFUA1-CONTENT-TAGGING-001");
    // Lazy mode at the same cut-off keeps only the first structure rule, the role-map one.
    auto lazy = collect_validation_failures(document, inspections, ValidationProfile::PdfUa1, ValidationMode::Lazy,
                                            InspectionStage::DocumentFeatures);
    EXPECT_EQ(rules_of(lazy), std::vector<std::string>{"PDFUA1-STRUCT-TREE-ROLE-MAP-001"});
    // PDF/A-2a reads the role-map fact before the Content cut-off; PDF/A-2b
    // reads none of it.
    auto has_role_map_rule = [&](ValidationProfile profile) {
        // The rule is looked for in its PDFA1A- form, the name the families report under the PDF/A
        // profiles.
        const auto rules = rules_of(collect_validation_failures(document, inspections, profile,
                                                                ValidationMode::Exhaustive, InspectionStage::Content));
        return std::find(rules.begin(), rules.end(), "PDFA1A-STRUCT-TREE-ROLE-MAP-001") != rules.end();
    };
    EXPECT_TRUE(has_role_map_rule(ValidationProfile::PdfA2a));
    EXPECT_FALSE(has_role_map_rule(ValidationProfile::PdfA2b));
}

TEST(Runner, AnObserverThatStopsEndsTheRun) {
    // A PDF with an empty page tree and one stream, object 3, that uses the LZW filter, which the
    // stream-safety inspection records.
    tarn::testing::RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .stream(3, "/Filter /LZWDecode", "x")
        .xref("/Root 1 0 R")
        .startxref();
    const std::string bytes = pdf.str();
    auto prepared = prepare_for_validation(bytes, SafetyLimits{});
    ASSERT_TRUE(prepared);
    auto plan = InspectionPlan::for_profile(ValidationProfile::PdfA2b);

    std::vector<InspectionStage> seen;
    // Records each stage the runner reports and asks it to stop as soon as Content has been seen.
    StageObserver stop_after_content = [&](const PdfDocument&, const InspectionSummary&,
                                           InspectionStage stage) -> PdfResult<StageAnswer> {
        seen.push_back(stage);
        return stage == InspectionStage::Content ? StageAnswer::Stop : StageAnswer::Continue;
    };
    InspectionSummary stopped;
    ASSERT_TRUE(into_inspections_with_syntax(*prepared, bytes, SafetyLimits{},
                                             with_syntax(*prepared, bytes, SafetyLimits{}), plan, stopped,
                                             stop_after_content));
    // The observer is called after DocumentFeatures, then after Content, and never again once it
    // has answered Stop.
    EXPECT_EQ(seen, (std::vector<InspectionStage>{InspectionStage::DocumentFeatures, InspectionStage::Content}));
    EXPECT_TRUE(stopped.stream_safety.lzw_filters.empty());  // never inspected

    seen.clear();
    StageObserver never = [&](const PdfDocument&, const InspectionSummary&,
                              InspectionStage stage) -> PdfResult<StageAnswer> {
        seen.push_back(stage);
        return StageAnswer::Continue;
    };
    InspectionSummary full;
    ASSERT_TRUE(into_inspections_with_syntax(*prepared, bytes, SafetyLimits{},
                                             with_syntax(*prepared, bytes, SafetyLimits{}), plan, full, never));
    // Run to the end, the observer sees twelve stages ending with Complete, and the stream-safety
    // stage finds the one LZW stream.
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen.back(), InspectionStage::Complete);
    EXPECT_EQ(full.stream_safety.lzw_filters.size(), 1u);
}

TEST(Runner, StructureLanguageReachesContentExecution) {
    // Text in marked content 0 of the page, tagged by a paragraph; the
    // paragraph's language, its grandparent's, or none.
    struct Case {
        const char* name;
        std::string section_entries;
        std::string paragraph_entries;
        std::size_t text_failures;
    };
    // The structure tree runs from root 5 to Sect 6, Div 7 and paragraph 8, and the paragraph owns
    // marked content 0 on page 3. The language and page come from the paragraph or are inherited
    // from its ancestors. The Div carries neither, so the second case finds them on the Sect two
    // levels up, and a marked-content reference without /Pg takes the inherited page. In the last
    // case the Sect names object 9, a page outside the page tree, so the text on page 3 is
    // expected to fail once.
    const Case cases[] = {
        {"the element's own /Lang", "", "/Lang (en) /Pg 3 0 R /K 0", 0},
        {"a grandparent's /Lang and /Pg", "/Lang (en) /Pg 3 0 R", "/K 0", 0},
        {"a marked-content reference without /Pg", "/Lang (en) /Pg 3 0 R", "/K << /Type /MCR /MCID 0 >>", 0},
        {"no language", "/Pg 3 0 R", "/K 0", 1},
        {"a language on another page's content", "/Lang (en) /Pg 9 0 R", "/K 0", 1},
    };
    for (const Case& c : cases) {
        tarn::testing::RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>")
            .stream(4, "", "/P << /MCID 0 >> BDC BT (x) Tj ET EMC")
            .object(5, "<< /Type /StructTreeRoot /K 6 0 R >>")
            .object(6, "<< /S /Sect /P 5 0 R /K 7 0 R " + c.section_entries + " >>")
            .object(7, "<< /S /Div /P 6 0 R /K 8 0 R >>")
            .object(8, "<< /S /P /P 7 0 R " + c.paragraph_entries + " >>")
            .object(9, "<< /Type /Page >>")
            .xref("/Root 1 0 R")
            .startxref();
        const std::string bytes = pdf.str();
        auto prepared = prepare_for_validation(bytes, SafetyLimits{});
        ASSERT_TRUE(prepared) << c.name;
        InspectionSummary inspections;
        ASSERT_TRUE(into_inspections_with_syntax(*prepared, bytes, SafetyLimits{},
                                                 with_syntax(*prepared, bytes, SafetyLimits{}),
                                                 InspectionPlan::for_profile(ValidationProfile::PdfUa1), inspections))
            << c.name;
        // Counts the text found without a language; the page holds one text-showing operator.
        EXPECT_EQ(inspections.content.text_language_failures.size(), c.text_failures) << c.name;
    }
}

TEST(Plan, NeedsSettleOnceFromFacts) {
    // Unicode name checks are known to be Required for PdfA2u from the profile alone, but stay
    // Unknown for PdfA1b and PdfUa1 until facts arrive.
    EXPECT_EQ(InspectionPlan::for_profile(ValidationProfile::PdfA2u).unicode_names, InspectionNeed::Required);
    EXPECT_EQ(InspectionPlan::for_profile(ValidationProfile::PdfA1b).unicode_names, InspectionNeed::Unknown);
    EXPECT_EQ(InspectionPlan::for_profile(ValidationProfile::PdfUa1).unicode_names, InspectionNeed::Unknown);
    auto plan = InspectionPlan::for_profile(ValidationProfile::PdfA1b)
                    .after_content_discovery({true, false, std::nullopt, false, true});
    EXPECT_EQ(plan.font_details, InspectionNeed::Required);
    EXPECT_EQ(plan.xobjects, InspectionNeed::NotApplicable);
    EXPECT_EQ(plan.annotations, InspectionNeed::Unknown);
    // An Unknown need still runs; a NotApplicable one does not.
    EXPECT_TRUE(should_run(plan.annotations));
    EXPECT_FALSE(should_run(plan.xobjects));
    // A need already settled as NotApplicable does not change when a later fact arrives.
    EXPECT_EQ(after_fact(InspectionNeed::NotApplicable, true), InspectionNeed::NotApplicable);
}

}  // namespace
}  // namespace tarn
