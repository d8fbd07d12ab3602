/*
 * Does the shared per-run work once: a size check, the raw scan, loading, the catalog and page
 * list, and normalisation. The resulting preparation is what the later steps read. Inspection then
 * collects catalog features, runs content execution over the pages and checks stream safety. After
 * each step it reports a fixed stage to an optional observer, and the observer can end the run
 * early. `InspectionPlan` starts from the profile. `after_content_discovery` then settles only the
 * needs that the profile left `Unknown`.
 */
#include "tarn/document/preparation.hpp"

#include "tarn/content/executor.hpp"
#include "tarn/document/inspection_summary.hpp"
#include "tarn/document/loading.hpp"
#include "tarn/document/normalize.hpp"
#include "tarn/structure/document_features.hpp"
#include "tarn/syntax/stream_safety.hpp"

namespace tarn {

InspectionPlan InspectionPlan::for_profile(ValidationProfile profile) {
    InspectionPlan plan;
    // The structure inspector's demand joins with the structure tree.
    plan.document_features = 0;
    const auto part = pdfa_part(profile);
    // Only PDF/A parts 2 and 3 require the Unicode-name inspector. Part 1, or any profile that is
    // not PDF/A, leaves it `Unknown`.
    plan.unicode_names = part && (*part == 2 || *part == 3) ? InspectionNeed::Required : InspectionNeed::Unknown;
    plan.pdfua_content = profile == ValidationProfile::PdfUa1;
    return plan;
}

// Works on a copy. For example, `font_details` that is `Unknown` with `fonts_used` false becomes
// `NotApplicable`. `unicode_names` is never changed here.
InspectionPlan InspectionPlan::after_content_discovery(const ContentDiscoveryFacts& facts) const {
    InspectionPlan plan = *this;
    plan.font_details = after_fact(font_details, facts.fonts_used);
    plan.xobjects = after_fact(xobjects, facts.xobjects_used);
    plan.annotations = after_fact(annotations, facts.has_annotations);
    plan.forms = after_fact(forms, facts.has_forms);
    plan.actions = after_fact(actions, facts.has_actions);
    return plan;
}

PdfResult<ValidationPreparation> prepare_for_validation(std::string_view bytes, const SafetyLimits& limits,
                                                        bool include_font_summary) {
    // Rejects oversized input before any scanning is done.
    if (bytes.size() > limits.max_input_size)
        return std::unexpected(PdfError(PdfError::InputTooLarge{bytes.size(), limits.max_input_size}));
    auto index = scan_raw_index(bytes, limits);
    if (!index) return std::unexpected(index.error());
    // The raw index from the scan guides the loader; each step's error ends preparation.
    auto model = load_document(bytes, limits, *index);
    if (!model) return std::unexpected(model.error());

    std::optional<std::vector<PageEntry>> pages;
    auto catalog = resolve_catalog(*model, limits.max_reference_depth);
    if (!catalog) return std::unexpected(catalog.error());
    // A missing catalog is not an error. In that case `pages` stays empty, and `normalize`
    // receives no page count.
    if (*catalog) {
        auto collected = collect_pages(*model, *(*catalog)->dictionary, limits);
        if (!collected) return std::unexpected(collected.error());
        pages = std::move(*collected);
    }
    std::optional<std::size_t> page_count;
    if (pages) page_count = pages->size();
    auto normalized = normalize(*model, limits, page_count, include_font_summary);
    if (!normalized) return std::unexpected(normalized.error());
    // The model is moved only after `normalize` has finished reading it.
    return ValidationPreparation{std::move(*normalized), std::move(*model), std::move(*index), std::move(pages)};
}

PdfResult<void> check_content_limits(const ValidationPreparation& preparation, const SafetyLimits& limits) {
    // Without a page list there is no content to check, so the check succeeds.
    if (!preparation.pages) return {};
    // The cache and the running total are shared across pages, so the decoded-size limit applies
    // to the whole document rather than to each page.
    ContentCache cache;
    std::size_t decoded_total = 0;
    for (const PageEntry& page : *preparation.pages) {
        const pdf::Dictionary* dictionary = page.resolve(preparation.document);
        // Pages whose dictionary does not resolve, or that have no /Contents, are skipped. The
        // first failing page ends the check.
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
    return inspect(bytes, preparation.document, preparation.raw_scan, limits);
}

PdfResult<InspectionSummary> into_inspections_with_syntax(const ValidationPreparation& preparation,
                                                          std::string_view bytes, const SafetyLimits& limits,
                                                          SyntaxSummary syntax, const InspectionPlan& plan,
                                                          const StageObserver& observer) {
    InspectionSummary inspections;
    inspections.header = syntax.header;
    bool stopped = false;
    // Reports a stage; true when the run must end here.
    auto reached = [&](InspectionStage stage) -> PdfResult<bool> {
        // With no observer, every stage continues.
        if (!observer) return false;
        auto answer = observer(preparation.normalized, inspections, stage);
        if (!answer) return std::unexpected(answer.error());
        stopped = *answer == StageAnswer::Stop;
        return stopped;
    };
// On Stop, returns what has been gathered so far as a success; an observer error is returned as
// the error.
#define TARN_STAGE(stage)                                             \
    do {                                                              \
        auto r = reached(stage);                                      \
        if (!r) return std::unexpected(std::move(r).error());         \
        if (*r) return inspections;                                   \
    } while (false)

    {
        // The structure-tree facts join the catalog facts with the
        // structure inspector.
        auto features = inspect_catalog_features(preparation.document, limits);
        if (!features) return std::unexpected(features.error());
        inspections.document_features = std::move(*features);
    }
    TARN_STAGE(InspectionStage::DocumentFeatures);
    // `syntax` is taken by value so that its object limits can be moved into the summary.
    inspections.object_limits = std::move(syntax.object_limits);
    {
        // Decoded streams are shared through the cache for the whole run.
        ContentCache cache;
        std::size_t decoded_total = 0;
        // An empty span stands for "no pages", so content execution still runs and still produces
        // a content record.
        const std::span<const PageEntry> pages =
            preparation.pages ? std::span<const PageEntry>(*preparation.pages) : std::span<const PageEntry>();
        // The structure tree's (page, marked-content) language pairs join
        // with the structure inspector.
        const TaggedTextLanguage no_tagged_language;
        auto content = execute_content(preparation.document, pages, cache, no_tagged_language, limits, decoded_total,
                                       ContentExecutionOptions{.inspect_pdfua_content = plan.pdfua_content});
        if (!content) return std::unexpected(content.error());
        inspections.content = std::move(*content);
    }
    TARN_STAGE(InspectionStage::Content);
    // These stages are reported one after another with no work between them, so the observer sees
    // the same summary at each of them.
    TARN_STAGE(InspectionStage::IccBased);
    TARN_STAGE(InspectionStage::XObjects);
    TARN_STAGE(InspectionStage::Graphics);
    TARN_STAGE(InspectionStage::Actions);
    TARN_STAGE(InspectionStage::Forms);
    TARN_STAGE(InspectionStage::Annotations);
    TARN_STAGE(InspectionStage::DocumentFeaturesComplete);
    // Stream safety runs last and reads the raw scan alongside the loaded document.
    auto streams = inspect(preparation.document, limits, bytes, syntax, preparation.raw_scan);
    if (!streams) return std::unexpected(streams.error());
    inspections.stream_safety = std::move(*streams);
    TARN_STAGE(InspectionStage::StreamSafety);
    TARN_STAGE(InspectionStage::UnicodeNames);
    TARN_STAGE(InspectionStage::Complete);
#undef TARN_STAGE
    // Reached only when no observer answered Stop.
    return inspections;
}

}  // namespace tarn
