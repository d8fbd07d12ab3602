/*
 * Records reported failures together with a count of failed checks that clamps instead of
 * wrapping, and reduces the findings of one rule to at most one failure. joined_failure chooses
 * the object and message. aggregate_failures_with_location adds the optional label and pushes the
 * result, counting every finding as one check. aggregate_failures is the same call with no label.
 */
#include "tarn/core/validation_failures.hpp"

#include <limits>

namespace tarn {

namespace {

// Clamps at the largest size_t instead of wrapping: with a = max - 1 and b = 5, a exceeds max - 5,
// so the result is max.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

}  // namespace

void ValidationFailures::push(ValidationFailure failure) { push_with_check_count(std::move(failure), 1); }

void ValidationFailures::push_with_check_count(ValidationFailure failure, std::size_t count) {
    entries.push_back(std::move(failure));
    failed_checks = saturating_add(failed_checks, count);
}

ValidationFailure failure(std::string_view rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category) {
    ValidationFailure f;
    f.rule_id = rule_id;
    f.message = std::move(message);
    f.object_id = object_id;
    f.category = category;
    return f;
}

// Reads the front without a check, so the caller must rule out an empty span. For example, two
// findings on object 12 with different texts report the first text and no object.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(std::span<const RuleFailure> findings) {
    const RuleFailure& first = findings.front();
    std::optional<PdfObjectId> object = first.object_id;
    for (const auto& f : findings) {
        if (f.object_id != first.object_id || f.description != first.description) {
            object.reset();
            break;
        }
    }
    return {object, first.description};
}

void aggregate_failures_with_location(std::span<const RuleFailure> findings, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      ValidationFailures& failures) {
    // An empty list pushes nothing and adds no failed checks.
    if (findings.empty()) return;
    auto [object, message] = joined_failure(findings);
    if (no_id_label && !findings.front().object_id) message = std::string(*no_id_label) + ": " + message;
    // The check count is the number of findings: three findings give one entry and three failed
    // checks.
    failures.push_with_check_count(
        failure(rule_id, std::move(message), object, FailureCategory::Conformance), findings.size());
}

void aggregate_failures(std::span<const RuleFailure> findings, std::string_view rule_id,
                        ValidationFailures& failures) {
    aggregate_failures_with_location(findings, rule_id, std::nullopt, failures);
}

}  // namespace tarn
