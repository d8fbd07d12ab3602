/*
 * Turns the tagged-structure facts of a DocumentFeatureSummary into conformance failures for
 * PDF/UA-1 and the accessible PDF/A levels. The catalog checks test flags of the summary and
 * report each failure on the most specific object id known, falling back to the catalog's. The
 * role-map checks are shared by both families through RoleMapRules, which holds each family's
 * three rule identifiers. Element and heading rules are tables that pair a rule identifier with a
 * pointer to a summary list, walked by `aggregate` in table order.
 */
#include "tarn/structure/rules.hpp"

#include <string_view>
#include <utility>

namespace tarn {

namespace {

using List = std::vector<RuleFailure> DocumentFeatureSummary::*;
using D = DocumentFeatureSummary;

// Both message texts are shared by the PDF/UA and PDF/A checks, so the two families report the
// same wording under different rules.
constexpr std::string_view kMarkedText = "the document catalog MarkInfo dictionary must contain boolean /Marked true";
constexpr std::string_view kRootText =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy";

// Every failure raised through here has the category Conformance; the message is copied into a
// std::string for it.
void fail(ValidationFailures& failures, std::string_view rule_id, std::string_view message,
          std::optional<PdfObjectId> object_id) {
    failures.push(failure(rule_id, std::string(message), object_id, FailureCategory::Conformance));
}

// Returns object_id when it holds a value, otherwise `otherwise`. If both are empty, the result is
// empty too.
std::optional<PdfObjectId> either(std::optional<PdfObjectId> object_id, std::optional<PdfObjectId> otherwise) {
    return object_id ? object_id : otherwise;
}

// Passes only when MarkInfo is a dictionary and `marked` compares equal to true. A MarkInfo that
// is not a dictionary fails even when `marked` is true.
bool is_marked(const D& summary) { return summary.mark_info_is_dictionary && summary.marked == true; }

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view ua_catalog(std::string_view id) { return declared_rule(kPdfUaCatalogStructureRules, id); }
consteval std::string_view element(std::string_view id) { return declared_rule(kPdfUaStructureElementRules, id); }
consteval std::string_view heading(std::string_view id) { return declared_rule(kPdfUaHeadingRules, id); }
consteval std::string_view tagged(std::string_view id) { return declared_rule(kTaggedStructureRules, id); }

// The role-map rules as one profile family names them.
struct RoleMapRules {
    std::string_view cycle;
    std::string_view unmapped_type;
    std::string_view standard_remap;
};

constexpr RoleMapRules kPdfUaRoleMap{ua_catalog("PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001"),
                                     ua_catalog("PDFUA1-STRUCT-TREE-ROLE-MAP-001"),
                                     ua_catalog("PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001")};
constexpr RoleMapRules kPdfARoleMap{tagged("PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001"),
                                    tagged("PDFA1A-STRUCT-TREE-ROLE-MAP-001"),
                                    tagged("PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001")};

// The three checks are independent, so one document can raise all of them. Each is placed on the
// StructTreeRoot, or on the catalog when the root has no id.
void validate_role_map(const D& summary, const RoleMapRules& rules, ValidationFailures& failures) {
    const auto object = either(summary.struct_tree_root_object_id, summary.catalog_id);
    if (summary.struct_tree_role_map_has_cycle)
        fail(failures, rules.cycle, "the StructTreeRoot RoleMap must not contain a circular mapping", object);
    if (summary.struct_tree_has_unmapped_type)
        fail(failures, rules.unmapped_type,
             "every non-standard structure type must resolve through RoleMap to a standard structure type", object);
    if (summary.struct_tree_role_map_has_standard_remap)
        fail(failures, rules.standard_remap, "a standard structure type must not be remapped", object);
}

// Fixed-size arrays of pairs convert to this span. Each pair's list is reported under its rule in
// array order.
void aggregate(const D& summary, std::span<const std::pair<std::string_view, List>> rules,
               ValidationFailures& failures) {
    for (const auto& [rule_id, list] : rules) aggregate_failures(summary.*list, rule_id, failures);
}

// One row per structure-element rule. Row order decides the order of the reported failures, and
// each identifier is looked up in kPdfUaStructureElementRules.
constexpr std::pair<std::string_view, List> kElementRules[] = {
    {element("PDFUA1-STRUCT-ELEMENT-PARENT-001"), &D::elements_without_parent},
    {element("PDFUA1-FORM-CHILDREN-001"), &D::invalid_form_elements},
    {element("PDFUA1-TOCI-PARENT-001"), &D::toci_elements_without_toc},
    {element("PDFUA1-TR-PARENT-001"), &D::tr_elements_without_table},
    {element("PDFUA1-LI-PARENT-001"), &D::li_elements_without_l},
    {element("PDFUA1-LBODY-PARENT-001"), &D::lbody_elements_without_li},
    {element("PDFUA1-THEAD-PARENT-001"), &D::thead_elements_without_table},
    {element("PDFUA1-TBODY-PARENT-001"), &D::tbody_elements_without_table},
    {element("PDFUA1-TFOOT-PARENT-001"), &D::tfoot_elements_without_table},
    {element("PDFUA1-TH-PARENT-001"), &D::th_elements_without_tr},
    {element("PDFUA1-TD-PARENT-001"), &D::td_elements_without_tr},
    {element("PDFUA1-TR-KIDS-001"), &D::tr_elements_with_invalid_children},
    {element("PDFUA1-TOC-KIDS-001"), &D::toc_elements_with_invalid_children},
    {element("PDFUA1-TOC-CAPTION-001"), &D::toc_elements_with_caption_not_first},
    {element("PDFUA1-L-CAPTION-001"), &D::l_elements_with_caption_not_first},
    {element("PDFUA1-L-KIDS-001"), &D::l_elements_with_invalid_children},
    {element("PDFUA1-LI-KIDS-001"), &D::li_elements_with_invalid_children},
    {element("PDFUA1-TABLE-KIDS-001"), &D::table_elements_with_invalid_children},
    {element("PDFUA1-THEAD-KIDS-001"), &D::thead_elements_with_invalid_children},
    {element("PDFUA1-TBODY-KIDS-001"), &D::tbody_elements_with_invalid_children},
    {element("PDFUA1-TFOOT-KIDS-001"), &D::tfoot_elements_with_invalid_children},
    {element("PDFUA1-TABLE-CAPTION-COUNT-001"), &D::table_elements_with_multiple_captions},
    {element("PDFUA1-TABLE-CAPTION-POSITION-001"), &D::table_elements_with_caption_not_first_or_last},
    {element("PDFUA1-TABLE-THEAD-COUNT-001"), &D::table_elements_with_multiple_theads},
    {element("PDFUA1-TABLE-TFOOT-COUNT-001"), &D::table_elements_with_multiple_tfoots},
    {element("PDFUA1-TABLE-TFOOT-TBODY-001"), &D::table_elements_with_tfoot_without_tbody},
    {element("PDFUA1-TABLE-THEAD-TBODY-001"), &D::table_elements_with_thead_without_tbody},
    {element("PDFUA1-TABLE-COLUMN-ROWSPAN-001"), &D::table_elements_with_unequal_column_row_spans},
    {element("PDFUA1-TABLE-ROW-COLUMNSPAN-001"), &D::table_elements_with_unequal_row_column_spans},
    {element("PDFUA1-TABLE-CELL-INTERSECTION-001"), &D::table_cells_with_intersections},
    {element("PDFUA1-TABLE-HEADERS-SCOPE-001"), &D::table_cells_with_undetermined_headers},
    {element("PDFUA1-TABLE-HEADERS-UNDEFINED-001"), &D::table_cells_with_undefined_headers},
    {element("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001"), &D::figures_without_alternative_text},
    {element("PDFUA1-FORMULA-ALTERNATIVE-TEXT-001"), &D::formulas_without_alternative_text},
    {element("PDFUA1-NOTE-ID-001"), &D::notes_without_id},
    {element("PDFUA1-NOTE-ID-UNIQUE-001"), &D::notes_with_duplicate_id},
};

// The three heading rules, reported in this order.
constexpr std::pair<std::string_view, List> kHeadingRules[] = {
    {heading("PDFUA1-HEADING-NESTING-001"), &D::heading_nesting_failures},
    {heading("PDFUA1-HEADING-CHILD-COUNT-001"), &D::elements_with_multiple_h_children},
    {heading("PDFUA1-HEADING-STRUCTURE-001"), &D::h_with_numbered_headings},
};

}  // namespace

void validate_pdfua_catalog_structure(const DocumentFeatureSummary& summary, ValidationFailures& failures) {
    // Fails unless ViewerPreferences is a dictionary and DisplayDocTitle is true. A missing or
    // non-dictionary ViewerPreferences fails too, and lands on the catalog when it has no id of
    // its own.
    if (!(summary.viewer_preferences_is_dictionary && summary.display_doc_title == true))
        fail(failures, ua_catalog("PDFUA1-VIEWER-PREFERENCES-001"),
             "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true",
             either(summary.viewer_preferences_object_id, summary.catalog_id));
    // Both MarkInfo failures below share this location.
    const auto mark_info = either(summary.mark_info_object_id, summary.catalog_id);
    if (!is_marked(summary)) fail(failures, ua_catalog("PDFUA1-TAGGED-DOCUMENT-001"), kMarkedText, mark_info);
    // Only a Suspects value of true fails; false or an absent value passes.
    if (summary.suspects == true)
        fail(failures, ua_catalog("PDFUA1-SUSPECTS-001"),
             "the document catalog MarkInfo dictionary must not contain boolean /Suspects true", mark_info);
    // A StructTreeRoot that is not a dictionary describes nothing.
    if (!(summary.struct_tree_root_present && summary.struct_tree_root_valid))
        fail(failures, ua_catalog("PDFUA1-STRUCT-TREE-ROOT-001"), kRootText,
             either(summary.struct_tree_root_object_id, summary.catalog_id));
    // The role-map checks run even when the StructTreeRoot check failed; they depend only on their
    // own summary flags.
    validate_role_map(summary, kPdfUaRoleMap, failures);
}

void validate_pdfua_structure_elements(const DocumentFeatureSummary& summary, ValidationFailures& failures) {
    aggregate(summary, kElementRules, failures);
}

void validate_pdfua_headings(const DocumentFeatureSummary& summary, ValidationFailures& failures) {
    aggregate(summary, kHeadingRules, failures);
}

// The PDF/A counterpart of the PDF/UA catalog checks, without ViewerPreferences or Suspects. It
// raises the same MarkInfo and StructTreeRoot messages under PDFA1A identifiers.
void validate_tagged_structure(const DocumentFeatureSummary& summary, ValidationFailures& failures) {
    if (!is_marked(summary))
        fail(failures, tagged("PDFA1A-TAGGED-DOCUMENT-001"),
             kMarkedText, either(summary.mark_info_object_id, summary.catalog_id));
    if (!(summary.struct_tree_root_present && summary.struct_tree_root_valid))
        fail(failures, tagged("PDFA1A-STRUCT-TREE-ROOT-001"), kRootText,
             either(summary.struct_tree_root_object_id, summary.catalog_id));
    validate_role_map(summary, kPdfARoleMap, failures);
}

}  // namespace tarn
