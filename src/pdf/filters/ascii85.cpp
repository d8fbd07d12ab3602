#include <cstdint>

#include "pdf/filters/detail/filter_support.hpp"
#include "pdf/filters/filters.hpp"

namespace tarn::pdf {

namespace {

using filters_detail::BoundedOutput;

constexpr unsigned char kFirstDigit = '!';
constexpr unsigned char kLastDigit = 'u';

// Writes the top `count` bytes of a five-digit group value. False when the
// value does not fit in 32 bits or, with `over_cap` set, when the output is
// full.
bool emit_group(std::uint64_t value, std::size_t count, BoundedOutput& out, bool& over_cap) {
    if (value > 0xffffffffu) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!out.push(static_cast<char>((value >> (24 - 8 * i)) & 0xff))) {
            over_cap = true;
            return false;
        }
    }
    return true;
}

}  // namespace

// Tolerance: a missing "~>" is accepted (the data simply ends), anything after
// the "~" is ignored even when the ">" is missing, and a leading "<~" (the
// PostScript habit) is skipped. Characters outside the alphabet, a "z" inside
// a group, a final group of one digit and a group above 2^32 - 1 are errors.
Result<std::string> ascii85_decode(std::string_view input, std::size_t cap) {
    BoundedOutput out(cap);
    std::size_t pos = 0;
    while (pos < input.size() && filters_detail::is_pdf_whitespace(static_cast<unsigned char>(input[pos])))
        ++pos;
    if (input.substr(pos, 2) == "<~") pos += 2;

    std::uint64_t value = 0;
    std::size_t digits = 0;
    bool over_cap = false;
    for (; pos < input.size(); ++pos) {
        auto c = static_cast<unsigned char>(input[pos]);
        if (filters_detail::is_pdf_whitespace(c)) continue;
        if (c == '~') break;
        if (c == 'z') {
            if (digits != 0) return fail(ErrorKind::Decode, "ascii85: 'z' inside a group");
            if (!emit_group(0, 4, out, over_cap)) return filters_detail::cap_exceeded(cap);
            continue;
        }
        if (c < kFirstDigit || c > kLastDigit)
            return fail(ErrorKind::Decode, "ascii85: invalid character " + filters_detail::byte_name(c));
        value = value * 85 + (c - kFirstDigit);
        if (++digits == 5) {
            if (!emit_group(value, 4, out, over_cap)) {
                if (over_cap) return filters_detail::cap_exceeded(cap);
                return fail(ErrorKind::Decode, "ascii85: group value exceeds 32 bits");
            }
            value = 0;
            digits = 0;
        }
    }

    if (digits == 1) return fail(ErrorKind::Decode, "ascii85: final group of one character");
    if (digits > 1) {
        // A final group of n digits stands for n - 1 bytes; padding with the
        // highest digit rounds the value up so truncation gives those bytes.
        for (std::size_t i = digits; i < 5; ++i) value = value * 85 + (kLastDigit - kFirstDigit);
        if (!emit_group(value, digits - 1, out, over_cap)) {
            if (over_cap) return filters_detail::cap_exceeded(cap);
            return fail(ErrorKind::Decode, "ascii85: group value exceeds 32 bits");
        }
    }
    return std::move(out).take();
}

}  // namespace tarn::pdf
