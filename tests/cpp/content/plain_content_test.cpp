/*
 * Checks that read_plain_content, the reader for content made only of simple tokens, gives the
 * same operations, offsets and operand readings as pdf::decode_operations. It also checks that it
 * refuses anything the syntax scan would report or that needs more than it handles, and that
 * trim_operation_buffer frees large buffers but keeps small ones. expect_as_general_path reads
 * into a shared OperationBuffer and confirms the syntax scan finds nothing. It then compares every
 * operation and operand with the general decoder through plain_object, same_object and
 * PlainOperands. One buffer is reused across all cases and in both orders, so state left behind by
 * an earlier read would show up as a mismatch.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/content.hpp"
#include "tarn/content/plain_content.hpp"
#include "tarn/content/tokenizer.hpp"

namespace tarn {
namespace {

using namespace std::string_literals;

// Values and where they were read, through arrays.
bool same_object(const pdf::Object& a, const pdf::Object& b) {
    // Offsets are compared as well as values, so an operand read from the wrong place fails even
    // when its value matches.
    if (!(a == b) || a.offset() != b.offset()) return false;
    const auto* left = a.as_array();
    if (left == nullptr) return true;
    // b's array is dereferenced unchecked and indexed with a's size, relying on a == b having
    // already matched both arrays.
    const auto& right = *b.as_array();
    for (std::size_t i = 0; i < left->size(); ++i)
        if (!same_object((*left)[i], right[i])) return false;
    return true;
}

// What the executor reads of a plain operand is what it reads of the
// general reader's object.
void expect_same_reading(const PlainOperands& operands, std::size_t k, const pdf::Object& want) {
    const auto* name = want.as_name();
    const auto* string = want.as_string();
    // Each accessor must give nullopt exactly when the general object is not of that kind; for
    // example, a name operand must read as no string and no integer.
    EXPECT_EQ(operands.name(k), name ? std::optional<std::string_view>(name->bytes) : std::nullopt);
    EXPECT_EQ(operands.string(k), string ? std::optional<std::string_view>(string->bytes) : std::nullopt);
    EXPECT_EQ(operands.integer(k), want.as_integer() ? std::optional(*want.as_integer()) : std::nullopt);
    std::string shown;
    // Only the string elements of an array are joined, so "[(A) -120 (B)]" shows "AB". A non-array
    // operand must leave the text empty, matching the empty expected_shown.
    operands.append_array_strings(k, shown);
    std::string expected_shown;
    if (const auto* array = want.as_array())
        for (const auto& element : *array)
            if (const auto* s = element.as_string()) expected_shown += s->bytes;
    EXPECT_EQ(shown, expected_shown);
}

// The plain reader's operations are the general decoder's, and the syntax
// pass has nothing to say about the content.
void expect_as_general_path(const std::string& content, OperationBuffer& buffer) {
    SCOPED_TRACE(content);
    // An ASSERT failure returns from this helper only, so the next case in the caller's loop still
    // runs.
    ASSERT_TRUE(read_plain_content(content, buffer));
    const auto scan = scan_content_syntax(content, "page 1");
    EXPECT_TRUE(scan.balanced);
    EXPECT_FALSE(scan.needs_decoder_rewrite);
    // The plain reader must accept only content that the syntax pass would let be streamed without
    // a rewrite.
    EXPECT_LT(scan.max_nesting, kStreamedNestingBound);
    EXPECT_TRUE(scan.findings.overlong_strings_pdfa_2.empty());
    EXPECT_TRUE(scan.findings.overlong_names.empty());
    EXPECT_TRUE(scan.findings.underflow_reals_pdfa_2.empty());
    const auto expected = pdf::decode_operations(content);
    ASSERT_TRUE(expected);
    ASSERT_EQ(buffer.operations.size(), expected->size());
    for (std::size_t i = 0; i < buffer.operations.size(); ++i) {
        const auto& got = buffer.operations[i];
        const auto& want = (*expected)[i];
        // A plain operation keeps no operator text, only where the name starts and how long it is,
        // so the name is read back from the content.
        EXPECT_EQ(std::string_view(content).substr(got.offset, got.name_size), want.op) << i;
        EXPECT_EQ(got.offset, want.offset) << i;
        ASSERT_EQ(got.count, want.operands.size()) << i;
        const PlainOperands operands(buffer, content, got);
        for (std::size_t k = 0; k < got.count; ++k) {
            SCOPED_TRACE("operation " + std::to_string(i) + " operand " + std::to_string(k));
            // The operation's operands sit in buffer.operands as count entries starting at first.
            EXPECT_TRUE(same_object(plain_object(buffer, content, buffer.operands[got.first + k]), want.operands[k]));
            expect_same_reading(operands, k, want.operands[k]);
        }
    }
}

// Covers whitespace-only input, escapes, nested parentheses, line breaks inside strings, #-escaped
// names, NUL and form-feed separators, and numbers at the edges of the limit checks. All must read
// exactly as the general decoder reads them.
TEST(PlainContent, ReadsAsTheGeneralPathDoes) {
    const std::vector<std::string> cases = {
        "",
        "   \n\t",
        "q 1 0 0 1 72 720 cm BT /F1 12 Tf 14.4 TL (Hello, world) Tj T* ET Q",
        "[(A) -120 (B) 3.5 (C)] TJ",
        "[] 0 d [3 2] 1.5 d",
        "[1 [2 [3 [true false null]]]] x",
        "(esc\\)aped \\(parens\\) \\\\ \\101\\n) Tj",
        "(nested (parens) inside) Tj",
        "(line\rbreak\r\nand more) Tj (continued\\\nline) '",
        "/Na#6De Do /#41#42 gs /F#2 Tf /",
        "1 2 3",
        "-.5 +3 007 -0 .0 1.2.3 - +. x",
        "123456789 1234567890 000000000 12x 9.5 y",
        // The edges of the limit checks' ranges, and a real that rounds onto
        // the bound as a float.
        "2147483647 -2147483648 0000000002147483647 32767 32767.0 -32767.0 32767.0001 09999.99 n",
        "[(esc\\)) 1 [(in) (ner)] (last)] TJ [(a\\b) -5 (c)] TJ",
        "/A /B#20C /D BDC /E BMC",
        "true false null T*",
        "\0q\0Q\f"s,
        "/Span BMC EMC",
        "(" + std::string(32767, 'a') + ") Tj",
        "/" + std::string(127, 'n') + " gs",
        "0." + std::string(36, '0') + " w",
    };
    // One buffer for every case, so stale operands, elements or text from the previous stream
    // would be caught.
    OperationBuffer buffer;
    for (const auto& content : cases) expect_as_general_path(content, buffer);
    // Read again in the other order: operands left from a longer operation
    // at the same place must not survive into a shorter one.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) expect_as_general_path(*it, buffer);
}

TEST(PlainContent, GivesUpOnWhatTheSyntaxPassHandles) {
    // Thirty-two nested arrays, built by hand so that the plain reader's nesting limit is crossed.
    std::string deep;
    for (int i = 0; i < 32; ++i) deep += '[';
    for (int i = 0; i < 32; ++i) deep += ']';
    const std::vector<std::string> cases = {
        "<< /MCID 0 >> BDC",
        "<41> Tj",
        "[<41> 2] TJ",
        "% comment\nq",
        "q % comment",
        "BI /W 1 /H 1 ID x EI",
        "0 0 d0",
        "0 0 0 0 0 0 d1",
        "[1 d0] x",
        "[1 R] x",
        "(unclosed Tj",
        // Numbers the limit checks report.
        "2147483648 w",
        "-2147483649 w",
        "9223372036854775808 w",
        "32767.001 w",
        "-99999.5 w",
        "[1 2 2147483648] 0 d",
        "[(a) [40000.5]] TJ",
        "(unclosed \\) Tj",
        "[1 2",
        "1 2 ] x",
        ") x",
        "{ } x",
        "> x",
        "(" + std::string(32768, 'a') + ") Tj",
        "(\\" + std::string(32767, 'a') + ") Tj",
        "/" + std::string(128, 'n') + " gs",
        "0." + std::string(37, '0') + "1 w",
        std::string(39, 'x'),
        deep + " x",
        std::string(kPlainContentMaxBytes + 1, ' '),
    };
    OperationBuffer buffer;
    // Each case must be refused; only the first 64 bytes are printed, since some cases are tens of
    // kilobytes long.
    for (const auto& content : cases) EXPECT_FALSE(read_plain_content(content, buffer)) << content.substr(0, 64);
    // Reading stays possible afterwards, from whatever the buffer holds.
    expect_as_general_path("1 0 0 RG (ok) Tj", buffer);
}

TEST(PlainContent, LargeBuffersAreDroppedAfterUse) {
    std::string content;
    // 5000 "q Q" pairs give 10000 operations, enough to count as a large buffer.
    for (int i = 0; i < 5000; ++i) content += "q Q ";
    OperationBuffer buffer;
    ASSERT_TRUE(read_plain_content(content, buffer));
    EXPECT_EQ(buffer.operations.size(), 10000u);
    trim_operation_buffer(buffer);
    EXPECT_EQ(buffer.operations.capacity(), 0u);

    // So is one that held many values, or much escaped text.
    content.clear();
    // Each line holds one array of 17 numbers, so 1000 lines fill buffer.elements with 17000
    // values.
    for (int i = 0; i < 1000; ++i) content += "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17] 0 d ";
    ASSERT_TRUE(read_plain_content(content, buffer));
    trim_operation_buffer(buffer);
    EXPECT_EQ(buffer.elements.capacity(), 0u);
    content = "(" + std::string(30000, 'a') + "\\n) Tj (" + std::string(30000, 'b') + "\\n) Tj (" +
              std::string(30000, 'c') + "\\n) Tj";
    ASSERT_TRUE(read_plain_content(content, buffer));
    // 90003 is 3 × 30000 plain bytes plus the three "\n" escapes, each decoded to one byte, so
    // escaped strings are stored decoded in buffer.text.
    EXPECT_EQ(buffer.text.size(), 90003u);
    trim_operation_buffer(buffer);
    // A trimmed string keeps the capacity of a default-constructed one, which need not be zero.
    EXPECT_EQ(buffer.text.capacity(), std::string().capacity());

    // A small one is kept for the next stream.
    ASSERT_TRUE(read_plain_content("q 1 w Q", buffer));
    EXPECT_EQ(buffer.operations.size(), 3u);
    trim_operation_buffer(buffer);
    // Three operations stay below the trimming threshold, so the capacity is kept for the next
    // stream.
    EXPECT_NE(buffer.operations.capacity(), 0u);
}

}  // namespace
}  // namespace tarn
