#pragma once
/// Interactive forms: the catalog's AcroForm (NeedAppearances, dynamic XFA,
/// the field tree) and every Widget annotation, against the PDF/A form
/// rules and the PDF/UA-1 form tagging, alternate-text and language rules.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

struct FormSummary {
    /// The AcroForm's /NeedAppearances is true or not a boolean.
    std::vector<RuleFailure> invalid_need_appearances;
    /// Widgets without an appearance dictionary and with a non-zero /Rect.
    std::vector<RuleFailure> widgets_without_appearances;
    /// Widgets with neither an inherited /TU nor an /Alt on their element.
    std::vector<RuleFailure> widgets_missing_tu_or_alt;
    /// Widgets whose enclosing structure element is not a Form.
    std::vector<RuleFailure> widgets_not_nested_in_form;
    /// Fields with /TU and no language from their element or the catalog;
    /// read by the language block.
    std::vector<RuleFailure> tu_language_failures;
    /// The AcroForm's XFA asks for dynamic rendering.
    std::vector<RuleFailure> dynamic_xfa_forms;
};

namespace forms {

/// Reads the catalog's AcroForm and walks the pages' Widget annotations
/// (each indirect one once, under the first page that lists it).
/// `enclosing` gives the structure element that encloses an object through
/// an object reference. Errors: those of resolving values
/// (`ReferenceDepth`), a field tree deeper than `max_reference_depth`
/// (`ReferenceDepth`) or larger than `max_object_count` steps
/// (`TooManyObjects`), and an XFA stream that decodes to more than
/// `max_decoded_stream_size` bytes (`XfaDecodeLimit`).
PdfResult<FormSummary> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                               bool catalog_contains_lang,
                               const std::map<PdfObjectId, EnclosingElement>& enclosing,
                               const SafetyLimits& limits);

/// What the field walk hands each field: its dictionary, its identifier when
/// indirect, and its context ("AcroForm field 1 child 0").
using FieldVisitor = std::function<PdfResult<void>(const pdf::Dictionary& field, std::optional<PdfObjectId> id,
                                                   const std::string& context)>;

/// Walks the field tree under the AcroForm's /Fields in document order,
/// each indirect field once. Kids without /T are widgets, not fields: they
/// are skipped with whatever hangs below them.
PdfResult<void> walk_fields(const pdf::Document& document, const pdf::Dictionary& acro_form,
                            const SafetyLimits& limits, const FieldVisitor& visit);

/// /XFA as a stream, or as an array of name and stream pairs whose streams
/// are the packets: dynamic when some packet is.
PdfResult<bool> xfa_is_dynamic(const pdf::Document& document, const pdf::Object& xfa, const SafetyLimits& limits);

/// One XFA packet: dynamic when an element named dynamicRender (any
/// namespace, any depth) holds exactly "required" as character data. A
/// packet that does not decode, is not UTF-8 or is not well-formed XML under
/// the XML guards (no document type declarations) is not dynamic. Errors:
/// `XfaDecodeLimit` past `max_decoded_stream_size` decoded bytes.
PdfResult<bool> xfa_stream_is_dynamic(const pdf::Document& document, const pdf::Stream& stream,
                                      const SafetyLimits& limits);

}  // namespace forms

/// The PDF/A form rules, at every PDF/A level.
void validate_forms(const FormSummary& summary, ValidationProfile profile, ValidationFailures& failures);
inline constexpr DeclaredRule kFormRules[] = {
    {"PDFA1B-ACROFORM-NEED-APPEARANCES-001", kPdfAProfiles},
    {"PDFA1B-WIDGET-APPEARANCE-001", kPdfAProfiles},
};
/// PDFUA1-DYNAMIC-XFA-001.
void validate_pdfua_dynamic_xfa(const FormSummary& summary, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfUaDynamicXfaRules[] = {
    {"PDFUA1-DYNAMIC-XFA-001", kPdfUa1Profiles},
};
/// PDFUA1-FORM-FIELD-TU-ALT-001, then PDFUA1-WIDGET-FORM-TAG-001.
void validate_pdfua_forms(const FormSummary& summary, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfUaFormRules[] = {
    {"PDFUA1-FORM-FIELD-TU-ALT-001", kPdfUa1Profiles},
    {"PDFUA1-WIDGET-FORM-TAG-001", kPdfUa1Profiles},
};

}  // namespace tarn
