#include "tarn/validation/collection.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "tarn/color/graphics.hpp"
#include "tarn/color/rules.hpp"
#include "tarn/color/xobjects.hpp"
#include "tarn/content/executor.hpp"
#include "tarn/fonts/rules.hpp"
#include "tarn/fonts/unicode_names.hpp"
#include "tarn/interactive/actions.hpp"
#include "tarn/interactive/annotations.hpp"
#include "tarn/interactive/forms.hpp"
#include "tarn/structure/feature_rules.hpp"
#include "tarn/structure/language_rules.hpp"
#include "tarn/structure/rules.hpp"
#include "tarn/syntax/object_limits.hpp"
#include "tarn/syntax/stream_safety.hpp"
#include "tarn/syntax/structure_rules.hpp"
#include "tarn/xmp/info_consistency.hpp"
#include "tarn/xmp/metadata_rules.hpp"

namespace tarn {

namespace {

// What a rule family reads.
struct RuleInputs {
    const PdfDocument& document;
    const InspectionSummary& inspections;
    ValidationProfile profile;
};

// The file specifications the action inspection met, for the file rules.
ActionFileSpecs action_file_specs(const RuleInputs& in) {
    const ActionSummary& actions = in.inspections.actions;
    return {actions.file_specs_with_embedded_files, actions.file_specs_missing_f_or_uf,
            actions.file_specs_missing_or_empty_f_or_uf};
}

// The language findings of content execution, for the language rules.
ContentLanguageFindings content_language(const RuleInputs& in) {
    const ContentExecutionSummary& c = in.inspections.content;
    return {c.language_failures,
            c.language_failures_pdfa23,
            c.language_failures_pdfua1,
            c.span_actual_text_language_failures,
            c.span_alt_text_language_failures,
            c.span_expansion_text_language_failures,
            c.text_language_failures};
}

// The profiles a family applies to, as a set of discriminants.
struct ProfileSet {
    std::uint16_t bits = 0;

    constexpr ProfileSet(std::initializer_list<ValidationProfile> profiles) {
        for (ValidationProfile p : profiles) bits |= static_cast<std::uint16_t>(1u << static_cast<unsigned>(p));
    }
    constexpr bool contains(ValidationProfile profile) const {
        return (bits >> static_cast<unsigned>(profile)) & 1u;
    }
};

using P = ValidationProfile;
constexpr ProfileSet kPdfUa1{P::PdfUa1};
constexpr ProfileSet kPdfA{P::PdfA1b, P::PdfA1a, P::PdfA2b, P::PdfA2a, P::PdfA2u, P::PdfA3b, P::PdfA3a, P::PdfA3u};
constexpr ProfileSet kPdfA1{P::PdfA1b, P::PdfA1a};
constexpr ProfileSet kPdfAAccessible{P::PdfA1a, P::PdfA2a, P::PdfA3a};
constexpr ProfileSet kPdfA23{P::PdfA2b, P::PdfA2a, P::PdfA2u, P::PdfA3b, P::PdfA3a, P::PdfA3u};

using S = InspectionStage;

// One family of the sequence: the function that reports it, the profiles it
// applies to, and the stage whose cut-off ends the segment it belongs to
// (`Complete`: after the last cut-off). `ends_collection`, when given, ends
// the whole collection after the family once it holds.
struct RuleFamily {
    void (*validate)(const RuleInputs&, ValidationFailures&);
    ProfileSet profiles;
    InspectionStage cut_off;
    bool (*ends_collection)(const RuleInputs&) = nullptr;
};

// A cut-off point: the set of stages that end at it.
using CutOff = std::uint16_t;

constexpr CutOff cut_off_at(std::initializer_list<InspectionStage> stages) {
    CutOff set = 0;
    for (InspectionStage s : stages) set |= static_cast<CutOff>(1u << static_cast<unsigned>(s));
    return set;
}

// A profile group's families in their fixed order, and its cut-off points in
// order.
struct RuleSequence {
    std::span<const RuleFamily> families;
    std::span<const CutOff> cut_offs;

    // Position of the cut-off point a stage ends at; stages without one
    // rank after every point (nothing is cut).
    std::size_t rank(InspectionStage stage) const {
        for (std::size_t i = 0; i < cut_offs.size(); ++i)
            if ((cut_offs[i] >> static_cast<unsigned>(stage)) & 1u) return i;
        return cut_offs.size();
    }
};

constexpr RuleFamily kPdfUa1Families[] = {
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_identification(in.document, f); }, kPdfUa1,
     S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_header(in.inspections.header, f); }, kPdfUa1,
     S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_encryption(in.profile, in.document, f); }, kPdfUa1,
     S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_metadata(in.document, in.inspections.document_features.catalog_contains_lang, f);
     },
     kPdfUa1, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_catalog_structure(in.inspections.document_features, f);
     },
     kPdfUa1, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_structure_elements(in.inspections.document_features, f);
     },
     kPdfUa1, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_document_features(in.inspections.document_features, action_file_specs(in), f);
     },
     kPdfUa1, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_headings(in.inspections.document_features, f); },
     kPdfUa1, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_content_tagging(in.inspections.content, f); },
     kPdfUa1, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_form_structure(in.inspections.content, f); }, kPdfUa1,
     S::Content},
    // The outline, annotation and form-field findings join the language
    // block with their inspections.
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_language(in.inspections.document_features, content_language(in),
                                 {.outline_entries = in.inspections.actions.outline_entries,
                                  .annotation_contents = in.inspections.annotations.contents_language_failures,
                                  .form_field_names = in.inspections.forms.tu_language_failures}, f);
     },
     kPdfUa1, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_dynamic_xfa(in.inspections.forms, f); },
     kPdfUa1, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_annotations(in.inspections.annotations, f); },
     kPdfUa1, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_forms(in.inspections.forms, f); }, kPdfUa1,
     S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_form_reference(in.inspections.xobjects, f); },
     kPdfUa1, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_media_clips(in.inspections.actions, f); },
     kPdfUa1, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_fonts(in.inspections.font_embedding, f); },
     kPdfUa1, S::Complete},
};

constexpr CutOff kPdfUa1CutOffs[] = {
    cut_off_at({S::DocumentFeatures}),
    cut_off_at({S::Content}),
    cut_off_at({S::Annotations, S::Actions, S::Forms}),
};

constexpr RuleFamily kPdfAFamilies[] = {
    {[](const RuleInputs& in, ValidationFailures& f) { validate_encryption(in.profile, in.document, f); }, kPdfA,
     S::Content,
     // Nothing that depends on content can be judged.
     [](const RuleInputs& in) { return in.document.encrypted && in.document.encrypted_content_unavailable; }},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_header(in.profile, in.inspections.header, f); }, kPdfA,
     S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_trailer_id(in.profile, in.inspections.header, in.document, f);
     },
     kPdfA, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_catalog(in.profile, in.document, f); }, kPdfA,
     S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_metadata_packet(in.profile, in.document, f); }, kPdfA,
     S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_metadata_schemas(in.profile, in.document, f); },
     kPdfA, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfa_identification(in.profile, in.document, f); },
     kPdfA, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_info_consistency(in.document, f); }, kPdfA1,
     S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_tagged_structure(in.inspections.document_features, f); },
     kPdfAAccessible, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfa_language(in.inspections.document_features, content_language(in), in.profile, f);
     },
     kPdfAAccessible, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_output_intents(in.document, in.profile, f); }, kPdfA,
     S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_icc_based(in.inspections.icc_based, in.profile, f); },
     kPdfA, S::IccBased},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_device_color_spaces(pdfa_output_color_space(in.document.output_intents_summary.entries),
                                      in.inspections.icc_based, f);
     },
     kPdfA, S::IccBased},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_xobjects(in.inspections.xobjects, in.profile, f); },
     kPdfA, S::XObjects},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_graphics(in.inspections.graphics, in.profile, in.inspections.content,
                           pdfa_output_color_space(in.document.output_intents_summary.entries), f);
     },
     kPdfA, S::Graphics},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_annotations(in.inspections.annotations, in.profile,
                              pdfa_output_color_space(in.document.output_intents_summary.entries), f);
     },
     kPdfA, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_actions(in.inspections.actions, in.profile, f); },
     kPdfA, S::Actions},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_forms(in.inspections.forms, in.profile, f); }, kPdfA,
     S::Forms},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_document_features(in.inspections.document_features, in.profile, action_file_specs(in), f);
     },
     kPdfA, S::DocumentFeaturesComplete},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_unicode_names(in.inspections.unicode_names,
                                in.inspections.document_features.invalid_unicode_structure_types, f);
     },
     kPdfA23, S::StreamSafety},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdf_specifications(in.inspections.document_features, in.profile, action_file_specs(in), f);
     },
     kPdfA, S::StreamSafety},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_object_limits(in.profile, in.inspections.object_limits,
                                operand_limit_findings(in.inspections.content), f);
     },
     kPdfA, S::StreamSafety},
    {[](const RuleInputs& in, ValidationFailures& f) {
         const ContentExecutionSummary& content = in.inspections.content;
         validate_stream_safety(in.inspections.stream_safety, content.inline_image_invalid_filter_context,
                                content.has_odd_hex_string, content.has_non_hex_character, in.profile, f);
     },
     kPdfA, S::StreamSafety},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_font_dictionaries(in.inspections.font_embedding, in.profile, f);
     },
     kPdfA, S::Complete},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfa_font_mappings(in.inspections.font_embedding, in.profile, f);
     },
     kPdfA, S::Complete},
};

constexpr CutOff kPdfACutOffs[] = {
    cut_off_at({S::Content}),
    cut_off_at({S::IccBased}),
    cut_off_at({S::XObjects}),
    cut_off_at({S::Graphics}),
    cut_off_at({S::Annotations}),
    cut_off_at({S::Actions}),
    cut_off_at({S::Forms}),
    cut_off_at({S::DocumentFeaturesComplete}),
    cut_off_at({S::StreamSafety, S::UnicodeNames}),
};

constexpr RuleSequence kPdfUa1Sequence{kPdfUa1Families, kPdfUa1CutOffs};
constexpr RuleSequence kPdfASequence{kPdfAFamilies, kPdfACutOffs};

}  // namespace

ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage) {
    ValidationFailures failures;
    const RuleInputs inputs{document, inspections, profile};
    const RuleSequence& sequence = profile == ValidationProfile::PdfUa1 ? kPdfUa1Sequence : kPdfASequence;
    const bool lazy = mode == ValidationMode::Lazy;
    // A staged call leaves the families after the stage's cut-off for later
    // stages: their facts are not gathered yet.
    const std::size_t last_rank = stage ? sequence.rank(*stage) : sequence.cut_offs.size();
    for (const RuleFamily& family : sequence.families) {
        if (sequence.rank(family.cut_off) > last_rank) break;
        if (!family.profiles.contains(profile)) continue;
        family.validate(inputs, failures);
        // In lazy mode one failure answers the question.
        if (lazy && !failures.entries.empty()) break;
        if (family.ends_collection && family.ends_collection(inputs)) break;
    }
    return failures;
}

}  // namespace tarn
