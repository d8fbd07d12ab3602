#pragma once
/// The language rules: /Lang values that are no language identifier, and,
/// under PDF/UA-1, text whose language cannot be determined.

#include <span>

#include "tarn/core/declared_rules.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/structure/document_features.hpp"

namespace tarn {

/// The language findings of content execution: marked-content /Lang values
/// each grammar rejects, and text and Span alternatives without a language.
struct ContentLanguageFindings {
    std::span<const RuleFailure> language_failures;
    std::span<const RuleFailure> language_failures_pdfa23;
    std::span<const RuleFailure> language_failures_pdfua1;
    std::span<const RuleFailure> span_actual_text_language_failures;
    std::span<const RuleFailure> span_alt_text_language_failures;
    std::span<const RuleFailure> span_expansion_text_language_failures;
    std::span<const RuleFailure> text_language_failures;
};

/// "PDFA1A-LANG-001" for the accessible PDF/A levels: the catalog's and the
/// structure elements' /Lang values, then the marked content's, each with
/// the grammar of the level.
void validate_pdfa_language(const DocumentFeatureSummary& features, const ContentLanguageFindings& content,
                            ValidationProfile profile, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfALanguageRules[] = {
    {"PDFA1A-LANG-001", kPdfAAccessibleProfiles},
};

/// Findings of the language block that other inspections gather: outline
/// entries, annotation /Contents and form field /TU texts without a
/// language.
struct PdfUaLanguageFindings {
    std::span<const RuleFailure> outline_entries;
    std::span<const RuleFailure> annotation_contents;
    std::span<const RuleFailure> form_field_names;
};

/// The PDF/UA-1 language block: the identifier rule always; the rules of
/// text without a language only when the catalog has no /Lang, which would
/// cover every text of the document.
void validate_pdfua_language(const DocumentFeatureSummary& features, const ContentLanguageFindings& content,
                             const PdfUaLanguageFindings& others, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfUaLanguageRules[] = {
    {"PDFUA1-LANGUAGE-TAG-001", kPdfUa1Profiles},
    {"PDFUA1-OUTLINE-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-ACTUAL-TEXT-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-ALT-TEXT-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-E-TEXT-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-SPAN-E-TEXT-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-TEXT-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", kPdfUa1Profiles},
    {"PDFUA1-FORM-FIELD-TU-LANGUAGE-001", kPdfUa1Profiles},
};

}  // namespace tarn
