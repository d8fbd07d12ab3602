#pragma once
/// The rule collection: findings become reported failures under a profile,
/// family by family, in a fixed order; lazy runs stop at the first failure.

#include <cstdint>
#include <optional>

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

}  // namespace tarn
