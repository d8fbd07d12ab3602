#pragma once
/// The document-feature inspection: the catalog facts and the structure
/// tree, gathered once per run before content runs.

#include <optional>
#include <span>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/structure/summary.hpp"

namespace tarn {

/// The catalog facts and, inherited, the structure-tree facts.
struct DocumentFeatureSummary : StructureTreeSummary {
    /// The catalog object, when the trailer's /Root is a reference.
    std::optional<PdfObjectId> catalog_id;
    /// The catalog's /Lang is a text string: only a string is a language.
    bool catalog_contains_lang = false;
    /// The MarkInfo object when it is indirect.
    std::optional<PdfObjectId> mark_info_object_id;
    bool mark_info_is_dictionary = false;
    /// /Marked and /Suspects of MarkInfo, when they are booleans.
    std::optional<bool> marked;
    std::optional<bool> suspects;
    std::optional<PdfObjectId> viewer_preferences_object_id;
    bool viewer_preferences_is_dictionary = false;
    /// /DisplayDocTitle of ViewerPreferences, when it is a boolean.
    std::optional<bool> display_doc_title;
};

namespace document_features {

/// Reads the catalog facts and walks the structure tree as far as `demand`
/// asks; a document without a readable catalog has none. Errors end the
/// run: `ReferenceDepth` and `TooManyObjects` of the walk, and the table
/// limits.
PdfResult<DocumentFeatureSummary> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                          const SafetyLimits& limits, FeatureDemand demand);

}  // namespace document_features

}  // namespace tarn
