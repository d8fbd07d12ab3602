#include "tarn/core/profile.hpp"

#include <cstddef>

namespace tarn {

namespace {

struct ProfileInfo {
    std::string_view short_form;
    std::string_view display_form;
    std::optional<std::uint8_t> part;
    std::optional<PdfaConformance> conformance;
    std::size_t implemented_checks;
};

// Indexed by discriminant.
constexpr std::array<ProfileInfo, 9> profile_table{{
    {"1b", "PDF/A-1b", 1, PdfaConformance::B, 134},
    {"1a", "PDF/A-1a", 1, PdfaConformance::A, 140},
    {"2b", "PDF/A-2b", 2, PdfaConformance::B, 144},
    {"2a", "PDF/A-2a", 2, PdfaConformance::A, 154},
    {"2u", "PDF/A-2u", 2, PdfaConformance::U, 146},
    {"3b", "PDF/A-3b", 3, PdfaConformance::B, 146},
    {"3a", "PDF/A-3a", 3, PdfaConformance::A, 156},
    {"3u", "PDF/A-3u", 3, PdfaConformance::U, 148},
    {"ua1", "PDF/UA-1", std::nullopt, std::nullopt, 104},
}};

const ProfileInfo& info(ValidationProfile profile) {
    return profile_table[static_cast<std::size_t>(profile)];
}

/// Length of the Unicode white-space character that starts `text`, 0 when
/// it starts with anything else (invalid UTF-8 included).
std::size_t leading_space_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    if (text.size() >= 2 && b0 == 0xC2) {
        const auto b1 = static_cast<unsigned char>(text[1]);
        if (b1 == 0x85 || b1 == 0xA0) return 2;  // NEL, NBSP
    }
    if (text.size() >= 3) {
        const auto b1 = static_cast<unsigned char>(text[1]);
        const auto b2 = static_cast<unsigned char>(text[2]);
        if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
        if (b0 == 0xE2 && b1 == 0x80 &&
            ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
            return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
        if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
        if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
    }
    return 0;
}

/// Same for the white-space character that ends `text`.
std::size_t trailing_space_length(std::string_view text) {
    // Every white-space character is at most three bytes; try each length
    // and accept it only when it decodes as exactly that suffix.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        if (leading_space_length(text.substr(text.size() - length)) == length) return length;
    }
    return 0;
}

std::string_view trim(std::string_view text) {
    while (std::size_t n = leading_space_length(text)) text.remove_prefix(n);
    while (std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
    return text;
}

}  // namespace

std::string_view as_str(ValidationProfile profile) { return info(profile).short_form; }

std::string_view display(ValidationProfile profile) { return info(profile).display_form; }

std::optional<std::uint8_t> pdfa_part(ValidationProfile profile) { return info(profile).part; }

std::optional<PdfaConformance> pdfa_conformance(ValidationProfile profile) {
    return info(profile).conformance;
}

std::size_t implemented_check_count(ValidationProfile profile) {
    return info(profile).implemented_checks;
}

std::string ParseValidationProfileError::display() const {
    return "unknown validation profile: " + input;
}

std::expected<ValidationProfile, ParseValidationProfileError> validation_profile_from_str(
    std::string_view text) {
    std::string normalized;
    for (char c : trim(text)) {
        if (c == '-' || c == '/' || c == '_') continue;
        // Only ASCII letters fold; bytes of multi-byte characters pass
        // unchanged, so nothing non-ASCII can ever match below.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        normalized.push_back(c);
    }
    std::string_view name = normalized;
    if (name.starts_with("pdfua")) {
        normalized.replace(0, 5, "ua");
        name = normalized;
    } else if (name.starts_with("pdfa")) {
        name.remove_prefix(4);
    }
    for (ValidationProfile profile : all_validation_profiles) {
        if (name == as_str(profile)) return profile;
    }
    return std::unexpected(ParseValidationProfileError{std::string(text)});
}

}  // namespace tarn
