#include <gtest/gtest.h>

#include "tarn/core/quoted.hpp"

namespace tarn {
namespace {

TEST(Quoted, EscapesQuotesBackslashesAndControls) {
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"Report", R"("Report")"},
        {"a \"b\" \\c", R"("a \"b\" \\c")"},
        {"t\tn\nr\r", R"("t\tn\nr\r")"},
        {std::string("nul\0", 4), R"("nul\0")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\xC2\x85" "x", R"("\u{85}x")"},              // C1 control
        {"\xC3\xA9\xE2\x80\x9C", "\"\xC3\xA9\xE2\x80\x9C\""},  // printable text stays
        {"", R"("")"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted_value(c.text), c.expected) << c.text;
    EXPECT_EQ(quoted_values({}), "[]");
    EXPECT_EQ(quoted_values({"2", "2"}), R"(["2", "2"])");
}

}  // namespace
}  // namespace tarn
