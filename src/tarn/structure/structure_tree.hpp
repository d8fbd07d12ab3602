#pragma once
/// The structure-tree walk: every element reachable from the
/// StructTreeRoot's /K, with the facts the tagged-PDF rules read.

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/structure/summary.hpp"

namespace tarn {

/// Walks the tree under the catalog's /StructTreeRoot in document order.
/// Bounds: nesting of /K deeper than `max_reference_depth` is
/// `ReferenceDepth`; more than `max_object_count` visited nodes (every visit
/// counts, shared kids each time) is `TooManyObjects`; an element already
/// among its ancestors is not entered again. A kid that refers to nothing is
/// skipped. `catalog_has_lang` covers the text alternatives of every
/// element. The facts go into `summary`, which starts empty.
PdfResult<void> inspect_structure_tree(const pdf::Document& document, const pdf::Dictionary& catalog,
                                       const SafetyLimits& limits, FeatureDemand demand, bool catalog_has_lang,
                                       StructureTreeSummary& summary);

}  // namespace tarn
