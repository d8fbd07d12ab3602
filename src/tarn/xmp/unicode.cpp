/*
 * Provides code-point helpers: strict UTF-8 decoding, the decimal-digit value of any script from a
 * sorted table of digit-zero code points, and simple case mapping by binary search over range
 * tables.
 */
#include "tarn/xmp/unicode.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "tarn/xmp/detail/case_mapping_table.hpp"

namespace tarn {

namespace {

// The digit zero of each run of ten Unicode decimal digits (category Nd,
// Unicode 15); every such run is contiguous and ordered 0 to 9.
constexpr std::array<char32_t, 68> kDigitZeros = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,   0xCE6,
    0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,  0x1A80,
    0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,
    0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0,
    0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0};

}  // namespace

std::optional<int> decimal_digit_value(char32_t c) {
    // upper_bound finds the first zero above `c`, so the entry before it is the greatest zero not
    // above `c`. Example: U+0665 has zero 0x660 and value 5, while U+066A lies ten past 0x660 and
    // gets none.
    const auto after = std::upper_bound(kDigitZeros.begin(), kDigitZeros.end(), c);
    if (after == kDigitZeros.begin()) return std::nullopt;
    const char32_t zero = *(after - 1);
    // Cannot underflow, because `zero` is never greater than `c`.
    if (c - zero >= 10) return std::nullopt;
    return static_cast<int>(c - zero);
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, minimum = 0x10000;
    else return std::nullopt;
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (i + length > text.size()) return std::nullopt;
    // 0x7F >> length keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3 and 0x07
    // for 4.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    i += length;
    return c;
}

namespace {

char32_t map_case(std::span<const detail::CaseRange> ranges, char32_t c) {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                        [](char32_t v, const detail::CaseRange& r) { return v < r.first; });
    if (after == ranges.begin()) return c;
    const detail::CaseRange& range = *(after - 1);
    // Within a range, only first, first + stride and so on up to last are mapped; any other code
    // point maps to itself. The add is done in 64 bits so that a negative delta works.
    if (c > range.last || (c - range.first) % range.stride != 0) return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + range.delta);
}

}  // namespace

char32_t simple_lowercase(char32_t c) { return map_case(detail::kSimpleLowercase, c); }

char32_t simple_uppercase(char32_t c) { return map_case(detail::kSimpleUppercase, c); }

}  // namespace tarn
