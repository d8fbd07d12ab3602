#pragma once
/// Validation preparation: every expensive, shared piece of work done once
/// per run (raw scan, loading, page list, normalisation), the inspection plan
/// of a profile, and the stages at which the inspection runner reports.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/document/model.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/syntax/raw_scanner.hpp"
#include "tarn/syntax/syntax_summary.hpp"

namespace tarn {

/// Whether an inspector must run: settled by the profile, or by what content
/// execution discovers.
enum class InspectionNeed : std::uint8_t { Required = 0, NotApplicable = 1, Unknown = 2 };

constexpr bool should_run(InspectionNeed need) { return need != InspectionNeed::NotApplicable; }

/// An `Unknown` need follows the fact when the fact is known; a settled
/// need never changes.
constexpr InspectionNeed after_fact(InspectionNeed need, std::optional<bool> fact) {
    if (need != InspectionNeed::Unknown || !fact) return need;
    return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
}

/// The points at which the runner reports progress, numbered as the rule
/// collection receives them.
enum class InspectionStage : std::uint8_t {
    DocumentFeatures = 0,
    Content = 1,
    IccBased = 2,
    XObjects = 3,
    Graphics = 4,
    Annotations = 5,
    Actions = 6,
    Forms = 7,
    DocumentFeaturesComplete = 8,
    StreamSafety = 9,
    UnicodeNames = 10,
    Complete = 11,
};

struct ContentDiscoveryFacts {
    std::optional<bool> fonts_used;
    std::optional<bool> xobjects_used;
    std::optional<bool> has_annotations;
    std::optional<bool> has_forms;
    std::optional<bool> has_actions;
};

struct InspectionPlan {
    /// The structure inspector's feature demand (flags defined with it).
    std::uint16_t document_features = 0;
    InspectionNeed font_details = InspectionNeed::Unknown;
    InspectionNeed xobjects = InspectionNeed::Unknown;
    InspectionNeed annotations = InspectionNeed::Unknown;
    InspectionNeed forms = InspectionNeed::Unknown;
    InspectionNeed actions = InspectionNeed::Unknown;
    InspectionNeed unicode_names = InspectionNeed::Unknown;
    /// The PDF/UA marked-content and language records of content execution.
    bool pdfua_content = false;

    static InspectionPlan for_profile(ValidationProfile profile);
    InspectionPlan after_content_discovery(const ContentDiscoveryFacts& facts) const;
};

/// The prepared document of one run.
struct ValidationPreparation {
    PdfDocument normalized;
    /// Borrows the caller's bytes unless it holds a repaired copy.
    pdf::Document document;
    RawScanIndex raw_scan;
    /// Absent when there is no catalog.
    std::optional<std::vector<PageEntry>> pages;
};

/// Scan, load, catalog and pages, normalisation; `include_font_summary`
/// decides whether the font counts are computed (the compliance-only path
/// skips them).
PdfResult<ValidationPreparation> prepare_for_validation(std::string_view bytes, const SafetyLimits& limits,
                                                        bool include_font_summary = true);
inline PdfResult<ValidationPreparation> prepare_for_validation_without_font_summary(std::string_view bytes,
                                                                                    const SafetyLimits& limits) {
    return prepare_for_validation(bytes, limits, false);
}

/// Decodes every page's content streams, without executing them, only to
/// enforce the content-decoding limits: the compliance-only path answers
/// early for documents that fail a cheap condition, and must still end with
/// the limit error a full run would raise for oversized content.
PdfResult<void> check_content_limits(const ValidationPreparation& preparation, const SafetyLimits& limits);

/// The raw syntax inspection of the prepared document.
SyntaxSummary with_syntax(const ValidationPreparation& preparation, std::string_view bytes,
                          const SafetyLimits& limits);

struct InspectionSummary;

/// What an observer of the staged runner answers after a stage.
enum class StageAnswer : std::uint8_t { Continue, Stop };
using StageObserver =
    std::function<PdfResult<StageAnswer>(const PdfDocument&, const InspectionSummary&, InspectionStage)>;

/// Runs the inspectors in their fixed order and reports each stage to the
/// observer (when given); "stop" ends the run at once with what has been
/// gathered. The header facts of `syntax` become the summary's `header`.
PdfResult<InspectionSummary> into_inspections_with_syntax(const ValidationPreparation& preparation,
                                                          std::string_view bytes, const SafetyLimits& limits,
                                                          SyntaxSummary syntax, const InspectionPlan& plan,
                                                          const StageObserver& observer = nullptr);

}  // namespace tarn
