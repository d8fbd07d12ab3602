/*
 * Turns a byte view into PDF tokens one at a time. next_into skips whitespace and comments,
 * records where the token starts, and dispatches on the first byte to a reader for literal
 * strings, hex strings, names, or a run of regular bytes. parse_number then splits that run into
 * an integer, a real or a keyword. Each reader moves pos_ past what it consumed, so successive
 * calls walk the view in order and seek can restart anywhere. Malformed input yields an Error
 * token whose text gives the reason, and pos_ still moves past it.
 */
#include "pdf/lexer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace tarn::pdf {


// A first pass only validates: an optional sign, then digits with at most one point and at least
// one digit. So "-", ".", "1.2.3" and "1e5" are refused. A value then comes from one of three
// routes: an exact 64-bit integer, one division for short decimals, or from_chars.
bool parse_number(std::string_view text, bool& is_integer, std::int64_t& integer, float& real) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t digits = 0;
    bool dot = false;
    for (std::size_t j = i; j < text.size(); ++j) {
        char c = text[j];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    if (!dot) {
        // Accumulate as a negative number so INT64_MIN is representable.
        std::int64_t value = 0;
        bool overflow = false;
        for (std::size_t j = i; j < text.size(); ++j) {
            int d = text[j] - '0';
            // Digits are subtracted, so "-9223372036854775808" reaches INT64_MIN exactly, which
            // the positive range cannot hold. If either builtin reports overflow, the text goes on
            // to the real paths.
            if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, d, &value)) {
                overflow = true;
                break;
            }
        }
        // The positive text "9223372036854775808" also ends at INT64_MIN without overflow, but
        // negating it would overflow, so it is read as a real. An overflowed integer has no point,
        // so it skips the fast path and goes to from_chars.
        if (!overflow && (negative || value != std::numeric_limits<std::int64_t>::min())) {
            is_integer = true;
            integer = negative ? value : -value;
            return true;
        }
    }
    if (dot && digits <= detail::kExactDecimalDigits) {
        // At most 15 digits are exact in a double, and so is every power of
        // ten up to 10^22: one correctly rounded division then gives the
        // very double from_chars would, far faster.
        std::int64_t mantissa = 0;
        std::size_t fraction = 0;
        bool after_dot = false;
        for (std::size_t j = i; j < text.size(); ++j) {
            if (text[j] == '.') {
                after_dot = true;
                continue;
            }
            // With at most 15 digits the mantissa stays below 10^15, and fraction stays within the
            // table. For example, "-12.50" gives mantissa 1250 and fraction 2; 1250 / 100 = 12.5,
            // stored as -12.5.
            mantissa = mantissa * 10 + (text[j] - '0');
            fraction += after_dot;
        }
        const double v = static_cast<double>(mantissa) / detail::kExactPowersOfTen[fraction];
        is_integer = false;
        real = static_cast<float>(negative ? -v : v);
        return true;
    }
    // Reals, and integers beyond 64 bits, which read as reals. from_chars
    // reads the C syntax whatever the process locale (strtod would take a
    // comma for the point under some), and allocates nothing.
    const std::string_view unsigned_text = text.substr(i);
    double v = 0;
    // The sign was stripped, so from_chars sees only digits and a point. The sign is applied
    // afterwards, so it also covers the infinity or zero chosen below.
    const auto [end, error] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), v);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Without an exponent only a long integral part overflows; anything
        // else out of range is below every float and reads as zero.
        const std::size_t point = unsigned_text.find('.');
        const std::string_view integral = unsigned_text.substr(0, point);
        // For example, a 1 followed by 400 zeros and ".5" becomes infinity, while "0." followed by
        // hundreds of zeros and a 1 becomes 0.
        v = integral.find_first_not_of('0') != std::string_view::npos ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (negative) v = -v;
    is_integer = false;
    real = static_cast<float>(v);
    return true;
}

// A '%' comment stops before its end-of-line byte, which the next iteration consumes as
// whitespace. A comment running to the end of the view simply ends the loop.
void Lexer::skip_whitespace() {
    while (pos_ < data_.size()) {
        unsigned char c = static_cast<unsigned char>(data_[pos_]);
        if (is_pdf_whitespace(c)) {
            ++pos_;
        } else if (c == '%') {
            while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
        } else {
            break;
        }
    }
}

Token Lexer::next() {
    Token token;
    next_into(token);
    return token;
}

// Every field is reset before dispatch, so a reused token never carries values from the previous
// one; clear keeps the text buffer's capacity. offset is taken after skipping, so it points at the
// token's first byte, and an empty remainder yields End at data_.size().
void Lexer::next_into(Token& token) {
    skip_whitespace();
    token.type = TokenType::End;
    token.offset = pos_;
    token.integer = 0;
    token.real = 0;
    token.text.clear();
    if (pos_ >= data_.size()) return;
    unsigned char c = static_cast<unsigned char>(data_[pos_]);
    switch (c) {
    case '(':
        read_literal_string(token);
        break;
    case '<':
        if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
            token.type = TokenType::DictOpen;
            pos_ += 2;
        } else {
            read_hex_string(token);
        }
        break;
    case '>':
        if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') {
            token.type = TokenType::DictClose;
            pos_ += 2;
        } else {
            token.type = TokenType::Error;
            token.text = "unexpected '>'";
            ++pos_;
        }
        break;
    case '[': token.type = TokenType::ArrayOpen; ++pos_; break;
    case ']': token.type = TokenType::ArrayClose; ++pos_; break;
    case '{': token.type = TokenType::BraceOpen; ++pos_; break;
    case '}': token.type = TokenType::BraceClose; ++pos_; break;
    case ')':
        token.type = TokenType::Error;
        token.text = "unexpected ')'";
        ++pos_;
        break;
    case '/':
        read_name(token);
        break;
    // Any byte reaching this case is regular: whitespace and '%' were already skipped, and every
    // other delimiter has its own case. So read_regular always sees at least one byte.
    default:
        read_regular(token);
        break;
    }
}

void Lexer::read_literal_string(Token& token) {
    token.type = TokenType::LiteralString;
    ++pos_;  // "("
    // depth counts unescaped parentheses. Balanced inner pairs stay in the text, so "(a(b)c)"
    // gives "a(b)c", and only the ')' that brings depth to zero ends the string.
    int depth = 1;
    std::string& out = token.text;
    while (pos_ < data_.size()) {
        // Runs of bytes that stand for themselves are copied whole.
        const std::size_t run = literal_string_run_end(data_, pos_, true);
        out.append(data_.data() + pos_, run - pos_);
        pos_ = run;
        if (pos_ >= data_.size()) break;
        char c = data_[pos_++];
        if (c == '\\') {
            // A backslash as the last byte of the view leaves the loop, and the string is reported
            // unterminated.
            if (pos_ >= data_.size()) break;
            char e = data_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case '(': out += '('; break;
            case ')': out += ')'; break;
            case '\\': out += '\\'; break;
            case '\r':
                // Line continuation: backslash + EOL is dropped.
                if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
                break;
            case '\n': break;
            default:
                // Up to three octal digits are read and the value is kept to eight bits. So "\777"
                // (511) gives 0xFF, and "\5x" gives byte 5 followed by 'x'.
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && pos_ < data_.size() && data_[pos_] >= '0' &&
                                    data_[pos_] <= '7';
                         ++k)
                        value = value * 8 + (data_[pos_++] - '0');
                    out += static_cast<char>(value & 0xff);
                } else {
                    // An unknown escape drops the backslash.
                    out += e;
                }
            }
        } else if (c == '(') {
            ++depth;
            out += c;
        } else if (c == ')') {
            if (--depth == 0) return;
            out += c;
        } else if (c == '\r') {
            // An end of line inside a string reads as a single LF.
            if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
            out += '\n';
        } else {
            out += c;
        }
    }
    // Reached only when the view ends before the closing parenthesis; the partial text is replaced
    // by the reason.
    token.type = TokenType::Error;
    token.text = "unterminated literal string";
}

void Lexer::read_hex_string(Token& token) {
    token.type = TokenType::HexString;
    ++pos_;  // "<"
    // The string ends at the first '>'; its bytes are decoded in one pass
    // into a buffer sized once.
    const void* close = std::memchr(data_.data() + pos_, '>', data_.size() - pos_);
    const std::size_t end = close ? static_cast<std::size_t>(static_cast<const char*>(close) - data_.data())
                                  : data_.size();
    using detail::kHexClasses;
    using detail::kHexInvalid;
    std::string& out = token.text;
    const std::size_t base = out.size();
    // Half the span rounded up bounds the output, since every byte but a final odd digit needs two
    // digits; "<ABC>" reserves 2 bytes. base is zero after next_into clears the text.
    out.resize(base + (end - pos_ + 1) / 2);
    char* write = out.data() + base;
    int high = -1;
    for (std::size_t i = pos_; i < end; ++i) {
        if (high < 0) {
            // Digits come in pairs in nearly every string: two bytes a step
            // until anything else.
            while (i + 1 < end) {
                const signed char a = kHexClasses[static_cast<unsigned char>(data_[i])];
                const signed char b = kHexClasses[static_cast<unsigned char>(data_[i + 1])];
                // (a | b) is negative exactly when either byte is whitespace or invalid, both of
                // which are negative classes. The per-byte path below then handles that byte.
                if ((a | b) < 0) break;
                *write++ = static_cast<char>((a << 4) | b);
                i += 2;
            }
            if (i >= end) break;
        }
        const signed char v = kHexClasses[static_cast<unsigned char>(data_[i])];
        // Whitespace matches neither branch and is skipped, and a digit after it pairs with a
        // pending high nibble: "<A B>" gives 0xAB.
        if (v >= 0) {
            if (high < 0) {
                high = v;
            } else {
                *write++ = static_cast<char>((high << 4) | v);
                high = -1;
            }
        } else if (v == kHexInvalid) {
            token.type = TokenType::Error;
            token.text = "invalid character in hexadecimal string";
            // Resynchronise after the closing bracket when there is one.
            pos_ = close ? end + 1 : data_.size();
            return;
        }
    }
    // Invalid bytes are reported before a missing '>', because the scan runs to end either way.
    if (!close) {
        pos_ = data_.size();
        token.type = TokenType::Error;
        token.text = "unterminated hexadecimal string";
        return;
    }
    // An odd final digit is padded with zero, so "<ABC>" gives 0xAB 0xC0. The text is then cut to
    // the bytes actually written.
    if (high >= 0) *write++ = static_cast<char>(high << 4);
    out.resize(static_cast<std::size_t>(write - out.data()));
    pos_ = end + 1;
}

void Lexer::read_name(Token& token) {
    token.type = TokenType::Name;
    ++pos_;  // "/"
    std::string& out = token.text;
    while (pos_ < data_.size()) {
        unsigned char c = static_cast<unsigned char>(data_[pos_]);
        if (!is_pdf_regular(c)) break;
        // A '#' followed by two hex digits of either case decodes to one byte, so "/A#20B" reads
        // "A B". A '#' without two valid digits is kept as is, and a lone "/" gives an empty name.
        if (c == '#' && pos_ + 2 < data_.size()) {
            int h = hex_digit_value(static_cast<unsigned char>(data_[pos_ + 1]));
            int l = hex_digit_value(static_cast<unsigned char>(data_[pos_ + 2]));
            if (h >= 0 && l >= 0) {
                out += static_cast<char>((h << 4) | l);
                pos_ += 3;
                continue;
            }
        }
        out += static_cast<char>(c);
        ++pos_;
    }
}

void Lexer::read_regular(Token& token) {
    std::size_t start = pos_;
    while (pos_ < data_.size() && is_pdf_regular(static_cast<unsigned char>(data_[pos_]))) ++pos_;
    std::string_view text = data_.substr(start, pos_ - start);
    bool is_integer = false;
    unsigned char first = static_cast<unsigned char>(text[0]);
    // Only text that starts like a number is tried. Text that fails, such as "1.2.3" or "-",
    // becomes a keyword with its raw bytes, as do "true" and "obj".
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
        if (parse_number(text, is_integer, token.integer, token.real)) {
            token.type = is_integer ? TokenType::Integer : TokenType::Real;
            return;
        }
    }
    token.type = TokenType::Keyword;
    token.text.assign(text);
}

}  // namespace tarn::pdf
