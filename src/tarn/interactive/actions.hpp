#pragma once
/// Actions: everything the document can trigger (the catalog's /OpenAction
/// and /AA, page /AA, annotation /A and /AA, outline items, form-field /AA,
/// document JavaScript, /Next chains), against the PDF/A action rules and
/// the PDF/UA-1 media-clip rules.

#include <span>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/core/declared_rules.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

struct ActionSummary {
    /// Action types outside the PDF/A-1 set, and outside the PDF/A-2/3 set.
    std::vector<RuleFailure> invalid_action_types;
    std::vector<RuleFailure> invalid_action_types_pdfa2;
    /// Named actions other than the four page moves.
    std::vector<RuleFailure> invalid_named_actions;
    std::vector<RuleFailure> widgets_with_actions;
    std::vector<RuleFailure> widgets_with_additional_actions;
    std::vector<RuleFailure> fields_with_additional_actions;
    std::vector<RuleFailure> catalog_with_additional_actions;
    std::vector<RuleFailure> pages_with_additional_actions;
    /// Every outline item, once; read by the language block.
    std::vector<RuleFailure> outline_entries;
    /// File specifications of GoToR and GoToE actions; read by the
    /// file-specification rules together with the embedded files'.
    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::vector<RuleFailure> file_specs_missing_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
    /// Media clips of media renditions, each once.
    std::vector<RuleFailure> media_clips_missing_ct;
    std::vector<RuleFailure> media_clips_missing_alt;
};

namespace actions {

/// Follows every action once (an indirect action, annotation, outline item
/// or media clip is examined the first time it is met). Errors: those of
/// resolving values (`ReferenceDepth`); a /Next chain, outline, field tree
/// or JavaScript name tree nested deeper than `max_reference_depth`
/// (`ReferenceDepth`); more than `max_object_count` steps over actions,
/// outline items and name-tree nodes together, or over the field tree
/// (`TooManyObjects`).
PdfResult<ActionSummary> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                 const SafetyLimits& limits);

}  // namespace actions

/// The PDF/A action rules; which lists a rule reads depends on the level.
void validate_actions(const ActionSummary& summary, ValidationProfile profile, ValidationFailures& failures);
inline constexpr DeclaredRule kActionRules[] = {
    {"PDFA1B-WIDGET-ACTION-001", kPdfAProfiles},
    {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", kPdfA1Profiles},
    {"PDFA1B-ACTION-TYPE-001", kPdfAProfiles},
    {"PDFA1B-NAMED-ACTION-001", kPdfAProfiles},
    {"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", kPdfAProfiles},
    {"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", kPdfAProfiles},
    {"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", kPdfA23Profiles},
};
/// PDFUA1-MEDIA-CLIP-CT-001, then PDFUA1-MEDIA-CLIP-ALT-001.
void validate_pdfua_media_clips(const ActionSummary& summary, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfUaMediaClipRules[] = {
    {"PDFUA1-MEDIA-CLIP-CT-001", kPdfUa1Profiles},
    {"PDFUA1-MEDIA-CLIP-ALT-001", kPdfUa1Profiles},
};

}  // namespace tarn
