/*
 * Checks language tags against a simple subtag grammar and checks a dictionary's /Lang entry
 * against one of three variants of it. `check` splits the text at hyphens and enforces each
 * subtag's length and characters; the three public predicates only set its two switches.
 * inspect_dictionary_with resolves /Lang, decodes it as a PDF text string and records a
 * RuleFailure when the chosen predicate rejects it. The three inspect_dictionary wrappers just fix
 * the predicate and the target list.
 */
#include "tarn/structure/language.hpp"

#include <string>

#include "tarn/document/resolution.hpp"
#include "tarn/core/pdf_text.hpp"

namespace tarn {

namespace {

// Only ASCII letters pass, so any non-ASCII character in the decoded text makes a tag invalid.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every hyphen-separated subtag must have 1 to 8 characters. The first subtag may hold letters
// only; later ones may hold letters, and digits when digits_after_first is set. Examples: "en-US"
// passes. "en-" fails on its empty last subtag, and a leading "-" fails the same way. "en-GB-1996"
// fails without digits_after_first and passes with it. "abcdefghi" fails at 9 letters, and "1en"
// always fails.
bool check(std::string_view text, bool empty_valid, bool digits_after_first) {
    if (text.empty()) return empty_valid;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        std::size_t end = text.find('-', start);
        // With no further hyphen, npos as the length takes the rest of the text as the last
        // subtag.
        std::string_view subtag = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (subtag.empty() || subtag.size() > 8) return false;
        for (char c : subtag) {
            bool ok = is_letter(c) || (!first && digits_after_first && is_digit(c));
            if (!ok) return false;
        }
        if (end == std::string_view::npos) return true;
        // Steps past the hyphen. Every subtag after this one is no longer the first.
        start = end + 1;
        first = false;
    }
}

}  // namespace

bool is_language_tag(std::string_view text) { return check(text, true, false); }
bool is_language_tag_pdfa23(std::string_view text) { return check(text, true, true); }
bool is_language_tag_pdfua1(std::string_view text) { return check(text, false, true); }

PdfResult<void> inspect_dictionary_with(const pdf::Document& document, const SafetyLimits& limits,
                                        const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object_id,
                                        std::string_view context, LanguagePredicate predicate,
                                        std::vector<RuleFailure>& target) {
    // A missing /Lang is not checked and is no failure.
    const pdf::Object* lang = dictionary.get("Lang");
    if (!lang) return {};
    auto resolved = resolve_optional(document, *lang, limits.max_reference_depth);
    // Only a resolution error, such as exceeding max_reference_depth, reaches the caller; it stops
    // the inspection with no failure recorded.
    if (!resolved) return std::unexpected(resolved.error());
    // A /Lang that resolves to nothing or to a non-string is skipped rather than reported.
    if (!*resolved || !(*resolved)->as_string()) return {};
    // The predicate sees the decoded text, not the raw string bytes.
    if (predicate(decode_text_string((*resolved)->as_string()->bytes))) return {};
    target.push_back(RuleFailure{object_id, std::string(context) + " /Lang is not an RFC 1766 language identifier"});
    return {};
}

PdfResult<void> inspect_dictionary(const pdf::Document& document, const SafetyLimits& limits,
                                   const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object_id,
                                   std::string_view context, std::vector<RuleFailure>& language_failures) {
    return inspect_dictionary_with(document, limits, dictionary, object_id, context, is_language_tag,
                                   language_failures);
}

PdfResult<void> inspect_dictionary_pdfa23(const pdf::Document& document, const SafetyLimits& limits,
                                          const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object_id,
                                          std::string_view context,
                                          std::vector<RuleFailure>& language_failures_pdfa23) {
    return inspect_dictionary_with(document, limits, dictionary, object_id, context, is_language_tag_pdfa23,
                                   language_failures_pdfa23);
}

PdfResult<void> inspect_dictionary_pdfua1(const pdf::Document& document, const SafetyLimits& limits,
                                          const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object_id,
                                          std::string_view context,
                                          std::vector<RuleFailure>& language_failures_pdfua1) {
    return inspect_dictionary_with(document, limits, dictionary, object_id, context, is_language_tag_pdfua1,
                                   language_failures_pdfua1);
}

}  // namespace tarn
