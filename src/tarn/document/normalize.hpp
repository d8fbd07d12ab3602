#pragma once
/// Normalisation: the document-level facts of a loaded object model.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// Parses a decoded metadata packet into its facts, or gives the one error
/// text that ended the parse. The metadata subsystem supplies it, so loading
/// does not depend on the metadata code.
using XmpPacketParser = std::expected<XmpMetadata, std::string> (*)(std::span<const std::uint8_t>);

/// Builds the `PdfDocument` of a loaded model. `page_count` is given when the
/// caller already collected the pages; otherwise the page tree is walked. The
/// font counts are computed only with `include_font_summary`.
std::expected<PdfDocument, PdfError> normalize(const pdf::Document& model, const SafetyLimits& limits,
                                               std::optional<std::size_t> page_count,
                                               bool include_font_summary, XmpPacketParser parse_packet);

/// The catalog's metadata stream, decoded under the per-stream cap.
std::expected<XmpExtraction, PdfError> extract_xmp(const pdf::Document& model, const pdf::Dictionary& catalog,
                                                   const SafetyLimits& limits, XmpPacketParser parse_packet);

CatalogMetadataStream inspect_catalog_metadata(const pdf::Document& model, const pdf::Dictionary& catalog,
                                               const SafetyLimits& limits);

std::expected<OutputIntentsSummary, PdfError> extract_output_intents(const pdf::Document& model,
                                                                     const pdf::Dictionary& catalog,
                                                                     const SafetyLimits& limits);

}  // namespace tarn
