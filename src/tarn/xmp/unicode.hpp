#pragma once
/// Character-level helpers the metadata checks share.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarn {

/// The value of a decimal digit of any script (general category Nd), or
/// none.
std::optional<int> decimal_digit_value(char32_t c);

/// The code point of the well-formed UTF-8 sequence at `i`, advancing `i`
/// past it; none (and `i` unchanged) for a malformed one.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i);

/// The Unicode simple (one-to-one) case mappings; a code point without one
/// maps to itself.
char32_t simple_lowercase(char32_t c);
char32_t simple_uppercase(char32_t c);

}  // namespace tarn
