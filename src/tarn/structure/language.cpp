#include "tarn/structure/language.hpp"

namespace tarn {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool check(std::string_view text, bool empty_valid, bool digits_after_first) {
    if (text.empty()) return empty_valid;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        std::size_t end = text.find('-', start);
        std::string_view subtag = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (subtag.empty() || subtag.size() > 8) return false;
        for (char c : subtag) {
            bool ok = is_letter(c) || (!first && digits_after_first && is_digit(c));
            if (!ok) return false;
        }
        if (end == std::string_view::npos) return true;
        start = end + 1;
        first = false;
    }
}

}  // namespace

bool is_language_tag(std::string_view text) { return check(text, true, false); }
bool is_language_tag_pdfa23(std::string_view text) { return check(text, true, true); }
bool is_language_tag_pdfua1(std::string_view text) { return check(text, false, true); }

}  // namespace tarn
