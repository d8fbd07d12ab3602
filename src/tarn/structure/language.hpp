#pragma once
/// Language identifiers (/Lang values): the three grammars of the standards'
/// levels, and the check of a dictionary's /Lang entry.

#include <string_view>

namespace tarn {

/// PDF/A-1: subtags of 1 to 8 ASCII letters; the empty value is valid.
bool is_language_tag(std::string_view text);
/// PDF/A-2 and PDF/A-3: later subtags may hold digits too.
bool is_language_tag_pdfa23(std::string_view text);
/// PDF/UA-1: as PDF/A-2/3, but the empty value is invalid.
bool is_language_tag_pdfua1(std::string_view text);

}  // namespace tarn
