/*
 * Turns inspection summaries into reported failures for one profile. `collect_validation_failures`
 * calls the rule families in a fixed order, and each appends to one shared `ValidationFailures`,
 * which counts entries and failed checks separately. In lazy mode it returns after the first
 * failure, and a stage argument makes it return before families that read facts that stage has not
 * yet gathered. The aggregation helpers fold a list of findings into one failure per rule while
 * still counting every finding as a check.
 */
#include "tarn/core/rules.hpp"

#include <limits>

#include "tarn/core/driver.hpp"
#include "tarn/content/executor.hpp"
#include "tarn/syntax/structure_rules.hpp"
#include "tarn/xmp/info_consistency.hpp"
#include "tarn/xmp/metadata_rules.hpp"

namespace tarn {

namespace {

// Clamps at the maximum instead of wrapping: max - 1 plus 5 gives max, because a > max - b means a
// + b would overflow.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

}  // namespace

// A plain failure counts as exactly one failed check.
void ValidationFailures::push(ValidationFailure failure) { push_with_check_count(std::move(failure), 1); }

void ValidationFailures::push_with_check_count(ValidationFailure failure, std::size_t count) {
    entries.push_back(std::move(failure));
    // Failed checks can outnumber entries, because one aggregated entry may stand for many
    // findings.
    failed_checks = saturating_add(failed_checks, count);
}

ValidationFailure failure(std::string rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category) {
    ValidationFailure f;
    f.rule_id = std::move(rule_id);
    f.message = std::move(message);
    f.object_id = object_id;
    f.category = category;
    return f;
}

// Requires at least one finding. The message is always the first description, and the object is
// kept only when every finding matches the first in both object and description.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const std::vector<RuleFailure>& findings) {
    const RuleFailure& first = findings.front();
    std::optional<PdfObjectId> object = first.object_id;
    for (const auto& f : findings) {
        if (f.object_id != first.object_id || f.description != first.description) {
            // For example, findings on objects 5 0 and 6 0 give no object, but the message is
            // still the first finding's text.
            object.reset();
            break;
        }
    }
    return {object, first.description};
}

void aggregate_failures_with_location(const std::vector<RuleFailure>& findings, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      ValidationFailures& failures) {
    if (findings.empty()) return;
    auto [object, message] = joined_failure(findings);
    // The label depends only on the first finding having no object: with label "document" the
    // message becomes "document: " followed by the description.
    if (no_id_label && !findings.front().object_id) message = std::string(*no_id_label) + ": " + message;
    // Three findings give one entry and three failed checks.
    failures.push_with_check_count(
        failure(std::string(rule_id), std::move(message), object, FailureCategory::Conformance), findings.size());
}

void aggregate_failures(const std::vector<RuleFailure>& findings, std::string_view rule_id,
                        ValidationFailures& failures) {
    aggregate_failures_with_location(findings, rule_id, std::nullopt, failures);
}

void validate_header(ValidationProfile profile, const HeaderSummary& header, ValidationFailures& failures) {
    const auto part = pdfa_part(profile);
    // PDF/UA-1 has no part, so none of these PDF/A header rules apply to it.
    if (!part) return;
    // Part 1 tests `has_valid_header`, and parts 2 and 3 test `has_valid_pdfa23_header`, under the
    // same rule identifier.
    const bool header_ok = *part == 1 ? header.has_valid_header : header.has_valid_pdfa23_header;
    if (!header_ok)
        failures.push(failure("PDFA1B-HEADER-001", "the file must start with a PDF header in the form %PDF-n.m",
                              std::nullopt, FailureCategory::Conformance));
    if (!header.has_binary_comment)
        failures.push(failure("PDFA1B-HEADER-BINARY-COMMENT-001",
                              "the PDF header must be immediately followed by a comment with four bytes above 127",
                              std::nullopt, FailureCategory::Conformance));
    if (header.has_post_eof_data)
        failures.push(failure("PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker", std::nullopt,
                              FailureCategory::Conformance));
}

ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage) {
    ValidationFailures failures;
    const bool lazy = mode == ValidationMode::Lazy;
    // In lazy mode one failure answers the question.
    auto done = [&] { return lazy && !failures.entries.empty(); };
    // The families after a stage's cut-off read facts that stage has not
    // gathered yet.
    auto cut_off = [&](std::initializer_list<InspectionStage> stages) {
        // Without a stage nothing is cut off and every family runs.
        if (!stage) return false;
        for (InspectionStage s : stages)
            if (*stage == s) return true;
        return false;
    };
    using S = InspectionStage;

    // PDF/UA-1 has its own order, and it calls `validate_encryption` whether or not the document
    // is encrypted.
    if (profile == ValidationProfile::PdfUa1) {
        validate_pdfua_identification(document, failures);
        if (done()) return failures;
        // The PDF/UA header rule reads the same flag that parts 2 and 3 use.
        if (!inspections.header.has_valid_pdfa23_header)
            failures.push(failure("PDFUA1-HEADER-001", "the file header must match %PDF-1.n with n between 0 and 7",
                                  std::nullopt, FailureCategory::Conformance));
        if (done()) return failures;
        validate_encryption(profile, document, failures);
        if (done()) return failures;
        validate_pdfua_metadata(document, inspections.document_features.catalog_contains_lang, failures);
        // The viewer-preference and structure families join here.
        if (done() || cut_off({S::DocumentFeatures})) return failures;
        validate_content_tagging(inspections.content, failures);
        if (done()) return failures;
        validate_form_structure(inspections.content, failures);
        // The language, annotation, form and font families follow, with
        // their stage cut-offs, as they arrive.
        return failures;
    }

    // For the PDF/A profiles, encryption rules run only for encrypted documents, and they run
    // before everything else.
    if (document.encrypted) {
        validate_encryption(profile, document, failures);
        if (done()) return failures;
        // Nothing that depends on content can be judged.
        if (document.encrypted_content_unavailable) return failures;
    }
    validate_header(profile, inspections.header, failures);
    if (done()) return failures;
    validate_trailer_id(profile, inspections.header, document, failures);
    if (done()) return failures;
    validate_catalog(profile, document, failures);
    if (done()) return failures;
    validate_metadata_packet(profile, document, failures);
    if (done()) return failures;
    validate_metadata_schemas(profile, document, failures);
    if (done()) return failures;
    validate_pdfa_identification(profile, document, failures);
    if (done()) return failures;
    // The optional part compares as unequal to 1 when it is absent, so only PDF/A-1 profiles reach
    // the Info consistency rules.
    if (pdfa_part(profile) == 1) {
        validate_info_consistency(document, failures);
        if (done()) return failures;
    }
    // The level-A structure and language families and the output-intent
    // rules join here.
    if (cut_off({S::Content})) return failures;
    // The colour, XObject, graphics, annotation, action, form and
    // document-feature families, each ending at its stage, come here.
    if (cut_off({S::IccBased, S::XObjects, S::Graphics, S::Annotations, S::Actions, S::Forms,
                 S::DocumentFeaturesComplete}))
        return failures;
    // Every family above has run here unless a failure in lazy mode or a stage cut-off returned
    // earlier.
    validate_object_limits(profile, inspections.object_limits, inspections.content, failures);
    if (done()) return failures;
    validate_stream_safety(inspections.stream_safety, inspections.content.inline_image_invalid_filter_context,
                           inspections.content.has_odd_hex_string,
                           inspections.content.has_non_hex_character, profile, failures);
    // Both this return and the next one hand back the same collected failures.
    if (done() || cut_off({S::StreamSafety, S::UnicodeNames})) return failures;
    return failures;
}

}  // namespace tarn
