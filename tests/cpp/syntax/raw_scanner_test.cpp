/*
 * Exercises the raw byte-level PDF scanner with GoogleTest cases covering the lexer helpers, the
 * bounded value parser, cross-reference revisions and Prev chains, the object, keyword and stream
 * indexes, header facts, syntax flags and object limits. Most tests build small files by hand,
 * either as literal strings or with the RawPdf builder, and compute offsets as they go. They then
 * run scan_raw_index through the scan helper and check fields of the resulting RawScanIndex. Later
 * stages take that index as input: inspect_header and inspect read it together with the bytes, and
 * enforce_object_limit is applied to it after the scan. The final test walks an on-disk corpus and
 * checks only invariants of the index, not exact values.
 */
#include "tarn/scan/raw_scanner.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/syntax/header.hpp"
#include "tarn/scan/raw_lexer.hpp"
#include "tarn/scan/raw_parser.hpp"
#include "tarn/syntax/syntax_summary.hpp"

namespace tarn {
namespace {

using testing::RawPdf;

// Formats value with at least width digits, zero-padded on the left; padded(42) gives 0000000042
// and padded(7, 3) gives 007. snprintf writes at most the 31 characters the buffer holds.
std::string padded(std::size_t value, int width = 10) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*zu", width, value);
    return buf;
}

// A 20-byte cross-reference entry.
std::string entry(std::size_t offset, char kind = 'n') {
    // Ten offset digits, a space, a five-digit generation, a space, the kind letter, a space and
    // LF make 20 bytes. Free entries get generation 65535 and in-use ones 00000, so entry(9)
    // yields 0000000009 00000 n followed by a space and LF.
    return padded(offset) + (kind == 'f' ? " 65535 f \n" : " 00000 n \n");
}

// Replaces every `marker` with `value` zero-padded to the marker's width,
// so offsets computed after the text was laid out do not move anything.
void patch(std::string& text, const std::string& marker, std::size_t value) {
    // The search restarts at the replaced spot, and a padded value contains no marker characters,
    // so the loop moves on to the next occurrence; with ten-character markers, 1234 becomes
    // 0000001234.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.replace(at, marker.size(), padded(value, static_cast<int>(marker.size())));
}

// Every test that uses this helper expects the scan to succeed. On failure the expectation records
// it and an empty index comes back, so the caller goes on and fails on its own checks.
RawScanIndex scan(std::string_view bytes, const SafetyLimits& limits = {}) {
    auto index = scan_raw_index(bytes, limits);
    EXPECT_TRUE(index.has_value());
    return index ? std::move(*index) : RawScanIndex{};
}

// Parses one value from the start of text with the bounded parser at offset 0. A failure is
// recorded together with the text and a default RawValue is returned, so get_if calls in the
// caller may then yield null.
RawValue parse(std::string_view text) {
    auto value = RawParser::bounded(text, 0).parse_value();
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : RawValue{};
}

// Renders a 128-bit integer in decimal so that the integer cases can compare and print it as a
// std::string.
std::string to_string(__int128 value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    // Negating in the unsigned type keeps the most negative value well defined: its magnitude,
    // 2^127, has no signed 128-bit form.
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : value;
    std::string digits;
    while (magnitude > 0) {
        // Each step prepends the lowest remaining digit, so 305 builds up as 5, then 05, then 305.
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    return negative ? "-" + digits : digits;
}

// ---------------------------------------------------------------------------
// Lexical helpers

TEST(RawLexer, BoundedKeywordNeedsBoundariesOnBothSides) {
    // The keyword counts only if the bytes on both sides of it are boundaries or absent. A letter
    // or digit on either side rejects it, while white-space, a parenthesis or a slash before it is
    // accepted. A truncated keyword, or a position past the end, gives false.
    struct Case {
        const char* bytes;
        std::size_t position;
        bool expected;
    } cases[] = {
        {"endobj", 0, true},     {" endobj\n", 1, true}, {"(endobj)", 1, true}, {"xendobj", 1, false},
        {"endobjx", 0, false},   {"endob", 0, false},    {"endobj", 7, false},  {"/endobj", 1, true},
        {"1endobj", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bounded_keyword_at(c.bytes, c.position, "endobj"), c.expected) << c.bytes << " @" << c.position;
}

TEST(RawLexer, FindBoundedEndstreamStaysInsideTheRange) {
    // The first two occurrences each touch a letter on one side, so only the one that opens the
    // third line is bounded, and real is its offset.
    const std::string bytes = "xendstream endstreamx\nendstream\n";
    const std::size_t real = bytes.find("\nendstream") + 1;
    // Called without a keyword argument, the search in this test looks for endstream, as the
    // expected positions show.
    EXPECT_EQ(find_bounded_keyword(bytes, 0, bytes.size()), real);
    EXPECT_EQ(find_bounded_keyword(bytes, real, bytes.size()), real);
    // Starting one byte into the real keyword leaves no bounded occurrence to find.
    EXPECT_FALSE(find_bounded_keyword(bytes, real + 1, bytes.size()));
    // The keyword must end inside the range.
    EXPECT_FALSE(find_bounded_keyword(bytes, 0, real + 8));
    // endstream has nine letters, so real + 9 is the first range end that holds it whole; one byte
    // less cuts off the final m.
    EXPECT_EQ(find_bounded_keyword(bytes, 0, real + 9), real);
}

TEST(RawLexer, ReadLineEndsAtAnyMarker) {
    // read_line returns the text up to the first CR or LF, and next points just past that
    // end-of-line. CR LF counts as one marker, but CR CR takes only the first CR. A position at or
    // past the end gives empty text with next clamped to the input size, as in the ab @ 9 case,
    // which gives 2.
    struct Case {
        std::string bytes;
        std::size_t position;
        std::string text;
        std::size_t next;
    } cases[] = {
        {"ab\r\ncd", 0, "ab", 4}, {"ab\rcd", 0, "ab", 3}, {"ab\ncd", 0, "ab", 3}, {"ab\n\ncd", 3, "", 4},
        {"ab\r\rcd", 0, "ab", 3}, {"abcd", 1, "bcd", 4}, {"ab", 2, "", 2},       {"ab", 9, "", 2},
    };
    for (const auto& c : cases) {
        const RawLine line = read_line(c.bytes, c.position);
        EXPECT_EQ(line.text, c.text) << c.bytes << " @" << c.position;
        EXPECT_EQ(line.next, c.next) << c.bytes << " @" << c.position;
    }
    // single_eol_end gives the position right after one end-of-line at the position: CR LF takes
    // two bytes and a lone CR takes one. A blank there is no end-of-line and gives nothing.
    EXPECT_EQ(single_eol_end("a\r\n", 1), 3u);
    EXPECT_EQ(single_eol_end("a\r", 1), 2u);
    EXPECT_FALSE(single_eol_end("a ", 1));
}

TEST(RawLexer, FinalStartxrefTakesTheLastKeywordBeforeTheLastEof) {
    // The parts hold the parsed value and the span of its digits. White-space may come before the
    // digits, and leading zeros stay in the span. Anything above the uint64 maximum,
    // 18446744073709551615, is rejected, as is a startxref with no digits or with no %%EOF after
    // it.
    struct Case {
        std::string bytes;
        bool found;
        std::uint64_t value;
        std::string digits;
    } cases[] = {
        {"startxref\n123\n%%EOF\n", true, 123, "123"},
        {"startxref 1\n%%EOF\nstartxref\n  42\r\n%%EOF", true, 42, "42"},
        // A startxref after the last %%EOF does not count.
        {"startxref\n7\n%%EOF\nstartxref\n9\n", true, 7, "7"},
        {"startxref\n%%EOF", false, 0, ""},
        {"startxref\n12\n", false, 0, ""},
        {"startxref\n99999999999999999999\n%%EOF", false, 0, ""},
        // Around the nineteen digits read without overflow checks.
        {"startxref\n9999999999999999999\n%%EOF", true, 9999999999999999999u, "9999999999999999999"},
        {"startxref\n18446744073709551615\n%%EOF", true, 18446744073709551615u, "18446744073709551615"},
        {"startxref\n018446744073709551615\n%%EOF", true, 18446744073709551615u, "018446744073709551615"},
        {"startxref\n18446744073709551616\n%%EOF", false, 0, ""},
    };
    for (const auto& c : cases) {
        const auto parts = final_startxref_parts(c.bytes);
        ASSERT_EQ(parts.has_value(), c.found) << c.bytes;
        if (!parts) continue;
        EXPECT_EQ(parts->value, c.value);
        EXPECT_EQ(c.bytes.substr(parts->digits_start, parts->digits_end - parts->digits_start), c.digits);
    }

    // The value is moved over white-space to where the file really points.
    const std::string bytes = "%PDF-1.4\n\r\n xref\nstartxref\n9\n%%EOF\n";
    // The stated offset 9 lands on the CR right after the header line. CR, LF and a space follow,
    // and final_startxref steps over them to offset 12, where xref begins.
    EXPECT_EQ(final_startxref(bytes), bytes.find("xref"));
    // When the input holds nothing but the pointer, an offset past the end, here 500 in a 19-byte
    // input, is returned as written.
    EXPECT_EQ(final_startxref("startxref\n500\n%%EOF"), 500u);
}

TEST(RawLexer, IndirectObjectHeaderForms) {
    // A header needs the object number exactly at the position, a number that fits 32 bits, a
    // generation that fits 16 bits, white-space or comments between the tokens, and obj bounded on
    // its right. Leading zeros are accepted. after_obj lies just past obj, which is 8 for 12 0
    // obj.
    struct Case {
        std::string bytes;
        bool found;
        std::uint32_t number;
        std::uint16_t generation;
    } cases[] = {
        {"12 0 obj", true, 12, 0},
        {"12  3\tobj<<", true, 12, 3},
        {"7 0 % note\nobj", true, 7, 0},
        {"4294967295 65535 obj", true, 4294967295u, 65535},
        {"4294967296 0 obj", false, 0, 0},
        {"00000000000000000000012 0 obj", true, 12, 0},
        {"18446744073709551616 0 obj", false, 0, 0},
        {"1 65536 obj", false, 0, 0},
        {"12 0obj", false, 0, 0},
        {"12 0 objx", false, 0, 0},
        {"120 obj", false, 0, 0},
        {" 1 0 obj", false, 0, 0},
        {"1 0 R", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto header = indirect_object_header(c.bytes, 0);
        ASSERT_EQ(header.has_value(), c.found) << c.bytes;
        if (!header) continue;
        EXPECT_EQ(header->object_number, c.number);
        EXPECT_EQ(header->generation, c.generation);
        EXPECT_EQ(header->after_obj, c.bytes.find("obj") + 3);
    }
}

TEST(RawLexer, SubsectionHeaderForms) {
    // A subsection line is two numbers, with nothing before or after them. The separator may be
    // any bytes other than digits, as 7x2 shows, and single_space is true only when it is exactly
    // one space.
    struct Case {
        const char* line;
        bool found;
        std::uint64_t first;
        std::uint64_t count;
        bool single_space;
    } cases[] = {
        {"0 5", true, 0, 5, true},     {"0  5", true, 0, 5, false}, {"10\t3", true, 10, 3, false},
        {"7x2", true, 7, 2, false},    {"0 5 ", false, 0, 0, false}, {" 0 5", false, 0, 0, false},
        {"0", false, 0, 0, false},     {"0 ", false, 0, 0, false},   {"", false, 0, 0, false},
        {"trailer", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto header = parse_subsection_header(c.line);
        ASSERT_EQ(header.has_value(), c.found) << '"' << c.line << '"';
        if (!header) continue;
        EXPECT_EQ(header->first, c.first);
        EXPECT_EQ(header->count, c.count);
        EXPECT_EQ(header->single_space, c.single_space);
    }
}

// ---------------------------------------------------------------------------
// Raw values

TEST(RawParser, NumbersReferencesAndKeywords) {
    // A reference needs two integers followed by an R bounded on its right; CR, LF and a closing
    // bracket all serve as separators.
    EXPECT_TRUE(parse("12 0 R").is<RawValue::Reference>());
    EXPECT_TRUE(parse("12\n0\rR]").is<RawValue::Reference>());
    // Without a bounded "R" the first number stands alone.
    for (const char* text : {"12 0 obj", "12 0 Rx", "12 0", "12 R", "12 0R"}) {
        // When the reference form fails, the parser returns only 12 and leaves position at 2, just
        // past the first number.
        auto parser = RawParser::bounded(text, 0);
        const auto value = parser.parse_value();
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(value->integer(), 12) << text;
        EXPECT_EQ(parser.position, 2u) << text;
    }

    // Integers parse to __int128 with an optional sign and any number of leading zeros. The
    // 30-digit case still fits 128 bits exactly: 123456789012345 times 10^15 plus 678901234567890.
    struct IntegerCase {
        const char* text;
        __int128 value;
    } integers[] = {
        {"0", 0},
        {"-17", -17},
        {"+42", 42},
        {"2147483648", __int128{2147483648LL}},
        {"999999999999999999", __int128{999999999999999999LL}},
        {"-999999999999999999", -__int128{999999999999999999LL}},
        {"9999999999999999999", __int128{999999999999999999LL} * 10 + 9},
        {"00000000000000000000000042", 42},
        {"123456789012345678901234567890", __int128{123456789012345LL} * __int128{1000000000000000LL} + 678901234567890LL},
    };
    for (const auto& c : integers) EXPECT_EQ(to_string(*parse(c.text).integer()), to_string(c.value)) << c.text;
    // Beyond 128 bits the magnitude saturates instead of wrapping.
    const auto huge = parse("9999999999999999999999999999999999999999999").integer();
    ASSERT_TRUE(huge);
    // Forty-three nines exceed 2^127, so the expectations only ask for a value above 2^120 and,
    // for the negative form, one below its negation.
    EXPECT_GT(*huge, __int128{1} << 120);
    EXPECT_LT(*parse("-9999999999999999999999999999999999999999999").integer(), -(__int128{1} << 120));

    // A leading or trailing decimal point is accepted, and a sign may come before either form.
    struct RealCase {
        const char* text;
        double value;
    } reals[] = {{"1.5", 1.5}, {"-.25", -0.25}, {"+.5", 0.5}, {"5.", 5.0}, {"0.0", 0.0}};
    for (const auto& c : reals) {
        const auto value = parse(c.text);
        ASSERT_TRUE(value.is<RawValue::Real>()) << c.text;
        EXPECT_DOUBLE_EQ(value.get_if<RawValue::Real>()->value, c.value) << c.text;
    }
    // Reals read exactly as the standard conversion reads them, with few
    // digits or many.
    for (const char* text : {"595.2756", "-841.8898", "0.1", "32767.00001", "123456789.012345", "1234567890.123456",
                             "0.000000000000001", "-0.0", "9007199254740993.0", "0.30000000000000004"}) {
        // The expected value comes from std::from_chars on the digits without the minus sign and
        // is negated afterwards. For -0.0 that gives negative zero, which the signbit check then
        // requires the parser to keep as well.
        const std::string_view digits = text[0] == '-' ? std::string_view(text + 1) : std::string_view(text);
        double expected = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), expected);
        if (text[0] == '-') expected = -expected;
        const auto value = parse(text);
        ASSERT_TRUE(value.is<RawValue::Real>()) << text;
        const double got = value.get_if<RawValue::Real>()->value;
        // Equality is exact, with no tolerance: 9007199254740993.0 is one past 2^53, and the
        // parser must round it the same way the standard conversion does.
        EXPECT_EQ(got, expected) << text;
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << text;
    }
    // Values no double holds stay outside every range instead of becoming 0.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const double tiny_value = parse(tiny).get_if<RawValue::Real>()->value;
    EXPECT_GT(tiny_value, 0.0);
    EXPECT_LT(tiny_value, 1e-300);
    // 400 nines before the point exceed the largest double, about 1.8e308, so the value is
    // infinite.
    EXPECT_TRUE(std::isinf(parse(std::string(400, '9') + ".0").get_if<RawValue::Real>()->value));

    EXPECT_EQ(parse("true").get_if<RawValue::Boolean>()->value, true);
    EXPECT_EQ(parse("false").get_if<RawValue::Boolean>()->value, false);
    EXPECT_TRUE(parse("null").is<RawValue::Null>());
    // Unknown bare words, a lone sign, a lone R and a brace all become Other values, not failures.
    // nullx is not null because the x touches the keyword.
    for (const char* text : {"nullx", "BT", "-", "R", "}"}) EXPECT_TRUE(parse(text).is<RawValue::Other>()) << text;
}

TEST(RawParser, NamesDecodeHexEscapes) {
    // The name's bytes start after the slash and end at white-space or a delimiter. #XX with two
    // hex digits becomes that byte, while a # with fewer than two hex digits after it stays in the
    // name as written. A slash followed by a space gives an empty name.
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"/Type", "Type"}, {"/A#20B", "A B"}, {"/A#2", "A#2"}, {"/A#zzB", "A#zzB"}, {"/ ", ""}, {"/A/B", "A"},
        {"/#41#42", "AB"}, {"/x#41y#42z", "xAyBz"}, {"/A#", "A#"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text).get_if<RawValue::Name>()->bytes, c.bytes) << c.text;
}

TEST(RawParser, LiteralStrings) {
    // Balanced parentheses are kept, and CR LF or a lone CR becomes LF. A backslash before an
    // end-of-line drops both, and an unknown escape keeps just its letter. Octal escapes take up
    // to three digits: \777 is 511, of which only the low byte 0xFF is kept, and \0618 reads 061,
    // which is the digit 1, followed by a literal 8.
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"(a(b)c)", "a(b)c"},
        {"(a\r\nb\rc\nd)", "a\nb\nc\nd"},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", "\n\r\t\b\f()\\"},
        {"(a\\\r\nb\\\rc\\\nd)", "abcd"},
        {"(\\101\\0618\\7)", "A18\x07"},
        {"(\\777)", "\xFF"},
        {"(\\q)", "q"},
        {"()", ""},
    };
    for (const auto& c : cases) {
        const auto value = parse(c.text);
        const auto* string = value.get_if<RawValue::String>();
        ASSERT_NE(string, nullptr) << c.text;
        EXPECT_EQ(string->bytes, c.bytes) << c.text;
        // Literal strings report is_hex false, zero hex digits and contains_only_hex true, so the
        // hex findings never flag them.
        EXPECT_EQ(string->decoded_length, c.bytes.size());
        EXPECT_FALSE(string->is_hex);
        EXPECT_EQ(string->hex_count, 0u);
        EXPECT_TRUE(string->contains_only_hex);
    }
    // An unclosed string, unbalanced nesting or a trailing backslash all fail, and an escaped
    // closing parenthesis does not end the string.
    for (const char* text : {"(abc", "(a(b)", "(a\\", "(a\\)"})
        EXPECT_FALSE(RawParser::bounded(text, 0).parse_value()) << text;
}

TEST(RawParser, HexStrings) {
    // White-space is skipped, and pairs of hex digits become bytes, with an odd final digit padded
    // by 0, so ABC gives AB C0. hex_count counts every non-white-space character, hex or not, and
    // any non-hex character clears contains_only_hex. <4G> decodes 4 alone as 0x40 with a count of
    // 2, and <6z6> gives two 0x60 bytes with a count of 3.
    struct Case {
        const char* text;
        std::string bytes;
        std::size_t hex_count;
        bool only_hex;
    } cases[] = {
        {"<ABC>", "\xAB\xC0", 3, true},
        {"<41 42\n43\t>", "ABC", 6, true},
        {"<4G>", "\x40", 2, false},
        {"<>", "", 0, true},
        {"<6z6>", "\x60\x60", 3, false},
    };
    for (const auto& c : cases) {
        const auto value = parse(c.text);
        const auto* string = value.get_if<RawValue::String>();
        ASSERT_NE(string, nullptr) << c.text;
        EXPECT_TRUE(string->is_hex);
        EXPECT_EQ(string->bytes, c.bytes) << c.text;
        EXPECT_EQ(string->decoded_length, c.bytes.size());
        EXPECT_EQ(string->hex_count, c.hex_count) << c.text;
        EXPECT_EQ(string->contains_only_hex, c.only_hex) << c.text;
    }
    // A hex string with no closing > is a failure.
    EXPECT_FALSE(RawParser::bounded("<414243", 0).parse_value());
}

TEST(RawParser, ArraysAndDictionaries) {
    // The comment after /A 3 is skipped like white-space, and 4 0 R reads as a single reference
    // value.
    const auto value = parse("<< /A 1 /B [2 (x) << /C /D >>] /A 3 %c\n/E 4 0 R >>");
    const auto* dictionary = value.get_if<RawValue::Dictionary>();
    ASSERT_NE(dictionary, nullptr);
    ASSERT_EQ(dictionary->entries.size(), 4u);
    // Written order and duplicate keys are kept; lookups take the last one.
    EXPECT_EQ(dictionary->entries[0].first, "A");
    EXPECT_EQ(dictionary->entries[2].first, "A");
    EXPECT_EQ(value.dictionary_value("A")->integer(), 3);
    EXPECT_TRUE(value.dictionary_value("E")->is<RawValue::Reference>());
    // A missing key gives a null pointer, not a Null value.
    EXPECT_EQ(value.dictionary_value("Z"), nullptr);
    const auto* array = value.dictionary_value("B")->get_if<RawValue::Array>();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->items.size(), 3u);
    EXPECT_EQ(array->items[2].dictionary_value("C")->get_if<RawValue::Name>()->bytes, "D");

    // A stray delimiter is a token of its own, and the array goes on.
    EXPECT_EQ(parse("[ ) 1 ]").get_if<RawValue::Array>()->items.size(), 2u);

    // Keys must be names and every key needs a value; arrays and dictionaries must close before
    // the input ends.
    for (const char* text : {"<< 1 2 >>", "<< /A 1", "[1 2", "<< /A >>", "<< (k) 1 >>"})
        EXPECT_FALSE(RawParser::bounded(text, 0).parse_value()) << text;
}

TEST(RawParser, DepthAndNodeLimits) {
    // The constructor below takes the text, the start offset, a depth limit and a node limit.
    // Every container entered adds one level of depth, so [[[1]]] needs 3, and every value,
    // containers included, uses one node.
    struct Case {
        const char* text;
        std::size_t depth;
        std::size_t nodes;
        bool parses;
    } cases[] = {
        // Values inside the innermost array sit at depth 3.
        {"[[[1]]]", 3, 100, true},
        {"[[[1]]]", 2, 100, false},
        {"<< /A << /B 1 >> >>", 2, 100, true},
        {"<< /A << /B 1 >> >>", 1, 100, false},
        // Four values: the array and its three elements.
        {"[1 2 3]", 8, 4, true},
        {"[1 2 3]", 8, 3, false},
        // Parenthesis nesting inside a literal string counts against the depth.
        {"(a(b(c)))", 2, 100, true},
        {"(a(b(c)))", 1, 100, false},
    };
    for (const auto& c : cases) {
        RawParser parser(c.text, 0, c.depth, c.nodes);
        EXPECT_EQ(parser.parse_value().has_value(), c.parses) << c.text << " depth " << c.depth << " nodes " << c.nodes;
    }

    // Whatever the limits say, nesting stops at the ceiling that keeps the
    // recursive walks off the end of the stack.
    const std::string deep = std::string(RawParser::kDepthCeiling + 10, '[') + std::string(RawParser::kDepthCeiling + 10, ']');
    // for_index takes its limits from SafetyLimits, yet even unlimited ones stay under
    // kDepthCeiling. The test expects kDepthCeiling + 10 brackets to fail and 100 to parse.
    EXPECT_FALSE(RawParser::for_index(deep, 0, SafetyLimits::unlimited()).parse_value());
    const std::string shallow = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(RawParser::for_index(shallow, 0, SafetyLimits::unlimited()).parse_value());
}

TEST(RawParser, TrailerId) {
    // trailer_id concatenates the string items of the last ID entry and skips anything else, so
    // [<01> 5 (c)] gives 0x01 followed by c. An ID that is not an array, a missing ID, or a
    // top-level value that is not a dictionary gives nothing, while an empty array gives an empty
    // string.
    struct Case {
        const char* trailer;
        bool found;
        std::string bytes;
    } cases[] = {
        {"<< /ID [<0102> (ab)] >>", true, "\x01\x02" "ab"},
        {"<< /ID [<01> 5 (c)] >>", true, "\x01" "c"},
        {"<< /ID [] >>", true, ""},
        {"<< /ID [<01>] /ID [<02>] >>", true, "\x02"},
        {"<< /ID (x) >>", false, ""},
        {"<< /Size 1 >>", false, ""},
        {"[<01>]", false, ""},
    };
    for (const auto& c : cases) {
        const auto id = trailer_id(parse(c.trailer));
        ASSERT_EQ(id.has_value(), c.found) << c.trailer;
        if (id) {
            EXPECT_EQ(*id, c.bytes) << c.trailer;
        }
    }
}

// ---------------------------------------------------------------------------
// Cross-reference sections

// One object, then a classic section written by hand so that each case
// controls the bytes after "xref" and the subsection header exactly.
struct ClassicFile {
    std::string bytes;
    // Offset of the xref keyword, which the startxref line also states; the tests compare revision
    // offsets against it.
    std::size_t xref_offset = 0;
};

// Builds object 1 with RawPdf, then writes xref, the caller's bytes after it, the subsection line,
// two entries and the trailer. The startxref value is the size before that raw text, so it points
// at the x of xref.
ClassicFile classic_file(const std::string& after_xref, const std::string& subsection,
                         const std::string& trailer = "<< /Size 2 >>") {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog >>");
    ClassicFile file;
    file.xref_offset = pdf.size();
    // The in-use entry takes RawPdf's recorded offset of object 1, so the section describes the
    // object that was actually written.
    pdf.raw("xref" + after_xref + subsection + "\n" + entry(0, 'f') + entry(pdf.offset_of(1)) + "trailer\n" +
            trailer + "\nstartxref\n" + std::to_string(file.xref_offset) + "\n%%EOF\n");
    file.bytes = pdf.str();
    return file;
}

TEST(RawRevisions, EolAfterXrefAndSubsectionSpacing) {
    // eol_compliant requires exactly one end-of-line after xref, and spacing_compliant requires a
    // single space in the subsection header. A blank before or after that end-of-line, or a
    // trailing blank, makes the line no header, so the section ends with no entries and no
    // trailer. A second end-of-line only clears eol_compliant.
    struct Case {
        const char* name;
        std::string after_xref;
        std::string subsection;
        bool eol_compliant;
        bool spacing_compliant;
        bool has_trailer;
        std::size_t object_count;
    } cases[] = {
        {"lf", "\n", "0 2", true, true, true, 1},
        {"crlf", "\r\n", "0 2", true, true, true, 1},
        {"cr", "\r", "0 2", true, true, true, 1},
        {"lf lf", "\n\n", "0 2", false, true, true, 1},
        {"crlf crlf", "\r\n\r\n", "0 2", false, true, true, 1},
        {"lf then space", "\n ", "0 2", false, true, false, 0},
        {"space before lf", " \n", "0 2", false, true, false, 0},
        {"two spaces", "\n", "0  2", true, false, true, 1},
        {"tab", "\n", "0\t2", true, false, true, 1},
        // A trailing space makes the line no header at all: the section ends
        // there, without a trailer.
        {"trailing space", "\n", "0 2 ", true, true, false, 0},
    };
    for (const auto& c : cases) {
        const auto file = classic_file(c.after_xref, c.subsection);
        const auto index = scan(file.bytes);
        // Each case still yields one revision at the startxref offset, even when the subsection
        // header is rejected.
        ASSERT_EQ(index.revisions.size(), 1u) << c.name;
        const Revision& revision = index.revisions[0];
        EXPECT_EQ(revision.offset, file.xref_offset) << c.name;
        EXPECT_EQ(revision.eol_compliant, c.eol_compliant) << c.name;
        EXPECT_EQ(revision.spacing_compliant, c.spacing_compliant) << c.name;
        EXPECT_EQ(revision.trailer.has_value(), c.has_trailer) << c.name;
        EXPECT_EQ(revision.object_count, c.object_count) << c.name;
    }
}

TEST(RawRevisions, EntriesAndSubsections) {
    // The three objects come first so that their offsets are known before the section refers to
    // them.
    RawPdf pdf;
    pdf.object(1, "1").object(2, "2").object(3, "3");
    const std::size_t xref = pdf.size();
    // Two subsections and a blank line; only in-use entries count, with
    // either 20-byte form or a 19-byte one.
    pdf.raw("xref\n0 2\n" + entry(0, 'f') + entry(pdf.offset_of(1)) + "\n3 2\r\n" + padded(pdf.offset_of(2)) +
            " 00000 n\r\n" + padded(pdf.offset_of(3)) + " 00000 n\n" +
            "trailer\n<< /Size 5 /Prev 99999 /XRefStm 12 >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    const auto index = scan(pdf.str());
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].object_count, 3u);
    EXPECT_TRUE(index.revisions[0].spacing_compliant);
    // The Prev beyond the input is recorded, and ends the chain.
    EXPECT_EQ(index.revisions[0].previous, 99999u);
    // XRefStm is recorded as written, 12, whatever lies at that offset.
    EXPECT_EQ(index.revisions[0].xref_stream, 12u);
}

TEST(RawRevisions, StartxrefPointingAtWhiteSpaceBeforeXref) {
    // The startxref value is rewritten one lower so that it points at the LF before xref, yet the
    // scanner must still record the offset of xref itself.
    auto file = classic_file("\n", "0 2");
    const std::string digits = std::to_string(file.xref_offset);
    const std::string moved = std::to_string(file.xref_offset - 1);
    // The byte before "xref" is the LF after "endobj".
    ASSERT_EQ(file.bytes[file.xref_offset - 1], '\n');
    // rfind finds the digits in the startxref line, their last occurrence. A shorter replacement
    // only shifts the bytes after it, which no offset depends on.
    file.bytes.replace(file.bytes.rfind(digits), digits.size(), moved);
    const auto index = scan(file.bytes);
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].offset, file.xref_offset);
}

// An original file and an incremental update whose Prev values are given.
std::string two_sections(const std::string& prev_of_first, const std::string& prev_of_second,
                         std::size_t& first, std::size_t& second) {
    // Object 1 starts at offset 9, right after the nine-byte header line, which is why its entry
    // is entry(9).
    std::string bytes = "%PDF-1.4\n1 0 obj\n1\nendobj\n";
    first = bytes.size();
    // Both startxref values are ten-digit padded offsets. When the Prev markers are patched later,
    // the ten-character markers and their ten-digit values keep every offset where it was.
    bytes += "xref\n0 2\n" + entry(0, 'f') + entry(9) + "trailer\n<< /Size 2 /Prev " + prev_of_first +
             " >>\nstartxref\n" + padded(first) + "\n%%EOF\n";
    second = bytes.size();
    bytes += "xref\n0 1\n" + entry(0, 'f') + "trailer\n<< /Size 2 /Prev " + prev_of_second +
             " >>\nstartxref\n" + padded(second) + "\n%%EOF\n";
    // Markers are replaced only once both offsets are known, since the first section's Prev may
    // name the second, which lies after it.
    patch(bytes, "@@@@@@@@@@", first);
    patch(bytes, "##########", second);
    return bytes;
}

TEST(RawRevisions, PrevChainsAndLoops) {
    // Prev values are written as text, so a case can name either section through its marker, give
    // -1, or use a non-integer. The scan starts at the second section. The chain ends at a Prev
    // that returns to a section already visited, goes past the input, is not an integer, or lands
    // where no section starts.
    struct Case {
        const char* name;
        std::string prev_of_first;
        std::string prev_of_second;
        std::size_t count;
    } cases[] = {
        {"ordinary chain", "-1", "@@@@@@@@@@", 2},
        {"sections pointing at each other", "##########", "@@@@@@@@@@", 2},
        {"section pointing at itself", "-1", "##########", 1},
        {"prev beyond the input", "-1", "9999999999", 1},
        {"prev not an integer", "-1", "(12)", 1},
        {"prev pointing at no section", "-1", "0000000000", 1},
    };
    for (const auto& c : cases) {
        std::size_t first = 0;
        std::size_t second = 0;
        const auto bytes = two_sections(c.prev_of_first, c.prev_of_second, first, second);
        const auto index = scan(bytes);
        ASSERT_EQ(index.revisions.size(), c.count) << c.name;
        // revisions[0] is always the section that startxref names, and its previous holds the Prev
        // that was followed.
        EXPECT_EQ(index.revisions[0].offset, second) << c.name;
        if (c.count == 2) {
            EXPECT_EQ(index.revisions[0].previous, first) << c.name;
            EXPECT_EQ(index.revisions[1].offset, first) << c.name;
        }
    }
}

// max_xref_revisions caps how many sections the chain may visit. Going past it fails the whole
// scan with a ReferenceDepth error that carries the limit.
TEST(RawRevisions, RevisionLimit) {
    std::size_t first = 0;
    std::size_t second = 0;
    const auto chain = two_sections("-1", "@@@@@@@@@@", first, second);
    const auto single = classic_file("\n", "0 2").bytes;
    struct Case {
        const char* name;
        // Points at one of the two prepared files, or is null for the file without startxref, so
        // the cases can share strings built outside the array.
        const std::string* bytes;
        std::size_t limit;
        bool fails;
    } cases[] = {
        {"two sections, limit 2", &chain, 2, false},
        {"two sections, limit 1", &chain, 1, true},
        {"one section, limit 1", &single, 1, false},
        {"limit 0 refuses any startxref", &single, 0, true},
        {"limit 0 without startxref", nullptr, 0, false},
    };
    // Without any startxref no section is read, so even a limit of 0 lets this scan succeed.
    const std::string no_startxref = "%PDF-1.4\n1 0 obj\n1\nendobj\n%%EOF\n";
    for (const auto& c : cases) {
        SafetyLimits limits;
        limits.max_xref_revisions = c.limit;
        const auto result = scan_raw_index(c.bytes ? *c.bytes : no_startxref, limits);
        ASSERT_EQ(!result.has_value(), c.fails) << c.name;
        if (!result) {
            const auto* depth = result.error().get_if<PdfError::ReferenceDepth>();
            ASSERT_NE(depth, nullptr) << c.name;
            EXPECT_EQ(depth->limit, c.limit) << c.name;
        }
    }
}

// A cross-reference stream object as the only section.
std::string xref_stream_file(const std::string& entries, std::size_t& offset, const std::string& objects = "") {
    // offset is set to where object 5 starts, after the header and any extra objects, and the
    // startxref names that offset.
    std::string bytes = "%PDF-1.5\n" + objects;
    offset = bytes.size();
    const std::string data = "0123456789";
    // /W [1 2 2] and the ten data bytes are the same for every case, and the caller's entries come
    // last. The expected counts below follow from /Size and /Index, not from the data, which has
    // room for only two five-byte rows.
    bytes += "5 0 obj\n<< /Type /XRef /W [1 2 2] /Length " + std::to_string(data.size()) + " " + entries +
             " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n";
    return bytes;
}

TEST(RawRevisions, CrossReferenceStreamCounts) {
    // Without /Index the count is Size less the free entry for object 0, so Size 6 gives 5, and a
    // Size that is zero, negative or absent gives 0. With /Index the counts of its pairs are
    // summed, less one when a pair covers object 0: [0 3 10 2] gives 3 + 2 - 1 = 4. A trailing odd
    // value is skipped, as is a pair with a negative member. An /Index that is not an array gives
    // 0, and the last /Index wins.
    struct Case {
        const char* entries;
        std::size_t count;
    } cases[] = {
        {"/Size 6", 5},
        {"/Size 0", 0},
        {"/Size -3", 0},
        {"", 0},
        {"/Size 6 /Index [0 3 10 2]", 4},
        {"/Size 6 /Index [5 2]", 2},
        {"/Size 6 /Index [5 2 7]", 2},
        {"/Size 6 /Index [-1 3 4 2]", 2},
        {"/Size 6 /Index [0 3 4 -2]", 2},
        {"/Size 6 /Index [0 0]", 0},
        {"/Size 6 /Index 5", 0},
        {"/Index [0 2] /Index [3 4]", 4},
    };
    for (const auto& c : cases) {
        std::size_t offset = 0;
        const auto bytes = xref_stream_file(c.entries, offset);
        const auto index = scan(bytes);
        ASSERT_EQ(index.revisions.size(), 1u) << c.entries;
        const Revision& revision = index.revisions[0];
        EXPECT_EQ(revision.offset, offset);
        EXPECT_EQ(revision.object_count, c.count) << c.entries;
        // A stream section has no classic line syntax, so both compliance flags stay true, and its
        // dictionary serves as the trailer.
        EXPECT_TRUE(revision.spacing_compliant);
        EXPECT_TRUE(revision.eol_compliant);
        ASSERT_TRUE(revision.trailer);
        EXPECT_EQ(revision.trailer->dictionary_value("Type")->get_if<RawValue::Name>()->bytes, "XRef");
    }

    // An object whose dictionary is not a cross-reference stream is no section.
    std::size_t offset = 0;
    auto bytes = xref_stream_file("/Size 6", offset);
    // /XObj has the same length as /XRef, so every offset stays put and only the Type changes.
    bytes.replace(bytes.find("/XRef"), 5, "/XObj");
    EXPECT_TRUE(scan(bytes).revisions.empty());
}

// ---------------------------------------------------------------------------
// Objects and streams

TEST(RawObjectIndex, RecordsObjectsStreamsAndEndobj) {
    // The test expects four objects, the fourth a stream holding the given content, which is 15
    // bytes here.
    const auto pdf = testing::minimal_pdf("0 0 m 10 10 l S");
    const auto& bytes = pdf.str();
    const auto index = scan(bytes);

    // object_header_count counts the headers seen, while objects holds those recorded. object_at
    // looks an object up by its exact header offset, so one byte further finds nothing.
    EXPECT_EQ(index.object_header_count, 4u);
    ASSERT_EQ(index.objects.size(), 4u);
    for (std::uint32_t number = 1; number <= 4; ++number) {
        const auto* object = index.object_at(pdf.offset_of(number));
        ASSERT_NE(object, nullptr) << number;
        EXPECT_EQ(object->object_number, number);
        EXPECT_EQ(object->generation, 0);
        EXPECT_TRUE(object->header_valid);
        ASSERT_TRUE(object->value);
        EXPECT_TRUE(object->value->is<RawValue::Dictionary>());
        ASSERT_TRUE(object->endobj);
        EXPECT_EQ(*object->endobj, bytes.find("endobj", pdf.offset_of(number)));
        // inspect_indirect_object holds here because each object follows the strict layout that
        // the IndirectObjectSpacing cases check.
        EXPECT_TRUE(inspect_indirect_object(bytes, *object));
    }
    EXPECT_EQ(index.object_at(pdf.offset_of(1) + 1), nullptr);

    const auto* stream_object = index.object_at(pdf.offset_of(4));
    ASSERT_TRUE(stream_object->stream);
    const RawStreamLocation& stream = *stream_object->stream;
    EXPECT_EQ(stream.data_start, bytes.find("0 0 m"));
    EXPECT_EQ(stream.endstream, bytes.find("endstream"));
    EXPECT_EQ(stream.declared_length, 15);
    ASSERT_EQ(index.streams.locations.size(), 1u);
    EXPECT_EQ(index.streams.locations[0], stream);
    // The range is the declared 15 bytes counted from data_start.
    EXPECT_EQ(index.streams.ranges[0], (RawByteRange{stream.data_start, stream.data_start + 15}));
    // keyword_positions lists the offset of every bounded endobj and endstream in the input, which
    // here is one endobj per object.
    EXPECT_EQ(index.keyword_positions.endobj.size(), 4u);
    EXPECT_EQ(index.keyword_positions.endstream, std::vector<std::size_t>{bytes.find("endstream")});
}

TEST(RawKeywords, OnlyKeywordsWithBoundariesOnBothSides) {
    // A delimiter is a boundary; the positions ignore strings.
    const std::string bytes = "endobj xendobj endobjx endstreamendobj (endstream)\nendend endstream";
    // Only the endobj at 0 has boundaries on both sides. xendobj and endobjx touch letters, and
    // endstreamendobj is one run of letters, so neither keyword inside it counts. The endstream
    // inside parentheses at 40 counts, and so does the last one at 58.
    const RawKeywordPositions positions = index_keyword_positions(bytes);
    EXPECT_EQ(positions.endobj, std::vector<std::size_t>{0});
    EXPECT_EQ(positions.endstream, (std::vector<std::size_t>{40, 58}));
    // The search tests sixteen positions at once: at every offset of a
    // block, and in the last bytes, the same keywords.
    for (std::size_t shift = 1; shift < 40; ++shift) {
        // Prepending shift LF bytes must move every position by exactly shift. Shifts from 1 to 39
        // cover each remainder modulo 16 at least twice.
        const RawKeywordPositions shifted = index_keyword_positions(std::string(shift, '\n') + bytes);
        EXPECT_EQ(shifted.endobj, std::vector<std::size_t>{shift}) << shift;
        EXPECT_EQ(shifted.endstream, (std::vector<std::size_t>{40 + shift, 58 + shift})) << shift;
    }
    // Inputs shorter than a keyword, the empty one included, give no positions.
    EXPECT_TRUE(index_keyword_positions("end").endobj.empty());
    EXPECT_TRUE(index_keyword_positions("").endstream.empty());
}

TEST(RawObjectIndex, OnlyHeadersAtLineStartsOutsideStreamData) {
    // Object 2's header follows endobj on the same line, object 8's lies inside object 3's stream
    // data, and object 5's lies inside a string of object 4. So only 1, 3, 4 and 6 are expected to
    // be recorded and counted.
    RawPdf pdf;
    pdf.raw("1 0 obj\n1\nendobj 2 0 obj\n2\nendobj\n")
        .stream(3, "", "junk\n8 0 obj\n<< >>\nendobj\nstream\nx\n")
        .object(4, "(a string\n5 0 obj\nstream\n)")
        .raw("6 0 obj\n6\nendobj\n");
    const auto& bytes = pdf.str();
    const auto index = scan(bytes);

    std::set<std::uint32_t> numbers;
    for (const auto& [offset, object] : index.objects) numbers.insert(object.object_number);
    EXPECT_EQ(numbers, (std::set<std::uint32_t>{1, 3, 4, 6}));
    EXPECT_EQ(index.object_header_count, 4u);
    // Neither the stream data nor the string yields a stream location.
    ASSERT_EQ(index.streams.locations.size(), 1u);
    // The single stream location is object 3's, and its data starts at junk.
    EXPECT_EQ(index.streams.locations[0].data_start, bytes.find("junk"));
}

TEST(RawObjectIndex, BrokenObjectsHideNothingAfterThem) {
    const std::string bytes =
        "%PDF-1.4\n"
        "1 0 obj\n(unbalanced\nendobj\n"
        "2 0 obj\n<ABC\nendobj\n"
        "3 0 obj\n[1 2\nendobj\n"
        "4 0 obj\n<< /A 1 >>\nendobj\n";
    const auto index = scan(bytes);
    EXPECT_EQ(index.object_header_count, 4u);
    ASSERT_EQ(index.objects.size(), 4u);
    // Object 1 never closes its string and object 3 never closes its array,
    // so neither has a value. Object 2's hex string does read: it runs on to
    // the ">" of object 4, but its "endobj" still ends the object.
    const std::set<std::uint32_t> with_value = {2, 4};
    for (const auto& [offset, object] : index.objects) {
        EXPECT_EQ(object.value.has_value(), with_value.contains(object.object_number)) << object.object_number;
        ASSERT_TRUE(object.endobj) << object.object_number;
        // Each object's endobj is the first one after its header, whether or not its value parsed.
        EXPECT_EQ(*object.endobj, bytes.find("endobj", offset)) << object.object_number;
    }
}

TEST(RawObjectIndex, ValueLimitsFollowTheSafetyLimits) {
    // Four nested arrays need depth 4, so max_reference_depth 3 leaves the object without a value
    // and 4 gives it one. The scan itself succeeds either way.
    const std::string bytes = "%PDF-1.4\n1 0 obj\n[[[[1]]]]\nendobj\n";
    SafetyLimits limits;
    limits.max_reference_depth = 3;
    auto index = scan(bytes, limits);
    ASSERT_EQ(index.objects.size(), 1u);
    EXPECT_FALSE(index.objects.begin()->second.value);
    limits.max_reference_depth = 4;
    index = scan(bytes, limits);
    EXPECT_TRUE(index.objects.begin()->second.value);

    // The node budget never drops below 1,024 values, whatever the object
    // limit.
    std::string wide = "%PDF-1.4\n1 0 obj\n[";
    for (int i = 0; i < 1000; ++i) wide += "0 ";
    wide += "]\nendobj\n";
    // A thousand zeros plus the array make 1,001 values, which is under the 1,024 floor, so the
    // value parses even with max_object_count 1.
    limits.max_object_count = 1;
    EXPECT_TRUE(scan(wide, limits).objects.begin()->second.value);
}

TEST(RawObjectIndex, HeadersAfterBlanksOnTheirLine) {
    // Spaces, a tab, a form feed or a NUL before the header on its line still let it be recorded,
    // but they make header_valid and the strict check false. Any other byte before it, even a
    // comment sign, hides the header entirely. The NUL case needs an explicit std::string length.
    struct Case {
        const char* name;
        std::string before;
        bool recorded;
        bool strict;
    } cases[] = {
        {"line start", "", true, true},
        {"spaces", "    ", true, false},
        {"tab", "\t", true, false},
        {"form feed and NUL", std::string("\f\0", 2), true, false},
        {"a word", "x ", false, false},
        {"a comment", "% ", false, false},
    };
    for (const auto& c : cases) {
        const std::string bytes = "%PDF-1.4\n" + c.before + "13 0 obj\n<< >>\nendobj\n";
        const auto index = scan(bytes);
        const auto* object = index.object_at(bytes.find("13 0 obj"));
        ASSERT_EQ(object != nullptr, c.recorded) << c.name;
        EXPECT_EQ(index.object_header_count, c.recorded ? 1u : 0u) << c.name;
        if (!object) continue;
        EXPECT_EQ(object->object_number, 13u) << c.name;
        EXPECT_EQ(object->header_valid, c.strict) << c.name;
        EXPECT_EQ(inspect_indirect_object(bytes, *object), c.strict) << c.name;
    }
}

// Object 1 as written, then a well-formed stream object 2.
TEST(RawObjectIndex, StreamDataStopsAtTheNextObject) {
    // in_data looks like a complete object 7. The last two cases place it inside object 1's stream
    // data.
    const std::string in_data = "7 0 obj\n<< >>\nendobj";
    // Each case writes object 1 differently, then states whether its own endstream and endobj are
    // found and which numbers get recorded. When a keyword of object 1 is missing, its search
    // stops at the next header, so object 2's keywords are never taken. A direct Length that ends
    // just before the end-of-line and endstream carries the data past the header inside it. An
    // indirect Length leaves object 7 recorded and object 1 without either keyword.
    struct Case {
        const char* name;
        std::string first;
        bool own_endstream;
        bool own_endobj;
        std::set<std::uint32_t> numbers;
    } cases[] = {
        {"own endstream", "<< /Length 4 >>\nstream\nDATA\nendstream\nendobj\n", true, true, {1, 2}},
        {"endstream missing", "<< /Length 4 >>\nstream\nDATA\nendobj\n", false, true, {1, 2}},
        {"endstream glued to the data", "<< /Length 4 >>\nstream\nDATAendstream\nendobj\n", false, true, {1, 2}},
        {"endstream and endobj missing", "<< /Length 4 >>\nstream\nDATA\n", false, false, {1, 2}},
        {"no Length, endstream missing", "<< >>\nstream\nDATA\nendobj\n", false, true, {1, 2}},
        // A declared Length that ends right before the marker and
        // "endstream" carries the data over whatever it holds.
        {"Length spans a header in the data",
         "<< /Length " + std::to_string(in_data.size()) + " >>\nstream\n" + in_data + "\nendstream\nendobj\n", true,
         true, {1, 2}},
        {"indirect Length, header in the data", "<< /Length 9 0 R >>\nstream\n" + in_data + "\nendstream\nendobj\n",
         false, false, {1, 7, 2}},
    };
    for (const auto& c : cases) {
        const std::string second = "2 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n";
        const std::string bytes = "%PDF-1.4\n1 0 obj\n" + c.first + second;
        const std::size_t second_at = bytes.find(second);
        const auto index = scan(bytes);

        std::set<std::uint32_t> numbers;
        for (const auto& [offset, object] : index.objects) numbers.insert(object.object_number);
        EXPECT_EQ(numbers, c.numbers) << c.name;
        EXPECT_EQ(index.object_header_count, c.numbers.size()) << c.name;

        // Object 1 always starts at offset 9, right after the header line.
        const auto* first = index.object_at(9);
        ASSERT_TRUE(first && first->stream) << c.name;
        // This is the first endstream framed by LF on both sides. When object 1 has no bounded
        // endstream of its own, it is object 2's, and the expectation then rules it out.
        const std::size_t first_endstream = bytes.find("\nendstream\n") + 1;
        EXPECT_EQ(first->stream->endstream,
                  c.own_endstream ? std::optional<std::size_t>(first_endstream) : std::nullopt)
            << c.name;
        // Never the "endobj" of a later object.
        const std::size_t first_endobj = bytes.find("endobj", c.own_endstream ? first_endstream : 9);
        EXPECT_EQ(first->endobj, c.own_endobj ? std::optional<std::size_t>(first_endobj) : std::nullopt) << c.name;

        // The next object is read on its own, whatever happened before it.
        const auto* next = index.object_at(second_at);
        ASSERT_TRUE(next && next->stream) << c.name;
        EXPECT_EQ(next->stream->data_start, bytes.find("abc"));
        EXPECT_EQ(next->stream->endstream, bytes.find("endstream", second_at));
        EXPECT_EQ(next->endobj, bytes.find("endobj", second_at));
        EXPECT_TRUE(inspect_indirect_object(bytes, *next)) << c.name;
        // locate finds object 2's stream by its exact data bytes, abc, however object 1 ended.
        ASSERT_NE(index.streams.locate("abc"), nullptr) << c.name;
        EXPECT_EQ(index.streams.locate("abc")->data_start, bytes.find("abc")) << c.name;
    }
}

TEST(RawObjectIndex, StreamKeywordForms) {
    // data_offset counts from the end of the stream keyword. The scanner skips blanks and then
    // takes one CR LF, CR or LF. With no end-of-line the data starts at the first non-blank byte,
    // which is directly after the keyword when no blank comes first.
    struct Case {
        const char* name;
        std::string after_keyword;
        bool found;
        std::size_t data_offset;  // from the end of "stream"
    } cases[] = {
        {"lf", "\n", true, 1},
        {"crlf", "\r\n", true, 2},
        {"lone cr", "\r", true, 1},
        {"spaces then lf", "  \n", true, 3},
        {"tab then crlf", "\t\r\n", true, 3},
        // Without a marker the stream is still recorded, so that the missing
        // marker can be reported; its data starts after the blanks.
        {"no end of line", " x\n", true, 1},
        {"data right after the keyword", "<x\n", true, 0},
    };
    for (const auto& c : cases) {
        const std::string head = "%PDF-1.4\n1 0 obj\n<< /Length 4 >>\nstream";
        const std::string bytes = head + c.after_keyword + "DATA\nendstream\nendobj\n";
        const auto index = scan(bytes);
        const auto* object = index.object_at(9);
        ASSERT_NE(object, nullptr) << c.name;
        ASSERT_EQ(object->stream.has_value(), c.found) << c.name;
        EXPECT_EQ(index.streams.locations.size(), c.found ? 1u : 0u) << c.name;
        if (!c.found) continue;
        EXPECT_EQ(object->stream->data_start, head.size() + c.data_offset) << c.name;
        EXPECT_EQ(object->endobj, bytes.find("endobj")) << c.name;
    }
}

TEST(RawObjectIndex, DeclaredLength) {
    // declared_length is the last direct integer /Length, kept when negative and clamped to the
    // int64 maximum when larger. A reference, a real or a missing /Length gives nothing.
    struct Case {
        const char* entries;
        std::optional<std::int64_t> length;
    } cases[] = {
        {"/Length 4", 4},
        {"/Length 9 /Length 4", 4},
        {"/Length -2", -2},
        {"/Length 99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"/Length 7 0 R", std::nullopt},
        {"/Length 4.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string bytes = std::string("%PDF-1.4\n1 0 obj\n<< ") + c.entries + " >>\nstream\nDATA\nendstream\nendobj\n";
        const auto index = scan(bytes);
        const auto* object = index.object_at(9);
        ASSERT_TRUE(object && object->stream) << c.entries;
        EXPECT_EQ(object->stream->declared_length, c.length) << c.entries;
    }
}

// ---------------------------------------------------------------------------
// Stream index

TEST(RawStreamIndex, DataRanges) {
    // Each input is only the stream keyword and an LF, so the data starts at 7 even though no
    // object header comes before it. stream_data_end_before_eol removes one end-of-line before
    // endstream, or nothing when there is none, and gives nothing when endstream is missing;
    // ranges follows the same result.
    struct Case {
        const char* name;
        std::string data_and_end;
        std::optional<std::size_t> length;
    } cases[] = {
        {"lf", "DATA\nendstream", 4},
        {"crlf", "DATA\r\nendstream", 4},
        {"cr", "DATA\rendstream", 4},
        {"only one marker is taken", "DATA\n\nendstream", 5},
        {"no marker", "DATA endstream", 5},
        {"empty", "endstream", 0},
        {"no endstream", "DATA", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string bytes = "stream\n" + c.data_and_end;
        const auto index = scan(bytes);
        ASSERT_EQ(index.streams.locations.size(), 1u) << c.name;
        const RawStreamLocation& location = index.streams.locations[0];
        EXPECT_EQ(location.data_start, 7u);
        const auto end = stream_data_end_before_eol(bytes, location);
        ASSERT_EQ(end.has_value(), c.length.has_value()) << c.name;
        ASSERT_EQ(index.streams.ranges[0].has_value(), c.length.has_value()) << c.name;
        if (!c.length) continue;
        EXPECT_EQ(*end - location.data_start, *c.length) << c.name;
        EXPECT_EQ(index.streams.ranges[0], (RawByteRange{7, *end})) << c.name;
    }
}

TEST(RawStreamIndex, DeclaredLengthEndsTheDataBeforeOneMarker) {
    // A declared Length is taken when exactly one end-of-line lies between its end and endstream,
    // so data keeps a CR or LF that would otherwise pass as the marker. For example, DATA CR LF
    // endstream with Length 5 keeps the CR. With two markers after the declared end, a Length past
    // endstream, or a negative Length, one marker is removed before endstream as usual.
    struct Case {
        const char* name;
        std::string data_and_end;
        int length;
        std::size_t data_length;
    } cases[] = {
        {"data ending in CR, LF marker", "DATA\r" "\nendstream", 5, 4 + 1},
        {"same bytes read as a CR LF marker", "DATA\r\nendstream", 4, 4},
        {"data ending in CR, CR LF marker", "DATA\r" "\r\nendstream", 5, 4 + 1},
        {"data ending in LF, LF marker", "DATA\n" "\nendstream", 5, 4 + 1},
        // Two markers after the declared data: the Length is not taken and
        // only one marker comes off.
        {"CR and CR LF after the declared data", "DATA\r\r\nendstream", 4, 5},
        {"LF LF after the declared data", "DATA\n\nendstream", 4, 5},
        {"Length past the keyword", "DATA\nendstream", 9, 4},
        {"negative Length", "DATA\nendstream", -1, 4},
    };
    for (const auto& c : cases) {
        const std::string bytes = "%PDF-1.4\n1 0 obj\n<< /Length " + std::to_string(c.length) + " >>\nstream\n" +
                                  c.data_and_end + "\nendobj\n";
        const auto index = scan(bytes);
        ASSERT_EQ(index.streams.locations.size(), 1u) << c.name;
        const RawStreamLocation& location = index.streams.locations[0];
        EXPECT_EQ(location.endstream, bytes.find("endstream")) << c.name;
        const auto end = stream_data_end_before_eol(bytes, location);
        ASSERT_TRUE(end) << c.name;
        EXPECT_EQ(*end - location.data_start, c.data_length) << c.name;
        EXPECT_EQ(index.streams.ranges[0], (RawByteRange{location.data_start, *end})) << c.name;
        // locate, given exactly the bytes of the computed range, must find this stream.
        const auto* found = index.streams.locate(std::string_view(bytes).substr(location.data_start, c.data_length));
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->data_start, location.data_start) << c.name;
    }
}

TEST(RawStreamIndex, LocateByContent) {
    // Streams 1 and 3 hold equal data.
    RawPdf pdf;
    pdf.stream(1, "", "first stream data").stream(2, "", "second").stream(3, "", "first stream data");
    const auto& bytes = pdf.str();
    const auto index = scan(bytes);
    ASSERT_EQ(index.streams.locations.size(), 3u);
    const std::size_t first = bytes.find("first stream data");
    const std::size_t second = bytes.find("second");

    // Equal data: the first location in scan order.
    const auto* located = index.streams.locate("first stream data");
    ASSERT_NE(located, nullptr);
    EXPECT_EQ(located->data_start, first);
    ASSERT_NE(index.streams.locate("second"), nullptr);
    EXPECT_EQ(index.streams.locate("second")->data_start, second);
    EXPECT_EQ(index.streams.locate("secon"), nullptr);
    EXPECT_EQ(index.streams.locate("second\n"), nullptr);

    // Colliding hashes fall back to the byte comparison.
    RawStreamIndex colliding = index.streams;
    // Each of the three locations is listed under the hash of second, so only a byte comparison
    // can single out stream 2.
    colliding.by_content_hash.clear();
    for (std::size_t i = 0; i < colliding.locations.size(); ++i)
        colliding.by_content_hash.emplace_back(std::hash<std::string_view>{}("second"), i);
    colliding.hashed = true;
    ASSERT_NE(colliding.locate("second"), nullptr);
    EXPECT_EQ(colliding.locate("second")->data_start, second);
}

// ---------------------------------------------------------------------------
// Header facts

TEST(RawHeader, HeaderForms) {
    // offset is where %PDF- is found, even after junk. has_valid_header needs it at offset 0,
    // followed by digit, dot, digit and an end-of-line right away. The PDF/A flag holds for 1.0,
    // 1.4 and 1.7 in these cases, but not for 1.8 or 2.0.
    struct Case {
        std::string start;
        std::optional<std::size_t> offset;
        bool valid;
        bool pdfa23;
    } cases[] = {
        {"%PDF-1.4\n", 0, true, true},
        {"%PDF-1.0\r\n", 0, true, true},
        {"%PDF-1.7\r", 0, true, true},
        {"%PDF-1.8\n", 0, true, false},
        {"%PDF-2.0\n", 0, true, false},
        {"%PDF-1.4 \n", 0, false, false},
        {"%PDF-1.\n", 0, false, false},
        {"%PDF-x.4\n", 0, false, false},
        {"%PDF-1,4\n", 0, false, false},
        {"junk%PDF-1.4\n", 4, false, false},
        {"%PDX-1.4\n", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const std::string bytes = c.start + "1 0 obj\n1\nendobj\n%%EOF\n";
        const auto header = inspect_header(bytes, scan(bytes));
        EXPECT_EQ(header.offset, c.offset) << c.start;
        EXPECT_EQ(header.has_valid_header, c.valid) << c.start;
        EXPECT_EQ(header.has_valid_pdfa23_header, c.pdfa23) << c.start;
    }
}

TEST(RawHeader, BinaryComment) {
    // The comment must be on the line right after the header and hold at least four bytes above
    // 0x7F after the percent sign, ended by an end-of-line. Three such bytes, a missing
    // end-of-line, a leading blank or a blank line before it all fail.
    struct Case {
        std::string after_header;
        bool expected;
    } cases[] = {
        {"%\xE2\xE3\xCF\xD3\n", true},
        {"%\x80\x80\x80\x80\x41\n", true},
        {"%\xE2\xE3\xCF\x41\n", false},
        {"%\xE2\xE3\xCF", false},
        {"%abcd\n", false},
        {"\n%\xE2\xE3\xCF\xD3\n", false},
        {" %\xE2\xE3\xCF\xD3\n", false},
    };
    for (const auto& c : cases) {
        const std::string bytes = "%PDF-1.4\n" + c.after_header;
        EXPECT_EQ(inspect_header(bytes, scan(bytes)).has_binary_comment, c.expected);
    }
}

TEST(RawHeader, DataAfterTheLastEof) {
    // has_post_eof_data is false when the last %%EOF ends the input or is followed by a single
    // end-of-line, with CR LF counting as one. A second end-of-line, a blank or any text sets it,
    // unless another %%EOF ends the input again. An input without %%EOF also counts as having data
    // after it.
    struct Case {
        std::string tail;
        bool expected;
    } cases[] = {
        {"%%EOF", false},          {"%%EOF\n", false},    {"%%EOF\r", false},     {"%%EOF\r\n", false},
        {"%%EOF\r\n\r\n", true},   {"%%EOF\n\n", true},   {"%%EOF ", true},       {"%%EOF\nx", true},
        {"%%EOF\nx\n%%EOF\n", false}, {"", true},
    };
    for (const auto& c : cases) {
        const std::string bytes = "%PDF-1.4\n" + c.tail;
        EXPECT_EQ(inspect_header(bytes, scan(bytes)).has_post_eof_data, c.expected) << c.tail;
    }
}

// A linearized layout: the linearization dictionary first, the first-page
// section next (where startxref points), the main section at the end.
std::string linearized_file(const std::string& first_id_entry, const std::string& last_id_entry,
                            const std::string& linearized_entries = "/Linearized 1 /L @@@@@@@@@@",
                            const std::string& padding = "") {
    // The binary comment and the optional padding come before object 1, so padding pushes the
    // linearization dictionary further from the start.
    std::string bytes = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n" + padding;
    // By default /L holds the ten-character marker, which is patched at the end with the total
    // file size.
    bytes += "1 0 obj\n<< " + linearized_entries + " /O 3 >>\nendobj\n";
    const std::size_t first = bytes.size();
    // Without padding, object 1 sits at 15: the nine header bytes plus the six-byte binary comment
    // line. This trailer names the main section through the ########## marker.
    bytes += "xref\n1 1\n" + entry(15) + "trailer\n<< /Size 3 " + first_id_entry + " /Prev ########## >>\n";
    bytes += "2 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t main = bytes.size();
    bytes += "xref\n0 1\n" + entry(0, 'f') + "trailer\n<< /Size 3 " + last_id_entry + " >>\n";
    // startxref points at the first-page section, so the Prev chain runs from the front of the
    // file to the main section at the back.
    bytes += "startxref\n" + std::to_string(first) + "\n%%EOF\n";
    patch(bytes, "##########", main);
    // Both markers and their values are ten characters wide, so neither patch changes the size
    // that /L receives.
    patch(bytes, "@@@@@@@@@@", bytes.size());
    return bytes;
}

TEST(RawHeader, LinearizationAndTrailerIds) {
    // is_linearized needs a /Linearized entry that is not null, an /L equal to the file length,
    // and the dictionary starting within the first 1,024 bytes, with comments before it skipped.
    // first_linearized_trailer_id is filled only for linearized files, whereas last_trailer_id
    // comes from the main section's trailer in every case.
    struct Case {
        const char* name;
        std::string bytes;
        bool linearized;
        std::optional<std::string> first_id;
        std::optional<std::string> last_id;
    } cases[] = {
        {"linearized", linearized_file("/ID [<AA><BB>]", "/ID [<CC><DD>]"), true, "\xAA\xBB", "\xCC\xDD"},
        {"first-page trailer without ID", linearized_file("", "/ID [<CC><DD>]"), true, std::nullopt, "\xCC\xDD"},
        {"no IDs", linearized_file("", ""), true, std::nullopt, std::nullopt},
        {"L is not the file length", linearized_file("/ID [<AA>]", "/ID [<CC>]", "/Linearized 1 /L 12"), false,
         std::nullopt, "\xCC"},
        {"Linearized is null", linearized_file("/ID [<AA>]", "/ID [<CC>]", "/Linearized null /L @@@@@@@@@@"),
         false, std::nullopt, "\xCC"},
        {"no Linearized entry", linearized_file("/ID [<AA>]", "/ID [<CC>]", "/L @@@@@@@@@@"), false, std::nullopt,
         "\xCC"},
        {"dictionary starts after 1,024 bytes",
         linearized_file("/ID [<AA>]", "/ID [<CC>]", "/Linearized 1 /L @@@@@@@@@@", "%" + std::string(1100, 'x') + "\n"),
         false, std::nullopt, "\xCC"},
        {"comments before the dictionary are skipped",
         linearized_file("/ID [<AA>]", "/ID [<CC>]", "/Linearized 1 /L @@@@@@@@@@", "% a\n\n% b\n"), true, "\xAA",
         "\xCC"},
    };
    for (const auto& c : cases) {
        const auto index = scan(c.bytes);
        ASSERT_EQ(index.revisions.size(), 2u) << c.name;
        const auto header = inspect_header(c.bytes, index);
        EXPECT_EQ(header.is_linearized, c.linearized) << c.name;
        EXPECT_EQ(header.first_linearized_trailer_id, c.first_id) << c.name;
        EXPECT_EQ(header.has_first_linearized_trailer_id, c.first_id.has_value()) << c.name;
        EXPECT_EQ(header.last_trailer_id, c.last_id) << c.name;
    }
}

// ---------------------------------------------------------------------------
// The syntax inspection

pdf::Document load(const std::string& bytes) {
    // Loads in lenient mode. A failed load is recorded and then aborts the process, so callers
    // never receive an empty document.
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{pdf::ParseMode::Lenient});
    EXPECT_TRUE(document.has_value());
    if (!document) std::abort();
    return std::move(*document);
}

SyntaxSummary inspect_bytes(const std::string& bytes) {
    const auto index = scan(bytes);
    // inspect takes the bytes, the loaded document and the raw index, together with default
    // limits.
    return inspect(bytes, load(bytes), index, SafetyLimits{});
}

// minimal_pdf is expected to give no findings, a valid header with a binary comment, and one
// stream location keyed by object 4, generation 0, at the start of its content.
TEST(RawSyntax, WellFormedFileHasNoFindings) {
    const auto pdf = testing::minimal_pdf();
    const auto summary = inspect_bytes(pdf.str());
    EXPECT_FALSE(summary.has_odd_hex_string);
    EXPECT_FALSE(summary.has_non_hex_character);
    EXPECT_FALSE(summary.has_invalid_xref_subsection_spacing);
    EXPECT_FALSE(summary.has_invalid_xref_eol);
    EXPECT_FALSE(summary.has_invalid_indirect_object_syntax);
    EXPECT_TRUE(summary.header.has_valid_header);
    EXPECT_TRUE(summary.header.has_binary_comment);
    EXPECT_FALSE(summary.header.has_post_eof_data);
    ASSERT_EQ(summary.raw_stream_locations.size(), 1u);
    const auto& [id, location] = *summary.raw_stream_locations.begin();
    EXPECT_EQ(id, (PdfObjectId{4, 0}));
    EXPECT_EQ(location.data_start, pdf.str().find("0 0 m"));
}

TEST(RawSyntax, IndirectObjectSpacing) {
    // Any object that fails inspect_indirect_object makes the case invalid. The header must start
    // its line, use single spaces and be followed directly by an end-of-line, CR LF included.
    // endobj must start its own line and be followed by an end-of-line. The strict object 2
    // written before each case never sets the flag.
    struct Case {
        const char* name;
        std::string object;
        bool invalid;
    } cases[] = {
        {"strict", "1 0 obj\n<< >>\nendobj\n", false},
        {"crlf", "1 0 obj\r\n<< >>\r\nendobj\r\n", false},
        {"two spaces after the number", "1  0 obj\n<< >>\nendobj\n", true},
        {"two spaces before obj", "1 0  obj\n<< >>\nendobj\n", true},
        {"obj not followed by an end of line", "1 0 obj << >>\nendobj\n", true},
        {"blank before the end of line", "1 0 obj \n<< >>\nendobj\n", true},
        {"endobj on the value's line", "1 0 obj\n<< >> endobj\n", true},
        {"endobj followed by a space", "1 0 obj\n<< >>\nendobj \n", true},
        {"no endobj", "1 0 obj\n<< >>\n", true},
        {"indented header", "    1 0 obj\n<< >>\nendobj\n", true},
        {"header after a tab", "\t1 0 obj\n<< >>\nendobj\n", true},
    };
    for (const auto& c : cases) {
        const std::string bytes = "%PDF-1.4\n2 0 obj\n2\nendobj\n" + c.object;
        const auto index = scan(bytes);
        bool invalid = false;
        for (const auto& [offset, object] : index.objects) invalid = invalid || !inspect_indirect_object(bytes, object);
        EXPECT_EQ(invalid, c.invalid) << c.name;
    }
    // An "endobj" ending the input is fine.
    const std::string at_end = "%PDF-1.4\n1 0 obj\n1\nendobj";
    EXPECT_TRUE(inspect_indirect_object(at_end, scan(at_end).objects.begin()->second));
}

TEST(RawSyntax, HexAndCrossReferenceFlags) {
    // Odd-length and non-hex hex strings are flagged wherever they sit, nested in arrays or
    // dictionaries or in the trailer, while white-space between hex digits is no finding.
    struct Case {
        const char* name;
        std::string object_body;
        std::string trailer_entries;
        std::string subsection;
        bool odd;
        bool non_hex;
        bool spacing;
    } cases[] = {
        {"odd digits in an object", "<< /A [1 <ABC>] >>", "", "0 2", true, false, false},
        {"non-hex digit in an object", "<< /A << /B <4G> >> >>", "", "0 2", false, true, false},
        {"odd digits in a trailer", "<< >>", "/X <123>", "0 2", true, false, false},
        {"even hex with white-space", "<< /A <41 42> >>", "", "0 2", false, false, false},
        {"subsection spacing", "<< >>", "", "0  2", false, false, true},
    };
    for (const auto& c : cases) {
        RawPdf pdf;
        pdf.object(1, c.object_body);
        const std::size_t xref = pdf.size();
        pdf.raw("xref\n" + c.subsection + "\n" + entry(0, 'f') + entry(pdf.offset_of(1)) + "trailer\n<< /Size 2 " +
                c.trailer_entries + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        const auto summary = inspect_bytes(pdf.str());
        EXPECT_EQ(summary.has_odd_hex_string, c.odd) << c.name;
        EXPECT_EQ(summary.has_non_hex_character, c.non_hex) << c.name;
        EXPECT_EQ(summary.has_invalid_xref_subsection_spacing, c.spacing) << c.name;
        EXPECT_FALSE(summary.has_invalid_xref_eol) << c.name;
    }
    const auto file = classic_file("\n\n", "0 2");
    // Two LF after xref clear eol_compliant on the revision, and the summary reports that as an
    // invalid end-of-line.
    EXPECT_TRUE(inspect_bytes(file.bytes).has_invalid_xref_eol);
}

TEST(RawSyntax, LaterDefinitionOfAnObjectWins) {
    // Both definitions are object 4, generation 0; the summary keeps a single location, the one
    // written later in the file.
    std::string bytes = "%PDF-1.4\n";
    bytes += "4 0 obj\n<< /Length 3 >>\nstream\nold\nendstream\nendobj\n";
    bytes += "4 0 obj\n<< /Length 3 >>\nstream\nnew\nendstream\nendobj\n";
    const auto summary = inspect_bytes(bytes);
    ASSERT_EQ(summary.raw_stream_locations.size(), 1u);
    EXPECT_EQ(summary.raw_stream_locations.begin()->second.data_start, bytes.find("new"));
}

// ---------------------------------------------------------------------------
// The object limit

TEST(RawLimits, ObjectLimitTakesTheLargerCount) {
    std::size_t offset = 0;
    // Three headers; the stream declares 9 entries past the free head entry.
    const std::string bytes = xref_stream_file("/Size 10", offset, "1 0 obj\n1\nendobj\n2 0 obj\n2\nendobj\n");
    const auto index = scan(bytes);
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.object_header_count, 3u);
    // object_count takes the larger of the header count, 3, and the count the section declares, 9,
    // which is Size 10 less the free entry for object 0.
    EXPECT_EQ(index.object_count(), 9u);

    struct Case {
        std::size_t limit;
        bool fails;
    } cases[] = {{9, false}, {8, true}, {0, true}, {SafetyLimits::unlimited().max_object_count, false}};
    for (const auto& c : cases) {
        SafetyLimits limits;
        limits.max_object_count = c.limit;
        const auto result = index.enforce_object_limit(limits);
        ASSERT_EQ(!result.has_value(), c.fails) << c.limit;
        if (result) continue;
        const auto* too_many = result.error().get_if<PdfError::TooManyObjects>();
        ASSERT_NE(too_many, nullptr);
        EXPECT_EQ(too_many->actual, 9u);
        EXPECT_EQ(too_many->limit, c.limit);
    }

    // Headers count even when no section declares them. Past the limit they
    // are still counted but no longer recorded: the file is refused anyway.
    const std::string headers_only = "%PDF-1.4\n1 0 obj\n1\nendobj\n2 0 obj\n2\nendobj\n3 0 obj\n3\nendobj\n";
    SafetyLimits limits;
    limits.max_object_count = 1;
    // With a limit of 1, only the first header goes into objects, yet all three are counted and
    // the scan still succeeds; enforce_object_limit then reports 3.
    const auto limited = scan(headers_only, limits);
    EXPECT_EQ(limited.object_header_count, 3u);
    EXPECT_EQ(limited.objects.size(), 1u);
    const auto result = limited.enforce_object_limit(limits);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().get_if<PdfError::TooManyObjects>()->actual, 3u);
}

// ---------------------------------------------------------------------------
// Hostile inputs from the shared robustness corpus

std::filesystem::path corpus_dir() {
    // The TARN_CORPUS_DIR environment variable wins; otherwise the corpus is looked up relative to
    // this source file's path.
    if (const char* env = std::getenv("TARN_CORPUS_DIR")) return env;
    return std::filesystem::path(__FILE__).parent_path() / "../../../../shared/corpora/robustness";
}

// Every file scans; what the index records stays inside the input and keeps
// its order, whatever the file looks like.
TEST(RawCorpus, EveryFileScansIntoAConsistentIndex) {
    const auto dir = corpus_dir();
    std::error_code ec;
    // Without the directory the test is skipped rather than failed; the error_code overloads
    // report problems instead of throwing.
    if (!std::filesystem::is_directory(dir, ec)) GTEST_SKIP() << "no corpus at " << dir;
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".pdf") continue;
        ++files;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Default limits are used, so a ReferenceDepth error, the kind the revision limit
        // produces, is the only failure accepted.
        const auto index = scan_raw_index(bytes, SafetyLimits{});
        if (!index) {
            EXPECT_TRUE(index.error().is<PdfError::ReferenceDepth>()) << e.path();
            continue;
        }
        (void)inspect_header(bytes, *index);
        std::set<std::size_t> offsets;
        for (const auto& revision : index->revisions) {
            EXPECT_LT(revision.offset, bytes.size()) << e.path();
            // Revision offsets must lie inside the input and never repeat, so a Prev loop must not
            // record a section twice.
            EXPECT_TRUE(offsets.insert(revision.offset).second) << e.path();
        }
        for (const auto& [offset, object] : index->objects) {
            EXPECT_LT(offset, bytes.size()) << e.path();
            if (object.endobj) {
                // When an endobj is found, it lies after its header.
                EXPECT_GT(*object.endobj, offset) << e.path();
            }
        }
        // Recorded objects never outnumber the headers counted.
        EXPECT_LE(index->objects.size(), index->object_header_count) << e.path();
        const auto& streams = index->streams;
        // ranges runs parallel to locations, one optional range per stream, and locations must be
        // in increasing data_start order.
        ASSERT_EQ(streams.ranges.size(), streams.locations.size()) << e.path();
        for (std::size_t i = 0; i < streams.locations.size(); ++i) {
            const auto& location = streams.locations[i];
            if (i > 0) {
                EXPECT_GT(location.data_start, streams.locations[i - 1].data_start) << e.path();
            }
            if (!streams.ranges[i]) continue;
            EXPECT_LE(streams.ranges[i]->end, bytes.size()) << e.path();
            // Only streams with a range get here, and a range exists only when endstream was
            // found, so dereferencing endstream relies on that.
            EXPECT_GE(*location.endstream, streams.ranges[i]->end) << e.path();
            // Equal data elsewhere may be found first, never a later stream.
            const auto* found = streams.locate(std::string_view(bytes).substr(
                streams.ranges[i]->start, streams.ranges[i]->end - streams.ranges[i]->start));
            ASSERT_NE(found, nullptr) << e.path();
            EXPECT_LE(found->data_start, location.data_start) << e.path();
        }
    }
    // At least one .pdf file must be found, so an empty directory fails the test.
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace tarn
