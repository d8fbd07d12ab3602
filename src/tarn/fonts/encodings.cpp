#include "tarn/fonts/encodings.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "tarn/fonts/detail/glyph_tables.hpp"

namespace tarn {

namespace {

using EncodingNames = std::array<std::string_view, 256>;

// Strictly ascending names: each name appears once, and the symbol names can
// be binary-searched. A regenerated table that breaks this fails the build
// instead of missing names at run time.
static_assert(std::ranges::adjacent_find(detail::kGlyphList, std::ranges::greater_equal{},
                                         &detail::GlyphUnicode::name) == detail::kGlyphList.end());
static_assert(std::ranges::adjacent_find(detail::kSymbolGlyphNames, std::ranges::greater_equal{}) ==
              detail::kSymbolGlyphNames.end());

// The glyph list is looked up through a hashed index built at compile time:
// a lookup reads one slot and mostly one entry, where a binary search over
// the 100 KB list reads a dozen cache lines, all of them cold in a fresh
// process. Each slot holds an entry's index plus one (0 when free) in its
// low half and the top of the name's hash in its high half, so a probe that
// meets another name rarely reads that entry.
constexpr std::uint32_t glyph_name_hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}
constexpr std::size_t kGlyphSlots = 8192;
// At most two-thirds full, so that probes stay short.
static_assert(2 * kGlyphSlots >= 3 * detail::kGlyphList.size() && detail::kGlyphList.size() < 0xFFFF);
constexpr std::uint32_t glyph_slot_tag(std::uint32_t hash) { return hash & 0xFFFF0000u; }

constexpr std::array<std::uint32_t, kGlyphSlots> kGlyphIndex = [] {
    std::array<std::uint32_t, kGlyphSlots> slots{};
    for (std::size_t i = 0; i < detail::kGlyphList.size(); ++i) {
        const std::uint32_t hash = glyph_name_hash(detail::kGlyphList[i].name);
        std::size_t slot = hash & (kGlyphSlots - 1);
        while (slots[slot] != 0) slot = (slot + 1) & (kGlyphSlots - 1);
        slots[slot] = glyph_slot_tag(hash) | static_cast<std::uint32_t>(i + 1);
    }
    return slots;
}();

constexpr std::optional<char32_t> glyph_list_value(std::string_view name) {
    const std::uint32_t hash = glyph_name_hash(name);
    for (std::size_t slot = hash & (kGlyphSlots - 1);; slot = (slot + 1) & (kGlyphSlots - 1)) {
        const std::uint32_t entry = kGlyphIndex[slot];
        if (entry == 0) return std::nullopt;
        if ((entry & 0xFFFF0000u) != glyph_slot_tag(hash)) continue;
        const detail::GlyphUnicode& glyph = detail::kGlyphList[(entry & 0xFFFFu) - 1];
        if (glyph.name == name) return glyph.unicode;
    }
}

// Every name of the list is found through the index, at its own entry.
static_assert([] {
    for (const detail::GlyphUnicode& glyph : detail::kGlyphList)
        if (glyph_list_value(glyph.name) != glyph.unicode) return false;
    return !glyph_list_value("").has_value() && !glyph_list_value("notaglyphname").has_value();
}());

// Glyph-name hex digits are uppercase only; `uni20ac` is not a uni name.
constexpr std::optional<char32_t> uppercase_hex(std::string_view digits) {
    char32_t value = 0;
    for (const char c : digits) {
        char32_t digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<char32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') digit = static_cast<char32_t>(c - 'A' + 10);
        else return std::nullopt;
        value = value * 16 + digit;  // at most six digits: no overflow
    }
    return value;
}

constexpr bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

constexpr std::optional<char32_t> name_unicode(std::string_view name) {
    name = name.substr(0, name.find('.'));
    // A `_` joins the characters of a ligature: two known parts give two
    // characters, and a part that maps to nothing leaves the name unmapped.
    if (name.empty() || name.find('_') != std::string_view::npos) return std::nullopt;
    if (const auto value = glyph_list_value(name)) return value;
    // `uni` may carry several groups of four digits, one character each;
    // only a single group gives one value.
    if (name.size() == 7 && name.starts_with("uni")) {
        const auto value = uppercase_hex(name.substr(3));
        if (value && is_scalar_value(*value)) return value;
        return std::nullopt;
    }
    if (name.size() >= 5 && name.size() <= 7 && name.starts_with('u')) {
        const auto value = uppercase_hex(name.substr(1));
        if (value && is_scalar_value(*value)) return value;
    }
    return std::nullopt;
}

// The value of each code of an encoding, worked out once at compile time;
// kNoCharacter marks an undefined code.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

consteval std::array<char32_t, 256> encoded_characters(const EncodingNames& names) {
    std::array<char32_t, 256> out{};
    for (std::size_t code = 0; code < names.size(); ++code) {
        out[code] = names[code].empty() ? kNoCharacter : name_unicode(names[code]).value_or(kNoCharacter);
    }
    return out;
}

constexpr auto kStandardCharacters = encoded_characters(detail::kStandardEncoding);
constexpr auto kMacRomanCharacters = encoded_characters(detail::kMacRomanEncoding);
constexpr auto kMacExpertCharacters = encoded_characters(detail::kMacExpertEncoding);
constexpr auto kWinAnsiCharacters = encoded_characters(detail::kWinAnsiEncoding);

const EncodingNames& names_of(PredefinedEncoding encoding) {
    switch (encoding) {
        case PredefinedEncoding::Standard: return detail::kStandardEncoding;
        case PredefinedEncoding::MacRoman: return detail::kMacRomanEncoding;
        case PredefinedEncoding::MacExpert: return detail::kMacExpertEncoding;
        case PredefinedEncoding::WinAnsi: return detail::kWinAnsiEncoding;
    }
    return detail::kStandardEncoding;
}

const std::array<char32_t, 256>& characters_of(PredefinedEncoding encoding) {
    switch (encoding) {
        case PredefinedEncoding::Standard: return kStandardCharacters;
        case PredefinedEncoding::MacRoman: return kMacRomanCharacters;
        case PredefinedEncoding::MacExpert: return kMacExpertCharacters;
        case PredefinedEncoding::WinAnsi: return kWinAnsiCharacters;
    }
    return kStandardCharacters;
}

}  // namespace

std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name) {
    if (name == "StandardEncoding") return PredefinedEncoding::Standard;
    if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
    if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
    if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
    return std::nullopt;
}

std::optional<std::string_view> encoding_glyph_name(PredefinedEncoding encoding, std::uint8_t code) {
    const std::string_view name = names_of(encoding)[code];
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<char32_t> glyph_name_unicode(std::string_view name) { return name_unicode(name); }

bool glyph_name_maps_to_unicode(std::string_view name) { return name_unicode(name).has_value(); }

bool is_symbol_glyph_name(std::string_view name) {
    return std::ranges::binary_search(detail::kSymbolGlyphNames, name);
}

std::optional<char32_t> single_encoded_character(PredefinedEncoding encoding, std::uint8_t byte) {
    const char32_t c = characters_of(encoding)[byte];
    if (c == kNoCharacter) return std::nullopt;
    return c;
}

}  // namespace tarn
