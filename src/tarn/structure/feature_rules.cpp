/*
 * Converts the flags and finding lists of a DocumentFeatureSummary, plus the file specifications
 * found in actions, into conformance failures for PDF/A and PDF/UA-1 document features. The PDF/A
 * entry points first turn the profile into a one-bit level mask. PDF/A-1 is then checked case by
 * case. PDF/A-2 and 3 go through static tables whose rows pair a rule identifier, the levels it
 * applies to and a pointer to the summary list to report. Every function only appends to
 * `failures`, so calling them in another order changes only the order of the reported failures.
 */
#include "tarn/structure/feature_rules.hpp"

#include <string_view>

namespace tarn {

namespace {

using D = DocumentFeatureSummary;
using List = std::vector<RuleFailure> DocumentFeatureSummary::*;

// Each level is its own bit. A row can name several levels with | and a level is tested against a
// row with &.
enum Levels : unsigned { PdfA1 = 1, PdfA2 = 2, PdfA3 = 4 };

// PDF/A part N becomes bit N-1, so part 1 gives 1, part 2 gives 2 and part 3 gives 4. A profile
// with no PDF/A part gives 0, and callers treat 0 as "no PDF/A rules apply".
unsigned level_of(ValidationProfile profile) {
    const auto part = pdfa_part(profile);
    return part ? 1u << (*part - 1) : 0u;
}

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view feature(std::string_view id) { return declared_rule(kDocumentFeatureRules, id); }
consteval std::string_view file_spec(std::string_view id) { return declared_rule(kFileSpecRules, id); }
consteval std::string_view ua_feature(std::string_view id) { return declared_rule(kPdfUaDocumentFeatureRules, id); }

// One table entry: `list` is reported under `rule_id` when the profile's level bit is among
// `levels`.
struct Row {
    std::string_view rule_id;
    unsigned levels;
    // A pointer to member, read as summary.*list, so one static table serves every summary passed
    // in.
    List list;
};

// Each span gets its own aggregate_failures call under the same rule, the first before the second.
// The lists are not merged into one vector as in the PDF/A-1 embedded-file case.
void joined(std::span<const RuleFailure> first, std::span<const RuleFailure> second, std::string_view rule_id,
            ValidationFailures& failures) {
    aggregate_failures(first, rule_id, failures);
    aggregate_failures(second, rule_id, failures);
}

}  // namespace

void validate_document_features(const DocumentFeatureSummary& summary, ValidationProfile profile,
                                const ActionFileSpecs& actions, ValidationFailures& failures) {
    const unsigned level = level_of(profile);
    if (level == 0) return;
    // PDF/A-1 has its own checks and returns early. Every row of the table below is PDF/A-2 or 3
    // only.
    if (level == PdfA1) {
        // Flag-only facts carry no object of their own, so they are reported on the catalog.
        if (summary.contains_embedded_files_name)
            failures.push(failure(feature("PDFA1B-NAMES-EMBEDDED-FILES-001"),
                                  "the catalog Names dictionary contains an EmbeddedFiles entry", summary.catalog_id,
                                  FailureCategory::Conformance));
        if (summary.contains_optional_content)
            failures.push(failure(feature("PDFA1B-OPTIONAL-CONTENT-001"),
                                  "the document catalog contains an OCProperties entry", summary.catalog_id,
                                  FailureCategory::Conformance));
        // The summary's list is copied and the action file specs are appended, so both sources are
        // aggregated as one list under one rule. For example, 2 summary entries and 1 action entry
        // give 3 entries, with the summary's first.
        std::vector<RuleFailure> with_ef = summary.file_specs_with_embedded_files;
        with_ef.insert(with_ef.end(), actions.with_embedded_files.begin(), actions.with_embedded_files.end());
        aggregate_failures(with_ef, feature("PDFA1B-FILE-SPEC-EMBEDDED-FILE-001"), failures);
        return;
    }
    // Every row names PdfA2 | PdfA3, so for level 2 or 4 all twelve lists are aggregated in table
    // order.
    static constexpr Row kRows[] = {
        {feature("PDFA1B-PAGE-BOUNDARY-001"), PdfA2 | PdfA3, &D::invalid_page_boundaries},
        {feature("PDFA1B-PRES-STEPS-001"), PdfA2 | PdfA3, &D::pages_with_pres_steps},
        {feature("PDFA1B-CATALOG-REQUIREMENTS-001"), PdfA2 | PdfA3, &D::catalog_with_requirements},
        {feature("PDFA1B-ALTERNATE-PRESENTATIONS-001"), PdfA2 | PdfA3, &D::catalog_with_alternate_presentations},
        {feature("PDFA1B-CATALOG-NEEDS-RENDERING-001"), PdfA2 | PdfA3, &D::catalog_with_needs_rendering},
        {feature("PDFA1B-PERMS-ENTRIES-001"), PdfA2 | PdfA3, &D::permissions_with_invalid_keys},
        {feature("PDFA1B-ACROFORM-XFA-001"), PdfA2 | PdfA3, &D::acro_forms_with_xfa},
        {feature("PDFA1B-OPTIONAL-CONTENT-NAME-001"), PdfA2 | PdfA3, &D::optional_content_missing_names},
        {feature("PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001"), PdfA2 | PdfA3, &D::optional_content_duplicate_names},
        {feature("PDFA1B-OPTIONAL-CONTENT-ORDER-001"), PdfA2 | PdfA3, &D::optional_content_invalid_orders},
        {feature("PDFA1B-OPTIONAL-CONTENT-AS-001"), PdfA2 | PdfA3, &D::optional_content_as_entries},
        {feature("PDFA1B-SIGNATURE-REFERENCE-001"), PdfA2 | PdfA3, &D::signature_refs_with_digest_keys},
    };
    for (const Row& row : kRows)
        if (row.levels & level) aggregate_failures(summary.*row.list, row.rule_id, failures);
}

void validate_pdf_specifications(const DocumentFeatureSummary& summary, ValidationProfile profile,
                                 const ActionFileSpecs& actions, ValidationFailures& failures) {
    const unsigned level = level_of(profile);
    // Skips level 0 and PDF/A-1 (bit 1), since 1 & (2 | 4) is 0.
    if (!(level & (PdfA2 | PdfA3))) return;
    // The F/UF rule covers both PDF/A-2 and 3: the summary's findings first, then those from
    // actions.
    joined(summary.file_specs_missing_f_or_uf, actions.missing_f_or_uf, file_spec("PDFA1B-FILE-SPEC-F-AND-UF-001"),
           failures);
    // The rows split by level. With level 4 (PDF/A-3) the first row is skipped because 2 & 4 is 0,
    // and the other three run. With level 2 only the first runs.
    static constexpr Row kRows[] = {
        {file_spec("PDFA1B-EMBEDDED-FILE-PDFA-001"), PdfA2, &D::embedded_files_not_pdfa},
        {file_spec("PDFA1B-EMBEDDED-FILE-MIME-001"), PdfA3, &D::embedded_files_with_invalid_mime},
        {file_spec("PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001"), PdfA3, &D::file_specs_missing_af_relationship},
        {file_spec("PDFA1B-FILE-SPEC-ASSOCIATION-001"), PdfA3, &D::file_specs_not_associated},
    };
    for (const Row& row : kRows)
        if (row.levels & level) aggregate_failures(summary.*row.list, row.rule_id, failures);
}

// Takes no profile, so the caller decides when PDF/UA-1 applies. It reports the same
// optional-content lists as the PDF/A rows, but under PDF/UA identifiers. The file-spec list used
// here also counts empty F or UF values.
void validate_pdfua_document_features(const DocumentFeatureSummary& summary, const ActionFileSpecs& actions,
                                      ValidationFailures& failures) {
    aggregate_failures(summary.optional_content_missing_names, ua_feature("PDFUA1-OPTIONAL-CONTENT-NAME-001"),
                       failures);
    aggregate_failures(summary.optional_content_as_entries, ua_feature("PDFUA1-OPTIONAL-CONTENT-AS-001"), failures);
    joined(summary.file_specs_missing_or_empty_f_or_uf, actions.missing_or_empty_f_or_uf,
           ua_feature("PDFUA1-FILE-SPEC-F-AND-UF-001"), failures);
}

}  // namespace tarn
