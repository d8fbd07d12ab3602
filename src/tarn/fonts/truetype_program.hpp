#pragma once
/// TrueType (sfnt) font programs: the tables the glyph checks read, taken
/// through FreeType, and the lookups in them (cmap subtables, horizontal
/// metrics), which read the raw tables themselves so that every subtable
/// format is answered the same way whatever FreeType accepts.
///
/// Everything here reads untrusted bytes and never fails on them: a table
/// that is missing or too short gives no value, and every read is checked
/// against the table it reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

/// The raw tables of an sfnt font that the glyph checks need.
struct RawTrueType {
    /// `numberOfHMetrics` of `hhea`.
    std::optional<std::uint16_t> number_of_h_metrics;
    /// `numGlyphs` of `maxp`.
    std::optional<std::uint16_t> glyph_count;
    /// `unitsPerEm` of `head`.
    std::optional<std::uint16_t> units_per_em;
    /// The `cmap` and `hmtx` tables as stored.
    std::optional<std::string> cmap;
    std::optional<std::string> hmtx;

    /// Reads the tables through FreeType (the first font of a collection).
    /// Absent when FreeType refuses the data or it is no sfnt file (a bare
    /// CFF or a Type 1 program).
    static std::optional<RawTrueType> parse(std::string_view bytes);

    /// The glyph of a character code through the Unicode and Macintosh
    /// subtables: the encoding records of platform 0, platform 1 and (3, 1)
    /// and (3, 10) are tried in the order the table lists them, and the
    /// first that maps the code to a glyph other than 0 gives it. Absent
    /// when none does (a code mapped to glyph 0 counts as unmapped).
    std::optional<std::uint32_t> glyph_index(std::uint32_t code) const;

    /// The glyph of a byte of a symbolic font: 0xF000 + byte in the (3, 0)
    /// subtables, then the byte itself in them, then the byte in the (1, 0)
    /// subtables, records in table order within each step. The first glyph
    /// other than 0 wins; absent when none is found. Microsoft Symbol comes
    /// first wherever it stands in the table, as viewers look there first.
    std::optional<std::uint32_t> glyph_index_for_symbolic_byte(std::uint8_t byte) const;

    /// The advance width of a glyph in font units: the advance of metric
    /// min(glyph, numberOfHMetrics - 1), as glyphs past the last metric share
    /// its advance. Absent unless the glyph count is known and above
    /// `glyph`, `numberOfHMetrics` is positive and `hmtx` holds that metric.
    std::optional<std::uint16_t> glyph_hor_advance(std::uint32_t glyph) const;
};

/// The glyph that the cmap subtable at `subtable_offset` (from the start of
/// the `cmap` table) gives `code`: formats 0, 2, 4, 6, 8, 10, 12 and 13.
/// Absent when the subtable does not cover the code, its format is another
/// (14 maps variation sequences, not codes) or it runs past the table; a
/// covered code may map to 0, the missing glyph. Reads are bounded by the
/// table, not by the subtable's length field, which writers often get wrong.
std::optional<std::uint32_t> cmap_glyph_index(std::string_view cmap_table, std::size_t subtable_offset,
                                              std::uint32_t code);

}  // namespace tarn
