/*
 * Implements the byte-level scanning helpers declared alongside it: digit runs, keyword matches
 * bounded by delimiters, line splitting, and the small grammars of the final startxref, an "N G
 * obj" header and a cross-reference subsection header. Each function takes the whole input and an
 * offset and returns offsets or views into those bytes. Callers chain them: read_digits, then
 * skip_whitespace_and_comments, then the next part. Nothing is copied.
 */
#include "tarn/scan/raw_lexer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "tarn/scan/detail/bytes.hpp"

namespace tarn {

namespace {

constexpr bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Reads a digit run at `position` into `value`, saturating. Returns the end
// of the run (== position when there is no digit).
std::size_t read_digits(std::string_view bytes, std::size_t position, std::uint64_t& value,
                        bool& overflow) {
    // Both outputs are reset first, so a call at the end of the input or on a non-digit reports 0
    // with no overflow.
    value = 0;
    overflow = false;
    if (position >= bytes.size()) return position;
    // Nineteen digits never overflow 64 bits: read without a check per digit
    // as far as that, and only a longer run is read again with checks.
    std::size_t end = position;
    // A 19-digit run is at most 9999999999999999999, which is below 2^64 (about 1.8e19). The fast
    // loop therefore needs no overflow test.
    const std::size_t unchecked_end = std::min(bytes.size(), position + 19);
    while (end < unchecked_end) {
        // The subtraction is done in unsigned arithmetic, so bytes below '0' wrap to huge values
        // and one comparison with 9 rejects every non-digit.
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(bytes[end]) - '0');
        if (digit > 9) return end;
        value = value * 10 + digit;
        ++end;
    }
    // Only a twentieth digit sends the run through the checked loop, which starts over at
    // `position`.
    if (end == bytes.size() || !is_digit(static_cast<unsigned char>(bytes[end]))) return end;
    value = 0;
    std::size_t i = position;
    while (i < bytes.size() && is_digit(static_cast<unsigned char>(bytes[i]))) {
        const std::uint64_t digit = static_cast<unsigned char>(bytes[i]) - '0';
        // The test comes before the multiply. Once the value would pass 2^64 - 1 it is pinned at
        // the maximum and `overflow` stays set. The loop still consumes the rest of the run, so
        // the returned end covers all of it.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            overflow = true;
            value = std::numeric_limits<std::uint64_t>::max();
        } else if (!overflow) {
            value = value * 10 + digit;
        }
        ++i;
    }
    return i;
}

// White-space and "%" comments (up to, not including, the end of the line).
std::size_t skip_whitespace_and_comments(std::string_view bytes, std::size_t position) {
    std::size_t i = position;
    // A comment stops before its CR or LF; the next pass then takes that byte as white-space.
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (is_pdf_whitespace(byte)) {
            ++i;
        } else if (byte == '%') {
            while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') ++i;
        } else {
            break;
        }
    }
    return i;
}

}  // namespace

bool bounded_keyword_at(std::string_view bytes, std::size_t position, std::string_view keyword) {
    // The size test comes first so the compare cannot run past the input, and a position past the
    // end answers false.
    if (position > bytes.size() || bytes.size() - position < keyword.size()) return false;
    if (bytes.compare(position, keyword.size(), keyword) != 0) return false;
    // A boundary is needed only where a neighbouring byte exists, so "endobj" at offset 0 or at
    // the very end still counts.
    if (position > 0 && !is_pdf_boundary(static_cast<unsigned char>(bytes[position - 1]))) return false;
    const std::size_t after = position + keyword.size();
    return after >= bytes.size() || is_pdf_boundary(static_cast<unsigned char>(bytes[after]));
}

std::optional<std::size_t> find_bounded_keyword(std::string_view bytes, std::size_t start,
                                                std::size_t end) {
    static constexpr std::string_view kKeyword = "endstream";
    if (end > bytes.size()) end = bytes.size();
    std::size_t from = start;
    while (from < end && end - from >= kKeyword.size()) {
        // Searching only the prefix up to `end` keeps each hit wholly inside the range, while
        // bounded_keyword_at still reads the byte at `end` as the right neighbour. In "xendstream
        // endstream", the first hit fails its left boundary and the search resumes one byte after
        // it.
        const auto hit = detail::find_bytes(bytes.substr(0, end), kKeyword, from);
        if (!hit) return std::nullopt;
        if (bounded_keyword_at(bytes, *hit, kKeyword)) return hit;
        from = *hit + 1;
    }
    return std::nullopt;
}

std::optional<std::size_t> single_eol_end(std::string_view bytes, std::size_t position) {
    if (position >= bytes.size()) return std::nullopt;
    if (bytes[position] == '\r') {
        return position + 1 < bytes.size() && bytes[position + 1] == '\n' ? position + 2 : position + 1;
    }
    if (bytes[position] == '\n') return position + 1;
    return std::nullopt;
}

RawLine read_line(std::string_view bytes, std::size_t position) {
    if (position >= bytes.size()) return RawLine{{}, bytes.size()};
    // Sixteen bytes a step: cross-reference tables are read this way, line
    // by line, several times a run.
    const std::size_t end = pdf::find_first_of_four(bytes, position, '\n', '\r', '\n', '\r');
    // When no marker follows, at the end of the input, the next line starts at the input size. CR
    // LF is stepped over as one marker.
    const std::size_t next = single_eol_end(bytes, end).value_or(bytes.size());
    return RawLine{bytes.substr(position, end - position), next};
}

std::optional<StartxrefParts> final_startxref_parts(std::string_view bytes) {
    const std::size_t eof = bytes.rfind("%%EOF");
    // A "%%EOF" at offset 0 leaves no room for a "startxref" before it.
    if (eof == std::string_view::npos || eof == 0) return std::nullopt;
    // "startxref" cannot overlap the "%%EOF" found, so a match starting
    // before it lies wholly before it.
    const std::size_t keyword = bytes.substr(0, eof).rfind("startxref");
    if (keyword == std::string_view::npos) return std::nullopt;
    // Nine is the length of "startxref". Only white-space, not comments, may sit between it and
    // the digits.
    std::size_t i = keyword + 9;
    while (i < bytes.size() && is_pdf_whitespace(static_cast<unsigned char>(bytes[i]))) ++i;
    std::uint64_t value = 0;
    bool overflow = false;
    const std::size_t end = read_digits(bytes, i, value, overflow);
    // No digits, or a value past 2^64 - 1, gives nothing rather than a saturated offset.
    if (end == i || overflow) return std::nullopt;
    return StartxrefParts{i, end, value};
}

std::optional<std::uint64_t> final_startxref(std::string_view bytes) {
    const auto parts = final_startxref_parts(bytes);
    if (!parts) return std::nullopt;
    // Suppose the value is 100 and bytes 100 and 101 are a space and an LF: the offset becomes
    // 102. An offset at or past the size is returned unchanged.
    std::uint64_t offset = parts->value;
    while (offset < bytes.size() && is_pdf_whitespace(static_cast<unsigned char>(bytes[offset]))) ++offset;
    return offset;
}

std::optional<IndirectObjectHeader> indirect_object_header(std::string_view bytes,
                                                           std::size_t position) {
    // Most lines that are asked about (stream data among them) start with
    // no digit.
    if (position >= bytes.size() || !is_digit(static_cast<unsigned char>(bytes[position]))) return std::nullopt;
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    bool overflow = false;
    std::size_t i = read_digits(bytes, position, number, overflow);
    // A run too long for 64 bits fails through `overflow` before the 32-bit width test.
    if (i == position || overflow || number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    std::size_t next = skip_whitespace_and_comments(bytes, i);
    // At least one white-space or comment byte must separate the parts. "1 0obj" fails on the
    // missing gap before "obj", and "10 obj" fails because no generation follows.
    if (next == i) return std::nullopt;
    i = read_digits(bytes, next, generation, overflow);
    if (i == next || overflow || generation > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    next = skip_whitespace_and_comments(bytes, i);
    if (next == i || !bounded_keyword_at(bytes, next, "obj")) return std::nullopt;
    return IndirectObjectHeader{static_cast<std::uint32_t>(number),
                                static_cast<std::uint16_t>(generation), next + 3};
}

std::optional<SubsectionHeader> parse_subsection_header(std::string_view line) {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    bool overflow = false;
    const std::size_t first_end = read_digits(line, 0, first, overflow);
    // A line that does not start with a digit, such as " 0 5", is not a header.
    if (first_end == 0) return std::nullopt;
    std::size_t separator_end = first_end;
    while (separator_end < line.size() && !is_digit(static_cast<unsigned char>(line[separator_end])))
        ++separator_end;
    // Any run of non-digits separates the numbers, so "0\t5" and "0  5" are headers too. Only
    // single_space tells them apart from "0 5".
    if (separator_end == first_end) return std::nullopt;
    const std::size_t count_end = read_digits(line, separator_end, count, overflow);
    // The count must end the line, so "0 5 " fails here. Overflowing numbers are not rejected;
    // they arrive saturated from read_digits.
    if (count_end == separator_end || count_end != line.size()) return std::nullopt;
    const bool single_space = separator_end - first_end == 1 && line[first_end] == ' ';
    return SubsectionHeader{first, count, single_space};
}

}  // namespace tarn
