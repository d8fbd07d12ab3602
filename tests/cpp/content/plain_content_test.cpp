#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content.hpp"
#include "tarn/content/plain_content.hpp"
#include "tarn/content/tokenizer.hpp"

namespace tarn {
namespace {

using namespace std::string_literals;

// Values and where they were read, through arrays.
bool same_object(const pdf::Object& a, const pdf::Object& b) {
    if (!(a == b) || a.offset() != b.offset()) return false;
    const auto* left = a.as_array();
    if (left == nullptr) return true;
    const auto& right = *b.as_array();
    for (std::size_t i = 0; i < left->size(); ++i)
        if (!same_object((*left)[i], right[i])) return false;
    return true;
}

// The plain reader's operations are the general decoder's, and the syntax
// pass has nothing to say about the content.
void expect_as_general_path(const std::string& content, OperationBuffer& buffer) {
    SCOPED_TRACE(content);
    ASSERT_TRUE(read_plain_content(content, buffer));
    const auto scan = scan_content_syntax(content, "page 1");
    EXPECT_TRUE(scan.balanced);
    EXPECT_FALSE(scan.needs_decoder_rewrite);
    EXPECT_LT(scan.max_nesting, kStreamedNestingBound);
    EXPECT_TRUE(scan.findings.overlong_strings_pdfa_2.empty());
    EXPECT_TRUE(scan.findings.overlong_names.empty());
    EXPECT_TRUE(scan.findings.underflow_reals_pdfa_2.empty());
    const auto expected = pdf::decode_operations(content);
    ASSERT_TRUE(expected);
    ASSERT_EQ(buffer.size, expected->size());
    for (std::size_t i = 0; i < buffer.size; ++i) {
        const auto& got = buffer.operations[i];
        const auto& want = (*expected)[i];
        EXPECT_EQ(got.op, want.op) << i;
        EXPECT_EQ(got.offset, want.offset) << i;
        ASSERT_EQ(got.operands.size(), want.operands.size()) << i;
        for (std::size_t k = 0; k < got.operands.size(); ++k)
            EXPECT_TRUE(same_object(got.operands[k], want.operands[k])) << "operation " << i << " operand " << k;
    }
}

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
        "9223372036854775807 9223372036854775808 -9223372036854775808 n",
        "true false null T*",
        "\0q\0Q\f"s,
        "/Span BMC EMC",
        "(" + std::string(32767, 'a') + ") Tj",
        "/" + std::string(127, 'n') + " gs",
        "0." + std::string(36, '0') + " w",
    };
    OperationBuffer buffer;
    for (const auto& content : cases) expect_as_general_path(content, buffer);
    // Read again in the other order: operands left from a longer operation
    // at the same place must not survive into a shorter one.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) expect_as_general_path(*it, buffer);
}

TEST(PlainContent, GivesUpOnWhatTheSyntaxPassHandles) {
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
    for (const auto& content : cases) EXPECT_FALSE(read_plain_content(content, buffer)) << content.substr(0, 64);
    // Reading stays possible afterwards, from whatever the buffer holds.
    expect_as_general_path("1 0 0 RG (ok) Tj", buffer);
}

TEST(PlainContent, LargeBuffersAreDroppedAfterUse) {
    std::string content;
    for (int i = 0; i < 5000; ++i) content += "q Q ";
    OperationBuffer buffer;
    ASSERT_TRUE(read_plain_content(content, buffer));
    EXPECT_EQ(buffer.size, 10000u);
    trim_operation_buffer(buffer);
    EXPECT_TRUE(buffer.operations.empty());

    // A small one is kept for the next stream.
    ASSERT_TRUE(read_plain_content("q 1 w Q", buffer));
    EXPECT_EQ(buffer.size, 3u);
    trim_operation_buffer(buffer);
    EXPECT_FALSE(buffer.operations.empty());
}

}  // namespace
}  // namespace tarn
