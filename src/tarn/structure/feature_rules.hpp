#pragma once
/// The rules of embedded files, optional content and catalog features.

#include <span>

#include "tarn/core/profile.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/structure/document_features.hpp"

namespace tarn {

/// File specifications the action inspection met: with /EF, and without
/// /F or /UF (or with an empty one, for PDF/UA-1).
struct ActionFileSpecs {
    std::span<const RuleFailure> with_embedded_files;
    std::span<const RuleFailure> missing_f_or_uf;
    std::span<const RuleFailure> missing_or_empty_f_or_uf;
};

/// The PDF/A document-feature rules: embedded files and optional content of
/// PDF/A-1, page boundaries, presentation steps, catalog entries,
/// permissions, XFA, optional-content configurations and signature
/// references of PDF/A-2 and 3.
void validate_document_features(const DocumentFeatureSummary& summary, ValidationProfile profile,
                                const ActionFileSpecs& actions, ValidationFailures& failures);
/// The PDF/A embedded-file specification rules.
void validate_pdf_specifications(const DocumentFeatureSummary& summary, ValidationProfile profile,
                                 const ActionFileSpecs& actions, ValidationFailures& failures);
/// PDF/UA-1: optional-content names and /AS, and file specifications.
void validate_pdfua_document_features(const DocumentFeatureSummary& summary, const ActionFileSpecs& actions,
                                      ValidationFailures& failures);

}  // namespace tarn
