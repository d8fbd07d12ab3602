#pragma once
/// Normalisation: the document-level facts of a loaded object model.

#include <cstddef>
#include <expected>
#include <optional>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/document/model.hpp"

namespace tarn {

/// Builds the `PdfDocument` of a loaded model. `page_count` is given when the
/// caller already collected the pages; otherwise the page tree is walked. The
/// font counts are computed only with `include_font_summary`.
std::expected<PdfDocument, PdfError> normalize(const pdf::Document& model, const SafetyLimits& limits,
                                               std::optional<std::size_t> page_count,
                                               bool include_font_summary);

/// The catalog's metadata stream, decoded under the per-stream cap.
std::expected<XmpExtraction, PdfError> extract_xmp(const pdf::Document& model, const pdf::Dictionary& catalog,
                                                   const SafetyLimits& limits);

CatalogMetadataStream inspect_catalog_metadata(const pdf::Document& model, const pdf::Dictionary& catalog,
                                               const SafetyLimits& limits);

std::expected<OutputIntentsSummary, PdfError> extract_output_intents(const pdf::Document& model,
                                                                     const pdf::Dictionary& catalog,
                                                                     const SafetyLimits& limits);

}  // namespace tarn
