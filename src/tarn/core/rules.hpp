#pragma once
/// The rule collection: findings become reported failures under a profile,
/// family by family, in a fixed order; lazy runs stop at the first failure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/profile.hpp"
#include "tarn/core/report.hpp"
#include "tarn/document/inspection_summary.hpp"
#include "tarn/document/model.hpp"
#include "tarn/document/preparation.hpp"
#include "tarn/syntax/header.hpp"

namespace tarn {

enum class ValidationMode : std::uint8_t;

/// The collector of one call.
struct ValidationFailures {
    std::vector<ValidationFailure> entries;
    /// Every finding counts one failed check; additions saturate.
    std::size_t failed_checks = 0;

    void push(ValidationFailure failure);
    void push_with_check_count(ValidationFailure failure, std::size_t count);
};

ValidationFailure failure(std::string rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category);

/// At most one failure for a list of findings: the first finding's text; the
/// object only when every finding names the same object with the same text.
void aggregate_failures(const std::vector<RuleFailure>& findings, std::string_view rule_id,
                        ValidationFailures& failures);
/// As `aggregate_failures`; a first finding without an object gets
/// "<label>: " before its text when a label is given.
void aggregate_failures_with_location(const std::vector<RuleFailure>& findings, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      ValidationFailures& failures);
/// The object and message `aggregate_failures` would report; `findings` must
/// not be empty.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const std::vector<RuleFailure>& findings);

/// The file-header rules of the PDF/A profiles (nothing under PDF/UA-1).
void validate_header(ValidationProfile profile, const HeaderSummary& header, ValidationFailures& failures);

/// Walks the rule families of the profile in their fixed order. In lazy mode
/// it returns as soon as it holds one failure, and, when a stage is given, at
/// that stage's cut-off: the later families wait for later stages.
ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage = std::nullopt);

}  // namespace tarn
