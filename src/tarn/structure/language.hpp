#pragma once
/// Language identifiers (/Lang values): the three grammars of the standards'
/// levels, and the check of a dictionary's /Lang entry.

#include <optional>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// PDF/A-1: subtags of 1 to 8 ASCII letters; the empty value is valid.
bool is_language_tag(std::string_view text);
/// PDF/A-2 and PDF/A-3: later subtags may hold digits too.
bool is_language_tag_pdfa23(std::string_view text);
/// PDF/UA-1: as PDF/A-2/3, but the empty value is invalid.
bool is_language_tag_pdfua1(std::string_view text);

using LanguagePredicate = bool (*)(std::string_view);

/// Checks a dictionary's /Lang: when it resolves to a string whose text the
/// predicate rejects, appends "{context} /Lang is not an RFC 1766 language
/// identifier" on `object_id`. A missing or non-string /Lang is not checked;
/// only a reference-depth error is returned.
PdfResult<void> inspect_dictionary_with(const pdf::Document& document, const SafetyLimits& limits,
                                        const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object_id,
                                        std::string_view context, LanguagePredicate predicate,
                                        std::vector<RuleFailure>& target);

/// The three grammars, each into its own list of the caller's summary.
PdfResult<void> inspect_dictionary(const pdf::Document& document, const SafetyLimits& limits,
                                   const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object_id,
                                   std::string_view context, std::vector<RuleFailure>& language_failures);
PdfResult<void> inspect_dictionary_pdfa23(const pdf::Document& document, const SafetyLimits& limits,
                                          const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object_id,
                                          std::string_view context,
                                          std::vector<RuleFailure>& language_failures_pdfa23);
PdfResult<void> inspect_dictionary_pdfua1(const pdf::Document& document, const SafetyLimits& limits,
                                          const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object_id,
                                          std::string_view context,
                                          std::vector<RuleFailure>& language_failures_pdfua1);

}  // namespace tarn
