#pragma once
/// The rule collection: findings become reported failures under a profile,
/// family by family, in a fixed order; lazy runs stop at the first failure.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tarn/core/model.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/syntax/header.hpp"
#include "tarn/validation/inspection_summary.hpp"
#include "tarn/validation/plan.hpp"

namespace tarn {

enum class ValidationMode : std::uint8_t { Exhaustive = 0, Lazy = 1 };

/// Walks the rule families of the profile in their fixed order. In lazy mode
/// it returns as soon as it holds one failure, and, when a stage is given, at
/// that stage's cut-off: the later families wait for later stages.
ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage = std::nullopt);

/// The identifiers of every rule the families of the profile declare for it,
/// as the families write them (before the report renames them), family by
/// family in collection order; an identifier two families declare appears
/// twice.
std::vector<std::string_view> declared_rule_ids(ValidationProfile profile);

/// Called with a failure whose rule the family that reported it does not
/// declare for the profile.
using UndeclaredRuleHandler = void (*)(ValidationProfile profile, const ValidationFailure& failure);

/// Makes every collection check each failure against the declarations of the
/// family that reported it and hand the undeclared ones to `handler`; null
/// (the default) turns the check off. Meant for tests: the check costs a
/// look-up per failure.
void set_undeclared_rule_handler(UndeclaredRuleHandler handler);

}  // namespace tarn
