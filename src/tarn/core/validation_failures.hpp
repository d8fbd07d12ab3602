#pragma once
/// The collector every rule family writes into, and the aggregation of a
/// list of findings into at most one reported failure per rule.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/report.hpp"

namespace tarn {

/// The collector of one call.
struct ValidationFailures {
    std::vector<ValidationFailure> entries;
    /// Every finding counts one failed check; additions saturate.
    std::size_t failed_checks = 0;

    void push(ValidationFailure failure);
    void push_with_check_count(ValidationFailure failure, std::size_t count);
};

ValidationFailure failure(std::string_view rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category);

/// At most one failure for a list of findings: the first finding's text; the
/// object only when every finding names the same object with the same text.
void aggregate_failures(std::span<const RuleFailure> findings, std::string_view rule_id,
                        ValidationFailures& failures);
/// As `aggregate_failures`; a first finding without an object gets
/// "<label>: " before its text when a label is given.
void aggregate_failures_with_location(std::span<const RuleFailure> findings, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      ValidationFailures& failures);
/// The object and message `aggregate_failures` would report; `findings` must
/// not be empty.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(std::span<const RuleFailure> findings);

}  // namespace tarn
