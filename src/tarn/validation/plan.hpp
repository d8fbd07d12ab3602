#pragma once
/// The inspection plan of a profile and the stages at which the inspection
/// runner reports its progress.

#include <cstdint>
#include <optional>

#include "tarn/core/profile.hpp"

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
    /// The structure's /ActualText coverage of marked content, which the
    /// private-use text rule of the accessible levels reads.
    bool actual_text_coverage = false;

    static InspectionPlan for_profile(ValidationProfile profile);
    InspectionPlan after_content_discovery(const ContentDiscoveryFacts& facts) const;
};

}  // namespace tarn
