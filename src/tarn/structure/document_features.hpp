#pragma once
/// Document-level facts of the catalog that several rule families read.

#include <optional>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// The catalog facts; the structure-tree facts join them with the
/// structure inspector.
struct DocumentFeatureSummary {
    /// The catalog object, when the trailer's /Root is a reference.
    std::optional<PdfObjectId> catalog_id;
    /// The catalog has a non-null /Lang entry.
    bool catalog_contains_lang = false;
};

/// Reads the catalog facts; a document without a readable catalog has none.
PdfResult<DocumentFeatureSummary> inspect_catalog_features(const pdf::Document& model, const SafetyLimits& limits);

}  // namespace tarn
