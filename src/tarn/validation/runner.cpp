#include "tarn/validation/runner.hpp"

#include <optional>
#include <span>

#include "tarn/color/graphics.hpp"
#include "tarn/color/icc_based.hpp"
#include "tarn/color/xobjects.hpp"
#include "tarn/content/executor.hpp"
#include "tarn/fonts/inspection.hpp"
#include "tarn/interactive/actions.hpp"
#include "tarn/interactive/annotations.hpp"
#include "tarn/interactive/forms.hpp"
#include "tarn/fonts/unicode_names.hpp"
#include "tarn/structure/actual_text.hpp"
#include "tarn/structure/document_features.hpp"
#include "tarn/syntax/stream_safety.hpp"
#include "tarn/validation/driver.hpp"

namespace tarn {

namespace {

// What the inspectors of one run share: the prepared document, the input,
// the limits, the raw syntax facts, the plan, the decoded-content cache with
// its running total, and the summaries gathered so far.
struct InspectionRun {
    const ValidationPreparation& preparation;
    std::string_view bytes;
    const SafetyLimits& limits;
    SyntaxSummary& syntax;
    InspectionPlan plan;
    // Decoded streams are shared through the cache for the whole run.
    ContentCache content_cache;
    std::size_t decoded_content_total = 0;
    InspectionSummary& summary;
    // Made by the first whole-document walk that needs it; the document
    // does not change during the inspections.
    std::optional<DocumentDigest> digest;

    const DocumentDigest& document_digest() {
        if (!digest) digest.emplace(preparation.document);
        return *digest;
    }
};

using Inspector = PdfResult<void> (*)(InspectionRun&);

// Validations of embedded files nest inside the run that met them: their
// depth on this thread, and what they decoded, which their parent charges
// to its own total.
thread_local std::size_t t_nesting = 0;
thread_local std::size_t t_nested_decoded = 0;
// Why a nested run deeper down was refused, so that every file up the chain
// says why it is not PDF/A.
thread_local std::string t_refusal;

// Whether an embedded file is PDF/A: under the PDF/A-1 or PDF/A-2 profile
// it declares, else PDF/A-1b and then PDF/A-2b. The nesting counts against
// the reference depth and every nested run's decoding against this run's
// total; an error inside a nested run only makes the file not PDF/A.
EmbeddedPdfaVerdict embedded_pdfa(InspectionRun& run, std::string_view content) {
    const SafetyLimits& limits = run.limits;
    auto refuse = [](std::string reason) {
        if (t_refusal.empty()) t_refusal = reason;
        return EmbeddedPdfaVerdict{false, std::move(reason)};
    };
    if (t_nesting >= limits.max_reference_depth)
        return refuse(": embedded files nest deeper than the configured depth of " +
                      std::to_string(limits.max_reference_depth));
    run.decoded_content_total += content.size();
    if (run.decoded_content_total > limits.max_total_decoded_content_size)
        return refuse(": embedded files exceed the total decoded-size limit of " +
                      std::to_string(limits.max_total_decoded_content_size) + " bytes");
    SafetyLimits nested = limits;
    nested.max_total_decoded_content_size = limits.max_total_decoded_content_size - run.decoded_content_total;

    struct Nesting {
        std::size_t outer_decoded = t_nested_decoded;
        Nesting() {
            ++t_nesting;
            t_nested_decoded = 0;
        }
        ~Nesting() {
            --t_nesting;
            t_nested_decoded = outer_decoded;
        }
    };
    std::size_t spent = 0;
    bool valid = false;
    std::string outer_refusal = std::move(t_refusal);
    t_refusal.clear();
    {
        Nesting nesting;
        auto compliant = [&](std::optional<ValidationProfile> profile) -> std::optional<ComplianceResult> {
            nested.max_total_decoded_content_size =
                limits.max_total_decoded_content_size - std::min(limits.max_total_decoded_content_size,
                                                                 run.decoded_content_total + t_nested_decoded);
            auto result = validate_bytes_lazy(content, profile, nested);
            if (!result) return std::nullopt;
            return *result;
        };
        auto declared = compliant(std::nullopt);
        const auto part = declared ? pdfa_part(declared->profile) : std::nullopt;
        if (declared && part && (*part == 1 || *part == 2)) {
            valid = declared->is_compliant;
        } else {
            auto first = compliant(ValidationProfile::PdfA1b);
            valid = first && first->is_compliant;
            if (!valid) {
                auto second = compliant(ValidationProfile::PdfA2b);
                valid = second && second->is_compliant;
            }
        }
        spent = t_nested_decoded;
    }
    run.decoded_content_total += spent;
    std::string reason = valid ? std::string() : t_refusal;
    t_refusal = outer_refusal.empty() ? reason : std::move(outer_refusal);
    return {valid, std::move(reason)};
}

PdfResult<void> inspect_document_features(InspectionRun& run) {
    const auto& pages = run.preparation.pages;
    const std::span<const PageEntry> page_list = pages ? std::span<const PageEntry>(*pages) : std::span<const PageEntry>();
    return document_features::inspect(run.preparation.document, page_list, run.limits,
                                      FeatureDemand{run.plan.document_features}, run.summary.document_features,
                                      [&run](std::string_view content) { return embedded_pdfa(run, content); });
}

PdfResult<void> take_object_limits(InspectionRun& run) {
    run.summary.object_limits = std::move(run.syntax.object_limits);
    return {};
}

PdfResult<void> execute_page_content(InspectionRun& run) {
    const auto& pages = run.preparation.pages;
    const std::span<const PageEntry> page_list = pages ? std::span<const PageEntry>(*pages) : std::span<const PageEntry>();
    return execute_content(run.preparation.document, page_list, run.content_cache,
                           run.summary.document_features.tagged_text_language, run.limits, run.decoded_content_total,
                           run.summary.content,
                           ContentExecutionOptions{.inspect_pdfua_content = run.plan.pdfua_content});
}

// What content execution discovered settles the needs the profile left
// open: an inspector whose subject the document lacks is skipped.
PdfResult<void> refine_plan(InspectionRun& run) {
    const ContentExecutionSummary& content = run.summary.content;
    const DocumentFeatureSummary& features = run.summary.document_features;
    const bool catalog_form = features.catalog_has_acro_form;
    // Document-level JavaScript hangs in the /Names dictionary.
    bool catalog_actions = features.catalog_has_action_candidates;
    auto catalog = resolve_catalog(run.preparation.document, run.limits.max_reference_depth);
    if (!catalog) return std::unexpected(catalog.error());
    if (*catalog) catalog_actions = catalog_actions || contains_key(*(*catalog)->dictionary, "Names");
    run.plan = run.plan.after_content_discovery(ContentDiscoveryFacts{
        .fonts_used = !content.fonts.empty(),
        .xobjects_used = !content.xobjects.empty(),
        .has_annotations = content.has_annotations,
        .has_forms = catalog_form || content.has_widget_annotations,
        .has_actions = catalog_actions || content.has_page_or_annotation_actions,
    });
    return {};
}

PdfResult<void> inspect_icc_based(InspectionRun& run) {
    return icc_based::inspect(run.preparation.document, run.summary.content, run.limits, &run.document_digest(),
                              run.summary.icc_based);
}

PdfResult<void> inspect_xobjects(InspectionRun& run) {
    auto xobjects = xobject::inspect(run.preparation.document, run.summary.content, run.limits);
    if (!xobjects) return std::unexpected(xobjects.error());
    run.summary.xobjects = std::move(*xobjects);
    return {};
}

PdfResult<void> inspect_graphics(InspectionRun& run) {
    const auto& pages = run.preparation.pages;
    const std::span<const PageEntry> page_list = pages ? std::span<const PageEntry>(*pages) : std::span<const PageEntry>();
    return graphics::inspect(run.preparation.document, run.summary.content, page_list, run.limits,
                             &run.document_digest(), run.summary.graphics);
}

PdfResult<void> inspect_annotations(InspectionRun& run) {
    const auto& pages = run.preparation.pages;
    const std::span<const PageEntry> page_list = pages ? std::span<const PageEntry>(*pages) : std::span<const PageEntry>();
    const DocumentFeatureSummary& features = run.summary.document_features;
    auto found = annotations::inspect(run.preparation.document, page_list, features.catalog_contains_lang,
                                      features.object_reference_parents, run.limits);
    if (!found) return std::unexpected(found.error());
    run.summary.annotations = std::move(*found);
    return {};
}

PdfResult<void> inspect_actions(InspectionRun& run) {
    const auto& pages = run.preparation.pages;
    const std::span<const PageEntry> page_list = pages ? std::span<const PageEntry>(*pages) : std::span<const PageEntry>();
    auto found = actions::inspect(run.preparation.document, page_list, run.limits);
    if (!found) return std::unexpected(found.error());
    run.summary.actions = std::move(*found);
    return {};
}

PdfResult<void> inspect_forms(InspectionRun& run) {
    const auto& pages = run.preparation.pages;
    const std::span<const PageEntry> page_list = pages ? std::span<const PageEntry>(*pages) : std::span<const PageEntry>();
    const DocumentFeatureSummary& features = run.summary.document_features;
    auto found = forms::inspect(run.preparation.document, page_list, features.catalog_contains_lang,
                                features.object_reference_parents, run.limits);
    if (!found) return std::unexpected(found.error());
    run.summary.forms = std::move(*found);
    return {};
}

PdfResult<void> inspect_fonts(InspectionRun& run) {
    const ContentExecutionSummary& content = run.summary.content;
    ActualTextCoverage coverage;
    if (run.plan.actual_text_coverage && !content.fonts.empty()) {
        auto covered = actual_text_mcid_coverage(run.preparation.document, run.limits);
        if (!covered) return std::unexpected(covered.error());
        coverage = std::move(*covered);
    }
    return inspect(run.preparation.document, content, run.limits, content.fonts.empty(), run.decoded_content_total,
                   coverage, run.summary.font_embedding);
}

PdfResult<void> inspect_unicode_names(InspectionRun& run) {
    auto names = unicode_names::inspect(run.preparation.document, run.limits, &run.document_digest());
    if (!names) return std::unexpected(names.error());
    run.summary.unicode_names = std::move(*names);
    return {};
}

PdfResult<void> inspect_streams(InspectionRun& run) {
    return inspect(run.preparation.document, run.limits, run.bytes, run.syntax, run.preparation.raw_scan,
                   &run.document_digest(), run.summary.stream_safety);
}

// One step of the sequence: the inspector it runs (none until its subsystem
// lands), the plan need that decides whether it runs (none: always), and the
// stage the observer hears after it (none: the step reports nothing).
struct InspectionStep {
    Inspector inspector = nullptr;
    InspectionNeed InspectionPlan::*need = nullptr;
    std::optional<InspectionStage> reports;
};

using S = InspectionStage;

constexpr InspectionStep kInspectionSequence[] = {
    // Structure tree and catalog facts.
    {inspect_document_features, nullptr, S::DocumentFeatures},
    // The object-limit facts of the raw syntax inspection.
    {take_object_limits, nullptr, std::nullopt},
    // Every page's content, with the cache and the structure's language pairs.
    {execute_page_content, nullptr, S::Content},
    // The plan refined from what content execution discovered.
    {refine_plan, nullptr, std::nullopt},
    // ICC-based, device, DeviceN and Separation colour spaces.
    {inspect_icc_based, nullptr, S::IccBased},
    {inspect_xobjects, &InspectionPlan::xobjects, S::XObjects},
    // Graphics state and transparency.
    {inspect_graphics, nullptr, S::Graphics},
    {inspect_actions, &InspectionPlan::actions, S::Actions},
    {inspect_forms, &InspectionPlan::forms, S::Forms},
    {inspect_annotations, &InspectionPlan::annotations, S::Annotations},
    // Completion of the document features.
    {nullptr, nullptr, S::DocumentFeaturesComplete},
    {inspect_streams, nullptr, S::StreamSafety},
    {inspect_unicode_names, &InspectionPlan::unicode_names, S::UnicodeNames},
    // Fonts. It runs even when no text is shown: the document-wide CMap
    // scan and the nesting findings it carries do not depend on font use.
    {inspect_fonts, nullptr, S::Complete},
};

}  // namespace

PdfResult<void> into_inspections_with_syntax(const ValidationPreparation& preparation, std::string_view bytes,
                                             const SafetyLimits& limits, SyntaxSummary&& syntax,
                                             const InspectionPlan& plan, InspectionSummary& summary,
                                             const StageObserver& observer) {
    InspectionRun run{preparation, bytes, limits, syntax, plan, {}, 0, summary, std::nullopt};
    // A nested run reports what it decoded to the run that started it.
    struct ReportDecoded {
        const InspectionRun& run;
        ~ReportDecoded() {
            if (t_nesting > 0) t_nested_decoded += run.decoded_content_total;
        }
    } report_decoded{run};
    run.summary.header = syntax.header;
    for (const InspectionStep& step : kInspectionSequence) {
        if (step.inspector && (!step.need || should_run(run.plan.*step.need))) {
            if (auto r = step.inspector(run); !r) return std::unexpected(std::move(r).error());
        }
        if (!step.reports || !observer) continue;
        auto answer = observer(preparation.normalized, run.summary, *step.reports);
        if (!answer) return std::unexpected(std::move(answer).error());
        if (*answer == StageAnswer::Stop) break;
    }
    return {};
}

}  // namespace tarn
