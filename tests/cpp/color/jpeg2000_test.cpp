/*
 * Tests the JPEG2000 reader and rule checker. read_facts walks JP2 boxes or a raw codestream and
 * records channels, colour methods, approximation count, enumerated colour space and bit depths in
 * Jpeg2000Facts. findings turns those facts into one optional message per rule. Helpers build
 * big-endian fields, boxes with normal, zero or extended lengths, ihdr and colr contents, and SIZ
 * segments byte by byte, so each malformed length or nesting case can be expressed exactly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tarn/color/jpeg2000.hpp"

namespace tarn::jpeg2000 {
namespace {

// Writes width bytes, most significant first: be(0x0102, 2) gives 0x01 0x02. Bits above 8*width
// are dropped.
std::string be(std::uint64_t value, int width) {
    std::string out;
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Each value is narrowed to one char, so only values up to 0xFF keep their meaning.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(v);
    return out;
}

// LBox counts its own 4 bytes, the 4-byte type and the content, so it is 8 plus the content size.
std::string box(const std::string& type, const std::string& content) {
    return be(8 + content.size(), 4) + type + content;
}
// The LBox is given outright, so lengths that disagree with the content can be built.
std::string box_with_lbox(std::uint32_t lbox, const std::string& type, const std::string& content) {
    return be(lbox, 4) + type + content;
}
// LBox 1 means an 8-byte XLBox follows the type; the default of 16 plus the content covers LBox,
// type and XLBox. Passing 0 for xlbox selects that default.
std::string extended_box(const std::string& type, const std::string& content, std::uint64_t xlbox = 0) {
    return be(1, 4) + type + be(xlbox ? xlbox : 16 + content.size(), 8) + content;
}

// Height, width, channels, depth field, compression, unknown colour space,
// intellectual property.
std::string ihdr(std::uint16_t channels, std::uint8_t depth_field) {
    // The content is 14 bytes. depth_field is the raw depth byte, holding bits minus one with the
    // sign in the top bit, so 7 means 8 bits.
    return box("ihdr", be(64, 4) + be(64, 4) + be(channels, 2) + be(depth_field, 1) + be(7, 1) + be(0, 1) +
                           be(0, 1));
}
// Method, precedence, approximation, then the enumerated space for method 1.
std::string colr(std::uint8_t method, std::uint8_t approx, std::optional<std::uint32_t> space = std::nullopt) {
    // Three bytes without a space, seven with one.
    return box("colr", be(method, 1) + be(0, 1) + be(approx, 1) + (space ? be(*space, 4) : std::string()));
}

// The JP2 signature box that every file-like case starts with.
const std::string kSignature = box("jP  ", "\x0D\x0A\x87\x0A");
// Brand, minor version 0 and one compatibility entry.
const std::string kFileType = box("ftyp", "jp2 " + be(0, 4) + "jp2 ");

std::string jp2(const std::string& header_boxes) { return kSignature + kFileType + box("jp2h", header_boxes); }

// A SIZ segment: Lsiz, Rsiz, eight 32-bit sizes and offsets, Csiz, then
// Ssiz, XRsiz and YRsiz per component. Lsiz is computed unless given.
std::string siz(const std::vector<std::uint8_t>& ssiz, std::optional<std::uint16_t> lsiz = std::nullopt,
                std::optional<std::uint16_t> csiz = std::nullopt) {
    // Rsiz 0 and 32 bytes of 0x01 for the sizes and offsets, then Csiz, which can be set apart
    // from the real component count.
    std::string body = be(0, 2) + std::string(32, '\x01') + be(csiz ? *csiz : ssiz.size(), 2);
    // Three bytes per component, so the computed Lsiz is 38 + 3n, for example 41 for one
    // component.
    for (std::uint8_t s : ssiz) body += be(s, 1) + "\x01\x01";
    // The two marker bytes come first and are not counted in Lsiz.
    return "\xFF\x51" + be(lsiz ? *lsiz : 2 + body.size(), 2) + body;
}
const std::string kSoc = "\xFF\x4F";

// Arguments follow the field order of Jpeg2000Facts: channels, colour methods, approximation
// count, enumerated space, depths.
Jpeg2000Facts facts(std::optional<std::uint16_t> channels, std::vector<std::uint8_t> methods, std::size_t approx,
                    std::optional<std::uint32_t> space, std::vector<std::uint8_t> depths) {
    return Jpeg2000Facts{channels, std::move(methods), approx, space, std::move(depths)};
}
// Every field empty or zero, the expected result whenever nothing could be read.
const Jpeg2000Facts kNothing{};

struct ReadCase {
    const char* name;
    std::string bytes;
    Jpeg2000Facts expected;
};

// Compares field by field, so a failure names the field, with the case name traced.
void expect_reads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Jpeg2000Facts got = read_facts(c.bytes);
        EXPECT_EQ(got.channels, c.expected.channels);
        EXPECT_EQ(got.colour_methods, c.expected.colour_methods);
        EXPECT_EQ(got.approx_one_count, c.expected.approx_one_count);
        EXPECT_EQ(got.enumerated_colour_space, c.expected.enumerated_colour_space);
        EXPECT_EQ(got.depths, c.expected.depths);
    }
}

TEST(Jpeg2000Boxes, ReadsHeaderAndColourBoxes) {
    // The outermost container is at nesting 1.
    std::string deep = ihdr(3, 7);
    // kMaxBoxDepth jp2h wrappers around ihdr can still be read; too_deep adds one more, and then
    // nothing is read.
    for (std::size_t i = 0; i < kMaxBoxDepth; ++i) deep = box("jp2h", deep);
    const std::string too_deep = box("jp2h", deep);
    // The enumerated space comes from the last method-1 box (12, not 16). Every colr method is
    // recorded, but only method 1 reads a space. Each ihdr adds one depth, while channels come
    // from the last. jp2c is entered like jp2h, and uuid is not.
    expect_reads({
        {"header and sRGB", jp2(ihdr(3, 7) + colr(1, 0, 16)), facts(3, {1}, 0, 16, {8})},
        {"two colour boxes, one approximate", jp2(ihdr(3, 7) + colr(1, 1, 16) + colr(2, 0)),
         facts(3, {1, 2}, 1, 16, {8})},
        {"two approximate colour boxes", jp2(ihdr(3, 7) + colr(1, 1, 16) + colr(1, 1, 12)),
         facts(3, {1, 1}, 2, 12, {8})},
        {"methods 0 and 4 are recorded", jp2(colr(0, 0) + colr(4, 0)), facts(std::nullopt, {0, 4}, 0, std::nullopt, {})},
        {"method 2 carries no enumerated space", jp2(box("colr", bytes({2, 0, 0}) + be(19, 4))),
         facts(std::nullopt, {2}, 0, std::nullopt, {})},
        {"CIEJab", jp2(colr(1, 0, 19)), facts(std::nullopt, {1}, 0, 19, {})},
        {"depth field 255 reads as 128", jp2(ihdr(1, 255)), facts(1, {}, 0, std::nullopt, {128})},
        {"the sign bit is not part of the depth", jp2(ihdr(1, 0x87)), facts(1, {}, 0, std::nullopt, {8})},
        {"each header adds a depth, the last sets the channels", jp2(ihdr(3, 7) + ihdr(2, 15)),
         facts(2, {}, 0, std::nullopt, {8, 16})},
        {"nested header boxes", jp2(box("jp2h", ihdr(4, 7))), facts(4, {}, 0, std::nullopt, {8})},
        {"the codestream box is entered", kSignature + box("jp2c", ihdr(3, 7)), facts(3, {}, 0, std::nullopt, {8})},
        {"other boxes are not entered", kSignature + box("uuid", ihdr(3, 7)), kNothing},
        {"nesting at the bound", kSignature + deep, facts(3, {}, 0, std::nullopt, {8})},
        {"nesting beyond the bound", kSignature + too_deep, kNothing},
        {"empty input", "", kNothing},
    });
}

TEST(Jpeg2000Boxes, BoxLengths) {
    // A zero LBox reaches the end of whatever encloses it, so the later top-level jp2h is still
    // read. An XLBox below 16, truncated or past the data, or an LBox below 8 or past the data,
    // stops the walk with nothing read. A broken box inside a container ends only that container.
    expect_reads({
        {"length 0 runs to the end of the file", kSignature + box_with_lbox(0, "jp2h", ihdr(3, 7) + colr(1, 0, 16)),
         facts(3, {1}, 0, 16, {8})},
        {"length 0 runs to the end of its container",
         jp2(ihdr(3, 7) + box_with_lbox(0, "colr", bytes({1, 0, 0}) + be(16, 4))) + box("jp2h", colr(1, 0, 19)),
         facts(3, {1, 1}, 0, 19, {8})},
        {"extended length", kSignature + extended_box("jp2h", ihdr(3, 7) + extended_box("colr", bytes({1, 0, 1}) + be(16, 4))),
         facts(3, {1}, 1, 16, {8})},
        {"extended length below its header", kSignature + extended_box("jp2h", ihdr(3, 7), 15), kNothing},
        {"extended length without room for it", kSignature + be(1, 4) + "jp2h" + be(0, 4), kNothing},
        {"extended length past the data", kSignature + extended_box("jp2h", ihdr(3, 7), 1000), kNothing},
        {"length below the header ends the walk", kSignature + box_with_lbox(5, "free", "") + jp2(ihdr(3, 7)),
         kNothing},
        {"box past the data", kSignature + box_with_lbox(200, "jp2h", ihdr(3, 7)), kNothing},
        {"a broken inner box ends only its container",
         kSignature + box("jp2h", ihdr(3, 7) + box_with_lbox(3, "colr", "")) + box("jp2h", colr(1, 0, 16)),
         facts(3, {1}, 0, 16, {8})},
        {"a truncated header box", jp2(box("ihdr", std::string(10, '\0'))), kNothing},
        {"a truncated colour box", jp2(box("colr", bytes({1, 0}))), kNothing},
        {"a header cut mid-way", kSignature.substr(0, 7), kNothing},
    });
}

TEST(Jpeg2000Codestream, ReadsTheFirstSizSegment) {
    // A COM segment whose length of 6 covers the length field, two registration bytes and "ab"; it
    // shows that segments before SIZ are skipped.
    const std::string comment = bytes({0xFF, 0x64}) + be(6, 2) + bytes({0, 1}) + "ab";
    // Lsiz must be 38 + 3n. 37 is below the fixed part, 42 exceeds the 41 bytes present, and Csiz
    // 3 needs 47 against Lsiz 41. A first SIZ with Lsiz 20 yields nothing even though a valid one
    // follows. Component depths 0x87 and 0xFF read as 8 and 128.
    expect_reads({
        {"three 8-bit components", kSoc + siz({7, 7, 7}), facts(3, {}, 0, std::nullopt, {8, 8, 8})},
        {"after another segment", kSoc + comment + siz({7, 15}), facts(2, {}, 0, std::nullopt, {8, 16})},
        {"only the first segment counts", kSoc + siz({7, 7}, 20) + siz({7}), kNothing},
        {"signed components", kSoc + siz({0x87, 0xFF}), facts(2, {}, 0, std::nullopt, {8, 128})},
        {"no components", kSoc + siz({}), facts(0, {}, 0, std::nullopt, {})},
        {"Lsiz below 38", kSoc + siz({7}, 37), kNothing},
        {"Lsiz past the data", kSoc + siz({7}, 42), kNothing},
        {"a component past the segment", kSoc + siz({7, 7}, 41, 3), kNothing},
        {"fewer than four bytes from the marker", kSoc + bytes({0xFF, 0x51, 0}), kNothing},
        {"no SIZ marker", kSoc + comment, kNothing},
        {"the start marker alone", kSoc, kNothing},
    });
    // Read directly, a segment may start the data.
    const Jpeg2000Facts direct = read_codestream(siz({7}));
    EXPECT_EQ(direct.channels, std::optional<std::uint16_t>(1));
    EXPECT_EQ(direct.depths, std::vector<std::uint8_t>{8});
}

TEST(Jpeg2000Findings, OneTextPerFailedRule) {
    struct Case {
        const char* name;
        Jpeg2000Facts facts;
        // Indexed by rule; trailing entries left out are nullptr, meaning no finding.
        std::array<const char*, kJpeg2000RuleCount> expected;
    };
    // Rule 0 is channels, 1 the APPROX=1 count, 2 colour methods, 3 CIEJab space 19, 4 bit depth.
    // Channels 1, 3 and 4 pass, and unknown channels give nothing. With two or more colour boxes,
    // exactly one must be approximate. Methods 0, 4 and 3 together give one finding. Depths 8 and
    // 16 conflict; 38 passes and 39 fails.
    const std::vector<Case> cases = {
        {"nothing read", kNothing, {}},
        {"valid RGB", facts(3, {1}, 0, 16, {8}), {}},
        {"gray and CMYK", facts(1, {1}, 0, 17, {16}), {}},
        {"four channels", facts(4, {1}, 0, 12, {8, 8, 8, 8}), {}},
        {"two channels", facts(2, {}, 0, std::nullopt, {}), {"has 2 colour channels"}},
        {"no channels", facts(0, {}, 0, std::nullopt, {}), {"has 0 colour channels"}},
        {"two colour boxes, one approximate", facts(std::nullopt, {1, 2}, 1, 16, {}), {}},
        {"two colour boxes, none approximate",
         facts(std::nullopt, {1, 2}, 0, 16, {}),
         {nullptr, "has an invalid number of APPROX=1 colour specifications"}},
        {"two colour boxes, both approximate",
         facts(std::nullopt, {1, 1}, 2, 16, {}),
         {nullptr, "has an invalid number of APPROX=1 colour specifications"}},
        {"one colour box needs no approximation", facts(std::nullopt, {1}, 0, 16, {}), {}},
        {"methods 0 and 4 give one finding",
         facts(std::nullopt, {0, 4, 3}, 0, std::nullopt, {}),
         {nullptr, "has an invalid number of APPROX=1 colour specifications", "has an invalid JPEG2000 colour method"}},
        {"CIEJab", facts(std::nullopt, {1}, 0, 19, {}),
         {nullptr, nullptr, nullptr, "uses enumerated colour space 19 (CIEJab)"}},
        {"depths differ", facts(2, {}, 0, std::nullopt, {8, 16}),
         {"has 2 colour channels", nullptr, nullptr, nullptr, "has an invalid or inconsistent bit depth"}},
        {"depth 38", facts(1, {}, 0, std::nullopt, {38}), {}},
        {"depth 39", facts(1, {}, 0, std::nullopt, {39}),
         {nullptr, nullptr, nullptr, nullptr, "has an invalid or inconsistent bit depth"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = findings(c.facts);
        for (std::size_t rule = 0; rule < kJpeg2000RuleCount; ++rule) {
            SCOPED_TRACE(rule);
            // A null entry becomes nullopt, so every rule index is compared, including those that
            // must stay silent.
            const std::optional<std::string> expected =
                c.expected[rule] ? std::optional<std::string>(c.expected[rule]) : std::nullopt;
            EXPECT_EQ(got[rule], expected);
        }
    }
}

}  // namespace
}  // namespace tarn::jpeg2000
