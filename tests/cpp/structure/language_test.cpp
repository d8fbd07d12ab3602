#include <gtest/gtest.h>

#include "tarn/structure/language.hpp"

namespace tarn {
namespace {

TEST(LanguageTags, ThreeGrammars) {
    struct Case {
        const char* tag;
        bool pdfa1, pdfa23, pdfua1;
    };
    const Case cases[] = {
        {"en-US", true, true, true},
        {"en", true, true, true},
        {"EN-gb", true, true, true},
        {"en_US", false, false, false},
        {"de-1996", false, true, true},
        {"1996", false, false, false},
        {"", true, true, false},
        {"abcdefghi", false, false, false},
        {"abcdefgh", true, true, true},
        {"x-klingon", true, true, true},
        {"-en", false, false, false},
        {"en-", false, false, false},
        {"en--US", false, false, false},
        {"en US", false, false, false},
        {"fr-\xC3\xA9", false, false, false},
        {"zh-Hant-TW", true, true, true},
        {"sl-rozaj-biske-1994", false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_language_tag(c.tag), c.pdfa1) << c.tag;
        EXPECT_EQ(is_language_tag_pdfa23(c.tag), c.pdfa23) << c.tag;
        EXPECT_EQ(is_language_tag_pdfua1(c.tag), c.pdfua1) << c.tag;
    }
}

}  // namespace
}  // namespace tarn
