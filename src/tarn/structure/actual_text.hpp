#pragma once
/// The marked content that structure elements carrying /ActualText cover.

#include <cstdint>
#include <set>
#include <utility>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// (page, marked-content identifier) pairs whose structure element, or one
/// of its ancestors, carries /ActualText. The walk visits each element once
/// and at most `max_object_count` nodes, so a hostile tree cannot make it
/// loop.
PdfResult<std::set<std::pair<PdfObjectId, std::int64_t>>> actual_text_mcid_coverage(const pdf::Document& document,
                                                                                   const SafetyLimits& limits);

}  // namespace tarn
