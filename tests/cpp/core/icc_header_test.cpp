/*
 * Tests IccHeader, which reads the version, device class and colour space of an ICC profile from
 * its first 20 bytes and judges whether the profile is fit as a PDF/A-1 or PDF/A-2 input profile.
 * header_bytes builds such headers from the fields alone, so each case sets only what the parser
 * reads.
 */
#include "tarn/core/icc_header.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

/// The first 20 bytes of a profile: version bytes 8 and 9, class at 12,
/// colour space at 16; the rest filler that the header reader ignores.
std::string header_bytes(std::string_view device_class, std::string_view color_space,
                         unsigned char major, unsigned char minor_byte) {
    // Filling every byte first keeps the unread header bytes nonzero, so the test does not depend
    // on them.
    std::string bytes(20, '\x5a');
    bytes[8] = static_cast<char>(major);
    bytes[9] = static_cast<char>(minor_byte);
    // replace writes exactly four bytes at each offset; callers pass four-byte views so that
    // embedded NULs are kept.
    bytes.replace(12, 4, device_class);
    bytes.replace(16, 4, color_space);
    return bytes;
}

TEST(IccHeader, ParseReadsTheFieldsOfTheFirstTwentyBytes) {
    // The trailing bytes after byte 20 are ignored, and the minor version is the high nibble of
    // byte 9, so 0x41 reads as 4.
    const auto header = IccHeader::parse(header_bytes("mntr", "RGB ", 2, 0x41) + "tail");
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->device_class, "mntr");
    EXPECT_EQ(header->color_space, "RGB ");
    EXPECT_EQ(header->version_major, 2);
    EXPECT_EQ(header->version_minor, 4);  // high nibble only

    // 19 bytes is one short of the header, so parsing fails; empty input fails too.
    EXPECT_FALSE(IccHeader::parse(header_bytes("mntr", "RGB ", 2, 0).substr(0, 19)));
    EXPECT_FALSE(IccHeader::parse(""));

    // Signature bytes are characters of the same code, so non-ASCII ones
    // stay readable in messages.
    const auto odd = IccHeader::parse(header_bytes(std::string_view("\xE9\0xy", 4), "\xFF" "ab ", 4, 0xF0));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->device_class, std::string("\xC3\xA9\0xy", 5));
    EXPECT_EQ(odd->color_space, "\xC3\xBF" "ab ");
    EXPECT_EQ(odd->version_minor, 15);
}

// Among the cases, PDF/A-1 accepts major versions 0 and 2 and PDF/A-2 accepts majors up to 4, both
// only for the four listed classes and four colour spaces. Matching is exact and case-sensitive,
// so MNTR and a NUL-padded RGB fail.
TEST(IccHeader, ConformanceByClassColourSpaceAndVersion) {
    const struct {
        const char* device_class;
        const char* color_space;
        unsigned char major;
        bool pdfa1;
        bool pdfa2;
    } cases[] = {
        {"mntr", "RGB ", 2, true, true},
        {"prtr", "CMYK", 2, true, true},
        {"scnr", "GRAY", 0, true, true},
        {"spac", "Lab ", 2, true, true},
        {"mntr", "RGB ", 3, false, true},
        {"mntr", "RGB ", 4, false, true},
        {"mntr", "RGB ", 5, false, false},
        {"abst", "RGB ", 2, false, false},
        {"link", "CMYK", 2, false, false},
        {"mntr", "XYZ ", 2, false, false},
        {"mntr", "RGB\0", 2, false, false},
        {"MNTR", "RGB ", 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device_class) + "/" + c.color_space + " v" +
                     std::to_string(c.major));
        // Only major varies here; the minor byte is 0 throughout.
        const auto header = IccHeader::parse(
            header_bytes(std::string_view(c.device_class, 4), std::string_view(c.color_space, 4),
                         c.major, 0));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->conforms_to_pdfa_1_input_profile(), c.pdfa1);
        EXPECT_EQ(header->conforms_to_pdfa_2_input_profile(), c.pdfa2);
    }
}

}  // namespace
}  // namespace tarn
