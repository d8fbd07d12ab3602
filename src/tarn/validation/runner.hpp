#pragma once
/// The inspection runner: the inspectors of one run in their fixed order,
/// each stage reported to an optional observer that may end the run early.

#include <cstdint>
#include <functional>
#include <string_view>

#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"
#include "tarn/syntax/syntax_summary.hpp"
#include "tarn/validation/inspection_summary.hpp"
#include "tarn/validation/plan.hpp"
#include "tarn/validation/preparation.hpp"

namespace tarn {

/// What an observer of the staged runner answers after a stage.
enum class StageAnswer : std::uint8_t { Continue, Stop };
using StageObserver =
    std::function<PdfResult<StageAnswer>(const PdfDocument&, const InspectionSummary&, InspectionStage)>;

/// Runs the inspectors in their fixed order and reports each stage to the
/// observer (when given); "stop" ends the run at once with what has been
/// gathered. The header facts of `syntax` become the summary's `header`.
/// The first error of an inspector ends the run unchanged.
///
/// The inspectors write into `summary`, which the caller owns: the summary
/// is large, and moving it out of the run costs more code than most of the
/// inspectors of a short document run.
PdfResult<void> into_inspections_with_syntax(const ValidationPreparation& preparation, std::string_view bytes,
                                             const SafetyLimits& limits, SyntaxSummary&& syntax,
                                             const InspectionPlan& plan, InspectionSummary& summary,
                                             const StageObserver& observer = nullptr);

}  // namespace tarn
