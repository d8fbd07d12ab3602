#pragma once
/// The rules of embedded files, optional content and catalog features.

#include <span>

#include "tarn/core/declared_rules.hpp"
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
inline constexpr DeclaredRule kDocumentFeatureRules[] = {
    {"PDFA1B-NAMES-EMBEDDED-FILES-001", kPdfA1Profiles},
    {"PDFA1B-OPTIONAL-CONTENT-001", kPdfA1Profiles},
    {"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", kPdfA1Profiles},
    {"PDFA1B-PAGE-BOUNDARY-001", kPdfA23Profiles},
    {"PDFA1B-PRES-STEPS-001", kPdfA23Profiles},
    {"PDFA1B-CATALOG-REQUIREMENTS-001", kPdfA23Profiles},
    {"PDFA1B-ALTERNATE-PRESENTATIONS-001", kPdfA23Profiles},
    {"PDFA1B-CATALOG-NEEDS-RENDERING-001", kPdfA23Profiles},
    {"PDFA1B-PERMS-ENTRIES-001", kPdfA23Profiles},
    {"PDFA1B-ACROFORM-XFA-001", kPdfA23Profiles},
    {"PDFA1B-OPTIONAL-CONTENT-NAME-001", kPdfA23Profiles},
    {"PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", kPdfA23Profiles},
    {"PDFA1B-OPTIONAL-CONTENT-ORDER-001", kPdfA23Profiles},
    {"PDFA1B-OPTIONAL-CONTENT-AS-001", kPdfA23Profiles},
    {"PDFA1B-SIGNATURE-REFERENCE-001", kPdfA23Profiles},
};
/// The PDF/A embedded-file specification rules.
void validate_pdf_specifications(const DocumentFeatureSummary& summary, ValidationProfile profile,
                                 const ActionFileSpecs& actions, ValidationFailures& failures);
inline constexpr DeclaredRule kFileSpecRules[] = {
    {"PDFA1B-FILE-SPEC-F-AND-UF-001", kPdfA23Profiles},
    {"PDFA1B-EMBEDDED-FILE-PDFA-001", kPdfA2Profiles},
    {"PDFA1B-EMBEDDED-FILE-MIME-001", kPdfA3Profiles},
    {"PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001", kPdfA3Profiles},
    {"PDFA1B-FILE-SPEC-ASSOCIATION-001", kPdfA3Profiles},
};
/// PDF/UA-1: optional-content names and /AS, and file specifications.
void validate_pdfua_document_features(const DocumentFeatureSummary& summary, const ActionFileSpecs& actions,
                                      ValidationFailures& failures);
inline constexpr DeclaredRule kPdfUaDocumentFeatureRules[] = {
    {"PDFUA1-OPTIONAL-CONTENT-NAME-001", kPdfUa1Profiles},
    {"PDFUA1-OPTIONAL-CONTENT-AS-001", kPdfUa1Profiles},
    {"PDFUA1-FILE-SPEC-F-AND-UF-001", kPdfUa1Profiles},
};

}  // namespace tarn
