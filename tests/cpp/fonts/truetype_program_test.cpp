/*
 * Exercises the TrueType program reader: glyph lookup inside one cmap subtable at a byte offset,
 * the choice among a cmap's encoding records for code points and for symbolic bytes, horizontal
 * advances from hmtx, and parsing of a fixture font. The helpers at the top build subtables byte
 * by byte in big-endian order, so each test states its mapping as plain numbers and checks the
 * reader against hand-traced results. Table-driven cases carry a label or the input, which gtest
 * prints when an expectation fails. Truncated and over-declared inputs are expected to give
 * std::nullopt rather than a glyph.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/font_fixtures.hpp"
#include "tarn/fonts/truetype_program.hpp"

namespace tarn {
namespace {

using namespace std::string_literals;

// Keeps only the low 16 bits of v, high byte first; be16(0x1234) yields the bytes 0x12, 0x34.
std::string be16(std::uint32_t v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
// Big-endian 32-bit value as two be16 halves, so be32(0x10000) yields 00 01 00 00.
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// Builds a format 0 subtable: format, length 262 (six header bytes plus 256 glyph bytes) and
// language 0, then one glyph byte per code; codes not listed stay glyph 0.
std::string format0(std::vector<std::pair<std::uint8_t, std::uint8_t>> glyphs) {
    std::string array(256, '\0');
    for (const auto& [code, glyph] : glyphs) array[code] = static_cast<char>(glyph);
    return be16(0) + be16(262) + be16(0) + array;
}

// One-byte codes 0x41-0x42 through subHeader 0 (glyphs 5, 6); two-byte
// codes 0x8140-0x8142 through subHeader 1 (glyphs 1, 0, 2 plus delta 10).
std::string format2() {
    // Each subHeaderKey holds a subHeader index times 8: high byte 0x81 selects subHeader 1, and
    // every other high byte selects subHeader 0.
    std::string keys;
    for (int high = 0; high < 256; ++high) keys += be16(high == 0x81 ? 8 : 0);
    // Offsets from the subtable start: 6 header bytes plus 512 key bytes put the subHeaders at
    // 518, and two 8-byte subHeaders put the glyph array at 534.
    const std::size_t headers = 6 + keys.size();
    const std::size_t arrays = headers + 16;
    // idRangeOffset counts from the field itself (6 bytes into a subHeader).
    const std::string header0 =
        be16(0x41) + be16(2) + be16(0) + be16(static_cast<std::uint32_t>(arrays - (headers + 6)));
    // subHeader 1 covers second bytes 0x40-0x42 with idDelta 10; its range starts 4 bytes into the
    // glyph array, past subHeader 0's two entries, counted from its own idRangeOffset field at
    // headers + 14. For example, 0x8140 reads glyph 1 and adds 10 to get 11.
    const std::string header1 =
        be16(0x40) + be16(3) + be16(10) + be16(static_cast<std::uint32_t>(arrays + 4 - (headers + 8 + 6)));
    // Five glyph ids: 5 and 6 for subHeader 0, then 1, 0 and 2 for subHeader 1.
    const std::string glyphs = be16(5) + be16(6) + be16(1) + be16(0) + be16(2);
    const std::string body = keys + header0 + header1 + glyphs;
    // The length counts the format, length and language fields plus the body.
    return be16(2) + be16(static_cast<std::uint32_t>(6 + body.size())) + be16(0) + body;
}

// One format 4 segment; the tests list segments by ascending code and close with a 0xFFFF segment,
// as format 4 expects.
struct Segment {
    std::uint16_t start, end, delta;
    std::vector<std::uint16_t> glyphs;  // empty: mapped by the delta alone
};

// Builds a format 4 subtable; the end, start and delta arrays follow segment order, and segments
// with glyphs append their entries to one shared glyph array.
std::string format4(const std::vector<Segment>& segments) {
    const std::size_t n = segments.size();
    std::string ends, starts, deltas, range_offsets, glyph_array;
    for (const auto& s : segments) {
        ends += be16(s.end);
        starts += be16(s.start);
        deltas += be16(s.delta);
    }
    // Each idRangeOffset is a byte distance from its own field: n - i two-byte entries remain in
    // the offset array, plus the glyph bytes already written. With four segments, segment 1 is the
    // first with glyphs and gets 2 * 3 + 0 = 6.
    for (std::size_t i = 0; i < n; ++i) {
        if (segments[i].glyphs.empty()) {
            range_offsets += be16(0);
            continue;
        }
        // From this segment's idRangeOffset to its glyphs in the array.
        range_offsets += be16(static_cast<std::uint32_t>(2 * (n - i) + glyph_array.size()));
        for (const auto g : segments[i].glyphs) glyph_array += be16(g);
    }
    // language, segCountX2, searchRange, entrySelector, rangeShift, then the
    // arrays with reservedPad after the end codes.
    const std::string body = be16(0) + be16(static_cast<std::uint32_t>(2 * n)) + be16(0) + be16(0) + be16(0) + ends +
                             be16(0) + starts + deltas + range_offsets + glyph_array;
    // The length adds the 4 bytes of format and length to the body, which already holds language.
    return be16(4) + be16(static_cast<std::uint32_t>(4 + body.size())) + body;
}

// Format 6: format, length (10 header bytes plus 2 per glyph), language, firstCode and entryCount,
// then glyphs for consecutive codes from first.
std::string format6(std::uint16_t first, const std::vector<std::uint16_t>& glyphs) {
    std::string out = be16(6) + be16(static_cast<std::uint32_t>(10 + 2 * glyphs.size())) + be16(0) + be16(first) +
                      be16(static_cast<std::uint32_t>(glyphs.size()));
    for (const auto g : glyphs) out += be16(g);
    return out;
}

// Format 10: a 16-bit format and reserved field, then a 32-bit length (20 header bytes plus 2 per
// glyph), language, startCharCode and numChars.
std::string format10(std::uint32_t first, const std::vector<std::uint16_t>& glyphs) {
    std::string out = be16(10) + be16(0) + be32(static_cast<std::uint32_t>(20 + 2 * glyphs.size())) + be32(0) +
                      be32(first) + be32(static_cast<std::uint32_t>(glyphs.size()));
    for (const auto g : glyphs) out += be16(g);
    return out;
}

// A code range from start through end; glyph belongs to the first code in formats 8 and 12, and to
// every code in the range in format 13.
struct Group {
    std::uint32_t start, end, glyph;
};

// Formats 12 and 13; `declared` overrides the stored group count.
std::string groups_format(std::uint16_t format, const std::vector<Group>& groups,
                          std::optional<std::uint32_t> declared = std::nullopt) {
    // The header is a 16-bit format and reserved field, then a 32-bit length (16 bytes plus 12 per
    // group), language and group count; the length counts the stored groups even when declared
    // differs.
    std::string out = be16(format) + be16(0) + be32(static_cast<std::uint32_t>(16 + 12 * groups.size())) + be32(0) +
                      be32(declared.value_or(static_cast<std::uint32_t>(groups.size())));
    for (const auto& g : groups) out += be32(g.start) + be32(g.end) + be32(g.glyph);
    return out;
}

// Writes the length and language as zero, an 8192-byte is32 bitmap of zeros, then the group count
// and the groups.
std::string format8(const std::vector<Group>& groups) {
    std::string out = be16(8) + be16(0) + be32(0) + be32(0) + std::string(8192, '\0') +
                      be32(static_cast<std::uint32_t>(groups.size()));
    for (const auto& g : groups) out += be32(g.start) + be32(g.end) + be32(g.glyph);
    return out;
}

// Each case gives a subtable, the offset where it starts within the string, a code and the
// expected glyph; std::nullopt means no mapping, while an explicit glyph 0 comes back as 0.
TEST(TrueTypeCmapSubtable, LooksCodesUpInEveryFormat) {
    const std::string f0 = format0({{0x41, 7}, {0xFF, 9}});
    const std::string f2 = format2();
    const std::string f4 = format4({
        {0x41, 0x43, static_cast<std::uint16_t>(-0x40), {}},  // 0x41-0x43 -> 1-3
        {0x50, 0x52, 1, {9, 0, 11}},                          // -> 10, 0 (stays 0), 12
        {0x60, 0x60, 0xFFF0, {}},                             // the delta wraps: 0x50
        {0xFFFF, 0xFFFF, 1, {}},
    });
    const std::string f6 = format6(0x20, {3, 4, 5});
    // Covers only 0x10000 and 0x10001, so 0x10002 lies past the array.
    const std::string f10 = format10(0x10000, {7, 8});
    // Sequential groups: 0x42 maps to 1 + (0x42 - 0x41) = 2, and 0x1F601 to 100 + 1 = 101.
    const std::string f12 = groups_format(12, {{0x41, 0x5A, 1}, {0x1F600, 0x1F601, 100}});
    const std::string f13 = groups_format(13, {{0x4E00, 0x9FFF, 42}});
    // Group 0x10000-0x10010 starts at glyph 20, so 0x10003 maps to 20 + 3 = 23.
    const std::string f8 = format8({{0x10000, 0x10010, 20}});
    // A glyph id that would pass 2^32 is no glyph.
    const std::string f12_overflow = groups_format(12, {{0, 0xFFFFFFFF, 0xFFFFFFFF}});
    // Declares three groups, holds one: only what is there is read.
    const std::string f12_short = groups_format(12, {{0x41, 0x41, 3}}, 3);
    // Format 14 with length 10 and zero variation selector records.
    const std::string f14 = be16(14) + be32(10) + be32(0);
    // Four bytes precede the format 6 subtable, which is looked up at offset 4 within the whole
    // string.
    const std::string prefixed = "\x00\x00\x00\x00"s + f6;
    const struct {
        const char* what;
        const std::string& table;
        std::size_t offset;
        std::uint32_t code;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"0: mapped", f0, 0, 0x41, 7},
        {"0: last byte", f0, 0, 0xFF, 9},
        {"0: unmapped byte is glyph 0", f0, 0, 0x42, 0},
        {"0: beyond a byte", f0, 0, 0x141, std::nullopt},
        {"2: one byte", f2, 0, 0x41, 5},
        {"2: one byte, second", f2, 0, 0x42, 6},
        {"2: one byte outside subHeader 0", f2, 0, 0x43, std::nullopt},
        {"2: a lead byte alone", f2, 0, 0x81, std::nullopt},
        {"2: two bytes", f2, 0, 0x8140, 11},
        {"2: two bytes to glyph 0", f2, 0, 0x8141, 0},
        {"2: two bytes, last", f2, 0, 0x8142, 12},
        {"2: two bytes outside the range", f2, 0, 0x8143, std::nullopt},
        {"2: a high byte that is no lead byte", f2, 0, 0x8240, std::nullopt},
        {"2: beyond 16 bits", f2, 0, 0x18140, std::nullopt},
        {"4: delta", f4, 0, 0x41, 1},
        {"4: delta, segment end", f4, 0, 0x43, 3},
        {"4: before the first segment", f4, 0, 0x40, std::nullopt},
        {"4: between segments", f4, 0, 0x44, std::nullopt},
        {"4: glyph array", f4, 0, 0x50, 10},
        {"4: glyph array zero", f4, 0, 0x51, 0},
        {"4: glyph array end", f4, 0, 0x52, 12},
        {"4: delta modulo 65536", f4, 0, 0x60, 0x50},
        {"4: beyond 16 bits", f4, 0, 0x10041, std::nullopt},
        {"6: first", f6, 0, 0x20, 3},
        {"6: last", f6, 0, 0x22, 5},
        {"6: before", f6, 0, 0x1F, std::nullopt},
        {"6: after", f6, 0, 0x23, std::nullopt},
        {"6: at an offset", prefixed, 4, 0x21, 4},
        {"8: group", f8, 0, 0x10003, 23},
        {"10: trimmed array", f10, 0, 0x10001, 8},
        {"10: after", f10, 0, 0x10002, std::nullopt},
        {"12: first group", f12, 0, 0x42, 2},
        {"12: astral group", f12, 0, 0x1F601, 101},
        {"12: no group", f12, 0, 0x60, std::nullopt},
        {"12: glyph overflow", f12_overflow, 0, 5, std::nullopt},
        {"12: groups declared but missing", f12_short, 0, 0x41, 3},
        {"13: one glyph for the group", f13, 0, 0x5000, 42},
        {"13: outside", f13, 0, 0x4DFF, std::nullopt},
        {"14 maps no codes", f14, 0, 0x41, std::nullopt},
        {"offset past the table", f6, 100, 0x20, std::nullopt},
        {"format cut short", f6, f6.size() - 1, 0x20, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cmap_glyph_index(c.table, c.offset, c.code), c.expected) << c.what;
}

// Each table stops short of the bytes its lookup needs. For example, the format 4 cut at 20 bytes
// keeps the 14-byte header, the end codes and reservedPad, but no start codes.
TEST(TrueTypeCmapSubtable, TruncatedSubtablesGiveNothing) {
    const std::string f4 = format4({{0x41, 0x43, 0, {1, 2, 3}}, {0xFFFF, 0xFFFF, 1, {}}});
    const std::string f2 = format2();
    const std::string f6 = format6(0x20, {3, 4, 5});
    // Dropping the last 2 bytes removes glyph 3 for 0x43 in format 4 and glyph 2 for 0x8142 in
    // format 2; 200 bytes ends inside format 2's key array; 0x41 + 6 bytes ends just before format
    // 0's glyph for 0x41.
    const struct {
        const char* what;
        std::string table;
        std::uint32_t code;
    } cases[] = {
        {"4: segment arrays cut", f4.substr(0, 20), 0x41},
        {"4: glyph array cut", f4.substr(0, f4.size() - 2), 0x43},
        {"4: no segments", be16(4) + be16(14) + be16(0) + be16(0) + std::string(8, '\0'), 0x41},
        {"2: keys cut", f2.substr(0, 200), 0x8140},
        {"2: glyphs cut", f2.substr(0, f2.size() - 2), 0x8142},
        {"6: array cut", f6.substr(0, f6.size() - 1), 0x22},
        {"0: array cut", format0({{0x41, 7}}).substr(0, 0x41 + 6), 0x41},
    };
    for (const auto& c : cases) EXPECT_EQ(cmap_glyph_index(c.table, 0, c.code), std::nullopt) << c.what;
}

// One encoding record and the subtable its offset will point to.
struct Record {
    std::uint16_t platform, encoding;
    std::string subtable;
};

// A cmap table with its records in the given order.
std::string cmap_table(const std::vector<Record>& records) {
    // Version 0, then numTables.
    std::string head = be16(0) + be16(static_cast<std::uint32_t>(records.size()));
    std::string body;
    // Subtables follow the 4-byte header and 8 bytes per record; each offset is this start plus
    // the subtable bytes already appended, so with two records the second subtable sits at 20 plus
    // the size of the first.
    const std::size_t start = 4 + 8 * records.size();
    for (const auto& r : records) {
        head += be16(r.platform) + be16(r.encoding) + be32(static_cast<std::uint32_t>(start + body.size()));
        body += r.subtable;
    }
    return head + body;
}

// Records are tried in stored order rather than ranked by platform: (3, 1) wins for 0x41 although
// (0, 3) also maps it.
TEST(TrueTypeGlyphIndex, TheFirstRecordInTableOrderWithAGlyphWins) {
    RawTrueType font;
    font.cmap = cmap_table({
        {3, 0, format6(0x41, {9, 9, 9, 9, 9})},  // symbolic: never read for codes
        {3, 1, format6(0x41, {1, 0})},        // 0x42 explicitly unmapped here
        {2, 1, format6(0x41, {8, 8, 8, 8, 8})},  // not a Unicode or Macintosh record
        {0, 3, format6(0x41, {2, 2, 3})},
        {1, 0, format6(0x41, {4, 4, 4, 4})},
        {3, 10, groups_format(12, {{0x1F600, 0x1F600, 6}})},
    });
    const struct {
        std::uint32_t code;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {0x41, 1},                // (3, 1) comes first
        {0x42, 2},                // (3, 1) gives 0, (0, 3) a glyph
        {0x43, 3},                // (0, 3)
        {0x44, 4},                // only (1, 0) has it
        {0x1F600, 6},             // (3, 10)
        {0x45, std::nullopt},     // only the symbolic and platform 2 records have it
        {0x1F601, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(font.glyph_index(c.code), c.expected) << c.code;
    // A font with no cmap maps nothing.
    EXPECT_EQ(RawTrueType{}.glyph_index(0x41), std::nullopt);
}

// For a symbolic byte, the (3, 0) record is tried with 0xF000 + byte and then with the byte
// itself, and (1, 0) after that; the (3, 1) Unicode record is not used.
TEST(TrueTypeGlyphIndex, SymbolicBytesReadMicrosoftSymbolThenMacintosh) {
    RawTrueType font;
    // In (3, 0), 0x41 maps to itself through a zero delta, and 0xF042 maps to 2 because the delta
    // 2 - 0xF042 wraps modulo 65536.
    font.cmap = cmap_table({
        {1, 0, format0({{0x41, 7}, {0x42, 8}, {0x43, 9}})},
        {3, 1, format0({{0x44, 5}})},  // Unicode: not for symbolic bytes
        {3, 0, format4({{0x41, 0x41, 0, {}}, {0xF042, 0xF042, static_cast<std::uint16_t>(2 - 0xF042), {}},
                        {0xFFFF, 0xFFFF, 1, {}}})},
    });
    const struct {
        std::uint8_t byte;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {0x42, 2},             // 0xF000 + byte in (3, 0)
        {0x41, 0x41},          // the byte itself in (3, 0), before (1, 0)
        {0x43, 9},             // (1, 0)
        {0x44, std::nullopt},  // (3, 1) is not consulted
    };
    // The byte is cast to int so gtest prints a number instead of a character.
    for (const auto& c : cases) EXPECT_EQ(font.glyph_index_for_symbolic_byte(c.byte), c.expected) << int(c.byte);
}

TEST(TrueTypeGlyphIndex, RecordsAndSubtablesPastTheTableGiveNothing) {
    RawTrueType font;
    font.cmap = cmap_table({{3, 1, format6(0x41, {1})}});
    // numTables at bytes 2-3 now says five, yet the table ends after one record and its subtable;
    // the stored record is still found.
    font.cmap->replace(2, 2, be16(5));  // five records declared, one stored
    EXPECT_EQ(font.glyph_index(0x41), 1u);
    // Bytes 8-11 hold the first record's subtable offset.
    font.cmap->replace(8, 4, be32(1000));  // the subtable offset points past the table
    EXPECT_EQ(font.glyph_index(0x41), std::nullopt);
}

TEST(TrueTypeAdvance, GlyphsPastTheLastMetricShareItsAdvance) {
    RawTrueType font;
    font.glyph_count = 5;
    font.number_of_h_metrics = 3;
    // Three longHorMetric pairs (advance, left side bearing) for glyphs 0-2, then bare left side
    // bearings for glyphs 3 and 4; the 0xFFFF bearings are not returned as advances.
    font.hmtx = be16(500) + be16(0) + be16(600) + be16(0) + be16(700) + be16(10) + be16(0xFFFF) + be16(0xFFFF);
    // Glyph 5 is one past glyph_count and gets nothing, like 70000.
    const struct {
        std::uint32_t glyph;
        std::optional<std::uint16_t> expected;
    } cases[] = {{0, 500}, {1, 600}, {2, 700}, {3, 700}, {4, 700}, {5, std::nullopt}, {70000, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(font.glyph_hor_advance(c.glyph), c.expected) << c.glyph;

    // Applies one change to a copy of the font and returns glyph 1's advance, so each check starts
    // from the same fields.
    const auto with = [&](auto change) {
        RawTrueType copy = font;
        change(copy);
        return copy.glyph_hor_advance(1);
    };
    EXPECT_EQ(with([](RawTrueType& f) { f.glyph_count.reset(); }), std::nullopt);
    EXPECT_EQ(with([](RawTrueType& f) { f.number_of_h_metrics = 0; }), std::nullopt);
    EXPECT_EQ(with([](RawTrueType& f) { f.number_of_h_metrics.reset(); }), std::nullopt);
    EXPECT_EQ(with([](RawTrueType& f) { f.hmtx.reset(); }), std::nullopt);
    EXPECT_EQ(with([](RawTrueType& f) { f.hmtx->resize(5); }), std::nullopt);  // metric 1 cut in half
    // With one metric, glyph 1 lies past it and takes glyph 0's advance of 500.
    EXPECT_EQ(with([](RawTrueType& f) { f.number_of_h_metrics = 1; }), 500);
}

// The fixture has 2048 units per em, six glyphs and four full metrics.
TEST(TrueTypeProgram, ReadsTheTablesOfAFontBuiltByFontTools) {
    const auto font = RawTrueType::parse(fixtures::truetype_font());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->units_per_em, 2048);
    EXPECT_EQ(font->glyph_count, 6);
    EXPECT_EQ(font->number_of_h_metrics, 4);
    ASSERT_TRUE(font->cmap);
    ASSERT_TRUE(font->hmtx);
    // Four 4-byte longHorMetrics plus 2-byte left side bearings for glyphs 4 and 5.
    EXPECT_EQ(font->hmtx->size(), 4u * 4 + 2 * 2);

    const struct {
        std::uint32_t code;
        std::optional<std::uint32_t> expected;
    } codes[] = {
        {0x41, 1},  // (0, 3) before (3, 10)
        {0x42, 2},
        {0x44, 4},  // (3, 10)
        {0x45, 5},  // (1, 0)
        {0x46, 5},  // (0, 3) maps it to 0; (3, 10) to E
        {0x1F600, 4},
        {0x61, std::nullopt},  // only the symbolic subtable has these
        {0x62, std::nullopt},
    };
    for (const auto& c : codes) EXPECT_EQ(font->glyph_index(c.code), c.expected) << c.code;

    const struct {
        std::uint8_t byte;
        std::optional<std::uint32_t> expected;
    } bytes[] = {{0x61, 3}, {0x62, 4}, {0x45, 5}, {0x41, std::nullopt}};
    for (const auto& c : bytes) EXPECT_EQ(font->glyph_index_for_symbolic_byte(c.byte), c.expected) << int(c.byte);

    // Glyphs 4 and 5 repeat glyph 3's 800; glyph 6 equals the glyph count and has no advance.
    const std::optional<std::uint16_t> advances[] = {500, 600, 700, 800, 800, 800, std::nullopt};
    for (std::uint32_t glyph = 0; glyph < std::size(advances); ++glyph)
        EXPECT_EQ(font->glyph_hor_advance(glyph), advances[glyph]) << glyph;
}

// Inputs the parser must refuse: empty data, CFF data without an sfnt wrapper, PostScript font
// text, and the fixture's first 60 bytes, which hold the table directory but not the tables.
TEST(TrueTypeProgram, RefusesWhatIsNoSfntFont) {
    const struct {
        const char* what;
        std::string_view data;
    } cases[] = {
        {"empty", ""},
        {"a bare CFF font", fixtures::cff_named_font()},
        {"text", "%!PS-AdobeFont-1.0: Test"},
        {"a table directory only", fixtures::truetype_font().substr(0, 60)},
    };
    for (const auto& c : cases) EXPECT_EQ(RawTrueType::parse(c.data), std::nullopt) << c.what;
}

}  // namespace
}  // namespace tarn
