/*
 * Reads the head, hhea, maxp, cmap and hmtx tables of an sfnt program through FreeType and answers
 * glyph and advance-width questions from those raw bytes. parse loads each table on its own, so
 * one absent or oversized table only empties its own field. Character lookups go from glyph_index
 * or glyph_index_for_symbolic_byte through first_glyph, which walks the encoding records, to
 * cmap_glyph_index, which hands each subtable to the decoder for its format. All reads go through
 * fits or read_be, so reading past a table gives no value.
 */
#include "tarn/fonts/truetype_program.hpp"

#include "tarn/fonts/freetype_face.hpp"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <limits>

namespace tarn {

namespace {

// Whether [pos, pos + length) lies inside data, without overflow.
bool fits(std::string_view data, std::size_t pos, std::size_t length) {
    // Checking pos first keeps size minus pos from wrapping, and comparing length to the remainder
    // avoids computing pos plus length, which could overflow.
    return pos <= data.size() && length <= data.size() - pos;
}

std::optional<std::uint32_t> read_be(std::string_view data, std::size_t pos, std::size_t width) {
    if (!fits(data, pos, width)) return std::nullopt;
    std::uint32_t value = 0;
    // Big-endian: the bytes 0x01 0x02 give 0x0102, which is 258. A width of at most 4 fits in 32
    // bits.
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<std::uint8_t>(data[pos + i]);
    return value;
}

std::optional<std::uint32_t> u16(std::string_view data, std::size_t pos) { return read_be(data, pos, 2); }
std::optional<std::uint32_t> u32(std::string_view data, std::size_t pos) { return read_be(data, pos, 4); }

std::optional<std::string> load_table(FT_Face face, FT_ULong tag, std::size_t data_size) {
    FT_ULong length = 0;
    // A null buffer makes FreeType report only the table's length, which sizes the buffer for the
    // second call.
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return std::nullopt;
    // A table the directory claims to be longer than the file cannot be
    // read; refusing it here keeps the buffer bounded by the input.
    if (length > data_size) return std::nullopt;
    std::string table(length, '\0');
    // A zero-length table skips the second load and comes back as an empty string.
    if (length != 0 &&
        FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0)
        return std::nullopt;
    return table;
}

// The offsets passed in are the field positions within head (18), hhea (34) and maxp (4).
std::optional<std::uint16_t> table_u16(const std::optional<std::string>& table, std::size_t pos) {
    if (!table) return std::nullopt;
    const auto value = u16(*table, pos);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// A glyph id plus a delta, modulo 65536 as the 16-bit formats define it.
std::uint32_t add_delta(std::uint32_t glyph, std::uint32_t delta) { return (glyph + delta) & 0xFFFF; }

std::optional<std::uint32_t> format0(std::string_view t, std::size_t at, std::uint32_t code) {
    if (code > 0xFF) return std::nullopt;
    // After the 6-byte header (format, length, language) come 256 one-byte glyph ids, so code 65
    // reads the byte at at + 71.
    return read_be(t, at + 6 + code, 1);
}

std::optional<std::uint32_t> format2(std::string_view t, std::size_t at, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    const std::uint32_t high = code >> 8;
    const std::uint32_t low = code & 0xFF;
    const std::size_t keys = at + 6;
    // subHeaderKeys is 256 uint16 values (512 bytes), and the 8-byte subHeaders follow it.
    const std::size_t headers = keys + 512;
    std::size_t header = headers;
    if (high == 0) {
        // A one-byte code uses subHeader 0, and only when the byte is not
        // the first byte of two-byte codes.
        const auto key = u16(t, keys + 2 * low);
        if (!key || *key != 0) return std::nullopt;
    } else {
        const auto key = u16(t, keys + 2 * high);
        // A high byte that selects subHeader 0 is a one-byte code: no
        // two-byte code starts with it.
        if (!key || *key / 8 == 0) return std::nullopt;
        // A key is a byte offset into the subHeaders, so key / 8 selects a subHeader. For code
        // 0x8140, the key at keys + 0x102 equal to 8 selects subHeader 1 at headers + 8.
        header += (*key / 8) * 8;
    }
    const auto first = u16(t, header);
    const auto count = u16(t, header + 2);
    const auto delta = u16(t, header + 4);
    const auto range_offset = u16(t, header + 6);
    if (!first || !count || !delta || !range_offset) return std::nullopt;
    // The low byte must fall within [firstCode, firstCode + entryCount); writing the test as low -
    // first >= count cannot underflow because low >= first is checked first.
    if (low < *first || low - *first >= *count) return std::nullopt;
    // idRangeOffset counts from its own position.
    const auto glyph = u16(t, header + 6 + *range_offset + 2 * (low - *first));
    if (!glyph) return std::nullopt;
    // A glyph of 0 stays the missing glyph; any other glyph gets idDelta added modulo 65536.
    return *glyph == 0 ? 0 : add_delta(*glyph, *delta);
}

std::optional<std::uint32_t> format4(std::string_view t, std::size_t at, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    const auto seg_count_x2 = u16(t, at + 6);
    if (!seg_count_x2) return std::nullopt;
    const std::size_t segments = *seg_count_x2 / 2;
    const std::size_t ends = at + 14;
    // endCode starts at at + 14. With segCountX2 = 4 there are 2 segments: ends at +14, starts at
    // +20, deltas at +24 and range offsets at +28.
    const std::size_t starts = ends + 2 * segments + 2;  // after reservedPad
    const std::size_t deltas = starts + 2 * segments;
    const std::size_t range_offsets = deltas + 2 * segments;
    // The arrays sit in that order, so checking that the last array fits also covers the earlier
    // three, which is why the loop dereferences u16 unchecked.
    if (segments == 0 || !fits(t, range_offsets, 2 * segments)) return std::nullopt;
    // The first segment whose end reaches the code is the only candidate.
    for (std::size_t i = 0; i < segments; ++i) {
        if (*u16(t, ends + 2 * i) < code) continue;
        const std::uint32_t start = *u16(t, starts + 2 * i);
        if (code < start) return std::nullopt;
        const std::uint32_t delta = *u16(t, deltas + 2 * i);
        const std::uint32_t range_offset = *u16(t, range_offsets + 2 * i);
        // With no range offset the glyph is the code plus delta: code 0x41 with delta 0xFFE3 gives
        // 0x24.
        if (range_offset == 0) return add_delta(code, delta);
        const auto glyph = u16(t, range_offsets + 2 * i + range_offset + 2 * (code - start));
        if (!glyph) return std::nullopt;
        return *glyph == 0 ? 0 : add_delta(*glyph, delta);
    }
    return std::nullopt;
}

// Used for formats 6 and 10. With first 32 and count 3, only codes 32..34 read an entry.
std::optional<std::uint32_t> trimmed_array(std::string_view t, std::size_t array, std::uint32_t first,
                                           std::uint32_t count, std::uint32_t code) {
    if (code < first || code - first >= count) return std::nullopt;
    return u16(t, array + 2 * static_cast<std::size_t>(code - first));
}

// Groups of (startCharCode, endCharCode, startGlyphID); `constant` is
// format 13, where the whole group maps to one glyph. Only the groups that
// fit in the table are read, so a huge count costs nothing.
std::optional<std::uint32_t> groups(std::string_view t, std::size_t count_at, std::uint32_t code, bool constant) {
    const auto count = u32(t, count_at);
    if (!count) return std::nullopt;
    const std::size_t first = count_at + 4;
    // This keeps the subtraction below non-negative. n counts only whole 12-byte groups inside the
    // table, so the unchecked u32 reads in the loop stay in range.
    if (first > t.size()) return std::nullopt;
    const std::size_t n = std::min<std::size_t>(*count, (t.size() - first) / 12);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t g = first + 12 * i;
        const std::uint32_t start = *u32(t, g);
        const std::uint32_t end = *u32(t, g + 4);
        if (code < start || code > end) continue;
        const std::uint32_t glyph = *u32(t, g + 8);
        if (constant) return glyph;
        // If start glyph plus offset would pass 2^32 - 1, no value is returned instead of
        // wrapping.
        if (code - start > std::numeric_limits<std::uint32_t>::max() - glyph) return std::nullopt;
        return glyph + (code - start);
    }
    return std::nullopt;
}

bool unicode_record(std::uint32_t platform, std::uint32_t encoding) {
    // Platforms 0 and 1 match with any encoding id; platform 3 matches only encodings 1 and 10.
    return platform == 0 || platform == 1 || (platform == 3 && (encoding == 1 || encoding == 10));
}

// Looks `code` up in every record `accept` selects, in table order; the
// first glyph other than 0 wins.
template <typename Accept>
std::optional<std::uint32_t> first_glyph(std::string_view table, Accept accept, std::uint32_t code) {
    // numTables sits at offset 2, after the version, and each 8-byte record starts at offset 4.
    const auto count = u16(table, 2);
    if (!count) return std::nullopt;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t record = 4 + 8 * i;
        const auto platform = u16(table, record);
        const auto encoding = u16(table, record + 2);
        const auto offset = u32(table, record + 4);
        // A truncated record ends the scan, since every later record lies further into the table.
        if (!platform || !encoding || !offset) break;
        if (!accept(*platform, *encoding)) continue;
        // A record mapping the code to 0 does not end the search, so a later subtable can still
        // supply a real glyph.
        if (const auto glyph = cmap_glyph_index(table, *offset, code); glyph && *glyph != 0) return glyph;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> cmap_glyph_index(std::string_view t, std::size_t at, std::uint32_t code) {
    const auto format = u16(t, at);
    if (!format) return std::nullopt;
    switch (*format) {
    case 0: return format0(t, at, code);
    case 2: return format2(t, at, code);
    case 4: return format4(t, at, code);
    case 6: {
        const auto first = u16(t, at + 6);
        const auto count = u16(t, at + 8);
        if (!first || !count) return std::nullopt;
        return trimmed_array(t, at + 10, *first, *count, code);
    }
    case 8: {
        // Header (12 bytes) and the 8192-byte is32 bitmap precede the groups.
        if (at > std::numeric_limits<std::size_t>::max() - 12 - 8192) return std::nullopt;
        return groups(t, at + 12 + 8192, code, false);
    }
    case 10: {
        // Format 10 keeps startCharCode at +12 and numChars at +16, and its glyph array starts at
        // +20.
        const auto first = u32(t, at + 12);
        const auto count = u32(t, at + 16);
        if (!first || !count) return std::nullopt;
        return trimmed_array(t, at + 20, *first, *count, code);
    }
    // Formats 12 and 13 keep numGroups at +12, with groups right after it.
    case 12: return groups(t, at + 12, code, false);
    case 13: return groups(t, at + 12, code, true);
    default: return std::nullopt;
    }
}

std::optional<RawTrueType> RawTrueType::parse(std::string_view bytes) {
    FreeTypeFace holder(bytes, nullptr);
    FT_Face face = holder.get();
    // Only sfnt faces have these tables; anything else returns no font at all.
    if (!face || !FT_IS_SFNT(face)) return std::nullopt;
    RawTrueType font;
    // Each field is filled independently, so a missing head, hhea or maxp leaves only that count
    // absent.
    font.units_per_em = table_u16(load_table(face, TTAG_head, bytes.size()), 18);
    font.number_of_h_metrics = table_u16(load_table(face, TTAG_hhea, bytes.size()), 34);
    font.glyph_count = table_u16(load_table(face, TTAG_maxp, bytes.size()), 4);
    font.cmap = load_table(face, TTAG_cmap, bytes.size());
    font.hmtx = load_table(face, TTAG_hmtx, bytes.size());
    return font;
}

std::optional<std::uint32_t> RawTrueType::glyph_index(std::uint32_t code) const {
    if (!cmap) return std::nullopt;
    return first_glyph(*cmap, unicode_record, code);
}

std::optional<std::uint32_t> RawTrueType::glyph_index_for_symbolic_byte(std::uint8_t byte) const {
    if (!cmap) return std::nullopt;
    const auto microsoft_symbol = [](std::uint32_t p, std::uint32_t e) { return p == 3 && e == 0; };
    // Byte 0x41 tries 0xF041 and then 0x41 in the (3, 0) subtables, before falling back to (1, 0)
    // with the byte.
    for (const std::uint32_t code : {0xF000u + byte, static_cast<std::uint32_t>(byte)}) {
        if (const auto glyph = first_glyph(*cmap, microsoft_symbol, code)) return glyph;
    }
    return first_glyph(*cmap, [](std::uint32_t p, std::uint32_t e) { return p == 1 && e == 0; }, byte);
}

std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint32_t glyph) const {
    // The zero check on numberOfHMetrics keeps the subtraction below from wrapping.
    if (!glyph_count || glyph >= *glyph_count || !number_of_h_metrics || *number_of_h_metrics == 0 || !hmtx)
        return std::nullopt;
    // Each longHorMetric is 4 bytes with the advance first. With 10 metrics, glyph 25 uses metric
    // 9 at offset 36.
    const std::size_t metric = std::min<std::uint32_t>(glyph, *number_of_h_metrics - 1u);
    const auto advance = u16(*hmtx, 4 * metric);
    if (!advance) return std::nullopt;
    return static_cast<std::uint16_t>(*advance);
}

}  // namespace tarn
