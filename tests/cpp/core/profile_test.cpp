/*
 * Tests ValidationProfile: its order and numeric values, short and display names, PDF/A part and
 * conformance level, implemented check counts and parsing from text. Parsing trims white space,
 * including Unicode spaces, at both ends, ignores letter case and drops '/', '-' and '_', then
 * accepts only a known short form, optionally after one pdf or pdfa prefix. A refused input comes
 * back verbatim in the error.
 */
#include "tarn/core/profile.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarn {
namespace {

using P = ValidationProfile;

// discriminant is the underlying enum value, and implemented_checks the rule total that reports
// use; finish_report in driver_test uses 146 and 134 for 3b and 1b.
struct ProfileForms {
    P profile;
    std::uint8_t discriminant;
    const char* short_form;
    const char* display_form;
    std::optional<std::uint8_t> part;
    std::optional<PdfaConformance> conformance;
    std::size_t implemented_checks;
};

TEST(ValidationProfile, TextFormsLevelsAndRuleCounts) {
    const ProfileForms cases[] = {
        {P::PdfA1b, 0, "1b", "PDF/A-1b", 1, PdfaConformance::B, 134},
        {P::PdfA1a, 1, "1a", "PDF/A-1a", 1, PdfaConformance::A, 140},
        {P::PdfA2b, 2, "2b", "PDF/A-2b", 2, PdfaConformance::B, 144},
        {P::PdfA2a, 3, "2a", "PDF/A-2a", 2, PdfaConformance::A, 154},
        {P::PdfA2u, 4, "2u", "PDF/A-2u", 2, PdfaConformance::U, 146},
        {P::PdfA3b, 5, "3b", "PDF/A-3b", 3, PdfaConformance::B, 146},
        {P::PdfA3a, 6, "3a", "PDF/A-3a", 3, PdfaConformance::A, 156},
        {P::PdfA3u, 7, "3u", "PDF/A-3u", 3, PdfaConformance::U, 148},
        {P::PdfUa1, 8, "ua1", "PDF/UA-1", std::nullopt, std::nullopt, 104},
    };
    // The table must list every profile in the order of all_validation_profiles, so adding a
    // profile without adding a case fails here.
    ASSERT_EQ(std::size(cases), all_validation_profiles.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ProfileForms& c = cases[i];
        SCOPED_TRACE(c.short_form);
        EXPECT_EQ(all_validation_profiles[i], c.profile);
        EXPECT_EQ(static_cast<std::uint8_t>(c.profile), c.discriminant);
        EXPECT_EQ(as_str(c.profile), c.short_form);
        EXPECT_EQ(display(c.profile), c.display_form);
        // PDF/UA-1 has neither a PDF/A part nor a conformance level.
        EXPECT_EQ(pdfa_part(c.profile), c.part);
        EXPECT_EQ(pdfa_conformance(c.profile), c.conformance);
        EXPECT_EQ(implemented_check_count(c.profile), c.implemented_checks);
        // Every short form reads back as its own profile.
        EXPECT_EQ(validation_profile_from_str(c.short_form), c.profile);
    }
}

// The last case shows separators are dropped anywhere in the input, not only between the prefix
// and the short form.
TEST(ValidationProfile, FromStrAcceptsLenientSpellings) {
    const struct {
        const char* input;
        P expected;
    } cases[] = {
        {"PDF/A-1b", P::PdfA1b},
        {"pdfa-1b", P::PdfA1b},
        {"PDF/A-1B", P::PdfA1b},
        {"pdf/a-1b", P::PdfA1b},
        {"1B", P::PdfA1b},
        {" 2u ", P::PdfA2u},
        {"\t\n3a\r\n", P::PdfA3a},
        {"\xC2\xA0" "2a" "\xE3\x80\x80", P::PdfA2a},  // NBSP and ideographic space
        {"\xE2\x80\x83pdfa2b\xE2\x80\xA8", P::PdfA2b},  // em space, line separator
        {"PDF/A-2b", P::PdfA2b},
        {"pdfa2b", P::PdfA2b},
        {"PDF_A_3U", P::PdfA3u},
        {"PDF/UA-1", P::PdfUa1},
        {"pdf_ua_1", P::PdfUa1},
        {"UA1", P::PdfUa1},
        {"ua-1", P::PdfUa1},
        {"pdfua1", P::PdfUa1},
        {"-/_1-a_/", P::PdfA1a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto parsed = validation_profile_from_str(c.input);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
}

TEST(ValidationProfile, FromStrRefusesOtherNamesAndKeepsTheInputVerbatim) {
    // The prefix is removed only once (pdfpdfa1b fails), and pdfua leaves just ua, which names no
    // profile.
    const char* cases[] = {
        "pdfua",            // remainder "ua"
        "pdfa",             // remainder empty
        "",
        "   ",
        "PDF/A-4",
        " 1c ",
        "PDF\xEF\xBC\x8F" "A-1b",  // fullwidth solidus is not a separator
        "\xC3\x9F" "1b",    // a non-ASCII letter is kept, so nothing matches
        "1b1b",
        "ua",
        "pdfpdfa1b",
        "2 b",              // inner white space is not dropped
    };
    for (const char* input : cases) {
        SCOPED_TRACE(input);
        const auto parsed = validation_profile_from_str(input);
        ASSERT_FALSE(parsed.has_value());
        // The error keeps the input exactly as given, surrounding white space included.
        EXPECT_EQ(parsed.error().input, input);
        EXPECT_EQ(parsed.error().display(), std::string("unknown validation profile: ") + input);
    }
}

}  // namespace
}  // namespace tarn
