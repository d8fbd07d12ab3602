/*
 * Table-driven checks of the four predefined single-byte font encodings and the glyph-name
 * lookups. The cases cover parsing a PDF encoding name, the glyph name each code has, the
 * character each code gives, and resolving a glyph name to Unicode, including the uniXXXX, uXXXX,
 * suffix and ligature forms. Two whole-table sweeps tie the per-code name and character lookups
 * together, so a character table that drifts from its name table fails even at codes that no
 * explicit case lists. Each loop streams its input into the failure message, so a single broken
 * entry can be picked out among many.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarn/fonts/encodings.hpp"

namespace tarn {
namespace {

// Only these four encodings are walked by the all-codes sweep below, so an encoding left out of
// this array is never swept.
constexpr PredefinedEncoding kAllEncodings[] = {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
                                                PredefinedEncoding::MacExpert, PredefinedEncoding::WinAnsi};

// Formats a byte as "0x" plus two uppercase hex digits for failure messages. For example, 0xA4
// gives 0xA4 >> 4 = 10, which selects 'A', and 0xA4 & 0xF = 4, which selects '4'.
std::string hex(std::uint8_t code) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[code >> 4] + kDigits[code & 0xF];
}

TEST(EncodingNames, PdfNamesSelectTheFourEncodings) {
    // Matching is exact and case-sensitive. A lowercased name, a trailing space, the short form
    // without "Encoding", other encoding names and the empty string all give nullopt.
    const struct {
        std::string_view name;
        std::optional<PredefinedEncoding> expected;
    } cases[] = {
        {"StandardEncoding", PredefinedEncoding::Standard},
        {"MacRomanEncoding", PredefinedEncoding::MacRoman},
        {"MacExpertEncoding", PredefinedEncoding::MacExpert},
        {"WinAnsiEncoding", PredefinedEncoding::WinAnsi},
        {"winansiencoding", std::nullopt},
        {"WinAnsiEncoding ", std::nullopt},
        {"WinAnsi", std::nullopt},
        {"PDFDocEncoding", std::nullopt},
        {"Identity-H", std::nullopt},
        {"SymbolEncoding", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(predefined_encoding_from_pdf_name(c.name), c.expected) << c.name;
    }
}

// Codes where the encodings differ from each other or from their code pages.
TEST(EncodingTables, GlyphNamesOfTrickyCodes) {
    using enum PredefinedEncoding;
    // A nullopt name means the code is undefined in that encoding. The WinAnsi cases 0x81, 0x8D,
    // 0x8F, 0x90 and 0x9D are gaps inside its 0x80 to 0x9F block, while 0x80 there is Euro.
    const struct {
        PredefinedEncoding encoding;
        std::uint8_t code;
        std::optional<std::string_view> name;
    } cases[] = {
        {Standard, 0x20, "space"},
        {Standard, 0x27, "quoteright"},
        {Standard, 0x60, "quoteleft"},
        {Standard, 0xA4, "fraction"},
        {Standard, 0xA9, "quotesingle"},
        {Standard, 0xC1, "grave"},
        {Standard, 0xE1, "AE"},
        {Standard, 0xF5, "dotlessi"},
        {Standard, 0xFB, "germandbls"},
        {Standard, 0x1F, std::nullopt},
        {Standard, 0x7F, std::nullopt},
        {Standard, 0x80, std::nullopt},
        {Standard, 0xFF, std::nullopt},
        {WinAnsi, 0x27, "quotesingle"},
        {WinAnsi, 0x60, "grave"},
        {WinAnsi, 0x80, "Euro"},
        {WinAnsi, 0x92, "quoteright"},
        {WinAnsi, 0x95, "bullet"},
        {WinAnsi, 0xA0, "space"},
        {WinAnsi, 0xAD, "hyphen"},
        {WinAnsi, 0xFF, "ydieresis"},
        {WinAnsi, 0x00, std::nullopt},
        {WinAnsi, 0x7F, std::nullopt},
        {WinAnsi, 0x81, std::nullopt},
        {WinAnsi, 0x8D, std::nullopt},
        {WinAnsi, 0x8F, std::nullopt},
        {WinAnsi, 0x90, std::nullopt},
        {WinAnsi, 0x9D, std::nullopt},
        {MacRoman, 0x27, "quotesingle"},
        {MacRoman, 0x60, "grave"},
        {MacRoman, 0x80, "Adieresis"},
        {MacRoman, 0xCA, "space"},
        {MacRoman, 0xD5, "quoteright"},
        {MacRoman, 0xDB, "currency"},
        {MacRoman, 0xDE, "fi"},
        {MacRoman, 0xFF, "caron"},
        {MacRoman, 0xAD, std::nullopt},  // notequal in Mac OS Roman
        {MacRoman, 0xBD, std::nullopt},  // Omega
        {MacRoman, 0xF0, std::nullopt},  // apple
        {MacRoman, 0x7F, std::nullopt},
        {MacExpert, 0x20, "space"},
        {MacExpert, 0x21, "exclamsmall"},
        {MacExpert, 0x56, "ff"},
        {MacExpert, 0x61, "Asmall"},
        {MacExpert, 0x7D, "rupiah"},
        {MacExpert, 0xD0, "figuredash"},
        {MacExpert, 0xFB, "Ringsmall"},
        {MacExpert, 0x41, std::nullopt},
        {MacExpert, 0xFC, std::nullopt},
    };
    for (const auto& c : cases) {
        // The message carries the encoding as its integer value and the code in hex.
        EXPECT_EQ(encoding_glyph_name(c.encoding, c.code), c.name)
            << static_cast<int>(c.encoding) << " " << hex(c.code);
    }
}

TEST(EncodingTables, SingleEncodedCharacters) {
    using enum PredefinedEncoding;
    // The expected character follows the glyph name, not the code page. WinAnsi 0xA0 is named
    // space and so gives U+0020, 0xAD is named hyphen and gives U+002D, and MacExpert 0x61
    // (Asmall) gives the private-use U+F761.
    const struct {
        PredefinedEncoding encoding;
        std::uint8_t byte;
        std::optional<char32_t> expected;
    } cases[] = {
        {Standard, 0x27, U'\u2019'},
        {Standard, 0x60, U'\u2018'},
        {Standard, 0xA4, U'\u2044'},
        {Standard, 0xE1, U'\u00C6'},
        {Standard, 0x80, std::nullopt},
        {WinAnsi, 0x80, U'\u20AC'},
        {WinAnsi, 0x92, U'\u2019'},
        {WinAnsi, 0xA0, U' '},
        {WinAnsi, 0xAD, U'-'},
        {WinAnsi, 0x81, std::nullopt},
        {MacRoman, 0xCA, U' '},
        {MacRoman, 0xDB, U'\u00A4'},
        {MacRoman, 0xDE, U'\uFB01'},
        {MacRoman, 0xF0, std::nullopt},
        {MacExpert, 0x56, U'\uFB00'},
        {MacExpert, 0x61, U'\uF761'},
        {MacExpert, 0xD0, U'\u2012'},
        {MacExpert, 0x00, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(single_encoded_character(c.encoding, c.byte), c.expected)
            << static_cast<int>(c.encoding) << " " << hex(c.byte);
    }
}

// Catches a shifted or truncated row anywhere in the generated tables: the
// printable ASCII range is the identity in WinAnsi and MacRoman (and in
// Standard but for its curly quotes), and WinAnsi's upper half is Latin-1
// but for the soft hyphen.
TEST(EncodingTables, AsciiAndLatin1RangesMapToThemselves) {
    // Covers 0x20 through 0x7E inclusive, which is 95 codes for each encoding checked.
    for (unsigned code = 0x20; code <= 0x7E; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        EXPECT_EQ(single_encoded_character(PredefinedEncoding::WinAnsi, byte), char32_t{code}) << hex(byte);
        EXPECT_EQ(single_encoded_character(PredefinedEncoding::MacRoman, byte), char32_t{code}) << hex(byte);
        // The two skipped codes are exactly the ones checked above to give U+2019 and U+2018 in
        // Standard.
        if (code != 0x27 && code != 0x60) {
            EXPECT_EQ(single_encoded_character(PredefinedEncoding::Standard, byte), char32_t{code}) << hex(byte);
        }
    }
    // The range starts at 0xA1 because 0xA0 gives U+0020, not U+00A0. 0xAD is skipped because it
    // gives U+002D.
    for (unsigned code = 0xA1; code <= 0xFF; ++code) {
        if (code == 0xAD) continue;
        const auto byte = static_cast<std::uint8_t>(code);
        EXPECT_EQ(single_encoded_character(PredefinedEncoding::WinAnsi, byte), char32_t{code}) << hex(byte);
    }
}

// Every defined code names a one-character glyph, and the byte's character
// is that glyph's: the compiled-in per-code characters match the names.
TEST(EncodingTables, EveryDefinedCodeHasTheCharacterOfItsGlyphName) {
    // Walks all 256 codes of each encoding, so every table row is compared, not only the listed
    // cases.
    for (const auto encoding : kAllEncodings) {
        for (unsigned code = 0; code < 256; ++code) {
            const auto byte = static_cast<std::uint8_t>(code);
            const auto name = encoding_glyph_name(encoding, byte);
            const auto character = single_encoded_character(encoding, byte);
            // Labels every expectation in this iteration with the encoding number and the code,
            // because the later checks stream only the glyph name.
            SCOPED_TRACE(std::to_string(static_cast<int>(encoding)) + " " + hex(byte));
            // An undefined code must have no character either, so the two tables agree on which
            // codes exist.
            if (!name) {
                EXPECT_EQ(character, std::nullopt);
                continue;
            }
            EXPECT_FALSE(name->empty());
            // An assert here ends the whole test at the first defined code that lacks a character.
            ASSERT_TRUE(character.has_value()) << *name;
            // Resolving the glyph name on its own must give the same character that the per-code
            // table returns.
            EXPECT_EQ(glyph_name_unicode(*name), character) << *name;
        }
    }
}

TEST(GlyphNameUnicode, GlyphListAndUniNames) {
    // A nullopt result covers both unknown names and names that map to more than one character.
    const struct {
        std::string_view name;
        std::optional<char32_t> expected;
    } cases[] = {
        // Glyph list entries, including the first and last names of the
        // sorted table.
        {"A", U'A'},
        {"AE", U'\u00C6'},
        {"zukatakana", U'\u30BA'},
        {"Euro", U'\u20AC'},
        {"space", U' '},
        {"Delta", U'\u2206'},
        {"mu", U'\u00B5'},
        {"afii10017", U'\u0410'},
        {"afii57636", U'\u20AA'},
        {"Asmall", U'\uF761'},
        {"ff", U'\uFB00'},
        {"universal", U'\u2200'},
        {"u", U'u'},
        // A glyph list entry for a sequence of characters.
        {"dalethatafpatah", std::nullopt},
        // uniXXXX: one group of four uppercase hex digits, no surrogate.
        {"uni20AC", U'\u20AC'},
        {"uni0041", U'A'},
        {"uniE000", U'\uE000'},
        {"uniFFFF", U'\uFFFF'},
        {"uniD800", std::nullopt},
        {"uniDFFF", std::nullopt},
        {"uni20ac", std::nullopt},
        {"uni20A", std::nullopt},
        {"uni20AC0041", std::nullopt},
        {"uni", std::nullopt},
        {"uniGGGG", std::nullopt},
        // uXXXX to uXXXXXX: one scalar value.
        {"u1F600", U'\U0001F600'},
        {"u20AC", U'\u20AC'},
        {"u00041", U'A'},
        {"u10FFFF", U'\U0010FFFF'},
        {"u110000", std::nullopt},
        {"uD800", std::nullopt},
        {"u1F60", U'\u1F60'},
        {"u1F6", std::nullopt},
        {"u1F6000", std::nullopt},
        {"u1f600", std::nullopt},
        // Suffixes from the first period on are dropped.
        {"a.sc", U'a'},
        {"A.sc.ss01", U'A'},
        {"uni20AC.alt", U'\u20AC'},
        {"u1F600.color", U'\U0001F600'},
        {".notdef", std::nullopt},
        {".sc", std::nullopt},
        {".", std::nullopt},
        // Ligature names join several characters.
        {"f_i", std::nullopt},
        {"f_i.liga", std::nullopt},
        {"A_", std::nullopt},
        {"_", std::nullopt},
        // Unknown names.
        {"", std::nullopt},
        {"g123", std::nullopt},
        {"a ", std::nullopt},
        {"Alpha1", std::nullopt},
        {std::string_view("A\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glyph_name_unicode(c.name), c.expected) << c.name;
        // The boolean query must agree with the full lookup for every case, so the two functions
        // cannot accept different name sets.
        EXPECT_EQ(glyph_name_maps_to_unicode(c.name), c.expected.has_value()) << c.name;
    }
}

TEST(GlyphNameSymbol, SymbolFontGlyphNames) {
    // Unlike the Unicode lookup, a period suffix is not stripped here, so "universal.alt" is false
    // while "universal" is true. Case also matters ("Universal" is false), and uni forms, .notdef
    // and the empty name are not symbol names.
    const struct {
        std::string_view name;
        bool expected;
    } cases[] = {
        {"universal", true},    {"existential", true},   {"arrowboth", true},     {"notelement", true},
        {"registersans", true}, {"bracketlefttp", true}, {"Alpha", true},         {"apple", true},
        {"Euro", true},         {"zeta", true},          {"space", true},         {"theta1", true},
        {"A", false},           {"Aring", false},        {"quotesingle", false},  {"universal.alt", false},
        {"Universal", false},   {"uni2200", false},      {"", false},             {".notdef", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_symbol_glyph_name(c.name), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarn
