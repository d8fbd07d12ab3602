/*
 * Runs the validation rules as a fixed sequence of rule families per profile group. Each family
 * pairs a reporting function with the rules it declares, the profiles it applies to and the
 * inspection stage whose cut-off it waits for. `collect_validation_failures` walks the sequence in
 * order and stops before the first family whose cut-off ranks past the requested stage. It skips
 * families not meant for the profile, and it can stop early in lazy mode or when a family's end
 * condition holds. An optional handler set for the whole process is told of any failure its family
 * did not declare.
 */
#include "tarn/validation/collection.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "tarn/color/graphics.hpp"
#include "tarn/color/rules.hpp"
#include "tarn/color/xobjects.hpp"
#include "tarn/content/executor.hpp"
#include "tarn/core/declared_rules.hpp"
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
    // Held by reference, so a RuleInputs must not outlive the document and the inspection summary
    // it was built from.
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

using S = InspectionStage;

// One family of the sequence: the function that reports it, the rules it
// declares, the profiles it applies to, and the stage whose cut-off ends the
// segment it belongs to (`Complete`: after the last cut-off).
// `ends_collection`, when given, ends the whole collection after the family
// once it holds.
struct RuleFamily {
    // A lambda without captures converts to this plain function pointer, which lets the family
    // tables be constexpr.
    void (*validate)(const RuleInputs&, ValidationFailures&);
    // Checked against the failures the family produces; e.g. the encryption family of PDF/UA-1
    // declares only the /P rule.
    std::span<const DeclaredRule> rules;
    ProfileSet profiles;
    // Compared by rank, not by enum value; families must be listed in non-decreasing rank, or the
    // early break during collection would skip families it should run.
    InspectionStage cut_off;
    // Tested only after the family has run, so that family's own failures are kept.
    bool (*ends_collection)(const RuleInputs&) = nullptr;
};

// A cut-off point: the set of stages that end at it.
using CutOff = std::uint16_t;

// Each stage sets the bit at its enumerator's value; e.g. stages with values 2 and 5 give
// 0b100100, which is 36. Values of 16 or more do not fit the 16-bit set.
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
        // The first point whose set holds the stage wins; e.g. in the PDF/A table UnicodeNames
        // ranks 8 with StreamSafety, while Complete, in no set, ranks 9.
        for (std::size_t i = 0; i < cut_offs.size(); ++i)
            if ((cut_offs[i] >> static_cast<unsigned>(stage)) & 1u) return i;
        return cut_offs.size();
    }
};

// PDF/UA-1 families: document-level checks first, then content tagging, then the annotation-point
// families, which also read action and form findings; fonts come last, since Complete ranks after
// every point.
constexpr RuleFamily kPdfUa1Families[] = {
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_identification(in.document, f); },
     kPdfUaIdentificationRules, kPdfUa1Profiles, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_header(in.inspections.header, f); },
     kPdfUaHeaderRules, kPdfUa1Profiles, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_encryption(in.profile, in.document, f); },
     kPdfUaEncryptionRules, kPdfUa1Profiles, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) {
         // Reads the catalog Lang fact from the document-feature inspection, which is why it sits
         // in the DocumentFeatures segment.
         validate_pdfua_metadata(in.document, in.inspections.document_features.catalog_contains_lang, f);
     },
     kPdfUaMetadataRules, kPdfUa1Profiles, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_catalog_structure(in.inspections.document_features, f);
     },
     kPdfUaCatalogStructureRules, kPdfUa1Profiles, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_structure_elements(in.inspections.document_features, f);
     },
     kPdfUaStructureElementRules, kPdfUa1Profiles, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_document_features(in.inspections.document_features, action_file_specs(in), f);
     },
     kPdfUaDocumentFeatureRules, kPdfUa1Profiles, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_headings(in.inspections.document_features, f); },
     kPdfUaHeadingRules, kPdfUa1Profiles, S::DocumentFeatures},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_content_tagging(in.inspections.content, f); },
     kContentTaggingRules, kPdfUa1Profiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_form_structure(in.inspections.content, f); },
     kFormStructureRules, kPdfUa1Profiles, S::Content},
    // The outline, annotation and form-field findings join the language
    // block with their inspections.
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfua_language(in.inspections.document_features, content_language(in),
                                 {.outline_entries = in.inspections.actions.outline_entries,
                                  .annotation_contents = in.inspections.annotations.contents_language_failures,
                                  .form_field_names = in.inspections.forms.tu_language_failures}, f);
     },
     kPdfUaLanguageRules, kPdfUa1Profiles, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_dynamic_xfa(in.inspections.forms, f); },
     kPdfUaDynamicXfaRules, kPdfUa1Profiles, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_annotations(in.inspections.annotations, f); },
     kPdfUaAnnotationRules, kPdfUa1Profiles, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_forms(in.inspections.forms, f); },
     kPdfUaFormRules, kPdfUa1Profiles, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_form_reference(in.inspections.xobjects, f); },
     kPdfUaFormReferenceRules, kPdfUa1Profiles, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_media_clips(in.inspections.actions, f); },
     kPdfUaMediaClipRules, kPdfUa1Profiles, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfua_fonts(in.inspections.font_embedding, f); },
     kPdfUaFontRules, kPdfUa1Profiles, S::Complete},
};

// Annotations, Actions and Forms share one point, so a staged call at any of the three admits
// every family cut off at Annotations.
constexpr CutOff kPdfUa1CutOffs[] = {
    cut_off_at({S::DocumentFeatures}),
    cut_off_at({S::Content}),
    cut_off_at({S::Annotations, S::Actions, S::Forms}),
};

// PDF/A families. Encryption comes first so that an undecryptable document can end the collection
// before any family that depends on content runs.
constexpr RuleFamily kPdfAFamilies[] = {
    {[](const RuleInputs& in, ValidationFailures& f) { validate_encryption(in.profile, in.document, f); },
     kPdfAEncryptionRules, kPdfAProfiles, S::Content,
     // Nothing that depends on content can be judged.
     [](const RuleInputs& in) { return in.document.encrypted && in.document.encrypted_content_unavailable; }},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_header(in.profile, in.inspections.header, f); },
     kHeaderRules, kPdfAProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_trailer_id(in.profile, in.inspections.header, in.document, f);
     },
     kTrailerIdRules, kPdfAProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_catalog(in.profile, in.document, f); },
     kCatalogRules, kPdfAProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_metadata_packet(in.profile, in.document, f); },
     kMetadataPacketRules, kPdfAProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_metadata_schemas(in.profile, in.document, f); },
     kMetadataSchemaRules, kPdfAProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_pdfa_identification(in.profile, in.document, f); },
     kPdfAIdentificationRules, kPdfAProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_info_consistency(in.document, f); },
     kInfoConsistencyRules, kPdfA1Profiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_tagged_structure(in.inspections.document_features, f); },
     kTaggedStructureRules, kPdfAAccessibleProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfa_language(in.inspections.document_features, content_language(in), in.profile, f);
     },
     kPdfALanguageRules, kPdfAAccessibleProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_output_intents(in.document, in.profile, f); },
     kOutputIntentRules, kPdfAProfiles, S::Content},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_icc_based(in.inspections.icc_based, in.profile, f); },
     kIccBasedRules, kPdfAProfiles, S::IccBased},
    {[](const RuleInputs& in, ValidationFailures& f) {
         // The output-intent colour space is worked out from the document again in each family
         // that needs it: device colour spaces, graphics and annotations.
         validate_device_color_spaces(pdfa_output_color_space(in.document.output_intents_summary.entries),
                                      in.inspections.icc_based, f);
     },
     kDeviceColorSpaceRules, kPdfAProfiles, S::IccBased},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_xobjects(in.inspections.xobjects, in.profile, f); },
     kXObjectRules, kPdfAProfiles, S::XObjects},
    {[](const RuleInputs& in, ValidationFailures& f) {
         // Graphics also reads content-execution findings, which are ready by then because the
         // Content point ranks earlier.
         validate_graphics(in.inspections.graphics, in.profile, in.inspections.content,
                           pdfa_output_color_space(in.document.output_intents_summary.entries), f);
     },
     kGraphicsRules, kPdfAProfiles, S::Graphics},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_annotations(in.inspections.annotations, in.profile,
                              pdfa_output_color_space(in.document.output_intents_summary.entries), f);
     },
     kAnnotationRules, kPdfAProfiles, S::Annotations},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_actions(in.inspections.actions, in.profile, f); },
     kActionRules, kPdfAProfiles, S::Actions},
    {[](const RuleInputs& in, ValidationFailures& f) { validate_forms(in.inspections.forms, in.profile, f); },
     kFormRules, kPdfAProfiles, S::Forms},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_document_features(in.inspections.document_features, in.profile, action_file_specs(in), f);
     },
     kDocumentFeatureRules, kPdfAProfiles, S::DocumentFeaturesComplete},
    {[](const RuleInputs& in, ValidationFailures& f) {
         // Declared only for PDF/A-2 and PDF/A-3, so under PDF/A-1 the family is skipped before it
         // runs.
         validate_unicode_names(in.inspections.unicode_names,
                                in.inspections.document_features.invalid_unicode_structure_types, f);
     },
     kUnicodeNameRules, kPdfA23Profiles, S::StreamSafety},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdf_specifications(in.inspections.document_features, in.profile, action_file_specs(in), f);
     },
     kFileSpecRules, kPdfAProfiles, S::StreamSafety},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_object_limits(in.profile, in.inspections.object_limits,
                                operand_limit_findings(in.inspections.content), f);
     },
     kObjectLimitRules, kPdfAProfiles, S::StreamSafety},
    {[](const RuleInputs& in, ValidationFailures& f) {
         const ContentExecutionSummary& content = in.inspections.content;
         // The stream rules combine the stream-safety inspection with the inline-image and
         // hex-string findings of content execution.
         validate_stream_safety(in.inspections.stream_safety, content.inline_image_invalid_filter_context,
                                content.has_odd_hex_string, content.has_non_hex_character, in.profile, f);
     },
     kStreamSafetyRules, kPdfAProfiles, S::StreamSafety},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_font_dictionaries(in.inspections.font_embedding, in.profile, f);
     },
     kFontDictionaryRules, kPdfAProfiles, S::Complete},
    {[](const RuleInputs& in, ValidationFailures& f) {
         validate_pdfa_font_mappings(in.inspections.font_embedding, in.profile, f);
     },
     kPdfAFontMappingRules, kPdfAProfiles, S::Complete},
};

// The last point groups StreamSafety with UnicodeNames, so a stage of either admits all four
// StreamSafety families; the two font families run only for an unstaged call, at Complete, or at a
// stage with no point.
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

// Every rule a family declares is reported under some profile the family
// applies to, and under no other.
consteval bool declarations_fit(std::span<const RuleFamily> families) {
    // An empty rule profile set is rejected as well, so every declared rule can be reported under
    // at least one profile its family runs for.
    for (const RuleFamily& family : families)
        for (const DeclaredRule& rule : family.rules)
            if (rule.profiles.empty() || !(rule.profiles - family.profiles).empty()) return false;
    return true;
}
static_assert(declarations_fit(kPdfUa1Families));
static_assert(declarations_fit(kPdfAFamilies));

const RuleSequence& sequence_of(ValidationProfile profile) {
    // Every profile other than PDF/UA-1 uses the PDF/A sequence; within it, families still filter
    // by their own profile sets.
    return profile == ValidationProfile::PdfUa1 ? kPdfUa1Sequence : kPdfASequence;
}

// Atomic so that a store racing with the loads of running collections is well defined; null turns
// the undeclared-rule check off.
std::atomic<UndeclaredRuleHandler> undeclared_rule_handler{nullptr};

}  // namespace

void set_undeclared_rule_handler(UndeclaredRuleHandler handler) { undeclared_rule_handler.store(handler); }

std::vector<std::string_view> declared_rule_ids(ValidationProfile profile) {
    std::vector<std::string_view> ids;
    // Follows family order, so the list comes out in the order families run; a rule counts only
    // when both its family and the rule itself apply to the profile.
    for (const RuleFamily& family : sequence_of(profile).families) {
        if (!family.profiles.contains(profile)) continue;
        for (const DeclaredRule& rule : family.rules)
            if (rule.profiles.contains(profile)) ids.push_back(rule.id);
    }
    return ids;
}

ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage) {
    ValidationFailures failures;
    const RuleInputs inputs{document, inspections, profile};
    const RuleSequence& sequence = sequence_of(profile);
    const bool lazy = mode == ValidationMode::Lazy;
    // Loaded once per collection, so a handler replaced during a run takes effect from the next
    // call.
    const UndeclaredRuleHandler undeclared = undeclared_rule_handler.load(std::memory_order_relaxed);
    // A staged call leaves the families after the stage's cut-off for later
    // stages: their facts are not gathered yet.
    const std::size_t last_rank = stage ? sequence.rank(*stage) : sequence.cut_offs.size();
    for (const RuleFamily& family : sequence.families) {
        // A break, not a continue: since ranks never decrease along the list, no later family
        // could qualify.
        if (sequence.rank(family.cut_off) > last_rank) break;
        if (!family.profiles.contains(profile)) continue;
        // Marks where this family's failures start, so only those are checked against its
        // declarations.
        const std::size_t first = failures.entries.size();
        family.validate(inputs, failures);
        // Only this family's declarations count; a rule that another family declares is still
        // reported to the handler.
        if (undeclared)
            for (std::size_t i = first; i < failures.entries.size(); ++i)
                if (!declares(family.rules, failures.entries[i].rule_id, profile))
                    undeclared(profile, failures.entries[i]);
        // In lazy mode one failure answers the question.
        if (lazy && !failures.entries.empty()) break;
        // E.g. an encrypted PDF/A file whose content cannot be decrypted gets the encryption
        // failure and nothing more.
        if (family.ends_collection && family.ends_collection(inputs)) break;
    }
    return failures;
}

}  // namespace tarn
