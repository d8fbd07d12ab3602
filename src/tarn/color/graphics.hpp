#pragma once
/// The graphics state and transparency under PDF/A: the ExtGState
/// dictionaries content used, the XObjects it invoked, the pages' groups, and
/// every ExtGState and halftone dictionary of the document.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/content/summary.hpp"
#include "tarn/core/declared_rules.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/document/object_digest.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

/// One list per rule. Findings about a used ExtGState or an invoked XObject
/// carry its resource's object (none for direct ones), in the order content
/// recorded them; findings of the document-wide walk carry the indirect
/// object holding the dictionary and are sorted.
struct GraphicsSummary {
    /// Used ExtGStates with /TR.
    std::vector<RuleFailure> transfer_functions;
    /// Used ExtGStates with /TR2 other than /Default.
    std::vector<RuleFailure> transfer_functions_2;
    /// Used ExtGStates with a non-standard /RI, then the names the `ri`
    /// operator set (without object).
    std::vector<RuleFailure> rendering_intents;
    /// Used ExtGStates with /SMask other than /None.
    std::vector<RuleFailure> extgstate_soft_masks;
    /// Invoked XObjects with /SMask.
    std::vector<RuleFailure> xobject_soft_masks;
    /// Pages, then invoked XObjects, whose /Group is a transparency group.
    std::vector<RuleFailure> transparency_groups;
    /// The same groups when they have no /CS (a name or an array).
    std::vector<RuleFailure> transparency_groups_missing_cs;
    /// Pages content found transparency on, without a /Group /CS.
    std::vector<RuleFailure> pages_with_transparency_missing_cs;
    /// /BM names (alone or in an array) other than Normal and Compatible.
    std::vector<RuleFailure> blend_modes;
    /// /BM names outside the full set of standard blend modes.
    std::vector<RuleFailure> blend_modes_pdfa2;
    /// /CA and /ca numbers other than 1.
    std::vector<RuleFailure> stroke_alpha;
    std::vector<RuleFailure> fill_alpha;
    /// Used ExtGStates with /HTP, then every ExtGState of the document with it.
    std::vector<RuleFailure> extgstate_htp;
    /// Halftones of the document: /HalftoneType other than 1 and 5,
    /// /HalftoneName present, /TransferFunction present where it must not
    /// be or missing where it must.
    std::vector<RuleFailure> halftone_types;
    std::vector<RuleFailure> halftone_names;
    std::vector<RuleFailure> halftone_transfer_functions;
};

namespace graphics {

/// Reads the used ExtGStates (`content.extgstates`), the `ri` intents, the
/// invoked XObjects (`content.xobjects`), each page's /Group, the pages
/// content found transparency on (`content.pages_with_transparency`, 1-based
/// into `pages`), and walks every indirect object once, with the dictionaries
/// and arrays nested in it, for ExtGStates (a dictionary with /Type
/// /ExtGState, or any value of an /ExtGState resource dictionary) and their
/// halftones (the /HT value and the colourant entries of a type 5 halftone).
/// The walk follows references only for those few values.
/// Values of the wrong type count as absent.
/// Error: `ReferenceDepth` for a reference chain longer than
/// `max_reference_depth` or looping, and for nesting deeper than it.
/// `digest` lets the walk pass over objects holding none of that; without
/// one, the inspection makes its own. The findings go into `summary`, which
/// starts empty (filled in place: moving a summary this size costs more than
/// a short document's inspection).
PdfResult<void> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                        std::span<const PageEntry> pages, const SafetyLimits& limits, const DocumentDigest* digest,
                        GraphicsSummary& summary);

}  // namespace graphics

/// The graphics-state, transparency, halftone and content-operator rules of
/// the PDF/A profile; nothing for PDF/UA-1. The blending-colour-space rule is
/// checked only when `output_color_space` is absent or empty.
void validate_graphics(const GraphicsSummary& summary, ValidationProfile profile,
                       const ContentExecutionSummary& content, const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures);
inline constexpr DeclaredRule kGraphicsRules[] = {
    {"PDFA1B-EXTGSTATE-TR-001", kPdfAProfiles},
    {"PDFA1B-EXTGSTATE-TR2-001", kPdfAProfiles},
    {"PDFA1B-RENDERING-INTENT-001", kPdfAProfiles},
    {"PDFA1B-EXTGSTATE-SMASK-001", kPdfA1Profiles},
    {"PDFA1B-XOBJECT-SMASK-001", kPdfA1Profiles},
    {"PDFA1B-TRANSPARENCY-GROUP-001", kPdfA1Profiles},
    {"PDFA1B-EXTGSTATE-BLEND-MODE-001", kPdfAProfiles},
    {"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", kPdfA1Profiles},
    {"PDFA1B-EXTGSTATE-FILL-ALPHA-001", kPdfA1Profiles},
    {"PDFA1B-TRANSPARENCY-GROUP-CS-001", kPdfA23Profiles},
    {"PDFA1B-EXTGSTATE-HTP-001", kPdfA23Profiles},
    {"PDFA1B-HALFTONE-TYPE-001", kPdfA23Profiles},
    {"PDFA1B-HALFTONE-NAME-001", kPdfA23Profiles},
    {"PDFA1B-ICCBased-CMYK-OVERPRINT-001", kPdfA23Profiles},
    {"PDFA1B-CONTENT-RESOURCES-001", kPdfA23Profiles},
    {"PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", kPdfA23Profiles},
    {"PDFA1B-CONTENT-OPERATOR-001", kPdfAProfiles},
    {"PDFA1B-INLINE-IMAGE-LZW-001", kPdfAProfiles},
    {"PDFA1B-IMAGE-INTERPOLATE-001", kPdfAProfiles},
};

}  // namespace tarn
