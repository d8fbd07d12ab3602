#include <gtest/gtest.h>

#include <string>

#include "pdf/content.hpp"
#include "pdf/lexer.hpp"

namespace tarn::pdf {
namespace {

// "op(operand,operand) op2()" rendering of a decoded stream.
std::string render(const std::vector<Operation>& ops) {
    std::string out;
    for (const auto& op : ops) {
        if (!out.empty()) out += ' ';
        out += op.op + "(";
        for (std::size_t i = 0; i < op.operands.size(); ++i) {
            if (i) out += ',';
            out += to_debug_string(op.operands[i]);
        }
        out += ")";
    }
    return out;
}

TEST(ContentOperations, DecodesOperatorsWithTheirOperands) {
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"q 1 0 0 1 10 20 cm Q", "q() cm(1,0,0,1,10,20) Q()"},
        {"BT /F1 12 Tf (Hi) Tj [(A) -120 (B)] TJ ET",
         "BT() Tf(/F1,12) Tj((Hi)) TJ([(A) -120 (B)]) ET()"},
        {"/P << /MCID 3 >> BDC EMC", "BDC(/P,<</MCID 3>>) EMC()"},
        {"1 0 0 RG 0.5 g", "RG(1,0,0) g(0.5)"},
        {"(a) ' 1 2 (b) \"", "'((a)) \"(1,2,(b))"},
        // No references in content: "1 0 R" is two numbers and an operator.
        {"1 0 R", "R(1,0)"},
        {"true false null d0", "d0(true,false,null)"},
        // Comments and odd whitespace.
        {"q % comment ) ]\n\x0cQ", "q() Q()"},
        // Junk: stray closers are skipped, trailing operands dropped.
        {"q ) ] > Q 1 2", "q() Q()"},
        {"{ 1 } m", "m(1)"},
        // Malformed numbers read as operators, as a strict reader would see them.
        {"1.2.3 m", "1.2.3() m()"},
    };
    for (const auto& c : cases) {
        auto ops = decode_operations(c.content);
        ASSERT_TRUE(ops) << c.content;
        EXPECT_EQ(render(*ops), c.expected) << c.content;
    }
}

TEST(ContentOperations, InlineImagesBecomeOneOperationWithTheirDictionary) {
    std::string content = "q BI /W 2 /H 2 /CS /G /BPC 8 /F [/AHx] ID 00ff\nEI stuff EI Q";
    // The first "EI" above is followed by a space and preceded by a newline:
    // that ends the data; "stuff" and the second EI are ordinary tokens.
    auto ops = decode_operations(content);
    ASSERT_TRUE(ops);
    EXPECT_EQ(render(*ops), "q() BI(<</W 2/H 2/CS /G/BPC 8/F [/AHx]>>) stuff() EI() Q()");

    // Binary data containing "EI" without delimiters around it.
    std::string binary = std::string("BI /W 1 ID ") + "xEIy\x00\xff" + " EI Q";
    binary[binary.size() - 5] = '\0';
    auto ops2 = decode_operations(binary);
    ASSERT_TRUE(ops2);
    EXPECT_EQ(render(*ops2), "BI(<</W 1>>) Q()");

    // An image without EI runs to the end.
    auto ops3 = decode_operations("BI /W 1 ID abc");
    ASSERT_TRUE(ops3);
    EXPECT_EQ(render(*ops3), "BI(<</W 1>>)");
}

TEST(ContentOperations, OneOperationReusedReadsWhatFreshOnesRead) {
    // Later strings reuse earlier strings' buffers: a short string after a
    // long one, several strings in one operation, strings inside arrays and
    // strings after an image.
    const char* contents[] = {
        "(a long string of shown text, longer than any short buffer) Tj (ab) Tj () Tj (\\x\051) Tj",
        "(one) (two) (three) (four) (five) (six) (seven) (eight) (nine) (ten) \" (x) Tj",
        "[(A) -120 (BCDEFGHIJKLMNOPQRSTUVWXYZ)] TJ (z) ' <41 42> Tj (c) Tj",
        "(before the image, long enough to be kept) Tj BI /W 1 ID x EI (after) Tj true false null d0",
        // Operator names of every length, longer ones among them.
        "q averyveryverylongjunkoperatorname SCN W* n BDC x EMC T* Q",
    };
    for (const char* content : contents) {
        auto fresh = decode_operations(content);
        ASSERT_TRUE(fresh) << content;
        std::vector<Operation> reused;
        OperationReader reader(content);
        Operation op;
        for (;;) {
            auto more = reader.next(op);
            ASSERT_TRUE(more) << content;
            if (!*more) break;
            reused.push_back(op);
        }
        EXPECT_EQ(render(reused), render(*fresh)) << content;
    }
    // Names longer than a short string's buffer, at sizes that grow it to
    // twice its capacity and beyond.
    OperationReader reader("q twentybyteoperator! SCN averyveryverylongjunkoperatorname W* n x sixteen_bytes_op Q");
    Operation op;
    std::vector<std::string> names;
    while (reader.next(op).value_or(false)) names.push_back(op.op);
    EXPECT_EQ(names, (std::vector<std::string>{"q", "twentybyteoperator!", "SCN", "averyveryverylongjunkoperatorname",
                                               "W*", "n", "x", "sixteen_bytes_op", "Q"}));
}

TEST(ContentOperations, StringOperandsReadAsTheLexerReadsThem) {
    // Plain strings are taken whole by the reader; the rest go through the
    // lexer. Either way the bytes are the lexer's.
    const std::string strings[] = {
        "(plain text)",   "()",           "(a long plain string that spans more than one block of sixteen bytes)",
        "(cr\rinside)",  "(crlf\r\n)",   "(escaped \\) paren)", "(nested (parens) here)", "(octal \\101)",
        "(tab\there)",   "(ends with cr\r)",
    };
    for (const std::string& string : strings) {
        SCOPED_TRACE(string);
        Lexer lexer(string);
        const Token expected = lexer.next();
        ASSERT_EQ(expected.type, TokenType::LiteralString);
        const std::string content = "1 0 0 1 0 0 cm " + string + " Tj";
        OperationReader reader(content);
        Operation op;
        ASSERT_TRUE(reader.next(op).value_or(false));
        ASSERT_TRUE(reader.next(op).value_or(false));
        ASSERT_EQ(op.operands.size(), 1u);
        const String* read = std::get_if<String>(&op.operands[0].value());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->bytes, expected.text);
        EXPECT_EQ(op.operands[0].offset(), content.find('('));
        // The reader goes on after the string where the lexer does.
        EXPECT_EQ(op.op, "Tj");
    }
}

TEST(ContentOperations, DeepNestingIsAnErrorNotACrash) {
    std::string deep(100000, '[');
    auto ops = decode_operations(deep);
    ASSERT_FALSE(ops);
    EXPECT_EQ(ops.error().kind, ErrorKind::Limit);
}

}  // namespace
}  // namespace tarn::pdf
