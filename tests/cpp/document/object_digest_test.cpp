/*
 * Tests DocumentDigest, which keeps one ObjectDigest per loaded object. Each digest records, as
 * bit sets, the keys, /Type names and array-head names found anywhere inside the object, plus
 * flags for a /Type or array head given by reference and the deepest nesting. digest_of builds a
 * two-object file and returns object 1's digest, against which a DigestQuery is tried with
 * matches; may_match tries one against a document entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/document/object_digest.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;

// Names map to bits of a 64-bit mask, so different names can share a bit, and a set bit means the
// object may hold a name rather than that it surely does.
std::uint64_t bit(std::string_view name) { return DigestQuery::bit(name); }

// The digest of a document whose object 1 is `text` (object 2 a stray
// integer, so that the digest covers more than one object).
ObjectDigest digest_of(const std::string& text) {
    RawPdf pdf;
    pdf.object(1, text).object(2, "42").xref("").startxref();
    auto document = pdf::Document::load(std::string_view(pdf.str()), pdf::LoadOptions{});
    EXPECT_TRUE(document) << document.error().message;
    if (!document) return {};
    const DocumentDigest digest(*document);
    EXPECT_EQ(digest.size(), document->objects().size());
    EXPECT_NE(document->objects().at(1).second.as_integer(), nullptr);
    // The digest is indexed like objects(): index 0 is object 1 and index 1 is the stray integer.
    // No query, even one with every bit and flag set, matches the integer.
    EXPECT_FALSE(digest.may_match(1, DigestQuery{.keys = ~0ull, .type_names = ~0ull, .array_heads = ~0ull,
                                                 .indirect_type = true, .indirect_head = true, .deeper_than = 0}))
        << "an integer holds nothing";
    return digest[0];
}

// Each fact is collected at any depth, including inside arrays and stream dictionaries. Only /Type
// values count as type names, and only an array's first element counts as its head. The top
// container is level 0 and each container inside adds one, so << /A [[ << >> ]] >> has depth 3:
// deeper_than 2 matches and deeper_than 3 does not.
TEST(ObjectDigest, SummarisesWhatAnObjectHoldsAtAnyDepth) {
    struct Case {
        const char* name;
        std::string object;
        DigestQuery query;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"a key nested three levels down",
         "<< /Type /Page /Resources << /Pattern << /P0 << /ExtGState << >> >> >> >> >>",
         {.keys = bit("ExtGState")}, true},
        {"a stream dictionary's key", "<< /Length 0 /BaseFont /X >>\nstream\n\nendstream",
         {.keys = bit("BaseFont")}, true},
        {"a /Type name nested in an array", "[1 << /Type /ExtGState >>]", {.type_names = bit("ExtGState")}, true},
        {"a name under another key is no /Type", "<< /S /ExtGState >>", {.type_names = bit("ExtGState")}, false},
        {"a /Type through a reference", "<< /A << /Type 7 0 R >> >>", {.indirect_type = true}, true},
        {"a direct /Type is not indirect", "<< /Type /Page >>", {.indirect_type = true}, false},
        {"an array's first name", "<< /ColorSpace << /CS0 [/DeviceN [/A] /DeviceCMYK 5 0 R] >> >>",
         {.array_heads = bit("DeviceN")}, true},
        {"a name later in an array is no head", "[/A /DeviceN]", {.array_heads = bit("DeviceN")}, false},
        {"an array starting with a reference", "<< /CS [5 0 R /Spot] >>", {.indirect_head = true}, true},
        {"references later in an array", "[/Indexed 5 0 R]", {.indirect_head = true}, false},
        {"nesting deeper than asked", "<< /A [[ << >> ]] >>", {.deeper_than = 2}, true},
        {"nesting as deep as asked", "<< /A [[ << >> ]] >>", {.deeper_than = 3}, false},
        {"an empty array is a level", "[[]]", {.deeper_than = 0}, true},
    };
    // The negative cases need names whose bits differ.
    ASSERT_NE(bit("A"), bit("DeviceN"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(digest_of(c.object).matches(c.query), c.matches);
    }
}

TEST(ObjectDigest, RecordsEachFactApart) {
    // /W starts with a reference and /CS with a name, so indirect_head is set and Separation is
    // the only head name; the arrays one level down give depth 1.
    const ObjectDigest digest = digest_of("<< /Type /Font /BaseFont /Helvetica /W [7 0 R 1] /CS [/Separation /S] >>");
    EXPECT_EQ(digest.keys, bit("Type") | bit("BaseFont") | bit("W") | bit("CS"));
    EXPECT_EQ(digest.type_names, bit("Font"));
    EXPECT_EQ(digest.array_heads, bit("Separation"));
    EXPECT_TRUE(digest.indirect_head);
    EXPECT_FALSE(digest.indirect_type);
    EXPECT_EQ(digest.depth, 1u);
}

}  // namespace
}  // namespace tarn
