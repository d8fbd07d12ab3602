/*
 * Tests ToUnicode CMap parsing. The helpers wrap bfchar and bfrange sections in a typical CMap,
 * parse it with UnicodeCmap::parse under SafetyLimits, and query destinations by raw code bytes.
 * Codes and destinations are written as hex, turned into bytes, and results turned back into
 * upper-case hex to compare. The cases cover how ranges advance their destination, which entry
 * wins on overlap, usable and Private Use checks, reserved values, mapping counts and the limit. A
 * last test shows that the windowed token stream yields the same token views as cmap_tokens.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/fonts/cmap.hpp"
#include "tarn/fonts/detail/cmap_token_stream.hpp"
#include "tarn/fonts/unicode_cmap.hpp"

namespace tarn {
namespace {

using namespace std::string_literals;

// A ToUnicode CMap as producers write them, around the sections of a case.
std::string to_unicode(const std::string& body) {
    // The body goes between the fixed header, whose codespace range is the same for every case,
    // and endcmap.
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           body + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// count is written as given and limits how many entries are read, so callers pass the real number
// of pairs.
std::string bfchar(const std::string& pairs, int count = 1) {
    return std::to_string(count) + " beginbfchar\n" + pairs + "\nendbfchar\n";
}

std::string bfrange(const std::string& triples, int count = 1) {
    return std::to_string(count) + " beginbfrange\n" + triples + "\nendbfrange\n";
}

// "00 41" style hexadecimal to bytes.
std::string bytes(std::string_view hex) {
    // Spaces are ignored and an odd trailing digit is dropped; an empty string gives the empty
    // code, which the tests use to check it maps to nothing.
    std::string out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits.push_back(c);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Upper-case digits, matching how the expected destinations are written.
std::string hex(std::string_view data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// Records a failure when parsing errors or yields no mapping, then returns a one-entry fallback
// cmap so the caller's checks run on a real object.
UnicodeCmap parsed(const std::string& text, const SafetyLimits& limits = {}) {
    auto result = UnicodeCmap::parse(text, limits);
    // gtest evaluates the streamed message only when the expectation fails, so error() is read
    // only after a failed parse.
    EXPECT_TRUE(result) << result.error().display();
    EXPECT_TRUE(result && *result) << "no mapping in:\n" << text;
    if (!result || !*result) return *UnicodeCmap::parse(to_unicode(bfchar("<FF> <FFFF>")), {}).value();
    return std::move(**result);
}

// --- Destinations ------------------------------------------------------------

struct DestinationCase {
    const char* name;
    std::string body;
    // code (hexadecimal) -> destination (hexadecimal), "-" for unmapped
    std::vector<std::pair<std::string, std::string>> expected;
};

TEST(UnicodeCmap, DestinationsOfCharsRangesAndArrays) {
    // Worked examples: in the carry case code 10 gives 00F0+10 = 0100. D835DFFE+2 becomes the pair
    // D836DC00. In the largest range code FFFF gives 0041+FFFF = U+10040 = D800DC40. Past U+10FFFF
    // a range maps nothing. An odd-length destination wraps its last byte without carrying.
    const std::vector<DestinationCase> cases = {
        {"bfchar", bfchar("<01> <0041>"), {{"01", "0041"}, {"02", "-"}, {"0001", "-"}, {"", "-"}, {"0000000001", "-"}}},
        {"bfchar ligature", bfchar("<02> <00660069>"), {{"02", "00660069"}}},
        {"bfchar empty destination", bfchar("<03> <>"), {{"03", ""}}},
        {"bfchar without blanks", bfchar("<01><0041>"), {{"01", "0041"}}},
        {"codes of different lengths are different codes", bfchar("<41> <0041>\n<0041> <0061>", 2),
         {{"41", "0041"}, {"0041", "0061"}}},
        {"four-byte codes", bfrange("<00000001> <00000003> <0041>"),
         {{"00000001", "0041"}, {"00000003", "0043"}, {"000003", "-"}}},
        {"range inside the last byte", bfrange("<20> <7E> <0020>"),
         {{"1F", "-"}, {"20", "0020"}, {"41", "0041"}, {"7E", "007E"}, {"7F", "-"}}},
        {"range across the last byte carries", bfrange("<00> <1F> <00F0>"),
         {{"0F", "00FF"}, {"10", "0100"}, {"1F", "010F"}}},
        {"two-byte codes across their last byte", bfrange("<00FE> <0101> <0041>"),
         {{"00FE", "0041"}, {"00FF", "0042"}, {"0100", "0043"}, {"0101", "0044"}}},
        {"surrogate pair advances as a code point", bfrange("<10> <12> <D835DFFE>"),
         {{"10", "D835DFFE"}, {"11", "D835DFFF"}, {"12", "D836DC00"}}},
        {"unit past U+FFFF becomes a pair", bfrange("<01> <03> <FFFE>"),
         {{"01", "FFFE"}, {"02", "FFFF"}, {"03", "D800DC00"}}},
        {"ligature advances its last character", bfrange("<01> <02> <00660069>"),
         {{"01", "00660069"}, {"02", "0066006A"}}},
        {"odd destination wraps its last byte", bfrange("<01> <03> <0041FE>"),
         {{"01", "0041FE"}, {"02", "0041FF"}, {"03", "004100"}}},
        {"no code point past U+10FFFF", bfrange("<01> <03> <DBFFDFFE>"),
         {{"01", "DBFFDFFE"}, {"02", "DBFFDFFF"}, {"03", "-"}}},
        {"array destinations", bfrange("<01> <03> [<0041> <00420043> <0044>]"),
         {{"01", "0041"}, {"02", "00420043"}, {"03", "0044"}}},
        {"array shorter than the range", bfrange("<01> <03> [<0041>]"), {{"01", "0041"}, {"02", "-"}, {"03", "-"}}},
        {"array longer than the range", bfrange("<01> <01> [<0041> <0042>]\n<05> <05> <0045>", 2),
         {{"01", "0041"}, {"02", "-"}, {"05", "0045"}}},
        {"array element that is no hex string", bfrange("<01> <03> [<0041> (x) <0043>]"),
         {{"01", "0041"}, {"02", "-"}, {"03", "0043"}}},
        {"array of an invalid range is consumed", bfrange("<02> <01> [<0041> <0042>]\n<07> <07> <0047>", 2),
         {{"01", "-"}, {"02", "-"}, {"07", "0047"}}},
        {"array left open at the end", "1 beginbfrange <01> <03> [<0041> <0042>",
         {{"01", "0041"}, {"02", "0042"}, {"03", "-"}}},
        {"later bfchar replaces an earlier one", bfchar("<01> <0041>\n<01> <0042>", 2), {{"01", "0042"}}},
        {"later bfchar replaces a code of a range", bfrange("<41> <43> <0061>") + bfchar("<42> <0058>"),
         {{"41", "0061"}, {"42", "0058"}, {"43", "0063"}}},
        {"later range replaces an earlier bfchar", bfchar("<42> <0058>") + bfrange("<41> <43> <0061>"),
         {{"41", "0061"}, {"42", "0062"}, {"43", "0063"}}},
        {"overlapping ranges, latest wins", bfrange("<00> <0F> <0030>\n<04> <07> <0061>\n<06> <09> <0041>", 3),
         {{"03", "0033"}, {"04", "0061"}, {"05", "0062"}, {"06", "0041"}, {"09", "0044"}, {"0A", "003A"}}},
        {"the largest range", bfrange("<00000000> <0000FFFF> <0041>"),
         {{"00000000", "0041"}, {"0000FFBE", "FFFF"}, {"0000FFFF", "D800DC40"}}},
        {"invalid entries are skipped",
         bfrange("<01> <0003> <0041>\n<03> <01> <0041>\n<00000000> <00010000> <0041>\n<10> <11> /A\n"
                 "<20> <20> <0020>",
                 5) +
             bfchar("<012> <0041>\n<30> (0)\n<31> /one\n<32> <0032>", 4),
         {{"01", "-"}, {"03", "-"}, {"00000000", "-"}, {"10", "-"}, {"20", "0020"}, {"30", "-"}, {"31", "-"},
          {"32", "0032"}}},
        {"the count bounds the entries read", bfchar("<01> <0041>\n<02> <0042>", 1), {{"01", "0041"}, {"02", "-"}}},
        {"comments are not entries", "1 beginbfchar % <01> <0041>\n<02> <0042> endbfchar",
         {{"01", "-"}, {"02", "0042"}}},
        {"a count without section is ignored", "4 dict 2 beginbfchar <01> <0041> <02> <0042> endbfchar",
         {{"01", "0041"}, {"02", "0042"}}},
    };
    for (const DestinationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UnicodeCmap cmap = parsed(to_unicode(c.body));
        for (const auto& [code, expected] : c.expected) {
            SCOPED_TRACE(code);
            const auto destination = cmap.destination(bytes(code));
            // An unmapped code must also fail both value queries.
            if (expected == "-") {
                // The streamed message is evaluated only when destination holds a value, so the
                // dereference happens only then.
                EXPECT_FALSE(destination) << hex(*destination);
                EXPECT_FALSE(cmap.maps_usable(bytes(code)));
                EXPECT_FALSE(cmap.maps_pua(bytes(code)));
            } else {
                ASSERT_TRUE(destination);
                EXPECT_EQ(hex(*destination), expected);
            }
        }
    }
}

// --- Usable values and the Private Use Area ----------------------------------

struct ValueCase {
    std::string destination;  // hexadecimal
    bool usable;
    bool pua;
};

TEST(UnicodeCmap, UsableAndPrivateUseDestinations) {
    // Usable means whole 16-bit units with every surrogate paired. Private Use means any character
    // in E000..F8FF or in planes 15 and 16 up to FFFD, even in an otherwise unusable value such as
    // DFFFE000.
    const std::vector<ValueCase> cases = {
        {"0041", true, false},
        {"0000", true, false},  // usable; reserved values are their own check
        {"00660069", true, false},
        {"D800", false, false},
        {"DC00", false, false},
        {"DC00D800", false, false},
        {"D800D800DC00", false, false},
        {"0041D800", false, false},
        {"D800DC00", true, false},
        {"D835DC00", true, false},
        {"DFFF", false, false},
        {"E000", true, true},
        {"F8FF", true, true},
        {"DFFFE000", false, true},  // unpaired, yet it holds a private use character
        {"F900", true, false},
        {"DB80DC00", true, true},   // U+F0000
        {"DBBFDFFD", true, true},   // U+FFFFD
        {"DBBFDFFE", true, false},  // U+FFFFE
        {"DBC0DC00", true, true},   // U+100000
        {"DBFFDFFD", true, true},   // U+10FFFD
        {"DBFFDFFF", true, false},  // U+10FFFF
        {"0041E000", true, true},
        {"E0000041", true, true},
        {"00", false, false},
        {"004100", false, false},
        {"E00000", false, true},
        {"", false, false},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.destination);
        // valid_unicode_bytes must agree with maps_usable on the same bytes.
        EXPECT_EQ(valid_unicode_bytes(bytes(c.destination)), c.usable);
        const UnicodeCmap cmap = parsed(to_unicode(bfchar("<01> <" + c.destination + ">")));
        EXPECT_EQ(cmap.maps_usable(bytes("01")), c.usable);
        EXPECT_EQ(cmap.maps_pua(bytes("01")), c.pua);
        // Code 02 is never mapped here, so it stays unusable whatever 01 maps to.
        EXPECT_FALSE(cmap.maps_usable(bytes("02")));
    }
}

struct AdvancedValueCase {
    std::string range;
    std::string code;
    bool usable;
    bool pua;
};

TEST(UnicodeCmap, UsableAndPrivateUseValuesInsideRanges) {
    // The destination is advanced before checking: F8FE+2 is F900, not Private Use; DFFF+1 is
    // E000; DBFF+1 is a lone DC00; D800DBFF+1 completes the pair D800DC00; and E000FF+1 is E00000,
    // still Private Use but of odd length.
    const std::vector<AdvancedValueCase> cases = {
        {"<01> <03> <F8FE>", "02", true, true},
        {"<01> <03> <F8FE>", "03", true, false},
        {"<01> <02> <DFFF>", "02", true, true},          // a lone low surrogate advances into U+E000
        {"<01> <02> <DBFF>", "02", false, false},        // and a high one into a lone low surrogate
        {"<01> <02> <D800DBFF>", "01", false, false},    // two high surrogates
        {"<01> <02> <D800DBFF>", "02", true, false},     // the advanced unit completes the pair
        {"<01> <02> <DBFFDFFD>", "01", true, true},
        {"<01> <02> <DBFFDFFD>", "02", true, false},     // U+10FFFE
        {"<01> <02> <D7FF>", "02", false, false},        // into the surrogate block
        {"<01> <02> <0041E000>", "02", true, true},      // the prefix keeps its private use character
        {"<01> <02> <DC000041>", "02", false, false},    // and its unpaired surrogate
        {"<01> <02> <E000FF>", "02", false, true},
    };
    for (const AdvancedValueCase& c : cases) {
        SCOPED_TRACE(c.range + " code " + c.code);
        const UnicodeCmap cmap = parsed(to_unicode(bfrange(c.range)));
        const auto destination = cmap.destination(bytes(c.code));
        ASSERT_TRUE(destination);
        EXPECT_EQ(cmap.maps_usable(bytes(c.code)), c.usable);
        EXPECT_EQ(valid_unicode_bytes(*destination), c.usable);
        EXPECT_EQ(cmap.maps_pua(bytes(c.code)), c.pua);
    }
}

// --- Reserved values and counts ----------------------------------------------

struct ReservedCase {
    const char* name;
    std::string body;
    bool reserved;
    std::size_t mappings;
};

TEST(UnicodeCmap, ReservedValuesAndMappingCounts) {
    // A value is reserved only as exactly one 16-bit unit 0000, FEFF or FFFE, and only the final
    // destination of a code counts. A range from FEF0 reaches FEFF at code 0F, so <00>..<10> is
    // reserved and <00>..<0E> is not. mapping_count counts distinct mapped codes: ranges 00..0F
    // and 08..17 cover 0x18 = 24 codes.
    const std::vector<ReservedCase> cases = {
        {"U+0000", bfchar("<01> <0000>"), true, 1},
        {"U+FEFF", bfchar("<01> <FEFF>"), true, 1},
        {"U+FFFE", bfchar("<01> <FFFE>"), true, 1},
        {"U+FFFF", bfchar("<01> <FFFF>"), false, 1},
        {"not exactly one unit", bfchar("<01> <00000041>\n<02> <0000FEFF>\n<03> <00>\n<04> <>", 4), false, 4},
        {"range reaching U+FEFF", bfrange("<00> <10> <FEF0>"), true, 17},
        {"range stopping short of U+FEFF", bfrange("<00> <0E> <FEF0>"), false, 15},
        {"range starting at U+0000", bfrange("<01> <02> <0000>"), true, 2},
        {"range reaching U+FFFE", bfrange("<0000> <0002> <FFFC>"), true, 3},
        {"every two-byte code", bfrange("<0000> <FFFF> <0041>"), true, 65536},
        {"array element", bfrange("<01> <02> [<0041> <FEFF>]"), true, 2},
        {"replaced reserved value", bfchar("<01> <0000>\n<01> <0041>", 2), false, 1},
        {"reserved value replacing", bfchar("<01> <0041>\n<01> <0000>", 2), true, 1},
        {"range value replaced by a later bfchar", bfrange("<00> <10> <FEF0>") + bfchar("<0F> <0041>"), false, 17},
        {"bfchar replaced by a later range value", bfchar("<0F> <0041>") + bfrange("<00> <10> <FEF0>"), true, 17},
        {"overlapping ranges counted once", bfrange("<00> <0F> <0030>\n<08> <17> <0041>", 2), false, 24},
        {"codes past U+10FFFF are not counted", bfrange("<01> <05> <DBFFDFFE>"), false, 2},
    };
    for (const ReservedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UnicodeCmap cmap = parsed(to_unicode(c.body));
        EXPECT_EQ(cmap.has_reserved_values(), c.reserved);
        EXPECT_EQ(cmap.mapping_count(), c.mappings);
    }
}

// --- The mapping limit ---------------------------------------------------------

struct LimitCase {
    const char* name;
    std::string body;
    std::size_t limit;
    // The count reported when over the limit; 0 when the parse succeeds.
    std::size_t actual;
};

// Every mapping produced counts toward the limit, replaced ones included, and the error reports
// the running count when it passed the limit. A bfchar then the full range reports 1+65536 =
// 65537. An array counts only its hex elements, so [<0041> (x) <0042>] costs 2.
TEST(UnicodeCmap, MappingLimit) {
    const std::string full_range = bfrange("<0000> <FFFF> <0041>");
    const std::string three_chars = bfchar("<01> <0041>\n<02> <0042>\n<03> <0043>", 3);
    const std::vector<LimitCase> cases = {
        {"range at the limit", full_range, 65536, 0},
        {"range one over", full_range, 65535, 65536},
        {"range after chars", bfchar("<01> <0041>") + full_range, 65536, 65537},
        {"chars at the limit", three_chars, 3, 0},
        {"chars one over", three_chars, 2, 3},
        {"replaced codes still count", bfchar("<01> <0041>\n<01> <0042>", 2), 1, 2},
        {"array counts its hex elements", bfrange("<01> <05> [<0041> (x) <0042>]"), 2, 0},
        {"array one over", bfrange("<01> <05> [<0041> (x) <0042>]"), 1, 2},
        {"a limit of zero refuses the first mapping", bfchar("<01> <0041>"), 0, 1},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SafetyLimits limits;
        limits.max_unicode_cmap_mappings = c.limit;
        const auto result = UnicodeCmap::parse(to_unicode(c.body), limits);
        if (c.actual == 0) {
            ASSERT_TRUE(result) << result.error().display();
            EXPECT_TRUE(*result);
            continue;
        }
        ASSERT_FALSE(result);
        // The failure must be this error variant, carry both numbers, and count as a safety limit.
        const auto* error = result.error().get_if<PdfError::UnicodeCmapMappingLimit>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->actual, c.actual);
        EXPECT_EQ(error->limit, c.limit);
        EXPECT_TRUE(result.error().is_safety_limit());
    }
}

TEST(UnicodeCmap, MappingLimitMessage) {
    SafetyLimits limits;
    limits.max_unicode_cmap_mappings = 65535;
    const auto result = UnicodeCmap::parse(to_unicode(bfrange("<0000> <FFFF> <0041>")), limits);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(),
              "ToUnicode CMap expands to 65536 mappings, exceeding the configured 65535-mapping limit");
}

// Invalid ranges add nothing to the count, and a huge section count reserves nothing, so a limit
// of 1 still admits the one real entry.
TEST(UnicodeCmap, SkippedEntriesCostNothingAgainstTheLimit) {
    SafetyLimits limits;
    limits.max_unicode_cmap_mappings = 1;
    // Invalid ranges and a huge count over few tokens; only the last entry maps.
    const std::string text = to_unicode(bfrange("<00> <0100> <0041>\n<0000> <0001FFFF> <0041>\n<05> <04> <0041>", 3) +
                                        "4294967295 beginbfchar <07> <0047>");
    const auto result = UnicodeCmap::parse(text, limits);
    ASSERT_TRUE(result) << result.error().display();
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->mapping_count(), 1u);
    EXPECT_EQ(hex(*(*result)->destination(bytes("07"))), "0047");
}

// --- Texts without mappings ------------------------------------------------------

TEST(UnicodeCmap, TextsWithoutMappingsAreMalformed) {
    // Each text parses without an error but gives no cmap: missing, zero or negative counts,
    // cidchar sections, non-hex operands, garbage bytes, or text that ends mid-entry or inside a
    // string.
    const std::vector<std::string> texts = {
        "",
        "%!PS-Adobe-3.0 Resource-CMap\n",
        to_unicode(""),
        to_unicode("beginbfchar <01> <0041> endbfchar"),
        to_unicode("0 beginbfchar <01> <0041> endbfchar"),
        to_unicode("-1 beginbfchar <01> <0041> endbfchar"),
        to_unicode("1 begincidchar <01> 65 endcidchar"),
        to_unicode(bfchar("<01> 65\n<0G> <0041>\n<01> <004>", 3)),
        to_unicode(bfrange("<0001> <01> <0041>\n<01> <02> 65", 2)),
        "1 beginbfchar <01>",
        "2 beginbfrange <01> <02>",
        "1 beginbfchar \x00\xff\x01 <0041>"s,
        "1 beginbfchar (<01> <0041>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto result = UnicodeCmap::parse(text, {});
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_FALSE(*result);
    }
}

// --- Tokens read in windows -----------------------------------------------------

TEST(UnicodeCmapTokens, WindowsGiveTheTokensOfTheWholeText) {
    // Texts with delimiters, nested and unbalanced strings, escaped parentheses, comments and runs
    // of blanks longer than the small windows, so tokens cross window borders.
    const std::vector<std::string> texts = {
        to_unicode(bfrange("<01> <03> [<0041> <00420043> <0044>]") + bfchar("<01><0041>")),
        "<<>>[]{}<</A<01>>>(a(b)c)\\(",
        "(unbalanced ( string \\) runs on",
        "a % comment that runs long\r\nb %\n%% c\nd",
        "<0<1>>><<<",
        "/Name/Other//x  \t\f\r\n\0 12 +7 -3"s,
        std::string(300, ' ') + "x" + std::string(300, '%') + "\ny",
        std::string(100, '(') + std::string(99, ')') + " tail",
        "",
        "   ",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::vector<std::string_view> whole = cmap_tokens(text);
        // Windows from one byte up to larger than any text; a token spanning windows must still
        // come out whole.
        for (std::size_t window : {1u, 2u, 3u, 5u, 8u, 64u, 65536u}) {
            SCOPED_TRACE(window);
            detail::CmapTokenStream stream(text, window);
            std::vector<std::string_view> streamed;
            while (auto token = stream.next()) streamed.push_back(*token);
            // Same views, not just the same text: positions matter too.
            ASSERT_EQ(streamed.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) {
                // The pointers must match too: each streamed view refers to the same place in text
                // as the whole-text tokenizer's view.
                EXPECT_EQ(streamed[i].data(), whole[i].data());
                EXPECT_EQ(streamed[i].size(), whole[i].size());
            }
        }
    }
}

}  // namespace
}  // namespace tarn
