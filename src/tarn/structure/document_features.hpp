#pragma once
/// The document-feature inspection: the catalog facts and the structure
/// tree, gathered once per run before content runs.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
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

    // Embedded files, name trees, optional content and catalog features.
    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::vector<RuleFailure> invalid_page_boundaries;
    std::vector<RuleFailure> pages_with_pres_steps;
    std::vector<RuleFailure> catalog_with_requirements;
    std::vector<RuleFailure> catalog_with_alternate_presentations;
    std::vector<RuleFailure> catalog_with_needs_rendering;
    std::vector<RuleFailure> permissions_with_invalid_keys;
    std::vector<RuleFailure> signature_refs_with_digest_keys;
    std::vector<RuleFailure> acro_forms_with_xfa;
    std::vector<RuleFailure> embedded_files_with_invalid_mime;
    std::vector<RuleFailure> embedded_files_not_pdfa;
    std::vector<RuleFailure> file_specs_missing_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_af_relationship;
    std::vector<RuleFailure> file_specs_not_associated;
    std::vector<RuleFailure> optional_content_missing_names;
    std::vector<RuleFailure> optional_content_duplicate_names;
    std::vector<RuleFailure> optional_content_invalid_orders;
    std::vector<RuleFailure> optional_content_as_entries;
    /// The catalog's /Names dictionary has /EmbeddedFiles.
    bool contains_embedded_files_name = false;
    /// The catalog has /OCProperties.
    bool contains_optional_content = false;
    bool catalog_has_acro_form = false;
    /// /OpenAction, /AA, /Outlines or /AcroForm: something an action may hang on.
    bool catalog_has_action_candidates = false;
};

/// Whether an embedded file's content is a PDF/A document, and when it is
/// not for a reason of its own making (a bound reached), that reason.
struct EmbeddedPdfaVerdict {
    bool valid = false;
    std::string reason;
};
/// A nested validation the caller provides and bounds.
using EmbeddedPdfaCheck = std::function<EmbeddedPdfaVerdict(std::string_view content)>;

namespace document_features {

/// Reads the catalog facts and walks the structure tree as far as `demand`
/// asks; a document without a readable catalog has none. Errors end the
/// run: `ReferenceDepth` and `TooManyObjects` of the walk, and the table
/// limits. The facts go into `summary`, which starts empty; it is filled in
/// place because moving a summary this size costs more than a short
/// document's catalog walk.
PdfResult<void> inspect(const pdf::Document& document, std::span<const PageEntry> pages, const SafetyLimits& limits,
                        FeatureDemand demand, DocumentFeatureSummary& summary,
                        const EmbeddedPdfaCheck& embedded_pdfa = nullptr);

}  // namespace document_features

}  // namespace tarn
