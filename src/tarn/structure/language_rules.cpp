/*
 * Reports language findings gathered by other inspections as PDF/A and PDF/UA-1 failures.
 * validate_pdfa_language picks the pair of lists checked with the grammar of the profile's level
 * and reports them under one rule. validate_pdfua_language always reports the identifier rule, and
 * reports ten rules about text without a language only when the catalog has no /Lang. All
 * reporting passes std::nullopt as the location.
 */
#include "tarn/structure/language_rules.hpp"

#include <vector>

namespace tarn {

namespace {

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view pdfa_rule(std::string_view id) { return declared_rule(kPdfALanguageRules, id); }
consteval std::string_view ua_rule(std::string_view id) { return declared_rule(kPdfUaLanguageRules, id); }

// Two lists reported as one rule, the first's findings first.
void aggregate_joined(std::span<const RuleFailure> first, std::span<const RuleFailure> second,
                      std::string_view rule_id, ValidationFailures& failures) {
    // When the second list is empty the first is reported directly, with no copy. Otherwise both
    // are copied into one vector; for example, 2 and 3 findings give 5 entries, the first list's 2
    // leading.
    if (second.empty()) return aggregate_failures_with_location(first, rule_id, std::nullopt, failures);
    std::vector<RuleFailure> joined(first.begin(), first.end());
    joined.insert(joined.end(), second.begin(), second.end());
    aggregate_failures_with_location(joined, rule_id, std::nullopt, failures);
}

}  // namespace

void validate_pdfa_language(const DocumentFeatureSummary& features, const ContentLanguageFindings& content,
                            ValidationProfile profile, ValidationFailures& failures) {
    // Only PdfA1a, 2a and 3a report anything here. 1a uses the lists checked with the PDF/A-1
    // grammar, and 2a and 3a use the PDF/A-2/3 lists, both under the same rule identifier.
    if (profile == ValidationProfile::PdfA1a)
        aggregate_joined(features.language_failures, content.language_failures, pdfa_rule("PDFA1A-LANG-001"), failures);
    else if (profile == ValidationProfile::PdfA2a || profile == ValidationProfile::PdfA3a)
        aggregate_joined(features.language_failures_pdfa23, content.language_failures_pdfa23,
                         pdfa_rule("PDFA1A-LANG-001"), failures);
}

void validate_pdfua_language(const DocumentFeatureSummary& features, const ContentLanguageFindings& content,
                             const PdfUaLanguageFindings& others, ValidationFailures& failures) {
    aggregate_joined(features.language_failures_pdfua1, content.language_failures_pdfua1,
                     ua_rule("PDFUA1-LANGUAGE-TAG-001"), failures);
    // A catalog /Lang skips all ten rules below. The identifier rule above has already been
    // reported either way.
    if (features.catalog_contains_lang) return;
    // The order of this table is the order in which the failures are reported.
    const std::pair<std::string_view, std::span<const RuleFailure>> rules[] = {
        {ua_rule("PDFUA1-OUTLINE-LANGUAGE-001"), others.outline_entries},
        {ua_rule("PDFUA1-ACTUAL-TEXT-LANGUAGE-001"), features.actual_text_language_failures},
        {ua_rule("PDFUA1-ALT-TEXT-LANGUAGE-001"), features.alt_text_language_failures},
        {ua_rule("PDFUA1-E-TEXT-LANGUAGE-001"), features.expansion_text_language_failures},
        {ua_rule("PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001"), content.span_actual_text_language_failures},
        {ua_rule("PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001"), content.span_alt_text_language_failures},
        {ua_rule("PDFUA1-SPAN-E-TEXT-LANGUAGE-001"), content.span_expansion_text_language_failures},
        {ua_rule("PDFUA1-TEXT-LANGUAGE-001"), content.text_language_failures},
        {ua_rule("PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001"), others.annotation_contents},
        {ua_rule("PDFUA1-FORM-FIELD-TU-LANGUAGE-001"), others.form_field_names},
    };
    for (const auto& [rule_id, findings] : rules)
        aggregate_failures_with_location(findings, rule_id, std::nullopt, failures);
}

}  // namespace tarn
