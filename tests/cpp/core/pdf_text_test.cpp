/*
 * Tests the text helpers: decoding PDF text strings from their three encodings, rendering parsed
 * objects as message text, decoding ASCIIHexDecode streams under a size limit, and turning
 * signature bytes into text. Inputs are either raw byte strings or objects parsed from PDF syntax
 * with pdf::parse_object, so each case shows the exact text a message would carry.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/parser.hpp"
#include "tarn/core/pdf_text.hpp"

namespace tarn {
namespace {

TEST(TextStrings, DecodeAllThreeEncodings) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Without a mark the bytes are PDFDocEncoding. FE FF starts UTF-16BE and EF BB BF starts
    // UTF-8; the mark itself is dropped, and bad input becomes U+FFFD.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        // PDFDocEncoding's own characters, the undefined bytes and the kept ones.
        {"\x18\x1F\x80\x8A\x92\x9E\xA0", "\u02D8\u02DC\u2022\u2212\u2122\u017E\u20AC"},
        {"\x7F\x9F", "\uFFFD\uFFFD"},
        {"\xAD\x01\xE9", "\u00AD\u0001\u00E9"},
        // Runs of ASCII between them, and a NUL, come through unchanged.
        {"ab\x18" "cd\x80\x7F ef", "ab\u02D8" "cd\u2022\uFFFD ef"},
        {std::string("x\0y", 3), std::string("x\0y", 3)},
        // UTF-16BE: BMP, a surrogate pair, an odd trailing byte, lone surrogates.
        {std::string("\xFE\xFF\x00\x41\x00\xE9", 6), "A\u00E9"},
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\U0001F600"},
        {std::string("\xFE\xFF\x00\x41\x00", 5), "A\uFFFD"},
        {std::string("\xFE\xFF\xDC\x00\x00\x41", 6), "\uFFFDA"},
        {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), "\uFFFDA"},
        {std::string("\xFE\xFF", 2), ""},
        // UTF-8 with its mark; invalid sequences replaced.
        {"\xEF\xBB\xBFh\xC3\xA9", "h\u00E9"},
        {"\xEF\xBB\xBF\xC3(", "\uFFFD("},
        // A lone FE is PDFDocEncoding, not a mark.
        {"\xFE", "\u00FE"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_text_string(c.bytes), c.text) << c.bytes;
}

TEST(TextStrings, ValuesRenderAsMessageText) {
    struct Case {
        const char* pdf;
        const char* text;
    };
    // Integers and reals keep their written form, so 100 and 100.0 differ. Strings lose their
    // parentheses, arrays list their items with commas, and a dictionary shows only its size.
    const Case cases[] = {
        {"null", "null"},
        {"42", "42"},
        {"-7", "-7"},
        {"2.0", "2.0"},
        {"1.5", "1.5"},
        {"100", "100"},
        {"100.0", "100.0"},
        {"0.1", "0.1"},
        {"/Name", "/Name"},
        {"(text)", "text"},
        {"[]", "[]"},
        {"[1 /A (b) [2]]", "[1, /A, b, [2]]"},
        {"<< /A 1 /B 2 >>", "dictionary(size = 2)"},
        {"12 0 R", "12 0 R"},
    };
    for (const auto& c : cases) {
        auto o = pdf::parse_object(c.pdf);
        ASSERT_TRUE(o) << c.pdf;
        EXPECT_EQ(object_text(*o), c.text) << c.pdf;
    }
    EXPECT_EQ(object_value_text(pdf::Object(true)), object_value_text(pdf::Object(false)));
    pdf::Stream s;
    s.data = "12345";
    // A stream renders by the size of its data, here 5 bytes.
    EXPECT_EQ(object_value_text(pdf::Object(std::move(s))), "stream(size = 5)");
}

TEST(TextStrings, AsciiHexStreams) {
    auto make = [](const char* filter, std::string_view data) {
        pdf::Stream s;
        if (filter) s.dict.set("Filter", pdf::Object(pdf::Name{filter}));
        s.data = data;
        return s;
    };
    auto bytes = [](const AsciiHexDecoded& r) { return std::get<std::string>(*r); };
    auto error = [](const AsciiHexDecoded& r) { return std::get<AsciiHexDecodeError>(*r).message; };

    // Without a Filter, or with the abbreviated AHx name, the result is empty, meaning the stream
    // is not treated as hex.
    EXPECT_FALSE(decode_ascii_hex_stream(make(nullptr, "41"), 100));
    EXPECT_FALSE(decode_ascii_hex_stream(make("AHx", "41"), 100));
    // White space is skipped, digits are case-insensitive, and '>' ends the data, so the zz after
    // it is never read.
    EXPECT_EQ(bytes(decode_ascii_hex_stream(make("ASCIIHexDecode", "48 65\n6c6C>zz"), 100)), "Hell");
    // An odd last digit is padded with 0, so 4 becomes 0x40 and decodes as '@'.
    EXPECT_EQ(bytes(decode_ascii_hex_stream(make("ASCIIHexDecode", "414"), 100)), "A@");
    EXPECT_EQ(error(decode_ascii_hex_stream(make("ASCIIHexDecode", "4G"), 100)), "invalid ASCII hexadecimal stream");
    // Three decoded bytes are refused under a limit of 3, while the next case shows two bytes
    // pass.
    EXPECT_EQ(error(decode_ascii_hex_stream(make("ASCIIHexDecode", "414243"), 3)),
              "decoded stream exceeds configured limit of 3 bytes");
    EXPECT_EQ(bytes(decode_ascii_hex_stream(make("ASCIIHexDecode", "4142"), 3)), "AB");
}

TEST(TextStrings, SignaturesMapBytesToLatin1) {
    EXPECT_EQ(signature("mntr"), "mntr");
    EXPECT_EQ(signature(std::string("\x00\xE9", 2)), std::string("\x00", 1) + "\u00E9");
}

}  // namespace
}  // namespace tarn
