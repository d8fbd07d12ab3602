#include "pdf/filters/detail/filter_support.hpp"
#include "pdf/filters/filters.hpp"

#include "pdf/lexer.hpp"

namespace tarn::pdf {

namespace {


}  // namespace

// Tolerance: a missing ">" is accepted and whatever follows ">" is ignored;
// an odd final digit stands for its high nibble.
Result<std::string> ascii_hex_decode(std::string_view input, std::size_t cap) {
    filters_detail::BoundedOutput out(cap);
    int high = -1;
    for (char ch : input) {
        auto c = static_cast<unsigned char>(ch);
        if (filters_detail::is_pdf_whitespace(c)) continue;
        if (c == '>') break;
        int digit = hex_digit_value(c);
        if (digit < 0)
            return fail(ErrorKind::Decode, "asciihex: invalid character " + filters_detail::byte_name(c));
        if (high < 0) {
            high = digit;
            continue;
        }
        if (!out.push(static_cast<char>((high << 4) | digit))) return filters_detail::cap_exceeded(cap);
        high = -1;
    }
    if (high >= 0 && !out.push(static_cast<char>(high << 4))) return filters_detail::cap_exceeded(cap);
    return std::move(out).take();
}

}  // namespace tarn::pdf
