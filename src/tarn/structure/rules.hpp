/*
 * Declares the tagged-PDF validators, each followed by the table of rule identifiers it may report
 * and the profiles each identifier applies to. The validators take their identifiers from these
 * tables through consteval lookups. The PDF/UA-1 tables all list kPdfUa1Profiles, and the
 * tagged-structure table lists kPdfAAccessibleProfiles. The validators read only a
 * DocumentFeatureSummary and append to ValidationFailures.
 */
#pragma once
/// The tagged-PDF rules: which facts of the document-feature summary break
/// which rule under PDF/UA-1 and the accessible levels of PDF/A.

#include "tarn/core/declared_rules.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/structure/document_features.hpp"

namespace tarn {

/// PDF/UA-1: viewer preferences, MarkInfo, Suspects, the StructTreeRoot and
/// the role map.
void validate_pdfua_catalog_structure(const DocumentFeatureSummary& summary, ValidationFailures& failures);
// Seven identifiers: four for the catalog checks, then the three role-map rules that
// validate_pdfua_catalog_structure raises through kPdfUaRoleMap.
inline constexpr DeclaredRule kPdfUaCatalogStructureRules[] = {
    {"PDFUA1-VIEWER-PREFERENCES-001", kPdfUa1Profiles},
    {"PDFUA1-TAGGED-DOCUMENT-001", kPdfUa1Profiles},
    {"PDFUA1-SUSPECTS-001", kPdfUa1Profiles},
    {"PDFUA1-STRUCT-TREE-ROOT-001", kPdfUa1Profiles},
    {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", kPdfUa1Profiles},
    {"PDFUA1-STRUCT-TREE-ROLE-MAP-001", kPdfUa1Profiles},
    {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", kPdfUa1Profiles},
};
/// PDF/UA-1: element parents and kids, tables, alternate text of figures
/// and formulas, and notes.
void validate_pdfua_structure_elements(const DocumentFeatureSummary& summary, ValidationFailures& failures);
// Thirty-six identifiers, one for each row of kElementRules in the same order. Adding an element
// rule means adding both the row there and the entry here.
inline constexpr DeclaredRule kPdfUaStructureElementRules[] = {
    {"PDFUA1-STRUCT-ELEMENT-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-FORM-CHILDREN-001", kPdfUa1Profiles},
    {"PDFUA1-TOCI-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-TR-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-LI-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-LBODY-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-THEAD-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-TBODY-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-TFOOT-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-TH-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-TD-PARENT-001", kPdfUa1Profiles},
    {"PDFUA1-TR-KIDS-001", kPdfUa1Profiles},
    {"PDFUA1-TOC-KIDS-001", kPdfUa1Profiles},
    {"PDFUA1-TOC-CAPTION-001", kPdfUa1Profiles},
    {"PDFUA1-L-CAPTION-001", kPdfUa1Profiles},
    {"PDFUA1-L-KIDS-001", kPdfUa1Profiles},
    {"PDFUA1-LI-KIDS-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-KIDS-001", kPdfUa1Profiles},
    {"PDFUA1-THEAD-KIDS-001", kPdfUa1Profiles},
    {"PDFUA1-TBODY-KIDS-001", kPdfUa1Profiles},
    {"PDFUA1-TFOOT-KIDS-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-CAPTION-COUNT-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-CAPTION-POSITION-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-THEAD-COUNT-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-TFOOT-COUNT-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-TFOOT-TBODY-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-THEAD-TBODY-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-COLUMN-ROWSPAN-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-ROW-COLUMNSPAN-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-CELL-INTERSECTION-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-HEADERS-SCOPE-001", kPdfUa1Profiles},
    {"PDFUA1-TABLE-HEADERS-UNDEFINED-001", kPdfUa1Profiles},
    {"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", kPdfUa1Profiles},
    {"PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", kPdfUa1Profiles},
    {"PDFUA1-NOTE-ID-001", kPdfUa1Profiles},
    {"PDFUA1-NOTE-ID-UNIQUE-001", kPdfUa1Profiles},
};
/// PDF/UA-1: heading nesting, several H kids, and H mixed with H1 to H6.
void validate_pdfua_headings(const DocumentFeatureSummary& summary, ValidationFailures& failures);
// The three identifiers used by kHeadingRules, in the same order.
inline constexpr DeclaredRule kPdfUaHeadingRules[] = {
    {"PDFUA1-HEADING-NESTING-001", kPdfUa1Profiles},
    {"PDFUA1-HEADING-CHILD-COUNT-001", kPdfUa1Profiles},
    {"PDFUA1-HEADING-STRUCTURE-001", kPdfUa1Profiles},
};
/// PDF/A-1a, 2a and 3a: MarkInfo, the StructTreeRoot and the role map.
void validate_tagged_structure(const DocumentFeatureSummary& summary, ValidationFailures& failures);
// Five identifiers for the accessible PDF/A profiles: the MarkInfo rule, the StructTreeRoot rule,
// and the three role-map rules raised through kPdfARoleMap.
inline constexpr DeclaredRule kTaggedStructureRules[] = {
    {"PDFA1A-TAGGED-DOCUMENT-001", kPdfAAccessibleProfiles},
    {"PDFA1A-STRUCT-TREE-ROOT-001", kPdfAAccessibleProfiles},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", kPdfAAccessibleProfiles},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-001", kPdfAAccessibleProfiles},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", kPdfAAccessibleProfiles},
};

}  // namespace tarn
