#include "tarn/structure/document_features.hpp"

#include "tarn/document/resolution.hpp"

namespace tarn {

PdfResult<DocumentFeatureSummary> inspect_catalog_features(const pdf::Document& model, const SafetyLimits& limits) {
    DocumentFeatureSummary summary;
    auto catalog = resolve_catalog(model, limits.max_reference_depth);
    if (!catalog) return std::unexpected(catalog.error());
    if (!*catalog) return summary;
    summary.catalog_id = (*catalog)->object_id;
    summary.catalog_contains_lang = contains_key(*(*catalog)->dictionary, "Lang");
    return summary;
}

}  // namespace tarn
