/*
 * Tests the CMap reader from tokens up: the tokenizer and operand parsers, parse_cmap with
 * CmapDecoder turning shown bytes into CIDs, merging of usecmap bases under a depth bound, the
 * predefined CMap store, text scans for facts such as the usecmap name, WMode, maximal CID and
 * CIDSystemInfo, and resolution of encoding values and embedded CMap streams in loaded documents.
 * Helpers wrap a body in the usual CMap frame, build a decoder that falls back to unavailable when
 * parsing fails, compress with zlib for FlateDecode streams, and build catalog-rooted documents
 * whose streams start at object 5. Most tests run a table of cases through one call and compare
 * against the expected output.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/fonts/cmap.hpp"
#include "tarn/fonts/predefined_cmaps.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;
using Cids = std::optional<std::vector<std::uint16_t>>;
using Codes = std::optional<std::vector<std::string>>;

// A CMap text with the usual frame around the sections a case needs.
std::string cmap_text(const std::string& body) {
    // The body sits between begincmap and endcmap; the frame itself maps nothing.
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + body +
           "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// One code space covering every two-byte code, so shown strings split into byte pairs.
const std::string kTwoByteSpace = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";

// A failed parse becomes an unavailable decoder, whose decode gives nullopt, so a case expecting
// nullopt holds whether the text failed to parse or a code failed to map.
CmapDecoder decoder_of(const std::string& text) {
    auto parsed = parse_cmap(text);
    return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
}

// compressBound gives the worst-case output size; compress writes the actual size back into size,
// which the resize then trims to.
std::string zlib_compress(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// A load failure is reported with the loader's message; the document is moved out of the result.
pdf::Document load(const RawPdf& pdf) {
    auto document = pdf::Document::load(std::string_view(pdf.str()), pdf::LoadOptions{});
    EXPECT_TRUE(document) << document.error().message;
    return std::move(*document);
}

// A document whose objects 5 and up are the given streams (dictionary
// entries, data), with a catalog so that it loads strictly.
pdf::Document document_with_streams(const std::vector<std::pair<std::string, std::string>>& streams,
                                    const std::vector<std::pair<std::uint32_t, std::string>>& objects = {}) {
    // Objects 1 and 2 form a catalog and an empty page tree so the document has a /Root.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::uint32_t number = 5;
    // Streams take object numbers 5, 6, 7 and so on in the order given, which the tests rely on
    // when they refer to streams by number.
    for (const auto& [entries, data] : streams) pdf.stream(number++, entries, data);
    for (const auto& [n, body] : objects) pdf.object(n, body);
    pdf.xref("/Root 1 0 R").startxref();
    return load(pdf);
}

// --- Tokens and operands ----------------------------------------------------

TEST(CmapTokens, SplitAtWhiteSpaceDelimitersAndComments) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> tokens;
    };
    const Case cases[] = {
        {"<00><FF>", {"<00>", "<FF>"}},
        {"1 begincodespacerange<00><80>endcodespacerange", {"1", "begincodespacerange", "<00>", "<80>", "endcodespacerange"}},
        {"/Identity-H usecmap", {"/Identity-H", "usecmap"}},
        {"/WMode/1 def", {"/WMode", "/1", "def"}},
        {"[<01>]{x}", {"[", "<01>", "]", "{", "x", "}"}},
        {"<</Registry(Ad (o) be)>>", {"<<", "/Registry", "(Ad (o) be)", ">>"}},
        {"(a\\)b)c", {"(a\\)b)", "c"}},
        {"1 % 2 begincidchar <01> 3\r4\n5", {"1", "4", "5"}},
        {"(100% sure) x", {"(100% sure)", "x"}},
        {"(never closed <01> 1", {"(never closed <01> 1"}},
        {"<0 1>", {"<0", "1", ">"}},
        {std::string_view("\t\f\r\n\0x", 6), {"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cmap_tokens(c.text), c.tokens) << c.text;
}

// A code is one to four bytes, its length the number of hex digit pairs, with digits in either
// case; an empty, odd-length, over-long, non-hex, unclosed or non-hex-string token gives nullopt.
TEST(CmapOperands, Codes) {
    struct Case {
        std::string_view token;
        std::optional<CmapCode> code;
    };
    const Case cases[] = {
        {"<00>", CmapCode{1, 0}},
        {"<aBcD>", CmapCode{2, 0xABCD}},
        {"<012345>", CmapCode{3, 0x012345}},
        {"<FFFFFFFF>", CmapCode{4, 0xFFFFFFFF}},
        {"<>", std::nullopt},
        {"<0>", std::nullopt},
        {"<000>", std::nullopt},
        {"<0000000000>", std::nullopt},
        {"<0G>", std::nullopt},
        {"<00", std::nullopt},
        {"00", std::nullopt},
        {"(00)", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_cmap_code(c.token), c.code) << c.token;
}

// Values are unsigned 32-bit: one leading plus sign and leading zeros are allowed, so
// "0004294967295" reads as 4294967295, while 4294967296, a minus sign, a decimal point, trailing
// letters or a doubled sign give nullopt.
TEST(CmapOperands, Integers) {
    struct Case {
        std::string_view token;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"0", 0u},          {"+7", 7u},           {"0004294967295", 4294967295u},
        {"4294967296", std::nullopt}, {"99999999999999999999999", std::nullopt},
        {"+", std::nullopt}, {"", std::nullopt},  {"-1", std::nullopt},
        {"1.0", std::nullopt}, {"12a", std::nullopt}, {"++1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_cmap_integer(c.token), c.value) << c.token;
}

// Unlike codes, hex bytes take any even number of digits, including none; "<<" is a dictionary
// opener, not a hex string.
TEST(CmapOperands, HexStringBytes) {
    struct Case {
        std::string_view token;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"<>", std::string()},
        {"<0041>", std::string("\0A", 2)},
        {"<D83DDE00>", std::string("\xD8\x3D\xDE\x00", 4)},
        {"<4>", std::nullopt},
        {"<4x>", std::nullopt},
        {"(A)", std::nullopt},
        {"<<", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_cmap_bytes(c.token), c.bytes) << c.token;
}

// --- Parsing and decoding ----------------------------------------------------

TEST(CmapDecode, MapsCodesThroughTheParsedText) {
    // In the overlapping cases the ranges are 0A-14 from 100, 00-1E from 0 and 0F-19 from 500: 0C
    // hits the first for 100 + 2 = 102, 16 misses it and hits the second for 22, 1E is the last
    // code of the second for 30, and 1F is in none, so its string is dropped.
    struct Case {
        const char* name;
        std::string body;
        std::string shown;
        Cids cids;
    };
    // First case traced: bytes 01 50 form code 0x0150, inside <0100>-<01FF>, so the CID is 256 +
    // (0x150 - 0x100) = 336.
    const Case cases[] = {
        {"ranges map by offset", kTwoByteSpace + "2 begincidrange <0000> <00FF> 0 <0100> <01FF> 256 endcidrange",
         std::string("\x01\x50", 2), std::vector<std::uint16_t>{336}},
        {"a char is looked up before the ranges",
         kTwoByteSpace + "1 begincidrange <0000> <00FF> 0 endcidrange 1 begincidchar <0005> 900 endcidchar",
         std::string("\x00\x05\x00\x06", 4), std::vector<std::uint16_t>{900, 6}},
        {"a later char replaces an earlier one", kTwoByteSpace + "2 begincidchar <0005> 1 <0005> 2 endcidchar",
         std::string("\x00\x05", 2), std::vector<std::uint16_t>{2}},
        {"the first range containing a code wins",
         kTwoByteSpace + "2 begincidrange <0010> <0020> 100 <0000> <00FF> 0 endcidrange",
         std::string("\x00\x15\x00\x25", 4), std::vector<std::uint16_t>{105, 0x25}},
        {"overlapping ranges end where the widest ends",
         kTwoByteSpace + "3 begincidrange <000A> <0014> 100 <0000> <001E> 0 <000F> <0019> 500 endcidrange",
         std::string("\x00\x1E\x00\x1F", 4), std::nullopt},
        {"the last code of a range maps",
         kTwoByteSpace + "3 begincidrange <000A> <0014> 100 <0000> <001E> 0 <000F> <0019> 500 endcidrange",
         std::string("\x00\x1E", 2), std::vector<std::uint16_t>{30}},
        {"overlapping ranges give each code its earliest definition",
         kTwoByteSpace + "3 begincidrange <000A> <0014> 100 <0000> <001E> 0 <000F> <0019> 500 endcidrange",
         std::string("\x00\x05\x00\x0C\x00\x16\x00\x1C", 8), std::vector<std::uint16_t>{5, 102, 22, 28}},
        {"notdef entries come after the ranges",
         kTwoByteSpace +
             "1 begincidrange <0010> <0010> 7 endcidrange 1 beginnotdefchar <0010> 1 endnotdefchar "
             "1 beginnotdefrange <0000> <00FF> 3 endnotdefrange",
         std::string("\x00\x10\x00\x11", 4), std::vector<std::uint16_t>{7, 3}},
        {"a notdef char comes before a notdef range",
         kTwoByteSpace + "1 beginnotdefrange <0000> <00FF> 3 endnotdefrange 1 beginnotdefchar <0011> 9 endnotdefchar",
         std::string("\x00\x11", 2), std::vector<std::uint16_t>{9}},
        {"code spaces match by length",
         "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange "
         "1 begincidrange <00> <80> 1 endcidrange 1 begincidchar <8140> 633 endcidchar",
         "\x41\x81\x40", std::vector<std::uint16_t>{0x42, 633}},
        {"one byte outside every code space drops the string",
         "1 begincodespacerange <00> <80> endcodespacerange 1 begincidrange <00> <80> 1 endcidrange", "\x41\x90",
         std::nullopt},
        {"a code without a mapping drops the string",
         kTwoByteSpace + "1 begincidchar <0001> 5 endcidchar", std::string("\x00\x01\x00\x02", 4), std::nullopt},
        {"a code cut short by the end drops the string", kTwoByteSpace + "1 begincidchar <0001> 5 endcidchar",
         std::string("\x00\x01\x00", 3), std::nullopt},
        {"operands written without blanks", "1 begincodespacerange<00><FF>endcodespacerange 1 begincidchar<41>7 endcidchar",
         "A", std::vector<std::uint16_t>{7}},
        {"a comment hides an entry", kTwoByteSpace + "2 begincidchar\n<0001> 5\n% <0002> 6\n<0003> 7\nendcidchar",
         std::string("\x00\x03", 2), std::vector<std::uint16_t>{7}},
        {"nothing shown decodes to nothing", kTwoByteSpace, "", std::vector<std::uint16_t>{}},
    };
    // In the code-space case, 0x41 fits the one-byte space <00>-<80> and maps by the range from 1
    // to 0x42, while 0x81 does not, so 81 40 is read as one two-byte code and mapped by the char
    // to 633.
    for (const Case& c : cases) EXPECT_EQ(decoder_of(cmap_text(c.body)).decode(c.shown), c.cids) << c.name;
}

// A CID must fit 16 bits: the range from 65534 covers <00>-<01> and ends at 65535, while the one
// from 65535 would end at 65536 and is dropped whole, leaving even code 00 unmapped.
TEST(CmapParse, EntriesAreCheckedOneByOne) {
    struct Case {
        const char* name;
        std::string body;
        std::string shown;
        Cids cids;
    };
    // The number before a begin operator bounds how many entries are read: with a count of 1 the
    // <02> entry is never read; with 4294967295 reading stops at the end of the text; a count that
    // overflows 32 bits starts no section; of two numbers the one directly before the operator
    // counts.
    const std::string one_byte = "1 begincodespacerange <00> <FF> endcodespacerange ";
    const Case cases[] = {
        {"a CID of 65535 is kept", one_byte + "1 begincidchar <01> 65535 endcidchar", "\x01",
         std::vector<std::uint16_t>{65535}},
        {"a CID of 65536 is skipped", one_byte + "1 begincidchar <01> 65536 endcidchar", "\x01", std::nullopt},
        {"a range ending at CID 65535 is kept", one_byte + "1 begincidrange <00> <01> 65534 endcidrange", "\x01",
         std::vector<std::uint16_t>{65535}},
        {"a range ending at CID 65536 is skipped", one_byte + "1 begincidrange <00> <01> 65535 endcidrange",
         std::string(1, '\0'), std::nullopt},
        {"a range with high below low is skipped", one_byte + "1 begincidrange <05> <01> 1 endcidrange", "\x03",
         std::nullopt},
        {"a range with codes of two lengths is skipped", one_byte + "1 begincidrange <00> <00FF> 1 endcidrange",
         "\x03", std::nullopt},
        {"a notdef range only bounds its CID", one_byte + "1 beginnotdefrange <00> <FF> 65535 endnotdefrange",
         "\xFE", std::vector<std::uint16_t>{65535}},
        {"an invalid entry is skipped and reading goes on",
         one_byte + "3 begincidchar <01> x <0> 2 <03> 3 endcidchar", "\x03", std::vector<std::uint16_t>{3}},
        {"a count stops reading", one_byte + "1 begincidchar <01> 1 <02> 2 endcidchar", "\x02", std::nullopt},
        {"a huge count reads what is there", one_byte + "4294967295 begincidchar <01> 1 <02> 2", "\x01\x02",
         std::vector<std::uint16_t>{1, 2}},
        {"a count that overflows starts no section", one_byte + "4294967296 begincidchar <01> 1 endcidchar", "\x01",
         std::nullopt},
        {"a count a token early reads the next operator as an entry",
         one_byte + "2 begincidchar <01> 1 endcidchar 1 begincidchar <02> 2 endcidchar", "\x02", std::nullopt},
        {"a count followed by another count", one_byte + "9 1 begincidchar <01> 4 endcidchar", "\x01",
         std::vector<std::uint16_t>{4}},
        {"an inverted code space is skipped",
         "2 begincodespacerange <FF> <00> <00> <0F> endcodespacerange 1 begincidrange <00> <FF> 0 endcidrange",
         "\x20", std::nullopt},
    };
    // In the last case the inverted space <FF>-<00> is dropped, leaving <00>-<0F>, so byte 0x20
    // fits no code space.
    for (const Case& c : cases) EXPECT_EQ(decoder_of(cmap_text(c.body)).decode(c.shown), c.cids) << c.name;
}

// Parsing yields a CMap only when at least one valid code space or cidchar entry is read; ranges
// alone, notdef entries alone, or only malformed sections give nullopt.
TEST(CmapParse, TextWithoutCodeSpaceOrCharIsNothing) {
    struct Case {
        const char* name;
        std::string body;
        bool parses;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"ranges only", "1 begincidrange <00> <FF> 0 endcidrange", false},
        {"notdef entries only", "1 beginnotdefchar <00> 0 endnotdefchar 1 beginnotdefrange <00> <FF> 0 endnotdefrange",
         false},
        {"malformed sections only", "1 begincodespacerange <0000> <00> endcodespacerange 1 begincidchar <00> -1",
         false},
        {"a code space", "1 begincodespacerange <00> <FF> endcodespacerange", true},
        {"a char without code space", "1 begincidchar <00> 1 endcidchar", true},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_cmap(cmap_text(c.body)).has_value(), c.parses) << c.name;
}

// The sort is stable by code length: the one-byte spaces keep their written order, <80>-<FF>
// before <00>-<7F>, and the two-byte space follows them.
TEST(CmapParse, SortsCodeSpacesByLengthKeepingTheirOrder) {
    const auto cmap = parse_cmap(
        "3 begincodespacerange <8140> <9FFC> <80> <FF> <00> <7F> endcodespacerange");
    ASSERT_TRUE(cmap);
    // Each code space is listed as length, low code, high code.
    const std::vector<CmapCodeSpace> expected{{1, 0x80, 0xFF}, {1, 0x00, 0x7F}, {2, 0x8140, 0x9FFC}};
    EXPECT_EQ(cmap->code_spaces, expected);
}

TEST(CmapDecode, CodesFollowTheCodeSpaces) {
    // One-byte space <00>-<80> and two-byte space <8140>-<9FFC>.
    const auto decoder = decoder_of(
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange 1 begincidchar <01> 1 endcidchar");
    struct Case {
        std::string shown;
        Codes codes;
    };
    const Case cases[] = {
        {"\x81\x40", std::vector<std::string>{"\x81\x40"}},
        // Codes need no mapping to be split off.
        {std::string("\x41\x81\x40\x00", 4),
         std::vector<std::string>{"\x41", "\x81\x40", std::string(1, '\0')}},
        {"\x81", std::nullopt},
        {"\x81\x3F", std::nullopt},
    };
    // A lone 0x81 is cut short, and 81 3F is below 0x8140 while 0x81 is above the one-byte high of
    // 0x80, so both give nullopt.
    for (const Case& c : cases) EXPECT_EQ(decoder.codes(c.shown), c.codes);
}

TEST(CmapDecode, IdentityAndUnavailable) {
    // identity_bytes reads big-endian byte pairs and carries no parsed CMap.
    const auto identity = CmapDecoder::identity_bytes();
    EXPECT_EQ(identity.decode("\x12\x34\x56"), (Cids{{0x1234, 0x56}}));
    EXPECT_EQ(identity.codes("\x12\x34\x56"), (Codes{{"\x12\x34"}}));
    EXPECT_EQ(identity.parsed_cmap(), nullptr);

    // An unavailable decoder answers nullopt even for empty input.
    const auto unavailable = CmapDecoder::unavailable();
    EXPECT_EQ(unavailable.kind(), CmapDecoder::Kind::Unavailable);
    EXPECT_EQ(unavailable.decode(""), std::nullopt);
    EXPECT_EQ(unavailable.codes(std::string("\x00\x01", 2)), std::nullopt);

    // The identity CMap parsed splits only whole two-byte codes.
    const auto parsed = CmapDecoder::parsed(identity_parsed_cmap());
    // 0xFFFF is a whole pair and maps to itself; the lone 0x56 makes the second string fail.
    EXPECT_EQ(parsed.decode("\x12\x34\xFF\xFF"), (Cids{{0x1234, 0xFFFF}}));
    EXPECT_EQ(parsed.decode("\x12\x34\x56"), std::nullopt);
}

// Copies point to the same parsed CMap, so copying a decoder leaves its tables in one place.
TEST(CmapDecode, CopiesShareTheParsedCmap) {
    const auto decoder = decoder_of(kTwoByteSpace + "1 begincidchar <0001> 5 endcidchar");
    const CmapDecoder copy = decoder;
    ASSERT_NE(copy.parsed_cmap(), nullptr);
    EXPECT_EQ(copy.parsed_cmap(), decoder.parsed_cmap());
    EXPECT_EQ(copy.decode(std::string("\x00\x01", 2)), (Cids{{5}}));
}

// --- Bases ------------------------------------------------------------------

TEST(CmapBases, InheritMergesUnderTheOwnDefinitions) {
    // Own and base both hold the one-byte space 00-80 and code 01, so the merge shows which side
    // wins.
    ParsedCmap own;
    own.code_spaces = {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}};
    own.ranges = {{1, 0x00, 0x10, 5}};
    own.chars = CmapCharTable::from_definitions({{1, 0x01, 100}});
    ParsedCmap base;
    base.code_spaces = {{1, 0x00, 0x80}, {1, 0xA0, 0xDF}};
    base.ranges = {{1, 0x00, 0x80, 1}};
    base.notdef_ranges = {{1, 0x00, 0x1F, 0}};
    base.chars = CmapCharTable::from_definitions({{1, 0x01, 7}, {1, 0x02, 8}});
    base.notdef_chars = CmapCharTable::from_definitions({{1, 0x03, 9}});

    // After inherit, the shared code space appears once and spaces are ordered by length; own char
    // 01 keeps 100 over the base's 7 while base char 02 is added; own ranges come before base
    // ranges, so they win lookups; notdef tables come from the base since own has none.
    own.inherit(base);
    const std::vector<CmapCodeSpace> spaces{{1, 0x00, 0x80}, {1, 0xA0, 0xDF}, {2, 0x8140, 0x9FFC}};
    EXPECT_EQ(own.code_spaces, spaces);
    const std::vector<CmapChar> chars{{1, 0x01, 100}, {1, 0x02, 8}};
    EXPECT_EQ(own.chars.entries(), chars);
    const std::vector<CmapChar> notdef_chars{{1, 0x03, 9}};
    EXPECT_EQ(own.notdef_chars.entries(), notdef_chars);
    const std::vector<CmapCidRange> ranges{{1, 0x00, 0x10, 5}, {1, 0x00, 0x80, 1}};
    EXPECT_EQ(own.ranges, ranges);
    EXPECT_EQ(own.notdef_ranges, base.notdef_ranges);
}

// active holds the names of CMaps currently being parsed; a base already in it is a cycle. An
// unknown base is ignored and the own text still parses, but a cycle makes the whole parse fail. A
// name not directly before usecmap names no base, and only the first usecmap is followed, so the
// later /H is never checked against active.
TEST(CmapBases, UsecmapOutcomes) {
    struct Case {
        const char* name;
        std::string text;
        std::set<std::string> active;
        std::string shown;
        Cids cids;
    };
    const std::string own = "1 begincodespacerange <00> <7F> endcodespacerange 1 begincidchar <01> 1 endcidchar ";
    const Case cases[] = {
        {"only an Identity base", "/Identity-H usecmap", {}, std::string("\x12\x34", 2), Cids{{0x1234}}},
        {"an Identity-V base under own chars", "/Identity-V usecmap 1 begincidchar <0001> 9 endcidchar", {},
         std::string("\x00\x01\x00\x02", 4), Cids{{9, 2}}},
        {"a predefined base under own ranges",
         "/90ms-RKSJ-H usecmap 1 begincidrange <8141> <8142> 7887 endcidrange", {}, "\x81\x41\x41\x81\x43",
         Cids{{7887, 264, 636}}},
        {"an unknown base keeps the own text", "/NoSuchCMap usecmap " + own, {}, "\x01", Cids{{1}}},
        {"an unknown base and nothing else", "/NoSuchCMap usecmap", {}, "\x01", std::nullopt},
        {"a base already being parsed is a cycle", "/H usecmap " + own, {"H"}, "\x01", std::nullopt},
        {"a name not directly before usecmap is no base", "/H def usecmap " + own, {"H"}, "\x01", Cids{{1}}},
        {"only the first base counts", "/Identity-H usecmap /H usecmap", {"H"}, std::string("\x12\x34", 2),
         Cids{{0x1234}}},
    };
    for (const Case& c : cases) {
        std::set<std::string> active = c.active;
        auto parsed = parse_cmap_with_bases(cmap_text(c.text), active, 0);
        // The set must come back as it went in, so every name added while following bases is
        // removed again.
        EXPECT_EQ(active, c.active) << c.name;
        const auto decoder = parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
        EXPECT_EQ(decoder.decode(c.shown), c.cids) << c.name;
    }
}

TEST(CmapBases, OnlyIdentityBaseParsesToTheIdentityCmap) {
    // Text whose only content is an Identity base, or that adds only a code space the identity
    // already covers, equals the identity CMap itself.
    EXPECT_EQ(parse_cmap("/Identity-H usecmap"), identity_parsed_cmap());
    EXPECT_EQ(parse_cmap("/Identity-V usecmap\n1 begincodespacerange <0000> <FFFF> endcodespacerange"),
              identity_parsed_cmap());
}

TEST(CmapBases, DepthIsBounded) {
    // The store's chains are two deep at most, so the bound is exercised
    // through the depth argument.
    const std::string own = "1 begincodespacerange <00> <0F> endcodespacerange 1 begincidchar <01> 1 endcidchar";
    std::set<std::string> active;
    // kMaxCmapBaseDepth is the deepest level accepted; one deeper gives nullopt even for text
    // without a base.
    EXPECT_EQ(parse_cmap_with_bases(own, active, kMaxCmapBaseDepth + 1), std::nullopt);
    ASSERT_TRUE(parse_cmap_with_bases(own, active, kMaxCmapBaseDepth));

    // V takes H as its base: the whole chain needs two levels below.
    const std::string with_base = "/V usecmap " + own;
    struct Case {
        std::size_t depth;
        Cids cids;
    };
    const Case cases[] = {
        {kMaxCmapBaseDepth - 2, Cids{{1, 633}}},
        // H out of reach: V alone has no code space, does not parse, and
        // the own text stands alone; likewise when V itself is too deep.
        {kMaxCmapBaseDepth - 1, std::nullopt},
        {kMaxCmapBaseDepth, std::nullopt},
    };
    for (const Case& c : cases) {
        auto parsed = parse_cmap_with_bases(with_base, active, c.depth);
        ASSERT_TRUE(parsed) << c.depth;
        // Decoded codes are 01 from the own char and 21 21 in the two-byte space of H, so the full
        // chain gives 1 and 633.
        EXPECT_EQ(CmapDecoder::parsed(std::move(*parsed)).decode("\x01\x21\x21"), c.cids) << c.depth;
        // active is empty after each case, whether or not the bases were reached.
        EXPECT_TRUE(active.empty());
    }
}

// --- Predefined store ---------------------------------------------------------

TEST(CmapPredefined, StoreHoldsThePublishedResources) {
    // names() returns these in this order, so a name added to the store must be placed here too.
    const std::vector<std::string_view> expected{
        "83pv-RKSJ-H",      "90ms-RKSJ-H",      "90ms-RKSJ-V",     "90msp-RKSJ-H",    "90msp-RKSJ-V",
        "90pv-RKSJ-H",      "90pv-RKSJ-V",      "Add-RKSJ-H",      "Add-RKSJ-V",      "Adobe-CNS1-UCS2",
        "Adobe-GB1-UCS2",   "Adobe-Japan1-UCS2", "Adobe-Japan2-0", "Adobe-KR-UCS2",   "Adobe-Korea1-UCS2",
        "B5pc-H",           "B5pc-V",           "CNS-EUC-H",       "CNS-EUC-V",       "ETen-B5-H",
        "ETen-B5-V",        "ETenms-B5-H",      "ETenms-B5-V",     "EUC-H",           "EUC-V",
        "Ext-RKSJ-H",       "Ext-RKSJ-V",       "GB-EUC-H",        "GB-EUC-V",        "GB-H",
        "GB-V",             "GBK-EUC-H",        "GBK-EUC-V",       "GBK2K-H",         "GBK2K-V",
        "GBKp-EUC-H",       "GBKp-EUC-V",       "GBT-EUC-H",       "GBT-EUC-V",       "GBT-H",
        "GBT-V",            "GBTpc-EUC-H",      "GBTpc-EUC-V",     "GBpc-EUC-H",      "GBpc-EUC-V",
        "H",                "HKscs-B5-H",       "HKscs-B5-V",      "Identity-H",      "Identity-V",
        "KSC-EUC-H",        "KSC-EUC-V",        "KSCms-UHC-H",     "KSCms-UHC-HW-H",  "KSCms-UHC-HW-V",
        "KSCms-UHC-V",      "KSCpc-EUC-H",      "KSCpc-EUC-V",     "UniAKR-UTF16-H",  "UniCNS-UCS2-H",
        "UniCNS-UCS2-V",    "UniCNS-UTF16-H",   "UniCNS-UTF16-V",  "UniGB-UCS2-H",    "UniGB-UCS2-V",
        "UniGB-UTF16-H",    "UniGB-UTF16-V",    "UniGB-UTF32-H",   "UniGB-UTF32-V",   "UniGB-UTF8-H",
        "UniGB-UTF8-V",     "UniJIS-UCS2-H",    "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",
        "UniJIS-UTF16-H",   "UniJIS-UTF16-V",   "UniKS-UCS2-H",    "UniKS-UCS2-V",    "UniKS-UTF16-H",
        "UniKS-UTF16-V",    "V",
    };
    EXPECT_EQ(predefined_cmaps::names(), expected);
    for (std::string_view name : expected) {
        const auto text = predefined_cmaps::get(name);
        ASSERT_TRUE(text) << name;
        // Each text starts with the PostScript resource header, names itself through /CMapName and
        // contains the %%EOF marker.
        EXPECT_TRUE(text->starts_with("%!PS-Adobe-3.0 Resource-CMap")) << name;
        EXPECT_NE(text->find("/CMapName /" + std::string(name) + " def"), std::string_view::npos) << name;
        EXPECT_NE(text->find("%%EOF"), std::string_view::npos) << name;
    }
    // Lookup is by exact, case-sensitive name.
    EXPECT_EQ(predefined_cmaps::get("identity-h"), std::nullopt);
    EXPECT_EQ(predefined_cmaps::get("Identity-UTF16-H"), std::nullopt);
}

// Each stored text parses on its own, and each name used as an encoding resolves to a decoder that
// is not unavailable.
TEST(CmapPredefined, EveryNameResolvesToADecoder) {
    const auto document = document_with_streams({});
    for (std::string_view name : predefined_cmaps::names()) {
        ASSERT_TRUE(parse_cmap(*predefined_cmaps::get(name))) << name;
        const auto decoder = resolve_cmap_decoder(document, pdf::Object(pdf::Name{std::string(name)}), {});
        ASSERT_TRUE(decoder) << name;
        EXPECT_NE(decoder->kind(), CmapDecoder::Kind::Unavailable) << name;
    }
}

// The two 90ms-RKSJ cases differ only on code 81 41, where the vertical CMap has its own CID; the
// other codes reach its horizontal base. Identity-V reads byte pairs, so the trailing 0x41 becomes
// CID 0x41. An unknown name resolves successfully to a decoder that maps nothing.
TEST(CmapPredefined, VerticalResourcesReachTheirHorizontalBase) {
    const auto document = document_with_streams({});
    struct Case {
        const char* name;
        std::string shown;
        Cids cids;
    };
    const Case cases[] = {
        {"90ms-RKSJ-H", "\x81\x41\x41\x05", Cids{{634, 264, 231}}},
        {"90ms-RKSJ-V", "\x81\x41\x41\x05", Cids{{7887, 264, 231}}},
        {"Identity-V", "\x81\x41\x41", Cids{{0x8141, 0x41}}},
        {"NoSuchCMap", "\x41", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoder = resolve_cmap_decoder(document, pdf::Object(pdf::Name{c.name}), {});
        ASSERT_TRUE(decoder) << c.name;
        EXPECT_EQ(decoder->decode(c.shown), c.cids) << c.name;
    }
}

// Membership is exact and case-sensitive, and the list is narrower than the store: several stored
// names, such as 90pv-RKSJ-V, are not in it, and the empty name is not.
TEST(CmapPredefined, Table118Names) {
    struct Case {
        std::string_view name;
        bool predefined;
    };
    const Case cases[] = {
        {"GBK-EUC-H", true},      {"90pv-RKSJ-H", true},     {"KSCpc-EUC-H", true},   {"UniJIS-UCS2-HW-V", true},
        {"H", true},              {"Identity-V", true},      {"UniKS-UTF16-V", true}, {"HKscs-B5-V", true},
        // In the store, but not among the standard's names.
        {"90pv-RKSJ-V", false},   {"KSCpc-EUC-V", false},    {"UniGB-UTF32-H", false}, {"GBT-H", false},
        {"Adobe-Japan1-UCS2", false}, {"UniAKR-UTF16-H", false},
        {"MyCMap", false},        {"h", false},              {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_pdfa_2_3_predefined_cmap(c.name), c.predefined) << c.name;
}

// --- Facts -------------------------------------------------------------------

TEST(CmapFacts, UsecmapAndWMode) {
    // The usecmap name must be a name token directly before the operator, so the string (H) is
    // passed over. The first /WMode definition decides: a later one does not replace it, a
    // negative value is kept, and a non-integer, missing or overflowing value gives nullopt
    // instead of falling through to a later definition. Commented-out text is ignored.
    struct Case {
        std::string text;
        std::optional<std::string> usecmap;
        std::optional<std::int64_t> wmode;
    };
    const Case cases[] = {
        {"/90ms-RKSJ-H usecmap /WMode 1 def", "90ms-RKSJ-H", 1},
        {"/WMode 0 def /WMode 1 def", std::nullopt, 0},
        {"/WMode -1 def", std::nullopt, -1},
        {"/WMode x def /WMode 1 def", std::nullopt, std::nullopt},
        {"% /WMode 1 def\n% /H usecmap", std::nullopt, std::nullopt},
        {"/WMode", std::nullopt, std::nullopt},
        {"/WMode 99999999999999999999", std::nullopt, std::nullopt},
        {"/Custom/X usecmap", "X", std::nullopt},
        {"(H) usecmap /G usecmap", "G", std::nullopt},
        {"usecmap", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cmap_usecmap_name(c.text), c.usecmap) << c.text;
        EXPECT_EQ(cmap_content_wmode(c.text), c.wmode) << c.text;
    }
}

TEST(CmapFacts, MaximalCid) {
    // Values beyond 32 bits, and range ends that overflow, are reported as the largest uint32.
    constexpr std::uint32_t saturated = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::string text;
        std::optional<std::uint32_t> maximum;
    };
    // The scan reads the text rather than the parsed CMap, so it sees entries the parser drops.
    // For example <0000>-<0001> from 65535 ends at 65536, an inverted range counts only its start
    // 12, <00000000>-<FFFFFFFF> from 2 overflows to the saturated value, and text with no readable
    // CID gives nullopt.
    const Case cases[] = {
        {"1 begincodespacerange <0000> <FFFF> endcodespacerange", std::nullopt},
        {"2 begincidchar <01> 5 <02> 70000 endcidchar 1 begincidrange <00> <10> 3 endcidrange", 70000u},
        // The parser drops this range; the check still sees its last CID.
        {"1 begincidrange <0000> <0001> 65535 endcidrange", 65536u},
        {"1 begincidrange <0010> <0000> 12 endcidrange", 12u},
        {"1 beginnotdefrange <00> <FF> 65536 endnotdefrange", 65536u},
        {"1 beginnotdefchar <00> 65540 endnotdefchar", 65540u},
        {"1 begincidchar <01> 4294967296 endcidchar", saturated},
        {"1 begincidchar <01> 99999999999999999999999 endcidchar", saturated},
        {"1 begincidrange <00000000> <FFFFFFFF> 2 endcidrange", saturated},
        {"1 begincidchar <01>70000 endcidchar", 70000u},
        {"1 begincidchar <01> x endcidchar", std::nullopt},
        {"% 1 begincidchar <01> 70000 endcidchar", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cmap_maximal_cid(c.text), c.maximum) << c.text;
}

TEST(CmapFacts, SystemInfo) {
    struct Case {
        std::string text;
        std::optional<CidSystemInfo> info;
    };
    // Registry and Ordering must both be strings, literal with escapes (\101 being octal for A) or
    // hex; Supplement is optional and a non-integer one is left out; when Registry repeats, the
    // first value stays.
    const Case cases[] = {
        {"/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def /Supplement 6 def end def",
         CidSystemInfo{"Adobe", "Japan1", 6}},
        {"/CIDSystemInfo <</Registry(Adobe)/Ordering<4B6F72656131>>> def", CidSystemInfo{"Adobe", "Korea1", {}}},
        {"/Registry (A\\(d\\)\\101) /Ordering (x) /Supplement y", CidSystemInfo{"A(d)A", "x", {}}},
        {"/Registry (Adobe) /Ordering (GB1) /Supplement 2 /Registry (Other)", CidSystemInfo{"Adobe", "GB1", 2}},
        {"/Registry (Adobe) /Supplement 2", std::nullopt},
        {"/Registry Adobe /Ordering (GB1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cmap_bytes_system_info(c.text), c.info) << c.text;
    // A stored predefined resource gives its system info through the same scan.
    EXPECT_EQ(cmap_bytes_system_info(*predefined_cmaps::get("GBK-EUC-H")), (CidSystemInfo{"Adobe", "GB1", 2}));
}

// --- In a document --------------------------------------------------------------

TEST(CmapDocument, ResolvesEncodingValues) {
    const std::string only_identity = cmap_text("/Identity-H usecmap");
    const std::string parsed = cmap_text(kTwoByteSpace + "1 begincidchar <0001> 5 endcidchar");
    // Objects 20 and 21 form a reference to the name /Identity-V. Stream 9 claims DCTDecode over
    // plain CMap text.
    const auto document = document_with_streams(
        {
            {"/Type /CMap /CMapName /A", only_identity},                              // 5
            {"/Type /CMap /CMapName /B", parsed},                                     // 6
            {"/Type /CMap /CMapName /C /Filter /FlateDecode", zlib_compress(parsed)}, // 7
            {"/Type /CMap", "no CMap here"},                                          // 8
            {"/Filter /DCTDecode", parsed},                                           // 9
            {"", cmap_text("/Identity-V usecmap 1 begincidchar <0001> 5 endcidchar")}, // 10
        },
        {{20, "21 0 R"}, {21, "/Identity-V"}});
    struct Case {
        const char* name;
        pdf::Object encoding;
        CmapDecoder::Kind kind;
    };
    // Identity-H, even through references, and a stream whose only content is an Identity base
    // resolve to IdentityBytes; other predefined names and parsable streams give Parsed; a
    // DCTDecode stream is read as stored; and objects that are no CMap still resolve successfully,
    // but to Unavailable.
    const Case cases[] = {
        {"Identity-H name", pdf::Name{"Identity-H"}, CmapDecoder::Kind::IdentityBytes},
        {"name through references", pdf::Reference{20, 0}, CmapDecoder::Kind::IdentityBytes},
        {"predefined name", pdf::Name{"UniJIS-UCS2-H"}, CmapDecoder::Kind::Parsed},
        {"unknown name", pdf::Name{"MyCMap"}, CmapDecoder::Kind::Unavailable},
        {"stream with only an Identity base", pdf::Reference{5, 0}, CmapDecoder::Kind::IdentityBytes},
        {"stream with an Identity base and chars", pdf::Reference{10, 0}, CmapDecoder::Kind::Parsed},
        {"stream", pdf::Reference{6, 0}, CmapDecoder::Kind::Parsed},
        {"compressed stream", pdf::Reference{7, 0}, CmapDecoder::Kind::Parsed},
        {"stream that does not parse", pdf::Reference{8, 0}, CmapDecoder::Kind::Unavailable},
        {"undecodable filter reads the stored bytes", pdf::Reference{9, 0}, CmapDecoder::Kind::Parsed},
        {"missing object", pdf::Reference{99, 0}, CmapDecoder::Kind::Unavailable},
        {"integer", std::int64_t{3}, CmapDecoder::Kind::Unavailable},
        {"dictionary", pdf::Dictionary{}, CmapDecoder::Kind::Unavailable},
    };
    for (const Case& c : cases) {
        const auto decoder = resolve_cmap_decoder(document, c.encoding, {});
        ASSERT_TRUE(decoder) << c.name;
        EXPECT_EQ(decoder->kind(), c.kind) << c.name;
    }
    // The FlateDecode stream is inflated before parsing, so code 0001 reaches its char and maps to
    // 5.
    const auto compressed = resolve_cmap_decoder(document, pdf::Reference{7, 0}, {});
    EXPECT_EQ(compressed->decode(std::string("\x00\x01", 2)), (Cids{{5}}));
}

TEST(CmapDocument, DecodingIsBounded) {
    // Padding with 4000 blanks makes the text exceed the limit of 1000, whether stored raw,
    // compressed, where the decoded size counts, or under a filter read as stored.
    const std::string text = cmap_text(kTwoByteSpace) + std::string(4000, ' ');
    const auto document = document_with_streams({
        {"/CMapName /A /Filter /FlateDecode", zlib_compress(text)},  // 5
        {"/CMapName /B", text},                                       // 6
        {"/CMapName /C /Filter /DCTDecode", text},                    // 7
    });
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1000;
    for (std::uint32_t number : {5u, 6u, 7u}) {
        const auto decoder = resolve_cmap_decoder(document, pdf::Reference{number, 0}, limits);
        ASSERT_FALSE(decoder) << number;
        ASSERT_TRUE(decoder.error().is<PdfError::FontDecodeLimit>()) << number;
        // The error carries the limit that was exceeded.
        EXPECT_EQ(decoder.error().get_if<PdfError::FontDecodeLimit>()->limit, 1000u);
    }
    // The document-wide scan stops with the same error rather than skipping the oversized streams.
    const auto all = inspect_all_embedded_cmap_cids(document, limits);
    ASSERT_FALSE(all);
    EXPECT_TRUE(all.error().is<PdfError::FontDecodeLimit>());

    // A limit equal to the text size lets all three parse, so a size at the limit is accepted.
    limits.max_decoded_stream_size = text.size();
    for (std::uint32_t number : {5u, 6u, 7u}) {
        const auto decoder = resolve_cmap_decoder(document, pdf::Reference{number, 0}, limits);
        ASSERT_TRUE(decoder) << number;
        EXPECT_EQ(decoder->kind(), CmapDecoder::Kind::Parsed) << number;
    }
}

TEST(CmapDocument, ReferenceDepthPassesOn) {
    // Objects 20 and 21 refer to each other, so resolution fails with ReferenceDepth instead of
    // giving an unavailable decoder or no name.
    const auto document = document_with_streams({}, {{20, "21 0 R"}, {21, "20 0 R"}});
    const auto decoder = resolve_cmap_decoder(document, pdf::Reference{20, 0}, {});
    ASSERT_FALSE(decoder);
    EXPECT_TRUE(decoder.error().is<PdfError::ReferenceDepth>());

    pdf::Dictionary dictionary;
    dictionary.set("UseCMap", pdf::Reference{20, 0});
    const auto name = resolved_cmap_reference_name(document, dictionary, {});
    ASSERT_FALSE(name);
    EXPECT_TRUE(name.error().is<PdfError::ReferenceDepth>());
}

TEST(CmapDocument, ReferenceNameOfTheStreamDictionary) {
    // Stream 5 names itself Custom; object 20 is a name and 21 a plain dictionary with a CMapName.
    const auto document = document_with_streams({{"/CMapName /Custom", cmap_text(kTwoByteSpace)}},  // 5
                                                 {{20, "/GBK-EUC-H"}, {21, "<< /CMapName /Custom >>"}});
    struct Case {
        const char* name;
        std::optional<pdf::Object> use_cmap;
        std::optional<std::string> reference;
    };
    // A name, directly or through a reference, gives itself; a stream gives its /CMapName; a plain
    // dictionary, a string or an absent entry gives no name, yet every case still succeeds.
    const Case cases[] = {
        {"a name", pdf::Object(pdf::Name{"GBK-EUC-H"}), "GBK-EUC-H"},
        {"a name through a reference", pdf::Object(pdf::Reference{20, 0}), "GBK-EUC-H"},
        {"a stream by its CMapName", pdf::Object(pdf::Reference{5, 0}), "Custom"},
        {"a dictionary is no CMap", pdf::Object(pdf::Reference{21, 0}), std::nullopt},
        {"a string", pdf::Object(pdf::String{"GBK-EUC-H", false}), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        pdf::Dictionary dictionary;
        if (c.use_cmap) dictionary.set("UseCMap", *c.use_cmap);
        const auto name = resolved_cmap_reference_name(document, dictionary, {});
        ASSERT_TRUE(name) << c.name;
        EXPECT_EQ(*name, c.reference) << c.name;
    }
}

TEST(CmapDocument, EmbeddedCmapChecks) {
    struct Case {
        const char* name;
        std::string entries;
        std::string body;
        EmbeddedCmapFindings findings;
    };
    const std::string base = kTwoByteSpace + "1 begincidrange <0000> <00FF> 0 endcidrange\n";
    // The three findings are, in order, a base outside the standard's names, read from the
    // dictionary or the text; a CID above 65535; and a WMode mismatch message. An absent WMode on
    // either side counts as 0, as does a dictionary WMode that is not an integer.
    const Case cases[] = {
        {"clean", "/CMapName /A /UseCMap /UniJIS-UCS2-H /WMode 1", "/UniJIS-UCS2-H usecmap /WMode 1 def " + base, {}},
        {"dictionary names a custom CMap", "/CMapName /A /UseCMap /Custom", base, {true, false, {}}},
        {"text names a custom CMap", "/CMapName /A", "/Custom usecmap " + base, {true, false, {}}},
        {"text names a stored CMap outside the standard's names", "/CMapName /A", "/UniGB-UTF32-H usecmap " + base,
         {true, false, {}}},
        {"a range ending at CID 65536", "/CMapName /A",
         kTwoByteSpace + "1 begincidrange <0000> <0001> 65535 endcidrange", {false, true, {}}},
        {"a CID beyond 32 bits", "/CMapName /A", kTwoByteSpace + "1 begincidchar <0000> 4294967296 endcidchar",
         {false, true, {}}},
        {"text WMode against an absent dictionary WMode", "/CMapName /A", "/WMode 1 def " + base,
         {false, false, "has embedded CMap WMode 1 but dictionary /WMode 0"}},
        {"absent text WMode against the dictionary's", "/CMapName /A /WMode 1", base,
         {false, false, "has embedded CMap WMode 0 but dictionary /WMode 1"}},
        {"a dictionary WMode of the wrong type counts as 0", "/CMapName /A /WMode /One", "/WMode 0 def " + base, {}},
    };
    for (const Case& c : cases) {
        const auto document = document_with_streams({{c.entries, cmap_text(c.body)}});
        // Each case's stream is the only one, so it is object 5.
        const pdf::Stream* stream = document.find({5, 0})->as_stream();
        ASSERT_NE(stream, nullptr) << c.name;
        const auto findings = inspect_embedded_cmap(document, *stream, {});
        ASSERT_TRUE(findings) << c.name;
        EXPECT_EQ(*findings, c.findings) << c.name;
    }
    // The message puts the text WMode first and the dictionary WMode second.
    EXPECT_EQ(cmap_wmode_mismatch_text(1, 0), "has embedded CMap WMode 1 but dictionary /WMode 0");
}

TEST(CmapDocument, DocumentWideCidScan) {
    // One CMap maps code 0001 to 70000, over the limit, and the other to 65535, within it.
    const std::string over = cmap_text(kTwoByteSpace + "1 begincidchar <0001> 70000 endcidchar");
    const std::string within = cmap_text(kTwoByteSpace + "1 begincidchar <0001> 65535 endcidchar");
    RawPdf pdf;
    // The scan looks at streams carrying a /CMapName key: 5 lacks the key, 6 stays within 65535, 8
    // has a null CMapName yet is still checked, and 10 is not a stream. Object 7 is written out by
    // hand with generation 2.
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Written out of order; the scan follows object numbers.
    pdf.stream(9, "/CMapName /Late", over)
        .stream(4, "/CMapName /Early /Filter /FlateDecode", zlib_compress(over))
        .stream(5, "/Type /CMap", over)  // no CMapName: not a CMap stream to this scan
        .stream(6, "/CMapName /Within", within)
        .stream(8, "/CMapName null", over)
        .object(7, "<< /Length " + std::to_string(over.size()) + " /CMapName /Gen >>\nstream\n" + over + "\nendstream",
                2)
        .object(10, "<< /CMapName /NotAStream >>")
        .xref("/Root 1 0 R")
        .startxref();
    const auto document = load(pdf);
    const auto failures = inspect_all_embedded_cmap_cids(document, {});
    ASSERT_TRUE(failures);
    // Failures come in object-number order, each naming the object number and generation of its
    // stream.
    const std::vector<RuleFailure> expected{
        {PdfObjectId{4, 0}, "embedded CMap stream 4 0 contains a CID greater than 65,535"},
        {PdfObjectId{7, 2}, "embedded CMap stream 7 2 contains a CID greater than 65,535"},
        {PdfObjectId{8, 0}, "embedded CMap stream 8 0 contains a CID greater than 65,535"},
        {PdfObjectId{9, 0}, "embedded CMap stream 9 0 contains a CID greater than 65,535"},
    };
    EXPECT_EQ(*failures, expected);
}

}  // namespace
}  // namespace tarn
