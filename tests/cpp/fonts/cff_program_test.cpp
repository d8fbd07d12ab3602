/*
 * Tests the CFF font-program readers: number decoding, INDEX and DICT parsing, FDSelect lookup,
 * charstring width extraction, per-glyph widths, whole-program parsing and its cache. Helpers
 * build byte images by hand. be writes big-endian integers, index_bytes assembles INDEX
 * structures, and int5 writes fixed-width DICT integers. HandCidFont lays out a whole CID-keyed
 * font, computing every offset before writing. Fixture fonts cover the name-keyed,
 * standard-encoding and CID-keyed cases. Most malformed input must yield nullopt rather than a
 * partial result.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/font_fixtures.hpp"
#include "tarn/fonts/cff_program.hpp"

namespace tarn {
namespace {

using namespace std::string_literals;

// Emits the low width bytes of value, most significant first, and drops any higher bits. For
// example, be(0x0186A0, 3) gives 01 86 A0.
std::string be(std::uint32_t value, std::size_t width) {
    std::string out;
    for (std::size_t i = width; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// An INDEX with the given offset size holding `items`.
std::string index_bytes(std::uint8_t offset_size, const std::vector<std::string>& items) {
    // An empty INDEX is only its two-byte zero count, with no offset-size byte or offsets.
    if (items.empty()) return "\x00\x00"s;
    std::string out = be(static_cast<std::uint32_t>(items.size()), 2) + static_cast<char>(offset_size);
    // Offsets are 1-based and each is the running end of the items so far. For {"ab", "", "cde"}
    // with size 1 this writes count 00 03, offset size 01, offsets 1 3 3 6, then "abcde".
    std::uint32_t offset = 1;
    out += be(offset, offset_size);
    for (const auto& item : items) out += be(offset += static_cast<std::uint32_t>(item.size()), offset_size);
    for (const auto& item : items) out += item;
    return out;
}

// A DICT integer in the fixed five-byte form, so that a DICT's size does not
// depend on the offsets it holds.
std::string int5(std::int32_t value) { return "\x1d"s + be(static_cast<std::uint32_t>(value), 4); }

// Each case gives the bytes, the expected value or nullopt, and how far pos must move. Every
// failed read expects pos to stay at 0.
TEST(CffNumber, ReadsEveryEncoding) {
    const struct {
        std::string bytes;
        std::optional<double> value;
        std::size_t length;
    } cases[] = {
        {"\x8b", 0, 1},
        {"\x20", -107, 1},
        {"\xf6", 107, 1},
        {"\xf7\x00"s, 108, 2},
        {"\xfa\xff", 1131, 2},
        {"\xfb\x00"s, -108, 2},
        {"\xfe\xff", -1131, 2},
        {"\x1c\x80\x00"s, -32768, 3},
        {"\x1c\x7f\xff", 32767, 3},
        {"\x1c\x00\x00"s, 0, 3},
        {"\x1d\xff\xff\xff\xff", -1, 5},
        {"\x1d\x00\x01\x86\xa0"s, 100000, 5},
        {"\xff\x00\x01\x80\x00"s, 1.5, 5},
        {"\xff\xff\xff\x80\x00"s, -0.5, 5},
        {"\x1e\xe2\xa2\x5f", -2.25, 4},
        {"\x1e\x0a\x14\x05\x41\xc3\xff"s, 0.140541e-3, 7},
        {"\x1e\x1b\x2f", 100, 3},
        {"\x1e\x5f\x8b", 5, 2},  // the end nibble stops the number, whatever follows
        // Cut short by the end of the data.
        {"", std::nullopt, 0},
        {"\xf7", std::nullopt, 0},
        {"\xfb", std::nullopt, 0},
        {"\x1c\x00"s, std::nullopt, 0},
        {"\x1d\x00\x00\x00"s, std::nullopt, 0},
        {"\xff\x00\x01\x80"s, std::nullopt, 0},
        {"\x1e\x12", std::nullopt, 0},
        // Not numbers: operators, reserved bytes, a reserved nibble, a real
        // without digits.
        {"\x00"s, std::nullopt, 0},
        {"\x15", std::nullopt, 0},
        {"\x16", std::nullopt, 0},
        {"\x1f", std::nullopt, 0},
        {"\x1e\x1d\xff", std::nullopt, 0},
        {"\x1e\xbf", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        const auto value = cff_number(c.bytes, pos);
        // ASSERT ends the test at the first mismatch in presence, so the value check below never
        // dereferences an empty expectation.
        ASSERT_EQ(value.has_value(), c.value.has_value()) << testing::PrintToString(c.bytes);
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value) << testing::PrintToString(c.bytes);
        }
        EXPECT_EQ(pos, c.length) << testing::PrintToString(c.bytes);
    }
}

// Starting at 1 skips the first number. Each call resumes where the last left pos, and a read at
// the end returns nullopt without moving pos.
TEST(CffNumber, ReadsFromThePositionAndMovesPastTheNumber) {
    const std::string data = "\x8b\xf7\x00\x1c\x01\x00\x8c"s;
    std::size_t pos = 1;
    EXPECT_EQ(cff_number(data, pos), 108);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(cff_number(data, pos), 256);
    EXPECT_EQ(cff_number(data, pos), 1);
    EXPECT_EQ(pos, data.size());
    EXPECT_EQ(cff_number(data, pos), std::nullopt);
    EXPECT_EQ(pos, data.size());
}

// The same three items, one of them empty, are encoded with each offset size from 1 to 4, behind a
// four-byte prefix and before a four-byte tail. end must stop just before the tail. item(3) is
// past the count and gives nullopt.
TEST(CffIndex, ReadsItemsWithEveryOffsetSize) {
    const std::vector<std::string> items = {"ab", "", "cde"};
    for (std::uint8_t size = 1; size <= 4; ++size) {
        const std::string prefix = "junk";
        const std::string data = prefix + index_bytes(size, items) + "tail";
        const auto index = cff_index(data, prefix.size());
        ASSERT_TRUE(index) << int(size);
        EXPECT_EQ(index->count, 3u);
        EXPECT_EQ(index->end, data.size() - 4) << int(size);
        for (std::uint32_t i = 0; i < items.size(); ++i) EXPECT_EQ(index->item(i), items[i]) << int(size);
        EXPECT_EQ(index->item(3), std::nullopt);
    }
}

// Read from offset 1, the two-byte zero count ends the INDEX at 3, leaving the last byte unread.
TEST(CffIndex, AnEmptyIndexIsItsCount) {
    const std::string data = "\x01\x00\x00\x05"s;
    const auto index = cff_index(data, 1);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->count, 0u);
    EXPECT_EQ(index->end, 3u);
    EXPECT_EQ(index->item(0), std::nullopt);
}

// Each header is rejected as a whole: an offset size outside 1 to 4, a truncated count or offset
// array, a last offset of zero or past the data, or a count whose offset array cannot fit.
TEST(CffIndex, RefusesHeadersAndOffsetsOutsideTheData) {
    const struct {
        const char* what;
        std::string data;
        std::size_t offset;
    } cases[] = {
        {"offset past the data", index_bytes(1, {"a"}), 20},
        {"count cut short", "\x00"s, 0},
        {"offset size missing", "\x00\x01"s, 0},
        {"offset size 0", "\x00\x01\x00\x01\x02x"s, 0},
        {"offset size 5", "\x00\x01\x05\x00\x00\x00\x00\x01\x00\x00\x00\x00\x02x"s, 0},
        {"offset array cut short", "\x00\x02\x02\x00\x01\x00\x02"s, 0},
        {"last offset past the data", "\x00\x01\x01\x01\x05xy"s, 0},
        {"last offset zero", "\x00\x01\x01\x01\x00"s, 0},
        {"huge count", "\xff\xff\x04\x00\x00\x00\x01"s, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(cff_index(c.data, c.offset), std::nullopt) << c.what;
}

TEST(CffIndex, AnItemWithBadOffsetsIsAbsentAndTheOthersRemain) {
    // Offsets 1, 3, 2, 0, 4 over "abc": item 0 is "ab", items 1 and 2 run
    // backwards, item 3 starts at the forbidden offset 0.
    const std::string data = "\x00\x04\x01\x01\x03\x02\x00\x04" "abc"s;
    // The header still parses because its last offset, 4, ends inside the data. Only each item's
    // own pair of offsets is checked for order and range.
    const auto index = cff_index(data, 0);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->item(0), "ab");
    EXPECT_EQ(index->item(1), std::nullopt);
    EXPECT_EQ(index->item(2), std::nullopt);
    EXPECT_EQ(index->item(3), std::nullopt);
    // Offsets 1, 4, 3: the INDEX ends after two bytes of "abc", so item 0
    // reaches past its end though not past the data.
    const std::string second_data = "\x00\x02\x01\x01\x04\x03" "abc"s;
    const auto second = cff_index(second_data, 0);
    ASSERT_TRUE(second);
    // Data starts at byte 6, so last offset 3 ends the INDEX at 6 + 3 - 1 = 8. Item 0 ends at
    // offset 4, past that end, and item 1 runs from 4 back to 3.
    EXPECT_EQ(second->end, 8u);
    EXPECT_EQ(second->item(0), std::nullopt);
    EXPECT_EQ(second->item(1), std::nullopt);
}

// An empty input is a valid, empty DICT. Each operator takes every operand read since the previous
// operator. A truncated number, a lone escape byte or a reserved byte rejects the whole DICT.
TEST(CffDict, MapsOperatorsToTheirOperands) {
    const struct {
        std::string data;
        std::optional<CffDict> expected;
    } cases[] = {
        {"", CffDict{}},
        {"\x8b\x8c\x11", CffDict{{17, {0, 1}}}},
        {"\x8c\x0c\x24\x8d\x0c\x25", CffDict{{kCffFdArray, {1}}, {kCffFdSelect, {2}}}},
        {"\x0c\x1e", CffDict{{cff_escaped_operator(30), {}}}},
        {"\x1e\xe2\xa2\x5f\x14\x1d\x00\x01\x00\x00\x15"s, CffDict{{20, {-2.25}}, {21, {65536}}}},
        {"\x8b\x11\x8c\x11", CffDict{{17, {1}}}},  // the later entry holds
        {"\x8b\x11\x8c", CffDict{{17, {0}}}},      // trailing operands belong to nothing
        {"\x1c\x00"s, std::nullopt},               // a number cut short
        {"\x8b\x0c", std::nullopt},                // an escape without its second byte
        {"\x8b\x16\x11", std::nullopt},            // reserved bytes
        {"\x1f\x11", std::nullopt},
        {"\xff\x00\x00\x00\x00\x11"s, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cff_dict(c.data), c.expected) << testing::PrintToString(c.data);
}

// Only the last operand counts, so operator 18 with {40, 2000} gives 2000. A negative or
// fractional operand, no operands, or an absent operator all give nullopt.
TEST(CffDict, OffsetsAreNonNegativeIntegerLastOperands) {
    const CffDict dict = {{17, {1234}}, {18, {40, 2000}}, {kCffFdArray, {-1}}, {kCffFdSelect, {1.5}}, {19, {}}};
    EXPECT_EQ(cff_dict_offset(dict, 17), 1234u);
    EXPECT_EQ(cff_dict_offset(dict, 18), 2000u);
    EXPECT_EQ(cff_dict_offset(dict, kCffFdArray), std::nullopt);
    EXPECT_EQ(cff_dict_offset(dict, kCffFdSelect), std::nullopt);
    EXPECT_EQ(cff_dict_offset(dict, 19), std::nullopt);
    EXPECT_EQ(cff_dict_offset(dict, 15), std::nullopt);
}

TEST(CffFdSelect, ReadsFormatsZeroAndThree) {
    const std::string format0 = "xx\x00\x02\x01\x00"s;  // at offset 2: glyphs 0-2 in FDs 2, 1, 0
    // At offset 1: glyphs 0-2 in FD 1, 3-4 in FD 2, sentinel 5.
    const std::string format3 = "x\x03\x00\x02\x00\x00\x01\x00\x03\x02\x00\x05"s;
    const std::string late_start = "\x03\x00\x01\x00\x01\x04\x00\x03"s;  // the first range starts at glyph 1
    // glyph_count bounds every lookup: a glyph at or past it gives nullopt even when the data maps
    // it. Format 3 also needs the glyph to lie at or after the first range's start and before the
    // sentinel. A truncated range list, zero ranges, an unsupported format or an offset past the
    // data give nullopt.
    const struct {
        const char* what;
        const std::string& data;
        std::size_t offset;
        std::uint32_t glyph;
        std::size_t glyph_count;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"format 0 first", format0, 2, 0, 3, 2},
        {"format 0 middle", format0, 2, 1, 3, 1},
        {"format 0 last", format0, 2, 2, 3, 0},
        {"format 0 beyond the glyphs", format0, 2, 3, 3, std::nullopt},
        {"format 0 beyond the data", format0, 2, 3, 4, std::nullopt},
        {"format 3 first range start", format3, 1, 0, 5, 1},
        {"format 3 first range end", format3, 1, 2, 5, 1},
        {"format 3 second range", format3, 1, 3, 5, 2},
        {"format 3 before the sentinel", format3, 1, 4, 5, 2},
        {"format 3 at the sentinel", format3, 1, 5, 10, std::nullopt},
        {"format 3 beyond the glyphs", format3, 1, 5, 5, std::nullopt},
        {"format 3 before the first range", late_start, 0, 0, 3, std::nullopt},
        {"format 3 ranges cut short", format3.substr(0, 11), 1, 0, 5, std::nullopt},
        {"format 3 without ranges", "\x03\x00\x00\x00\x05"s, 0, 0, 5, std::nullopt},
        {"format 1", "\x01\x00"s, 0, 0, 1, std::nullopt},
        {"offset past the data", format0, 9, 0, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cff_fd_select(c.data, c.offset, c.glyph, c.glyph_count), c.expected) << c.what;
}

TEST(CffCharstringWidth, TheFirstOperatorDecidesWhetherAWidthLeads) {
    // nominalWidthX 100, defaultWidthX 500; 0xbd is 50, 0x95 is 10, 0x8b is 0.
    const struct {
        const char* what;
        std::string charstring;
        std::optional<double> expected;
    } cases[] = {
        {"w dx hmoveto", "\xbd\x95\x16", 150},
        {"dx hmoveto", "\x95\x16", 500},
        {"w dy vmoveto", "\xbd\x95\x04", 150},
        {"dy vmoveto", "\x95\x04", 500},
        {"w dx dy rmoveto", "\xbd\x95\x95\x15", 150},
        {"dx dy rmoveto", "\x95\x95\x15", 500},
        {"w y dy hstem", "\xbd\x95\x95\x01", 150},
        {"y dy hstem", "\x95\x95\x01", 500},
        {"w and two stems hstem", "\xbd\x95\x95\x95\x95\x01", 150},
        {"w x dx vstem", "\xbd\x95\x95\x03", 150},
        {"w y dy hstemhm", "\xbd\x95\x95\x12", 150},
        {"x dx vstemhm", "\x95\x95\x17", 500},
        {"w x dx hintmask", "\xbd\x95\x95\x13\xff", 150},
        {"hintmask", "\x13\xff", 500},
        {"w x dx cntrmask", "\xbd\x95\x95\x14\xff", 150},
        {"endchar", "\x0e", 500},
        {"w endchar", "\xbd\x0e", 150},
        {"adx ady bchar achar endchar", "\x95\x95\x95\x95\x0e", 500},
        {"w adx ady bchar achar endchar", "\xbd\x95\x95\x95\x95\x0e", 150},
        {"rlineto first", "\xbd\x95\x95\x05", 500},
        {"w callsubr", "\xbd\x95\x0a", 500},
        {"callgsubr is an operator", "\xbd\x1d\x00\x00\x00\x00\x16"s, 500},
        {"vhcurveto is an operator", "\xbd\x1e\x16", 500},
        {"escaped operator", "\xbd\x95\x0c\x22", 500},
        {"width as a short integer", "\x1c\x01\x00\x8b\x16"s, 356},
        {"width in 16.16", "\xff\x00\x32\x80\x00\x8b\x16"s, 150.5},
        {"negative width", "\x20\x8b\x16", -7},
        // Malformed.
        {"empty", "", std::nullopt},
        {"operands without an operator", "\x8b\x8b", std::nullopt},
        {"number cut short", "\x1c\x00"s, std::nullopt},
        {"escape cut short", "\x0c", std::nullopt},
    };
    // The first operator decides. A width leads only when that operator has one operand more than
    // it takes: an odd count for stems and masks, three for rmoveto, two for hmoveto or vmoveto,
    // one or five for endchar. The width is then nominalWidthX plus that operand, so -107 gives
    // 100 - 107 = -7; otherwise the result is defaultWidthX. rlineto, callsubr, callgsubr,
    // vhcurveto and an escaped operator always give the default. Input that never reaches an
    // operator gives nullopt.
    for (const auto& c : cases) {
        const auto width = cff_charstring_width(c.charstring, 100, 500);
        EXPECT_EQ(width, c.expected) << c.what;
    }
}

// A CID-keyed CFF font laid out by hand: header, Name, Top DICT, String and
// Global Subr INDEXes, CharStrings, FDSelect, FDArray, then the Private DICTs.
struct HandCidFont {
    // Glyph programs in glyph order, written as a CharStrings INDEX with two-byte offsets.
    std::vector<std::string> charstrings;
    // FDSelect bytes, copied as they are; their length moves where the FDArray starts.
    std::string fd_select;
    /// Per font DICT: its Private DICT, or none for a font DICT without one.
    std::vector<std::optional<std::string>> privates;
    // When false, the Top DICT has no FDSelect entry, which shortens it by seven bytes.
    bool with_fd_select = true;
    /// Added to every Private offset, to point it elsewhere.
    std::int32_t private_shift = 0;

    // Every size is known before any byte is written, because each offset in a DICT is a five-byte
    // int5. The section positions can therefore be summed first and then written into the Top DICT
    // and font DICTs. The two EXPECTs at the end check this arithmetic against the bytes produced.
    std::string build() const {
        const std::string header = "\x01\x00\x04\x04"s;
        const std::string names = index_bytes(1, {"Test"});
        // Top DICT: ROS, CharStrings, FDArray, FDSelect, each offset in five bytes.
        const std::size_t top_size = 3 + 2 + 5 + 1 + 5 + 2 + (with_fd_select ? 5 + 2 : 0);
        // A one-item INDEX with two-byte offsets: a two-byte count, the offset-size byte, two
        // offsets of two bytes, then the Top DICT.
        const std::size_t top_index_size = 2 + 1 + 4 + top_size;
        const std::size_t strings_at = header.size() + names.size() + top_index_size;
        const std::string tail = "\x00\x00\x00\x00"s;  // empty String and Global Subr INDEXes
        const std::size_t charstrings_at = strings_at + tail.size();
        const std::string charstrings_index = index_bytes(2, charstrings);
        const std::size_t fd_select_at = charstrings_at + charstrings_index.size();
        const std::size_t fd_array_at = fd_select_at + fd_select.size();
        // Font DICTs have a fixed size too: Private (two five-byte operands).
        const std::size_t font_dict_size = 11;
        std::vector<std::string> font_dicts(privates.size());
        // The count, offset-size byte, one more two-byte offset than there are font DICTs, and 11
        // bytes per DICT. With no DICTs the INDEX is only its two-byte count, matching
        // index_bytes.
        const std::size_t fd_array_size =
            privates.empty() ? 2 : 3 + (privates.size() + 1) * 2 + privates.size() * font_dict_size;
        // Private DICTs are packed right after the FDArray in font-DICT order. private_at advances
        // past each, so the next offset points at its own bytes.
        std::size_t private_at = fd_array_at + fd_array_size;
        std::string private_data;
        for (std::size_t i = 0; i < privates.size(); ++i) {
            if (!privates[i]) {
                font_dicts[i] = std::string(font_dict_size, '\x8b');  // operands that belong to nothing
                continue;
            }
            // The Private entry gives size, then offset. private_shift moves only the offset and
            // leaves the bytes in place, so the entry can point elsewhere.
            font_dicts[i] = int5(static_cast<std::int32_t>(privates[i]->size())) +
                            int5(static_cast<std::int32_t>(private_at) + private_shift) + "\x12";
            private_at += privates[i]->size();
            private_data += *privates[i];
        }
        std::string top = "\x8b\x8b\x8b\x0c\x1e"s + int5(static_cast<std::int32_t>(charstrings_at)) + "\x11" +
                          int5(static_cast<std::int32_t>(fd_array_at)) + "\x0c\x24";
        if (with_fd_select) top += int5(static_cast<std::int32_t>(fd_select_at)) + "\x0c\x25";
        const std::string out = header + names + index_bytes(2, {top}) + tail + charstrings_index + fd_select +
                                index_bytes(2, font_dicts) + private_data;
        EXPECT_EQ(top.size(), top_size);
        // The image must end exactly where the last Private DICT ends, which checks every computed
        // size.
        EXPECT_EQ(out.size(), private_at);
        return out;
    }
};

TEST(CffCidGlyphWidth, ReadsTheWidthsOfTheGlyphsFontDict) {
    // Private DICTs: FD 0 default 300 nominal 100; FD 1 default 650 nominal 1000.
    const std::string private0 = "\xf7\xc0\x14\xef\x15";     // 300 defaultWidthX, 100 nominalWidthX
    const std::string private1 = "\xf9\x1e\x14\xfa\x7c\x15";  // 650, 1000
    const std::string w50_hmoveto = "\xbd\x95\x16";
    const std::string hmoveto = "\x95\x16";
    // In base, glyphs 0 and 1 use FD 0 and glyphs 2 and 3 use FD 1. Their charstrings alternate
    // between no leading width and a leading 50, so glyph 1 gives 100 + 50 = 150 and glyph 3 gives
    // 1000 + 50 = 1050. Each variant below changes one thing in base.
    HandCidFont base{{"\x0e", w50_hmoveto, hmoveto, w50_hmoveto}, "\x00\x00\x00\x01\x01"s, {private0, private1}};
    HandCidFont format3 = base;
    format3.fd_select = "\x03\x00\x02\x00\x00\x00\x00\x02\x01\x00\x04"s;
    HandCidFont no_private = base;
    no_private.privates = {private0, std::nullopt};
    HandCidFont empty_private = base;
    empty_private.privates = {private0, ""};
    HandCidFont no_fd_select = base;
    no_fd_select.with_fd_select = false;
    HandCidFont private_outside = base;
    // A shift of 1000 points FD 1's Private DICT past the end of the built font.
    private_outside.private_shift = 1000;
    HandCidFont fd_beyond = base;
    // Glyph 2 now selects a font DICT beyond the two in the FDArray, while glyph 3 still reaches
    // FD 1 and keeps its width.
    fd_beyond.fd_select = "\x00\x00\x00\x05\x01"s;
    HandCidFont bad_private = base;
    bad_private.privates = {private0, "\x1c\x00"s};
    HandCidFont two_operand_width = base;
    // A defaultWidthX with two operands is refused, not read from either operand.
    two_operand_width.privates = {private0, "\x8b\x8b\x14"};
    const struct {
        const char* what;
        const HandCidFont& font;
        std::uint32_t glyph;
        std::optional<double> expected;
    } cases[] = {
        {"default of FD 0", base, 0, 300},
        {"nominal of FD 0 plus the width", base, 1, 150},
        {"default of FD 1", base, 2, 650},
        {"nominal of FD 1 plus the width", base, 3, 1050},
        {"beyond the charstrings", base, 4, std::nullopt},
        {"format 3, FD 0", format3, 1, 150},
        {"format 3, FD 1", format3, 3, 1050},
        {"font DICT without Private: width alone", no_private, 3, 50},
        {"font DICT without Private: default 0", no_private, 2, 0},
        {"empty Private: width alone", empty_private, 3, 50},
        {"no FDSelect", no_fd_select, 1, std::nullopt},
        {"Private outside the data", private_outside, 1, std::nullopt},
        {"FD beyond the FDArray", fd_beyond, 2, std::nullopt},
        {"another glyph of that font", fd_beyond, 3, 1050},
        {"malformed Private", bad_private, 2, std::nullopt},
        {"defaultWidthX with two operands", two_operand_width, 2, std::nullopt},
    };
    // build runs for each case, so every case reads a fresh image of its variant.
    for (const auto& c : cases) EXPECT_EQ(cff_cid_glyph_width(c.font.build(), c.glyph), c.expected) << c.what;
}

// Glyph 4 lies past this fixture's glyphs. A name-keyed font, empty data and a font cut in half
// all give nullopt.
TEST(CffCidGlyphWidth, ReadsAFontBuiltByFontTools) {
    const std::string_view font = fixtures::cff_cid_font();
    const std::optional<double> expected[] = {300, 150, 700, 650, std::nullopt};
    for (std::uint32_t glyph = 0; glyph < std::size(expected); ++glyph)
        EXPECT_EQ(cff_cid_glyph_width(font, glyph), expected[glyph]) << glyph;
    // A name-keyed font has no FDSelect.
    EXPECT_EQ(cff_cid_glyph_width(fixtures::cff_named_font(), 1), std::nullopt);
    EXPECT_EQ(cff_cid_glyph_width("", 0), std::nullopt);
    EXPECT_EQ(cff_cid_glyph_width(font.substr(0, font.size() / 2), 1), std::nullopt);
}

// Builds the expected 256-entry code-to-glyph table, with every code unmapped except those listed.
std::array<std::optional<std::uint32_t>, 256> encoding(
    std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> codes) {
    std::array<std::optional<std::uint32_t>, 256> out{};
    for (const auto& [code, glyph] : codes) out[code] = glyph;
    return out;
}

// glyph_by_byte comes from the font's own encoding and maps codes 0x41, 0x42 and 0x80 to A, B and
// Adieresis. A name-keyed font has no CID map.
TEST(CffProgram, ReadsANameKeyedFontWithItsOwnEncoding) {
    const auto program = parse_cff_program(fixtures::cff_named_font());
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->cid_keyed);
    EXPECT_EQ(program->glyph_count, 5u);
    const std::vector<std::optional<std::string>> names = {".notdef", "A", "B", "Adieresis", "uni4E00"};
    EXPECT_EQ(program->glyph_names, names);
    const std::map<std::string, std::uint32_t, std::less<>> by_name = {
        {".notdef", 0}, {"A", 1}, {"B", 2}, {"Adieresis", 3}, {"uni4E00", 4}};
    EXPECT_EQ(program->glyph_by_name, by_name);
    EXPECT_EQ(program->glyph_by_byte, encoding({{0x41, 1}, {0x42, 2}, {0x80, 3}}));
    EXPECT_TRUE(program->glyph_by_cid.empty());
}

TEST(CffProgram, AStandardEncodingMapsTheGlyphsTheFontHas) {
    const auto program = parse_cff_program(fixtures::cff_standard_font());
    ASSERT_TRUE(program);
    EXPECT_EQ(program->glyph_count, 4u);
    // Adieresis has no code in StandardEncoding.
    EXPECT_EQ(program->glyph_by_byte, encoding({{0x41, 1}, {0x27, 2}}));
}

// A CID-keyed font maps CIDs to glyph indices and has no glyph names or byte encoding.
TEST(CffProgram, ReadsTheCidsOfACidKeyedFont) {
    const auto program = parse_cff_program(fixtures::cff_cid_font());
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->cid_keyed);
    EXPECT_EQ(program->glyph_count, 4u);
    const std::map<std::uint32_t, std::uint32_t> by_cid = {{0, 0}, {5, 1}, {7, 2}, {9, 3}};
    EXPECT_EQ(program->glyph_by_cid, by_cid);
    EXPECT_TRUE(program->glyph_names.empty());
    EXPECT_TRUE(program->glyph_by_name.empty());
    EXPECT_EQ(program->glyph_by_byte, encoding({}));
}

// Both the parser and the width reader reject empty input, PostScript text, an sfnt container, and
// a four-byte header with nothing after it.
TEST(CffProgram, RefusesWhatIsNoBareCffFont) {
    const std::string_view named = fixtures::cff_named_font();
    const struct {
        const char* what;
        std::string_view data;
    } cases[] = {
        {"empty", ""},
        {"text", "%!PS-AdobeFont-1.0: Test"},
        {"an sfnt font", fixtures::truetype_font()},
        {"a header only", named.substr(0, 4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_cff_program(c.data), std::nullopt) << c.what;
        EXPECT_EQ(cff_type1_glyph_width(c.data, 0), std::nullopt) << c.what;
    }
}

// Repeated calls to parsed() return the same pointer. A refusal is kept too, so calls keep
// returning null. bytes() views the shared string's own buffer.
TEST(CffProgram, TheCacheParsesOnceAndKeepsARefusal) {
    auto bytes = std::make_shared<const std::string>(fixtures::cff_named_font());
    CachedCffProgram cached(bytes);
    EXPECT_EQ(cached.bytes().data(), bytes->data());
    const ParsedCffProgram* first = cached.parsed();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->glyph_count, 5u);
    EXPECT_EQ(cached.parsed(), first);

    CachedCffProgram refused(std::make_shared<const std::string>("not a font"));
    EXPECT_EQ(refused.parsed(), nullptr);
    EXPECT_EQ(refused.parsed(), nullptr);
    EXPECT_EQ(refused.bytes(), "not a font");
}

TEST(CffType1GlyphWidth, EvaluatesTheCharstrings) {
    // defaultWidthX 500, nominalWidthX 100: .notdef and B take the default,
    // A leads with 50, Adieresis with -20, uni4E00 (endchar) with 200.
    const std::optional<std::uint16_t> expected[] = {500, 150, 500, 80, 300, std::nullopt};
    const std::uint32_t glyphs[] = {0, 1, 2, 3, 4, 5};
    // The batch reader returns one result per requested glyph, in request order, and must agree
    // with the single-glyph reader.
    const auto widths = cff_type1_glyph_widths(fixtures::cff_named_font(), glyphs);
    ASSERT_EQ(widths.size(), std::size(expected));
    for (std::uint32_t glyph = 0; glyph < std::size(expected); ++glyph) {
        EXPECT_EQ(widths[glyph], expected[glyph]) << glyph;
        EXPECT_EQ(cff_type1_glyph_width(fixtures::cff_named_font(), glyph), expected[glyph]) << glyph;
    }
    // FreeType addresses a CID-keyed font's glyphs by CID: no answer there.
    EXPECT_EQ(cff_type1_glyph_width(fixtures::cff_cid_font(), 1), std::nullopt);
}

}  // namespace
}  // namespace tarn
