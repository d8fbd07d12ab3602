#pragma once
/// Byte-level helpers shared by the raw scanner, the repair pass before
/// loading and the content checks. They look at the input exactly as
/// written: nothing is normalised, and every position is an offset into the
/// view the caller passes.
///
/// None of them allocates, and each reads at most what it is asked about
/// (a keyword, a line, a number) plus the white-space and comments around it.
/// Positions at or past the end are accepted and simply find nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdf/lexer.hpp"

namespace tarn {

/// NUL, TAB, LF, FF, CR and space. (By table: these are asked about for
/// nearly every byte the raw scan reads.)
constexpr bool is_pdf_whitespace(unsigned char byte) {
    return pdf::detail::kPdfByteClass[byte] == pdf::detail::kPdfWhite;
}

/// White-space or one of the delimiters % ( ) / < > [ ] { }.
constexpr bool is_pdf_boundary(unsigned char byte) {
    return pdf::detail::kPdfByteClass[byte] != pdf::detail::kPdfRegular;
}

/// True when `keyword` is written at `position` and the bytes on either side
/// of it, where they exist, are boundaries ("endobj" in "xendobj" or
/// "endobjx" does not count; at the start or end of the input it does).
bool bounded_keyword_at(std::string_view bytes, std::size_t position, std::string_view keyword);

/// The first bounded "endstream" that lies wholly inside [start, end), or
/// nothing. `end` is clamped to the input; the boundary bytes around a match
/// are read from the whole input. Linear in the range.
std::optional<std::size_t> find_bounded_keyword(std::string_view bytes, std::size_t start,
                                                std::size_t end);

/// The end of the one end-of-line marker at `position` (CR LF counts as one,
/// so does a lone CR or LF), or nothing when no marker starts there.
std::optional<std::size_t> single_eol_end(std::string_view bytes, std::size_t position);

/// One line of the input.
struct RawLine {
    /// The bytes from the start position up to the end-of-line marker (or the
    /// end of the input), without the marker.
    std::string_view text;
    /// Where the next line starts: after the marker (see `single_eol_end`),
    /// or the input size when the line runs to the end.
    std::size_t next = 0;
};

/// The line starting at `position`. At or past the end of the input the line
/// is empty and `next` is the input size, so a loop over lines always
/// advances while it is inside the input.
RawLine read_line(std::string_view bytes, std::size_t position);

/// Where the final "startxref" value is written.
struct StartxrefParts {
    /// The digit run: [digits_start, digits_end).
    std::size_t digits_start = 0;
    std::size_t digits_end = 0;
    /// The digits as an unsigned number.
    std::uint64_t value = 0;
};

/// The last "%%EOF" of the input; before it, the last "startxref"; after
/// that keyword, white-space, then a run of decimal digits. Nothing when one
/// of these is missing or the digits do not fit 64 bits.
std::optional<StartxrefParts> final_startxref_parts(std::string_view bytes);

/// The final "startxref" value moved forward over white-space when it points
/// inside the input: the offset the file really points at. A value at or
/// beyond the end is returned unchanged.
std::optional<std::uint64_t> final_startxref(std::string_view bytes);

/// An "N G obj" header.
struct IndirectObjectHeader {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;
    /// The offset just after "obj".
    std::size_t after_obj = 0;
};

/// Reads an object header at `position`: a decimal object number (32 bits),
/// white-space and comments, a decimal generation (16 bits), white-space and
/// comments, and a bounded "obj". Nothing when any part is missing or a
/// number does not fit its width. The caller decides whether `position` is a
/// line start.
std::optional<IndirectObjectHeader> indirect_object_header(std::string_view bytes,
                                                           std::size_t position);

/// A cross-reference subsection header such as "0 5".
struct SubsectionHeader {
    /// The first object number (saturating at the largest value).
    std::uint64_t first = 0;
    /// The number of entries that follow (saturating at the largest value).
    std::uint64_t count = 0;
    /// The two numbers are separated by exactly one space.
    bool single_space = false;
};

/// Reads a whole line (without its end-of-line marker) as a subsection
/// header: a digit run, a run of non-digits, and a digit run that reaches the
/// end of the line. "0  5" is a header with two separator bytes; "0 5 " and
/// " 0 5" are not headers.
std::optional<SubsectionHeader> parse_subsection_header(std::string_view line);

}  // namespace tarn
