#pragma once
/// Catalog-level features that PDF/A restricts: embedded files and their
/// file specifications, name trees, associated files, optional content,
/// page boundaries, presentation steps and the other catalog entries.

#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/structure/document_features.hpp"

namespace tarn {

/// Fills the catalog-feature lists and flags of `summary`. Name trees are
/// bounded like the structure tree: an ancestor met again is skipped, every
/// node counts against `max_object_count` (`TooManyObjects`), nesting
/// against `max_reference_depth` (`ReferenceDepth`).
PdfResult<void> inspect_catalog_features(const pdf::Document& document, const pdf::Dictionary& catalog,
                                         std::optional<PdfObjectId> catalog_id, std::span<const PageEntry> pages,
                                         const SafetyLimits& limits, FeatureDemand demand,
                                         const EmbeddedPdfaCheck& embedded_pdfa, DocumentFeatureSummary& summary);

/// A MIME type: one "/" neither first nor last, and only ASCII letters,
/// digits, "+", "-", "." and "_" around it.
bool is_mime_type(std::string_view text);

namespace file_spec {

/// A file specification with a non-null /EF: "{context} contains an EF
/// entry", on that dictionary's object when it is indirect.
PdfResult<void> inspect(const pdf::Document& document, const pdf::Object& value, const SafetyLimits& limits,
                        std::string_view context, std::vector<RuleFailure>& file_specs_with_embedded_files);

}  // namespace file_spec

}  // namespace tarn
