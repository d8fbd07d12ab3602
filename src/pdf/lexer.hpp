#pragma once
/// Tokens of PDF syntax over a byte view. The lexer never allocates beyond
/// the token it returns and never reads outside its view.

#include <array>
#include <bit>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn::pdf {

enum class TokenType : std::uint8_t {
    Integer,
    Real,
    Name,
    LiteralString,
    HexString,
    ArrayOpen,
    ArrayClose,
    DictOpen,
    DictClose,
    /// A run of regular characters that is not a number: true, false, null,
    /// R, obj, stream, content operators, and junk.
    Keyword,
    /// "{" or "}" (PostScript calculator functions; junk elsewhere).
    BraceOpen,
    BraceClose,
    End,
    /// A token that cannot be read: unterminated string, stray ")" or ">",
    /// invalid hex digit. `text` says why.
    Error,
};

struct Token {
    TokenType type = TokenType::End;
    /// Start offset of the token in the lexer's view.
    std::size_t offset = 0;
    std::int64_t integer = 0;
    float real = 0;
    /// Decoded bytes of names and strings; the raw text of keywords; the
    /// reason of errors.
    std::string text;
};

namespace detail {
// One load per byte instead of a chain of comparisons: every tokenizer's
// inner loops run on these.
enum : std::uint8_t { kPdfRegular = 0, kPdfWhite = 1, kPdfDelimiter = 2 };
inline constexpr auto kPdfByteClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '}) table[c] = kPdfWhite;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) table[c] = kPdfDelimiter;
    return table;
}();

// A double holds every integer of up to 15 decimal digits exactly, and
// every power of ten up to 10^22: such a decimal is its digits as an integer
// divided by one of these powers, and that one division is correctly
// rounded, exactly as a general conversion would give.
inline constexpr std::size_t kExactDecimalDigits = 15;
inline constexpr auto kExactPowersOfTen = [] {
    std::array<double, kExactDecimalDigits + 1> powers{};
    double power = 1;
    for (double& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// Eight copies of a byte, and a word's bytes equal to zero marked in their
// high bits (exact for the lowest marked byte, which is all a search needs).
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t zero_bytes(std::uint64_t v) { return (v - kEveryByte) & ~v & (kEveryByte << 7); }
}  // namespace detail

/// The offset of the first byte at or after `pos` equal to `a`, `b`, `c` or
/// `d`, or `data.size()`. Reads sixteen bytes a step where SSE2 is there
/// (every x86-64), else a word at a time.
inline std::size_t find_first_of_four(std::string_view data, std::size_t pos, char a, char b, char c, char d) {
    using detail::kEveryByte;
    using detail::zero_bytes;
    const std::size_t size = data.size();
    const char* p = data.data();
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    const __m128i vd = _mm_set1_epi8(d);
    for (; pos + 16 <= size; pos += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0)
            return pos + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    const auto every = [](char byte) { return kEveryByte * static_cast<unsigned char>(byte); };
    while (std::endian::native == std::endian::little && pos + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, p + pos, 8);
        const std::uint64_t hits = zero_bytes(word ^ every(a)) | zero_bytes(word ^ every(b)) |
                                   zero_bytes(word ^ every(c)) | zero_bytes(word ^ every(d));
        // Little-endian: the lowest marked byte is the first in memory.
        if (hits != 0) return pos + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        pos += 8;
    }
    for (; pos < size; ++pos) {
        const char byte = p[pos];
        if (byte == a || byte == b || byte == c || byte == d) return pos;
    }
    return size;
}

/// The offset of the first byte at or after `pos` that can end a run of a
/// literal string's plain bytes — a backslash, a parenthesis, or (with
/// `stop_at_cr`) a carriage return — or `data.size()`. Strings are most of
/// the bytes of text content.
inline std::size_t literal_string_run_end(std::string_view data, std::size_t pos, bool stop_at_cr) {
    return find_first_of_four(data, pos, '\\', '(', ')', stop_at_cr ? '\r' : '\\');
}

constexpr bool is_pdf_whitespace(unsigned char c) { return detail::kPdfByteClass[c] == detail::kPdfWhite; }
constexpr bool is_pdf_delimiter(unsigned char c) { return detail::kPdfByteClass[c] == detail::kPdfDelimiter; }
constexpr bool is_pdf_regular(unsigned char c) { return detail::kPdfByteClass[c] == detail::kPdfRegular; }
/// The value of a hexadecimal digit (either case), or -1.
constexpr int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace detail {
// Digit values, with the two other classes a hexadecimal string may hold:
// one load per byte for every reader of hex strings.
inline constexpr signed char kHexWhitespace = -2;
inline constexpr signed char kHexInvalid = -1;
inline constexpr auto kHexClasses = [] {
    std::array<signed char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        table[c] = is_pdf_whitespace(byte) ? kHexWhitespace : static_cast<signed char>(hex_digit_value(byte));
    }
    return table;
}();
}  // namespace detail

class Lexer {
public:
    explicit Lexer(std::string_view data, std::size_t position = 0)
        : data_(data), pos_(position < data.size() ? position : data.size()) {}

    /// Reads the next token, skipping whitespace and comments.
    Token next();
    /// As `next`, into `token`: its text buffer is reused, so a caller
    /// reading many strings need not allocate for each.
    void next_into(Token& token);
    /// Skips whitespace and comments.
    void skip_whitespace();

    std::size_t position() const { return pos_; }
    void seek(std::size_t position) { pos_ = position < data_.size() ? position : data_.size(); }
    std::string_view data() const { return data_; }
    bool at_end() const { return pos_ >= data_.size(); }

private:
    void read_literal_string(Token& token);
    void read_hex_string(Token& token);
    void read_name(Token& token);
    void read_regular(Token& token);

    std::string_view data_;
    std::size_t pos_;
};

/// True when `text` is a well-formed PDF number; fills exactly one of the
/// outputs (integers too large for 64 bits become reals).
bool parse_number(std::string_view text, bool& is_integer, std::int64_t& integer, float& real);

}  // namespace tarn::pdf
