/*
 * Does a run's shared expensive work in a fixed order: size check, raw scan, loading, catalog and
 * pages, then normalisation. Each step returns the first error it meets. The result also feeds two
 * later passes: a decode-only check of the content limits and the raw syntax inspection.
 */
#include "tarn/validation/preparation.hpp"

#include "tarn/content/tokenizer.hpp"
#include "tarn/document/loading.hpp"
#include "tarn/document/normalize.hpp"
#include "tarn/xmp/parser.hpp"

namespace tarn {

PdfResult<ValidationPreparation> prepare_for_validation(std::string_view bytes, const SafetyLimits& limits,
                                                        bool include_font_summary) {
    // Checked before any scanning, so an oversized input fails without being read.
    if (bytes.size() > limits.max_input_size)
        return std::unexpected(PdfError(PdfError::InputTooLarge{bytes.size(), limits.max_input_size}));
    RawValueFindings raw_values;
    // The scan writes its value findings into raw_values through the sink, and the preparation
    // keeps them.
    auto index = scan_raw_index(bytes, limits, raw_values.sink());
    if (!index) return std::unexpected(index.error());
    auto model = load_document(bytes, limits, *index);
    if (!model) return std::unexpected(model.error());

    std::optional<std::vector<PageEntry>> pages;
    auto catalog = resolve_catalog(*model, limits.max_reference_depth);
    if (!catalog) return std::unexpected(catalog.error());
    // A document without a catalog is not an error here: pages stays absent and normalisation gets
    // no page count.
    if (*catalog) {
        auto collected = collect_pages(*model, *(*catalog)->dictionary, limits);
        if (!collected) return std::unexpected(collected.error());
        pages = std::move(*collected);
    }
    std::optional<std::size_t> page_count;
    if (pages) page_count = pages->size();
    auto normalized = normalize(*model, limits, page_count, include_font_summary, parse_xmp);
    if (!normalized) return std::unexpected(normalized.error());
    // Built in the result itself: moving the whole preparation once more
    // would run more code than the rest of a short document's preparation.
    return PdfResult<ValidationPreparation>(std::in_place, std::move(*normalized), std::move(*model),
                                            std::move(*index), std::move(raw_values), std::move(pages));
}

PdfResult<void> check_content_limits(const ValidationPreparation& preparation, const SafetyLimits& limits) {
    if (!preparation.pages) return {};
    ContentCache cache;
    // One running total and one cache for every page, so the limit applies to the document's
    // decoded content as a whole, not page by page.
    std::size_t decoded_total = 0;
    for (const PageEntry& page : *preparation.pages) {
        const pdf::Dictionary* dictionary = page.resolve(preparation.document);
        // Pages that do not resolve or have no /Contents are skipped, not reported.
        if (dictionary == nullptr) continue;
        const pdf::Object* contents = dictionary->get("Contents");
        if (contents == nullptr) continue;
        if (auto r = check_content_streams(preparation.document, *contents, cache, limits, decoded_total); !r)
            return r;
    }
    return {};
}

SyntaxSummary with_syntax(const ValidationPreparation& preparation, std::string_view bytes,
                          const SafetyLimits& limits) {
    return inspect(bytes, preparation.document, preparation.raw_scan, limits, &preparation.raw_values);
}

}  // namespace tarn
