#pragma once
/// CFF font programs (bare CFF data, as /FontFile3 holds for the Type1C and
/// CIDFontType0C subtypes): the charset and built-in encoding through
/// FreeType, glyph advance widths, and the readers of the font's own
/// structures (INDEX, DICT, FDSelect, charstring operands) that give the
/// widths of CID-keyed glyphs.
///
/// Everything here reads untrusted bytes and never fails on them: data that
/// does not parse gives no value. Every offset is checked against the data
/// and every count is bounded by the bytes it needs, so hostile data costs
/// no more than its size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

/// What a CFF program holds, as FreeType reads it.
struct ParsedCffProgram {
    /// Number of glyphs (charstrings).
    std::size_t glyph_count = 0;
    /// The Top DICT declares a registry/ordering (ROS): glyphs are CIDs.
    bool cid_keyed = false;
    /// One name per glyph index for name-keyed fonts (absent where the
    /// charset names no string); empty for CID-keyed fonts, which have no
    /// glyph names.
    std::vector<std::optional<std::string>> glyph_names;
    /// Name to glyph index; a name given to several glyphs keeps the first.
    std::map<std::string, std::uint32_t, std::less<>> glyph_by_name;
    /// The built-in encoding of a name-keyed font (standard, expert or the
    /// font's own): byte code to glyph index. Codes without a glyph (or
    /// mapped to glyph 0) are absent; all absent for CID-keyed fonts.
    std::array<std::optional<std::uint32_t>, 256> glyph_by_byte{};
    /// CID to glyph index for CID-keyed fonts; a CID given to several glyphs
    /// keeps the first.
    std::map<std::uint32_t, std::uint32_t> glyph_by_cid;
};

/// Reads a bare CFF font through FreeType's CFF driver. Absent when the
/// reader refuses the data, and for an sfnt (OpenType) wrapper, which is no
/// bare CFF.
std::optional<ParsedCffProgram> parse_cff_program(std::string_view bytes);

/// The CFF program of one font stream for one run: the decoded bytes
/// (shared with the stream cache) and the parse, done on first use and kept.
/// Not synchronised: a run reads it from one thread.
class CachedCffProgram {
public:
    explicit CachedCffProgram(std::shared_ptr<const std::string> bytes);

    /// The parsed program, or null when the data is not a CFF font. Valid as
    /// long as this object.
    const ParsedCffProgram* parsed();
    std::string_view bytes() const;

private:
    std::shared_ptr<const std::string> bytes_;
    std::optional<std::optional<ParsedCffProgram>> parsed_;
};

/// Advance width of glyph `glyph` (a glyph index) of a name-keyed CFF font,
/// in font units, as FreeType's Type 2 charstring evaluator determines it;
/// the low 16 bits of the integral advance, as a 16-bit metric would hold
/// it. Absent when the reader refuses the font, for a CID-keyed font (whose
/// glyphs FreeType addresses by CID, see `cff_cid_glyph_width`), for a glyph
/// beyond the charstrings and for a charstring the evaluator rejects.
std::optional<std::uint16_t> cff_type1_glyph_width(std::string_view bytes, std::uint32_t glyph);
/// The same for several glyphs, one result per glyph, opening the font once.
std::vector<std::optional<std::uint16_t>> cff_type1_glyph_widths(std::string_view bytes,
                                                                 std::span<const std::uint32_t> glyphs);

/// An INDEX of the CFF format: a 16-bit count, an offset size of 1 to 4,
/// count + 1 offsets counted from the byte before the item data. Items are
/// read on demand so that a large CharStrings INDEX costs nothing to open.
/// Views into the data given to `cff_index`, which must outlive this.
struct CffIndex {
    std::string_view data;
    std::uint32_t count = 0;
    std::uint8_t offset_size = 0;
    /// Where the offset array starts.
    std::size_t offsets_at = 0;
    /// The byte after the INDEX: where the next structure begins.
    std::size_t end = 0;

    /// Item `i`: absent beyond the count or when its offsets are out of
    /// order or outside the item data.
    std::optional<std::string_view> item(std::uint32_t i) const;
};

/// The INDEX at `offset`: absent when its header or offset array runs past
/// the data, the offset size is not 1 to 4, or the last offset (which gives
/// the INDEX's end) is zero or points past the data. An empty INDEX is the
/// two bytes of its zero count.
std::optional<CffIndex> cff_index(std::string_view data, std::size_t offset);

/// A DICT: operator to its operands. Escaped operators (12 x) are
/// `cff_escaped_operator(x)`. When an operator repeats, the later one holds.
using CffDict = std::map<std::uint16_t, std::vector<double>>;
constexpr std::uint16_t cff_escaped_operator(std::uint8_t second) { return static_cast<std::uint16_t>(1200 + second); }

/// Operators the width reader needs.
inline constexpr std::uint16_t kCffCharStrings = 17;
inline constexpr std::uint16_t kCffPrivate = 18;
inline constexpr std::uint16_t kCffDefaultWidthX = 20;
inline constexpr std::uint16_t kCffNominalWidthX = 21;
inline constexpr std::uint16_t kCffFdArray = cff_escaped_operator(36);
inline constexpr std::uint16_t kCffFdSelect = cff_escaped_operator(37);

/// Parses DICT data. Absent when an operand is cut short or malformed, an
/// escape byte ends the data, or a reserved byte (22 to 27, 31, 255) stands
/// where an operator or operand should be. Operands after the last
/// operator belong to nothing and are dropped.
std::optional<CffDict> cff_dict(std::string_view data);

/// The offset operand of `op` (its last operand: the only one of CharStrings,
/// FDArray and FDSelect, the second of Private) when it is a non-negative
/// integer; absent otherwise or when the operator is missing.
std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op);

/// Reads one number at `pos` and moves `pos` past it: 32 to 246 is b - 139;
/// 247 to 250 and 251 to 254 the two-byte forms; 28 a signed 16-bit value;
/// 29 a signed 32-bit value; 30 a real in nibbles (DICT data); 255 a 16.16
/// fixed value (charstrings). Absent (and `pos` unchanged) for any other
/// byte and for a number cut short by the end of the data. Callers decide
/// which bytes are operators: in a charstring 29 and 30 are operators and
/// never reach this.
std::optional<double> cff_number(std::string_view data, std::size_t& pos);

/// The font DICT index of `glyph` from the FDSelect at `offset`: format 0
/// (a byte per glyph) or 3 (ranges with a sentinel). Absent for other
/// formats, a glyph not below `glyph_count` or not covered by the ranges,
/// and data that runs past the end.
std::optional<std::uint32_t> cff_fd_select(std::string_view data, std::size_t offset, std::uint32_t glyph,
                                           std::size_t glyph_count);

/// The advance width of a Type 2 charstring, from the operands before its
/// first operator: `nominal` plus the first operand when that operator has
/// one operand more than it takes (an odd count for the stem and mask
/// operators, three for rmoveto, two for hmoveto and vmoveto, one or five
/// for endchar), `default_width` otherwise. Absent for an empty charstring,
/// one without an operator, and a number cut short.
///
/// Subroutines are not followed: a charstring that opens with a call has
/// the default width, as most writers keep the width out of subroutines.
std::optional<double> cff_charstring_width(std::string_view charstring, double nominal, double default_width);

/// Advance width of glyph `glyph` (a glyph index) of a CID-keyed CFF font,
/// read from the font's own structures: the CharStrings, FDArray and
/// FDSelect of the Top DICT, the glyph's font DICT's Private DICT
/// (`defaultWidthX` and `nominalWidthX`, both 0 when absent; a font DICT
/// without Private has both 0) and the glyph's charstring. Absent when any
/// of these is missing or malformed (a name-keyed font has no FDSelect).
std::optional<double> cff_cid_glyph_width(std::string_view bytes, std::uint32_t glyph);

}  // namespace tarn
