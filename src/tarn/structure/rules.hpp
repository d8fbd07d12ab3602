#pragma once
/// The tagged-PDF rules: which facts of the document-feature summary break
/// which rule under PDF/UA-1 and the accessible levels of PDF/A.

#include "tarn/core/validation_failures.hpp"
#include "tarn/structure/document_features.hpp"

namespace tarn {

/// PDF/UA-1: viewer preferences, MarkInfo, Suspects, the StructTreeRoot and
/// the role map.
void validate_pdfua_catalog_structure(const DocumentFeatureSummary& summary, ValidationFailures& failures);
/// PDF/UA-1: element parents and kids, tables, alternate text of figures
/// and formulas, and notes.
void validate_pdfua_structure_elements(const DocumentFeatureSummary& summary, ValidationFailures& failures);
/// PDF/UA-1: heading nesting, several H kids, and H mixed with H1 to H6.
void validate_pdfua_headings(const DocumentFeatureSummary& summary, ValidationFailures& failures);
/// PDF/A-1a, 2a and 3a: MarkInfo, the StructTreeRoot and the role map.
void validate_tagged_structure(const DocumentFeatureSummary& summary, ValidationFailures& failures);

}  // namespace tarn
