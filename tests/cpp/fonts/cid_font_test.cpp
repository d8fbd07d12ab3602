/*
 * Checks three font readers against small hand-built PDFs: CID widths from /W with the /DW
 * default, CIDToGIDMap lookup and validity, and simple-font encodings built from a base encoding
 * plus /Differences. Each test builds a document with load, which puts the dictionary under test
 * at object 1, an extra object at 2 and a four-byte stream at 3. It then hands the parsed
 * dictionary and document to the reader under test. Loaded is returned through a unique_ptr, so
 * the bytes, the document and the dictionary pointer stay at fixed addresses together.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/fonts/cid_font.hpp"
#include "tarn/fonts/simple_encoding.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;

// Object 1 is the dictionary under test; 2 and 3 are free for references.
struct Loaded {
    // Backing bytes of the document, kept beside it because load reads them through a string_view.
    std::string bytes;
    // Empty until loading has run; emplaced from the load result.
    std::optional<pdf::Document> document;
    // Points into document; null when object 1 is absent or not a dictionary.
    const pdf::Dictionary* dictionary = nullptr;
};

// object2 defaults to null, so a test that needs no second object still gets a defined object 2.
std::unique_ptr<Loaded> load(const std::string& dictionary, const std::string& object2 = "null") {
    auto loaded = std::make_unique<Loaded>();
    RawPdf pdf;
    pdf.object(1, dictionary);
    pdf.object(2, object2);
    // Object 3 is a four-byte stream, which the CIDToGIDMap tests read as a two-entry glyph table.
    pdf.stream(3, "", std::string("\x00\x05\x00\x07", 4));
    pdf.xref("").startxref();
    loaded->bytes = pdf.str();
    auto doc = pdf::Document::load(std::string_view(loaded->bytes), pdf::LoadOptions{});
    // The message carries the loader's own error text when the built PDF does not load.
    EXPECT_TRUE(doc) << doc.error().message;
    loaded->document.emplace(std::move(*doc));
    const pdf::Object* object = loaded->document->find(pdf::ObjectId{1, 0});
    // as_dictionary yields null for a non-dictionary, and each test asserts on the pointer before
    // using it.
    loaded->dictionary = object ? object->as_dictionary() : nullptr;
    return loaded;
}

// In the first case, [500 600] after 1 gives CIDs 1 and 2 consecutive widths, "10 20 700" gives
// 700 to every CID from 10 through 20, and CIDs 0, 3 and 21 fall outside both groups and take /DW
// 1000.
TEST(CidWidths, GroupsDefaultsAndTruncation) {
    struct Case {
        std::string font;
        std::vector<std::pair<std::uint32_t, std::optional<double>>> expected;
        bool truncated;
    };
    const std::vector<Case> cases = {
        {"<< /W [1 [500 600] 10 20 700] /DW 1000 >>",
         {{1, 500}, {2, 600}, {3, 1000}, {10, 700}, {20, 700}, {21, 1000}, {0, 1000}}, false},
        // A string stops the reading: CIDs outside the groups read before
        // it have no width.
        {"<< /W [1 [500] 5 (x)] /DW 1000 >>", {{1, 500}, {2, std::nullopt}, {5, std::nullopt}}, true},
        // Without /DW nothing is assumed.
        {"<< /W [1 [500]] >>", {{1, 500}, {2, std::nullopt}}, false},
        // A width that is not a number is unknown; the group goes on.
        {"<< /W [1 [500 /x 700]] /DW 9 >>", {{1, 500}, {2, std::nullopt}, {3, 700}, {4, 9}}, false},
        // CIDs beyond 65535 do not start a group.
        {"<< /W [65536 [1]] /DW 3 >>", {{0, std::nullopt}}, true},
        {"<< /W [65535 [1 2 3]] >>", {{65535, 1}}, false},
        // Elements through references.
        {"<< /W 2 0 R /DW 2.5 >>", {{7, 300}, {8, 2.5}}, false},
    };
    for (const Case& c : cases) {
        // Object 2 is [7 7 300] in every case, so the last case reads the whole /W through a
        // reference: CID 7 gets 300 and CID 8 falls to /DW 2.5.
        auto loaded = load(c.font, "[7 7 300]");
        ASSERT_TRUE(loaded->dictionary);
        auto widths = parse_cid_widths(*loaded->document, *loaded->dictionary, SafetyLimits{});
        ASSERT_TRUE(widths) << c.font;
        // truncated is set when reading stopped early, as with the string or the CID above 65535
        // in the cases.
        EXPECT_EQ(widths->truncated, c.truncated) << c.font;
        for (const auto& [cid, width] : c.expected) EXPECT_EQ(widths->width_for(cid), width) << c.font << " CID " << cid;
    }
}

TEST(CidToGidMap, IdentityTableAndValidity) {
    const CidToGidMap identity{CidToGidMap::Kind::Identity, {}};
    EXPECT_EQ(identity.glyph_for(5000), 5000u);
    // Four bytes map CIDs 0 and 1 and no others.
    const CidToGidMap table{CidToGidMap::Kind::Table, std::string("\x00\x05\x01\x07", 4)};
    EXPECT_EQ(table.glyph_for(0), 5u);
    EXPECT_EQ(table.glyph_for(1), 263u);
    EXPECT_EQ(table.glyph_for(2), std::nullopt);
    // A default-constructed map yields no glyph for any CID.
    EXPECT_EQ(CidToGidMap{}.glyph_for(0), std::nullopt);

    struct Case {
        std::string value;
        bool valid;
    };
    // "3 0 R" is the stream table and "2 0 R" resolves to the name /Identity; "9 0 R" names no
    // object, and a string or another name is not accepted.
    for (const Case& c : std::vector<Case>{{"/Identity", true}, {"3 0 R", true}, {"/Other", false},
                                           {"(Identity)", false}, {"2 0 R", true}, {"9 0 R", false}}) {
        auto loaded = load("<< /CIDToGIDMap " + c.value + " >>", "/Identity");
        // The outer result reports failure to read; the bool inside says whether the value is
        // acceptable.
        auto valid = valid_cid_to_gid_map(*loaded->document, loaded->dictionary->get("CIDToGIDMap"), SafetyLimits{});
        ASSERT_TRUE(valid);
        EXPECT_EQ(*valid, c.valid) << c.value;
    }
}

// In /Differences, 65 starts a run so alpha lands on 65 and beta on 66; 300 restarts the run
// outside the byte range; 200 names gamma. Codes not overridden, such as 67 and 0x80, keep the
// WinAnsi names, and 0x81 has none.
TEST(SimpleFontEncoding, BaseAndDifferences) {
    auto loaded = load("<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /alpha /beta 300 /x 200 /gamma] >> >>");
    auto encoding = simple_font_encoding(*loaded->document, *loaded->dictionary, SafetyLimits{});
    ASSERT_TRUE(encoding);
    EXPECT_EQ(encoding->glyph_name(65), "alpha");
    EXPECT_EQ(encoding->glyph_name(66), "beta");
    EXPECT_EQ(encoding->glyph_name(67), "C");
    EXPECT_EQ(encoding->glyph_name(200), "gamma");
    EXPECT_EQ(encoding->glyph_name(0x80), "Euro");
    EXPECT_EQ(encoding->glyph_name(0x81), std::nullopt);

    // /Encoding given as a bare name rather than a dictionary.
    auto named = load("<< /Encoding /MacRomanEncoding >>");
    auto mac = simple_font_encoding(*named->document, *named->dictionary, SafetyLimits{});
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->glyph_name(0xDB), "currency");

    // An unknown encoding name still reads successfully but names no glyph.
    auto none = load("<< /Encoding /NoSuchEncoding >>");
    auto unknown = simple_font_encoding(*none->document, *none->dictionary, SafetyLimits{});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->glyph_name(65), std::nullopt);
}

}  // namespace
}  // namespace tarn
