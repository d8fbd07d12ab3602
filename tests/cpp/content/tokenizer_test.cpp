/*
 * Tests the content tokenizer and the checks built on it. It covers token kinds and bracket
 * balance, the syntax limits on literal strings, hex strings, names and reals, and the extraction
 * of inline images with their filter rules. It also covers the small rewrites that make content
 * readable by the general decoder, name decoding, operator codes, and limit findings on parsed
 * operands. Last come decoding and caching of content streams under size and reference-depth
 * limits. Fixtures are written with RawPdf and loaded through pdf::Document. deflate makes Flate
 * data with zlib, and descriptions turns findings into text so whole lists can be compared in
 * order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdf/content.hpp"
#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/content/tokenizer.hpp"

namespace tarn {
namespace {

using namespace std::string_literals;

using tarn::testing::RawPdf;

std::string deflate(const std::string& data) {
    // compressBound gives zlib's worst-case output size; the string is then shrunk to the size
    // compress actually wrote.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(size);
    return out;
}

pdf::Document load(const RawPdf& pdf) {
    // A failed load is reported through EXPECT; the dereference that follows assumes the document
    // loaded.
    auto doc = pdf::Document::load(std::string_view(pdf.str()), pdf::LoadOptions{});
    EXPECT_TRUE(doc) << doc.error().message;
    return std::move(*doc);
}

const pdf::Stream& stream_of(const pdf::Document& doc, std::uint32_t number) {
    // Fixture objects always use generation 0, and the result of as_stream is used without a
    // check.
    const auto* object = doc.find({number, 0});
    EXPECT_NE(object, nullptr);
    return *object->as_stream();
}

// Only the descriptions are kept, so a test compares both the wording and the order of findings.
std::vector<std::string> descriptions(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.description);
    return out;
}

// ---------------------------------------------------------------- tokens

TEST(ContentTokenizer, TokenKindsTextsAndOffsets) {
    // The comment runs to the "\r", so "(not a string" is never tokenized. The embedded NUL
    // separates "]" from "BT" as white-space, and "{" is a token of its own.
    const std::string bytes = " % comment (not a string\r/Na#20me [1 -.5 (a(b)c\\)) <0a> <<>> ]\0BT{"s;
    struct Expected {
        ContentTokenKind kind;
        std::string text;
    };
    // Names keep their written #-escapes in text, while strings, hex strings and dictionary
    // brackets come back as Other with empty text.
    const std::vector<Expected> expected = {
        {ContentTokenKind::Name, "Na#20me"}, {ContentTokenKind::OpenArray, ""}, {ContentTokenKind::Bare, "1"},
        {ContentTokenKind::Bare, "-.5"},     {ContentTokenKind::Other, ""},     {ContentTokenKind::Other, ""},
        {ContentTokenKind::Other, ""},       {ContentTokenKind::Other, ""},     {ContentTokenKind::CloseArray, ""},
        {ContentTokenKind::Bare, "BT"},      {ContentTokenKind::Other, ""},
    };
    std::vector<ContentToken> tokens;
    std::size_t pos = 0;
    while (auto t = next_content_token(bytes, pos)) {
        // Every token is non-empty, so pos always advances and the loop ends.
        ASSERT_GT(t->end, t->start);
        tokens.push_back(*t);
        pos = t->end;
    }
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected[i].kind) << i;
        EXPECT_EQ(tokens[i].text, expected[i].text) << i;
    }
    // The literal string spans its nested and escaped parentheses.
    EXPECT_EQ(bytes.substr(tokens[4].start, tokens[4].end - tokens[4].start), "(a(b)c\\))");
    EXPECT_EQ(bytes.substr(tokens[6].start, tokens[6].end - tokens[6].start), "<<");
    // A start past the end yields no token instead of reading out of range.
    EXPECT_FALSE(next_content_token(bytes, bytes.size() + 5));
    EXPECT_FALSE(next_content_token("  % only a comment", 0));
}

TEST(ContentTokenizer, Balance) {
    struct Case {
        std::string bytes;
        bool balanced;
    };
    const Case cases[] = {
        {"", true},
        {"q 1 0 0 1 0 0 cm", true},  // q without Q is not a syntax matter
        {"[1 2 (x) Tj", false},
        {"[(a) 1 (b)] TJ", true},
        {"(a (nested) b) Tj", true},
        {"(escaped \\) paren", false},
        {"(unclosed", false},
        {"<414", false},
        {"<4142> Tj", true},
        {"/P << /MCID 0 >> BDC EMC", true},
        {"/P << /MCID 0 BDC", false},
        {">> q", false},
        {"] q", false},
        {"[ ] ]", false},
        {"% [ ( <\nq", true},
        {"(a) ) Tj", true},  // a stray ")" is tolerated
    };
    // A ")" outside a string counts as tolerated, but an escaped ")" cannot close a string, so
    // "(escaped \) paren" stays unbalanced.
    for (const auto& c : cases) EXPECT_EQ(content_syntax_is_balanced(c.bytes), c.balanced) << c.bytes;
}

// ---------------------------------------------------------- syntax limits

TEST(ContentSyntaxLimits, LiteralStringLengths) {
    // Two thresholds are in play: a string over 32767 bytes is reported only under the PDF/A-2
    // list, and one over 65535 bytes is reported in both lists. The PDF/A-2 entry then uses the
    // larger limit's wording.
    struct Case {
        std::size_t length;
        std::vector<std::string> overlong;
        std::vector<std::string> overlong_pdfa_2;
    };
    const std::string at = "page 1";
    const Case cases[] = {
        {32767, {}, {}},
        {32768, {}, {"page 1 contains a literal string longer than 32767 bytes"}},
        {40000, {}, {"page 1 contains a literal string longer than 32767 bytes"}},
        {65535, {}, {"page 1 contains a literal string longer than 32767 bytes"}},
        {65536,
         {"page 1 contains a literal string longer than 65535 bytes"},
         {"page 1 contains a literal string longer than 65535 bytes"}},
    };
    for (const auto& c : cases) {
        // Escapes count as written: "\\(" is two bytes of the length.
        std::string body(c.length - 2, 'x');
        body += "\\(";
        ContentExecutionSummary summary;
        inspect_content_syntax_limits("BT (" + body + ") Tj ET", at, summary);
        EXPECT_EQ(descriptions(summary.overlong_strings), c.overlong) << c.length;
        EXPECT_EQ(descriptions(summary.overlong_strings_pdfa_2), c.overlong_pdfa_2) << c.length;
    }
}

// White-space inside a hex string is skipped when counting digits, so "<41 4>" has three digits
// and is odd. "<4g>" has one digit, so it is both odd and holds a non-hex character.
TEST(ContentSyntaxLimits, HexStrings) {
    struct Case {
        std::string bytes;
        bool odd;
        bool non_hex;
    };
    const Case cases[] = {
        {"<4142> Tj", false, false}, {"<41 4\n2> Tj", false, false}, {"<414> Tj", true, false},
        {"<41 4> Tj", true, false},  {"<41zz> Tj", false, true},     {"<4g> Tj", true, true},
        {"<< /A <4142> >>", false, false},
    };
    for (const auto& c : cases) {
        ContentExecutionSummary summary;
        inspect_content_syntax_limits(c.bytes, "page 1", summary);
        EXPECT_EQ(summary.has_odd_hex_string, c.odd) << c.bytes;
        EXPECT_EQ(summary.has_non_hex_character, c.non_hex) << c.bytes;
    }
}

// Long strings are classified sixteen bytes at a time: every byte value at
// every place of a long string, whole blocks and the tail alike, must count
// as a digit, white-space or another byte exactly as one byte at a time.
TEST(ContentSyntaxLimits, LongHexStringsCountLikeShortOnes) {
    // The lengths 31, 32 and 40 give one block plus a 15-byte tail, two whole blocks, and two
    // blocks plus an 8-byte tail. The positions land at a block's first, middle and last byte and
    // in the tail.
    for (std::size_t length : {31u, 32u, 40u}) {
        for (std::size_t at : {0u, 7u, 15u, 16u, 30u}) {
            for (int byte = 0; byte < 256; ++byte) {
                // ">" ends the string, and "<" first would open a dictionary.
                if (byte == '>' || (byte == '<' && at == 0)) continue;
                std::string body(length, 'a');
                // The default body cycles through the 22 hex-digit characters, so before the
                // substitution every byte is a digit.
                for (std::size_t i = 0; i < length; ++i) body[i] = "0123456789abcdefABCDEF"[i % 22];
                body[at] = static_cast<char>(byte);
                const auto u = static_cast<unsigned char>(byte);
                const bool digit = pdf::hex_digit_value(u) >= 0;
                const bool white = pdf::is_pdf_whitespace(u);
                ContentExecutionSummary summary;
                inspect_content_syntax_limits("<" + body + "> Tj", "page 1", summary);
                // Replacing one digit with a non-digit leaves length - 1 digits. For example,
                // length 32 with a space at place 7 leaves 31 digits and an odd string.
                EXPECT_EQ(summary.has_odd_hex_string, (length - (digit ? 0 : 1)) % 2 != 0)
                    << length << " " << at << " " << byte;
                EXPECT_EQ(summary.has_non_hex_character, !digit && !white) << length << " " << at << " " << byte;
            }
        }
    }
}

// Names are measured after #xx escapes are decoded. An incomplete "#4" is not an escape and counts
// as its two written bytes, so 126 + 2 = 128 is reported.
TEST(ContentSyntaxLimits, NamesAreMeasuredDecoded) {
    struct Case {
        std::string name;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {std::string(127, 'N'), {}},
        {std::string(128, 'N'), {"page 2/XObject /Fm0 contains a name of 128 bytes, exceeding the 127-byte limit"}},
        // 131 bytes as written, 127 once the escapes are decoded.
        {std::string(125, 'N') + "#41#42", {}},
        {std::string(126, 'N') + "#4", {"page 2/XObject /Fm0 contains a name of 128 bytes, exceeding the 127-byte limit"}},
    };
    for (const auto& c : cases) {
        ContentExecutionSummary summary;
        inspect_content_syntax_limits("/" + c.name + " gs", "page 2/XObject /Fm0", summary);
        EXPECT_EQ(descriptions(summary.overlong_names), c.expected) << c.name.size();
    }
}

TEST(ContentSyntaxLimits, UnderflowReals) {
    // The value is far below the smallest normal float, so it is treated as an underflow rather
    // than as zero.
    const std::string tiny = "0." + std::string(40, '0') + "1";  // 1e-41
    struct Case {
        std::string token;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {tiny, {"page 1 contains nonzero real value " + tiny + " below the PDF/A-2/3 minimum"}},
        {"-" + tiny, {"page 1 contains nonzero real value -" + tiny + " below the PDF/A-2/3 minimum"}},
        {"0." + std::string(37, '0') + "1175", {}},  // exactly the minimum
        // The shortest text below the minimum: no leading zero, 1e-38.
        {"." + std::string(37, '0') + "1",
         {"page 1 contains nonzero real value 0." + std::string(37, '0') + "1 below the PDF/A-2/3 minimum"}},
        {"0.0", {}},
        {"-.000", {}},
        {"0." + std::string(400, '0') + "1", {}},  // reads as zero
        {"1e-40", {}},                             // not a PDF number
        {"0.5", {}},
    };
    for (const auto& c : cases) {
        ContentExecutionSummary summary;
        inspect_content_syntax_limits(c.token + " w", "page 1", summary);
        EXPECT_EQ(descriptions(summary.underflow_reals_pdfa_2), c.expected) << c.token;
    }
}

// ---------------------------------------------------------- inline images

TEST(InlineImages, DictionaryFactsAndReplacement) {
    // Each case gives the content left once images are cut out, how many images were found, and
    // the facts read from the first image's dictionary.
    struct Case {
        std::string content;
        std::string ordinary;
        std::size_t images;
        bool lzw;
        bool invalid_filter;
        bool interpolate;
        std::optional<std::string> color_space;
        std::optional<std::string> intent;
    };
    const Case cases[] = {
        {"q BI /W 2 /H 2 /F /LZW ID \x01\x02\x03 EI Q", "q  BI  Q", 1, true, true, false, std::nullopt, std::nullopt},
        {"BI /Filter /JBIG2Decode ID xx EI", " BI ", 1, false, true, false, std::nullopt, std::nullopt},
        {"BI /F [/AHx /Fl] /CS /G /I true /Intent /Foo ID 0a EI", " BI ", 1, false, false, true, "G", "Foo"},
        {"BI /Filter [/A85 /LZWDecode] /ColorSpace /DeviceRGB /Interpolate false ID z EI", " BI ", 1, true, true,
         false, "DeviceRGB", std::nullopt},
        // Decode arrays and parameter dictionaries are not read as entries.
        {"BI /D [/F 1] /DP << /F /LZW >> /F /Fl#61teDecode ID z EI", " BI ", 1, false, false, false, std::nullopt,
         std::nullopt},
        // "EI" inside the data without a delimiter before or after it.
        {"BI /W 1 ID aEI EIb EI\nQ", " BI \nQ", 1, false, false, false, std::nullopt, std::nullopt},
        // Without an "EI" the image runs to the end.
        {"q BI /W 1 ID data", "q  BI ", 1, false, false, false, std::nullopt, std::nullopt},
        {"q BI /W 1", "q  BI ", 1, false, false, false, std::nullopt, std::nullopt},
        // Inside an array, or inside a string, "BI" starts nothing.
        {"[BI] TJ (BI ID x EI) Tj", "[BI] TJ (BI ID x EI) Tj", 0, false, false, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The content is passed as a shared pointer so that the result can share it when nothing
        // is cut out.
        auto result = tokenize_inline_images(std::make_shared<const std::string>(c.content));
        EXPECT_EQ(*result.ordinary_content, c.ordinary) << c.content;
        ASSERT_EQ(result.images.size(), c.images) << c.content;
        // With no image there are no dictionary facts to check, only the unchanged content.
        if (c.images == 0) continue;
        const auto& image = result.images[0];
        EXPECT_EQ(image.has_lzw, c.lzw) << c.content;
        EXPECT_EQ(image.has_invalid_pdfa2_filter, c.invalid_filter) << c.content;
        EXPECT_EQ(image.has_interpolate, c.interpolate) << c.content;
        EXPECT_EQ(image.color_space, c.color_space) << c.content;
        EXPECT_EQ(image.rendering_intent, c.intent) << c.content;
    }
}

TEST(InlineImages, SeveralImagesInOrderAndSharingWithoutImages) {
    auto content = std::make_shared<const std::string>(
        "BI /CS /RGB ID \xff\xd8 EI 0 0 m BI /CS /CMYK /F /DCT ID \x00\x01 EI"s);
    auto result = tokenize_inline_images(content);
    ASSERT_EQ(result.images.size(), 2u);
    EXPECT_EQ(result.images[0].color_space, "RGB");
    EXPECT_EQ(result.images[1].color_space, "CMYK");
    // DCT is an allowed filter, so only the filter names listed as not allowed set the flag.
    EXPECT_FALSE(result.images[1].has_invalid_pdfa2_filter);
    EXPECT_EQ(*result.ordinary_content, " BI  0 0 m  BI ");

    auto plain = std::make_shared<const std::string>("0 0 m 1 1 l S");
    // Content with no "BI" is returned as the same shared string, not as a copy.
    EXPECT_EQ(tokenize_inline_images(plain).ordinary_content.get(), plain.get());
}

TEST(InlineImages, Pdfa2Filters) {
    for (const char* name : {"ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode", "CCITTFaxDecode",
                             "DCTDecode", "AHx", "A85", "Fl", "RL", "CCF", "DCT"})
        EXPECT_TRUE(is_pdfa2_inline_filter(name)) << name;
    // Matching is exact and case-sensitive: "flatedecode", an empty name and "Fl " with a trailing
    // space are all rejected.
    for (const char* name : {"LZWDecode", "LZW", "JBIG2Decode", "JPXDecode", "Crypt", "flatedecode", "", "Fl "})
        EXPECT_FALSE(is_pdfa2_inline_filter(name)) << name;
}

// ------------------------------------------------------ small rewrites

TEST(ContentTokenizer, DigitSuffixedOperatorsBecomeNoOps) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"0 0 d0", "0 0 n"},
        {"500 0 0 0 400 400 d1\n0 0 m", "500 0 0 0 400 400 n\n0 0 m"},
        {"d0 d1 d10 d2 /d0 (d0) <d0> %d0\nd0", "n n d10 d2 /d0 (d0) <d0> %d0\nn"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_digit_suffixed_operators(c.in), c.out) << c.in;
}

TEST(ContentTokenizer, OperationDecoderInputClosesImagePlaceholders) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {" BI  0 0 m f", " BI ID EI   0 0 m f"},
        {"q  BI ", "q  BI ID EI  "},
        {"0 0 d0 BI d1", "0 0 n BI ID EI  n"},
        // Inside an array, a string or a name "BI" is no placeholder.
        {"[BI [BI]] TJ (BI) Tj /BI gs BIx", "[BI [BI]] TJ (BI) Tj /BI gs BIx"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(operation_decoder_input(c.in), c.out) << c.in;

    // Through the decoder, every operator around the images survives, in order.
    auto images = tokenize_inline_images(
        std::make_shared<const std::string>("q BI /W 1 ID x EI /Fm Do BI /F /LZW ID yy EI 0 0 d0 Q"));
    // The decoder sees each placeholder as one "BI" operation, and the d0 reaches it already
    // rewritten to "n".
    auto operations = pdf::decode_operations(operation_decoder_input(*images.ordinary_content));
    ASSERT_TRUE(operations);
    std::vector<std::string> names;
    for (const auto& op : *operations) names.push_back(op.op);
    EXPECT_EQ(names, (std::vector<std::string>{"q", "BI", "Do", "BI", "n", "Q"}));
}

TEST(ContentTokenizer, DecodePdfName) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"A#42", "AB"}, {"A#4", "A#4"}, {"A#", "A#"}, {"#20#2f", " /"}, {"A#zz", "A#zz"}, {"##41", "#A"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_pdf_name(c.in), c.out) << c.in;
}

TEST(ContentTokenizer, Pdf14Operators) {
    for (const char* op : {"b", "B*", "BDC", "BX", "EX", "d0", "d1", "Do", "ID", "EI", "SCN", "T*", "Tz", "W*", "y",
                           "'", "\""})
        EXPECT_TRUE(is_pdf14_operator(op)) << op;
    // Lookup is case-sensitive and exact, so "TZ", "Tj " and the non-operator keyword "true" are
    // refused.
    for (const char* op : {"", "BQ", "sh2", "Tj ", "TZ", "d2", "x", "true", "PS"})
        EXPECT_FALSE(is_pdf14_operator(op)) << op;
}

TEST(ContentTokenizer, EveryOperatorHasItsOwnCodeAndNothingElseHasOne) {
    const std::set<std::string> operators = {
        "\"", "'",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "DP", "Do", "EI", "EMC", "ET",
        "EX",  "F",  "G",  "ID", "J",   "K",  "M",   "MP", "Q",  "RG", "S",  "SC", "SCN", "T*", "TD",
        "TJ",  "TL", "Tc", "Td", "Tf",  "Tj", "Tm",  "Tr", "Ts", "Tw", "Tz", "W",  "W*",  "b",  "b*",
        "c",   "cm", "cs", "d",  "d0",  "d1", "f",   "f*", "g",  "gs", "h",  "i",  "j",   "k",  "l",
        "m",   "n",  "q",  "re", "rg",  "ri", "s",   "sc", "scn", "sh", "v", "w",  "y"};
    // Collecting codes in a set proves that no two operator names map to the same code.
    std::set<ContentOperator> codes;
    for (const std::string& name : operators) {
        const ContentOperator code = content_operator(name);
        EXPECT_NE(code, ContentOperator::Unknown) << name;
        EXPECT_TRUE(codes.insert(code).second) << name << " shares its code";
    }
    // Every other name of one or two printable bytes, and of three bytes
    // made of letters, digits, "*" and quotes, is no operator.
    std::string alphabet;
    // The 94 printable bytes from "!" to "~".
    for (char c = '!'; c <= '~'; ++c) alphabet += c;
    std::size_t checked = 0;
    auto check = [&](const std::string& name) {
        if (operators.contains(name)) return;
        ++checked;
        EXPECT_EQ(content_operator(name), ContentOperator::Unknown) << name;
    };
    // All 94 one-byte names and 8836 two-byte names are tried, except those in the operator set.
    for (char a : alphabet) {
        check(std::string(1, a));
        for (char b : alphabet) check(std::string{a, b});
    }
    // 23 characters, so 12167 three-byte names; together with the shorter names, well over 9000
    // non-operators are checked.
    const std::string narrow = "BCDEIMNPSTbcdemnrs*'\"01";
    for (char a : narrow)
        for (char b : narrow)
            for (char c : narrow) check(std::string{a, b, c});
    EXPECT_GT(checked, 9000u);
    EXPECT_EQ(content_operator("SCNX"), ContentOperator::Unknown);
    // The length counts, not a NUL terminator, so "T" followed by NUL must not match anything.
    EXPECT_EQ(content_operator(std::string_view("T\0", 2)), ContentOperator::Unknown);
}

// -------------------------------------------------------- operand limits

TEST(ContentOperandLimits, IntegersRealsStringsAndNestedArrays) {
    const std::string at = "page 4";
    // 2147483648 is one past the largest 32-bit integer. Burying it two arrays deep, next to a
    // real of 40000, checks that nested arrays are walked.
    pdf::Array inner{pdf::Object(std::int64_t{2147483648})};
    pdf::Array middle{pdf::Object(std::move(inner)), pdf::Object(40000.0f)};
    const std::vector<pdf::Object> operands = {
        pdf::Object(std::int64_t{2147483647}),
        pdf::Object(std::int64_t{-2147483648}),
        pdf::Object(std::int64_t{-2147483649}),
        pdf::Object(32767.0f),
        pdf::Object(-32767.5f),
        pdf::Object(std::numeric_limits<float>::infinity()),
        pdf::Object(pdf::String{std::string(32767, 'a'), false}),
        pdf::Object(pdf::String{std::string(40000, 'a'), true}),
        pdf::Object(pdf::String{std::string(65536, 'a'), false}),
        pdf::Object(pdf::Array{pdf::Object(std::move(middle))}),
    };
    ContentExecutionSummary summary;
    // The findings accumulate in one summary in operand order, so -2147483649 comes before the
    // nested 2147483648.
    for (const auto& operand : operands) collect_content_object_limit_findings(operand, at, summary);
    EXPECT_EQ(descriptions(summary.out_of_range_integers),
              (std::vector<std::string>{"page 4 contains integer value -2147483649 outside the PDF/A range",
                                        "page 4 contains integer value 2147483648 outside the PDF/A range"}));
    // Reals are bounded by ±32767 under PDF/A-1. 32767.0 passes, while -32767.5, infinity and the
    // nested 40000 are reported.
    EXPECT_EQ(descriptions(summary.out_of_range_reals),
              (std::vector<std::string>{"page 4 contains real value -32767.5 outside the PDF/A-1 range",
                                        "page 4 contains real value inf outside the PDF/A-1 range",
                                        "page 4 contains real value 40000 outside the PDF/A-1 range"}));
    // A 32767-byte string passes. The 40000-byte hex string is reported only for PDF/A-2, and the
    // 65536-byte one in both lists.
    EXPECT_EQ(descriptions(summary.overlong_strings),
              (std::vector<std::string>{"page 4 contains a string of 65536 bytes"}));
    EXPECT_EQ(descriptions(summary.overlong_strings_pdfa_2),
              (std::vector<std::string>{"page 4 contains a string of 40000 bytes",
                                        "page 4 contains a string of 65536 bytes"}));
    EXPECT_TRUE(summary.underflow_reals_pdfa_2.empty());
}

// In HexOnly mode literal strings are skipped, even inside arrays, while hex strings are still
// measured. The integer is found under both modes.
TEST(ContentOperandLimits, HexOnlyLeavesLiteralStringsToTheSyntaxScan) {
    // The same operands under both modes: literal and hex strings, bare and
    // inside an array, next to an integer that is judged either way.
    const auto literal = [](std::size_t n) { return pdf::Object(pdf::String{std::string(n, 'a'), false}); };
    const auto hex = [](std::size_t n) { return pdf::Object(pdf::String{std::string(n, 'a'), true}); };
    const std::vector<pdf::Object> operands = {
        literal(40000), hex(40001), pdf::Object(pdf::Array{literal(70000), hex(70001)}),
        pdf::Object(std::int64_t{2147483648}),
    };
    struct Case {
        OperandStrings strings;
        std::vector<std::string> overlong;
        std::vector<std::string> overlong_pdfa_2;
    };
    const Case cases[] = {
        {OperandStrings::All,
         {"page 1 contains a string of 70000 bytes", "page 1 contains a string of 70001 bytes"},
         {"page 1 contains a string of 40000 bytes", "page 1 contains a string of 40001 bytes",
          "page 1 contains a string of 70000 bytes", "page 1 contains a string of 70001 bytes"}},
        {OperandStrings::HexOnly,
         {"page 1 contains a string of 70001 bytes"},
         {"page 1 contains a string of 40001 bytes", "page 1 contains a string of 70001 bytes"}},
    };
    for (const auto& c : cases) {
        ContentExecutionSummary summary;
        for (const auto& operand : operands)
            collect_content_object_limit_findings(operand, "page 1", summary, c.strings);
        EXPECT_EQ(descriptions(summary.overlong_strings), c.overlong) << static_cast<int>(c.strings);
        EXPECT_EQ(descriptions(summary.overlong_strings_pdfa_2), c.overlong_pdfa_2) << static_cast<int>(c.strings);
        EXPECT_EQ(summary.out_of_range_integers.size(), 1u) << static_cast<int>(c.strings);
    }
}

// -------------------------------------------------------------- decoding

// Objects 4 and 5 are content streams, 6 is an image-coded one, 7 has
// broken Flate data, 8 is a Flate stream that inflates to 1000 bytes.
RawPdf decoding_fixture() {
    // The page tree is empty; the streams are reached only by number in the tests.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .stream(4, "", std::string(60, 'a'))
        .stream(5, "/Filter /FlateDecode", deflate(std::string(50, 'b')))
        .stream(6, "/Filter /DCTDecode", "stored bytes")
        .stream(7, "/Filter /FlateDecode", "not zlib data")
        .stream(8, "/Filter /FlateDecode", deflate(std::string(1000, 'c')))
        .xref("/Root 1 0 R")
        .startxref();
    return pdf;
}

// The cache is keyed by object id. After the first call the same buffer comes back on each call,
// and its 50 bytes are added to the running total only once.
TEST(ContentDecoding, EachStreamIsDecodedAndCountedOnce) {
    auto doc = load(decoding_fixture());
    ContentCache cache;
    std::size_t total = 0;
    const PdfObjectId id{5, 0};
    ContentBuffer first;
    for (int use = 0; use < 100; ++use) {
        auto decoded = decode_content_stream_cached(doc, stream_of(doc, 5), id, cache, 1000, 1000, total);
        ASSERT_TRUE(decoded) << decoded.error().display();
        if (use == 0) first = *decoded;
        EXPECT_EQ(decoded->get(), first.get());
    }
    EXPECT_EQ(*first, std::string(50, 'b'));
    EXPECT_EQ(total, 50u);
    // Without an identifier nothing is cached, so each decode counts.
    for (int use = 0; use < 2; ++use)
        ASSERT_TRUE(decode_content_stream_cached(doc, stream_of(doc, 4), std::nullopt, cache, 1000, 1000, total));
    EXPECT_EQ(total, 170u);
    EXPECT_EQ(cache.buffers.size(), 1u);
}

TEST(ContentDecoding, UndecodableFiltersFallBackToStoredBytes) {
    auto doc = load(decoding_fixture());
    // Object 6 uses DCT, which is not decoded, and object 7 holds broken Flate data. Both yield
    // their stored bytes, which are counted at their stored size.
    for (std::uint32_t number : {6u, 7u}) {
        ContentCache cache;
        std::size_t total = 0;
        auto decoded =
            decode_content_stream_cached(doc, stream_of(doc, number), PdfObjectId{number, 0}, cache, 100, 100, total);
        ASSERT_TRUE(decoded) << number;
        EXPECT_EQ(**decoded, stream_of(doc, number).data);
        EXPECT_EQ(total, stream_of(doc, number).data.size());
    }
}

TEST(ContentDecoding, Limits) {
    auto doc = load(decoding_fixture());
    struct Case {
        std::uint32_t number;
        std::size_t max_stream;
        std::size_t max_total;
        std::size_t total_before;
        std::string error;  // empty: decodes
    };
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    // A stream fits when its decoded size is at most max_stream: 60 fits 60, while 59 fails.
    // Stream 8 inflates to 1000 bytes, so a limit of 999 stops the inflation.
    const Case cases[] = {
        {4, 60, 60, 0, ""},
        {4, 59, 1000, 0, "a content stream exceeds the decoded-size limit of 59 bytes"},
        {8, 999, huge, 0, "a content stream exceeds the decoded-size limit of 999 bytes"},  // inflation cap
        {8, 1000, huge, 0, ""},
        // Stored bytes too long to fall back to.
        {6, 11, huge, 0, "a content stream exceeds the decoded-size limit of 11 bytes"},
        {7, 12, huge, 0, "a content stream exceeds the decoded-size limit of 12 bytes"},
        {4, 100, 100, 40, ""},
        {4, 100, 100, 41, "content streams exceed the total decoded-size limit of 100 bytes"},
        {4, huge, huge, huge - 10, "content streams exceed the total decoded-size limit of " + std::to_string(huge) +
                                       " bytes"},  // the running total overflows
    };
    for (const auto& c : cases) {
        ContentCache cache;
        std::size_t total = c.total_before;
        auto decoded = decode_content_stream_cached(doc, stream_of(doc, c.number), PdfObjectId{c.number, 0}, cache,
                                                    c.max_stream, c.max_total, total);
        if (c.error.empty()) {
            EXPECT_TRUE(decoded) << c.number << " " << decoded.error().display();
            continue;
        }
        ASSERT_FALSE(decoded) << c.number << " " << c.max_stream;
        EXPECT_EQ(decoded.error().display(), c.error);
        EXPECT_TRUE(decoded.error().is_safety_limit());
        // A refused stream leaves nothing in the cache.
        EXPECT_TRUE(cache.buffers.empty());
    }
}

// Streams 10 and 11; arrays 20 [10 21], 21 [11], 22 [20 21 ...] (21 met
// again one level higher), 26 [21 20] (21 met again one level deeper),
// 23 [10 23] (contains itself), 24 three levels of direct arrays, 25 a
// reference to itself.
RawPdf contents_fixture() {
    RawPdf pdf;
    // Object 22 also holds a reference to the missing object 99 and a bare integer. The case list
    // expects it to pass, so such entries do not fail the walk.
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .stream(10, "", "0 0 m")
        .stream(11, "", "1 1 l S")
        .object(20, "[10 0 R 21 0 R]")
        .object(21, "[11 0 R]")
        .object(22, "[20 0 R 21 0 R 10 0 R 99 0 R 7]")
        .object(23, "[10 0 R 23 0 R]")
        .object(24, "[[[10 0 R]]]")
        .object(25, "25 0 R")
        .object(26, "[21 0 R 20 0 R]")
        .xref("/Root 1 0 R")
        .startxref();
    return pdf;
}

TEST(ContentDecoding, CheckContentStreamsWalksArraysOnce) {
    auto doc = load(contents_fixture());
    struct Case {
        std::uint32_t contents;
        std::size_t max_depth;
        bool ok;
    };
    // Levels from /Contents 22: 20 and 21 at 1, 10 and 21 at 2, 11 at 3.
    const Case cases[] = {
        {22, 3, true}, {22, 2, false}, {20, 2, true},  {20, 1, false},
        {26, 3, true}, {26, 2, false}, {10, 1, true},  {23, 256, false},
        {24, 3, true}, {24, 2, false}, {25, 256, false},
    };
    for (const auto& c : cases) {
        ContentCache cache;
        std::size_t total = 0;
        SafetyLimits limits;
        limits.max_reference_depth = c.max_depth;
        auto checked =
            check_content_streams(doc, pdf::Object(pdf::Reference{c.contents, 0}), cache, limits, total);
        EXPECT_EQ(checked.has_value(), c.ok) << c.contents << " depth " << c.max_depth;
        if (!checked) {
            EXPECT_EQ(checked.error().display(),
                      "reference chain exceeds the configured depth of " + std::to_string(c.max_depth));
        }
    }
    // Each stream counts once, however often the arrays reach it; the same
    // cache then serves a second walk without counting anything.
    ContentCache cache;
    std::size_t total = 0;
    SafetyLimits limits;
    ASSERT_TRUE(check_content_streams(doc, pdf::Object(pdf::Reference{22, 0}), cache, limits, total));
    // "0 0 m" is 5 bytes and "1 1 l S" is 7; although object 22 reaches stream 10 twice and stream
    // 11 three times, each is counted once.
    EXPECT_EQ(total, 5u + 7u);
    EXPECT_EQ(cache.buffers.size(), 2u);
    // Walking 20 with the same cache finds both streams already decoded, so the total stays at 12.
    ASSERT_TRUE(check_content_streams(doc, pdf::Object(pdf::Reference{20, 0}), cache, limits, total));
    EXPECT_EQ(total, 12u);
    // The depth passed in counts: the page's value itself is too deep.
    auto deep = check_content_streams(doc, pdf::Object(pdf::Reference{10, 0}), cache, limits, total,
                                      limits.max_reference_depth + 1);
    ASSERT_FALSE(deep);
    EXPECT_TRUE(deep.error().is<PdfError::ReferenceDepth>());
}

TEST(ContentDecoding, CheckContentStreamsPassesDecodeLimitsOn) {
    auto doc = load(contents_fixture());
    ContentCache cache;
    std::size_t total = 0;
    SafetyLimits limits;
    // The total limit is taken from SafetyLimits; the two streams come to 12 bytes, which is over
    // 10.
    limits.max_total_decoded_content_size = 10;
    auto checked = check_content_streams(doc, pdf::Object(pdf::Reference{22, 0}), cache, limits, total);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().display(), "content streams exceed the total decoded-size limit of 10 bytes");
}

}  // namespace
}  // namespace tarn
