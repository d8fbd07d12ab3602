#pragma once
/// Annotations: every annotation of every page, once, against the PDF/A
/// annotation rules and the PDF/UA-1 tagging, alternate-text and tab-order
/// rules.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/core/declared_rules.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/structure/summary.hpp"

namespace tarn {

struct AnnotationSummary {
    std::vector<RuleFailure> pages_missing_tabs;
    std::vector<RuleFailure> invalid_subtypes;
    std::vector<RuleFailure> invalid_subtypes_pdfa2;
    std::vector<RuleFailure> invalid_opacities;
    std::vector<RuleFailure> invalid_flags;
    std::vector<RuleFailure> invalid_flags_pdfa2;
    std::vector<RuleFailure> missing_flags_pdfa2;
    std::vector<RuleFailure> missing_appearances_pdfa2;
    std::vector<RuleFailure> color_uses;
    std::vector<RuleFailure> invalid_appearance_entries;
    std::vector<RuleFailure> invalid_button_appearances;
    std::vector<RuleFailure> invalid_other_appearances;
    std::vector<RuleFailure> annotations_not_nested_in_annot;
    std::vector<RuleFailure> links_not_nested_in_link;
    std::vector<RuleFailure> links_missing_contents;
    std::vector<RuleFailure> annotations_missing_contents_or_alt;
    std::vector<RuleFailure> trapnet_annotations;
    std::vector<RuleFailure> printer_mark_annotations;
    std::vector<RuleFailure> contents_language_failures;
};

namespace annotations {

/// Walks the pages' /Annots in page order; an annotation met on several
/// pages is inspected under the first. `enclosing` gives the structure
/// element that encloses an annotation through an object reference.
/// Errors: those of resolving values (`ReferenceDepth`).
PdfResult<AnnotationSummary> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                     bool catalog_contains_lang,
                                     const std::map<PdfObjectId, EnclosingElement>& enclosing,
                                     const SafetyLimits& limits);

/// /Rect is four numbers whose width and height are both within `epsilon`
/// of zero.
PdfResult<bool> zero_annotation_rect(const pdf::Document& document, const pdf::Dictionary& annotation,
                                     double epsilon, const SafetyLimits& limits);

}  // namespace annotations

/// The PDF/A annotation rules; the colour rule of PDF/A-1 only without an
/// RGB output colour space.
void validate_annotations(const AnnotationSummary& summary, ValidationProfile profile,
                          const std::optional<std::string>& output_color_space, ValidationFailures& failures);
inline constexpr DeclaredRule kAnnotationRules[] = {
    {"PDFA1B-ANNOTATION-SUBTYPE-001", kPdfAProfiles},
    {"PDFA1B-ANNOTATION-OPACITY-001", kPdfA1Profiles},
    {"PDFA1B-ANNOTATION-FLAGS-001", kPdfAProfiles},
    {"PDFA1B-ANNOTATION-FLAGS-PRESENT-001", kPdfA23Profiles},
    {"PDFA1B-ANNOTATION-AP-REQUIRED-001", kPdfA23Profiles},
    {"PDFA1B-ANNOTATION-AP-ENTRIES-001", kPdfAProfiles},
    {"PDFA1B-WIDGET-BUTTON-APPEARANCE-001", kPdfAProfiles},
    {"PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", kPdfAProfiles},
    {"PDFA1B-ANNOTATION-COLOR-001", kPdfA1Profiles},
};
/// The PDF/UA-1 annotation rules (the /Contents language rule belongs to the
/// language block).
void validate_pdfua_annotations(const AnnotationSummary& summary, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfUaAnnotationRules[] = {
    {"PDFUA1-ANNOTATION-ANNOT-TAG-001", kPdfUa1Profiles},
    {"PDFUA1-LINK-LINK-TAG-001", kPdfUa1Profiles},
    {"PDFUA1-LINK-CONTENTS-001", kPdfUa1Profiles},
    {"PDFUA1-ANNOTATION-CONTENTS-ALT-001", kPdfUa1Profiles},
    {"PDFUA1-TRAPNET-ANNOTATION-001", kPdfUa1Profiles},
    {"PDFUA1-PRINTER-MARK-ARTIFACT-001", kPdfUa1Profiles},
    {"PDFUA1-PAGE-TABS-001", kPdfUa1Profiles},
};

}  // namespace tarn
