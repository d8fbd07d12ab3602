/*
 * Tests document-level resolution: following indirect references under a depth limit, typed
 * dictionary readers, the Visited set, ResourceKey ordering, catalog lookup and page-tree
 * collection. Each test builds a small PDF with RawPdf, loads it through load, then passes either
 * an explicit depth or a SafetyLimits value. A chain longer than the depth is reported as a
 * safety-limit error. A missing object is an error for resolve but an empty result for
 * resolve_optional.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;

// Loads with default options and records a failed load as a test failure carrying the error
// message. The result is then moved out, so each caller's PDF must load.
pdf::Document load(const RawPdf& pdf) {
    auto doc = pdf::Document::load(std::string_view(pdf.str()), pdf::LoadOptions{});
    EXPECT_TRUE(doc) << doc.error().message;
    return std::move(*doc);
}

// Objects 1..n where object k refers to object k+1 and the last holds 7.
RawPdf chain(int length) {
    // For length 4, objects 1 to 4 refer to 2 to 5 and object 5 holds 7. The empty xref argument
    // leaves the trailer without a /Root.
    RawPdf pdf;
    for (int k = 1; k <= length; ++k) pdf.object(static_cast<std::uint32_t>(k), std::to_string(k + 1) + " 0 R");
    pdf.object(static_cast<std::uint32_t>(length + 1), "7");
    pdf.xref("").startxref();
    return pdf;
}

// One hop is counted per reference followed. From object 3 the chain 3 -> 4 -> 5 takes three hops,
// exactly the limit of 3. Starting at object 2 needs four hops and fails.
TEST(Resolution, ChainsUpToTheDepthResolveOneMoreFails) {
    auto doc = load(chain(4));
    pdf::Object three(pdf::Reference{3, 0});  // 3 -> 4 -> 5 (value): three references
    auto ok = resolve(doc, three, 3);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*(*ok)->as_integer(), 7);
    pdf::Object two(pdf::Reference{2, 0});  // four references
    auto deep = resolve(doc, two, 3);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().display(), "reference chain exceeds the configured depth of 3");
    EXPECT_TRUE(deep.error().is_safety_limit());
    // resolve_optional passes the depth error on.
    EXPECT_FALSE(resolve_optional(doc, two, 3));
}

// Object 1 refers to itself and objects 2 and 3 refer to each other. Both cycles exhaust the 256
// limit and give the same depth error. Object 4 points at object 99, which does not exist.
TEST(Resolution, CyclesAndMissingObjects) {
    RawPdf pdf;
    pdf.object(1, "1 0 R").object(2, "3 0 R").object(3, "2 0 R").object(4, "99 0 R").xref("").startxref();
    auto doc = load(pdf);
    for (std::uint32_t n : {1u, 2u}) {
        auto r = resolve(doc, pdf::Object(pdf::Reference{n, 0}), 256);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<PdfError::ReferenceDepth>());
    }
    auto missing = resolve(doc, pdf::Object(pdf::Reference{4, 0}), 256);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "required object has an unexpected type: missing indirect object");
    // Unlike the depth error above, a missing target is not an error for resolve_optional; it
    // yields a null pointer.
    auto optional = resolve_optional(doc, pdf::Object(pdf::Reference{4, 0}), 256);
    ASSERT_TRUE(optional);
    EXPECT_EQ(*optional, nullptr);
}

// Each reader follows references, so /Ref yields object 2's 5. A value of another kind gives
// nullopt: the real 3.0 for resolved_integer, or the integer for resolved_bool. The outer result
// is the error channel and is dereferenced here.
TEST(Resolution, TypedReadersTakeOnlyTheirKind) {
    RawPdf pdf;
    pdf.object(1, "<< /I 3 /R 3.0 /B true /N /Name /S () /T (x) /Ref 2 0 R /Null null >>")
        .object(2, "5")
        .xref("")
        .startxref();
    auto doc = load(pdf);
    const pdf::Dictionary& d = *doc.find({1, 0})->as_dictionary();
    EXPECT_EQ(*resolved_integer(doc, d, "I", 8), 3);
    EXPECT_EQ(*resolved_integer(doc, d, "R", 8), std::nullopt);
    EXPECT_EQ(*resolved_integer(doc, d, "Ref", 8), 5);
    EXPECT_EQ(*resolved_bool(doc, d, "B", 8), true);
    EXPECT_EQ(*resolved_bool(doc, d, "I", 8), std::nullopt);
    EXPECT_EQ(*resolved_name(doc, d, "N", 8), "Name");
    EXPECT_EQ(*resolved_name(doc, d, "Missing", 8), std::nullopt);
    // An empty string counts as absent for this check.
    EXPECT_FALSE(has_non_empty_string_entry(doc, d, "S", 8));
    EXPECT_TRUE(has_non_empty_string_entry(doc, d, "T", 8));
    EXPECT_TRUE(contains_key(d, "I"));
    // A key whose value is null is reported as not present.
    EXPECT_FALSE(contains_key(d, "Null"));
    EXPECT_FALSE(contains_key(d, "Missing"));
}

// Twenty distinct ids go past eight entries. Each first insert returns true and every repeat
// returns false. The same number with another generation counts as a new entry.
TEST(Resolution, VisitedSpillsPastEightEntries) {
    Visited v;
    for (std::uint32_t i = 0; i < 20; ++i) EXPECT_TRUE(v.insert(i, 0));
    for (std::uint32_t i = 0; i < 20; ++i) EXPECT_FALSE(v.insert(i, 0));
    EXPECT_TRUE(v.insert(3, 1));
}

// Indirect keys order by object number, then by generation, and here sort before the direct key.
// Only the indirect key yields an object id.
TEST(Resolution, ResourceKeysOrderIndirectBeforeDirect) {
    ResourceKey a{ResourceKey::Indirect{5, 0}};
    ResourceKey b{ResourceKey::Indirect{5, 1}};
    ResourceKey c{ResourceKey::Direct{"a"}};
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(a.object_id(), (PdfObjectId{5, 0}));
    EXPECT_EQ(c.object_id(), std::nullopt);
}

// A catalog is found only when /Root is a reference to a dictionary whose /Type is exactly
// /Catalog. The lowercase name, a dictionary without /Type, an inline dictionary, a dangling
// reference and a missing /Root all give an empty optional, not an error.
TEST(Catalog, OnlyAReferenceToACatalogDictionaryCounts) {
    struct Case {
        const char* root;
        const char* object;
        bool found;
    };
    const Case cases[] = {
        {"/Root 1 0 R", "<< /Type /Catalog >>", true},
        {"/Root 1 0 R", "<< /Type /catalog >>", false},
        {"/Root 1 0 R", "<< /Pages 2 0 R >>", false},
        {"/Root << /Type /Catalog >>", "<< /Type /Catalog >>", false},
        {"/Root 9 0 R", "<< /Type /Catalog >>", false},
        {"", "<< /Type /Catalog >>", false},
    };
    for (const auto& c : cases) {
        RawPdf pdf;
        pdf.object(1, c.object).xref(c.root).startxref();
        auto doc = load(pdf);
        auto catalog = resolve_catalog(doc, 256);
        ASSERT_TRUE(catalog) << c.root;
        EXPECT_EQ(catalog->has_value(), c.found) << c.root << " " << c.object;
        if (c.found) {
            EXPECT_EQ((*catalog)->object_id, (PdfObjectId{1, 0}));
        }
    }
}

// Lists each collected page by object number, or as "direct" for an inline dictionary, joined by
// commas. Each entry is also checked to resolve against doc.
std::string page_list(const pdf::Document& doc, const std::vector<PageEntry>& pages) {
    std::string out;
    for (const auto& p : pages) {
        if (!out.empty()) out += ",";
        if (auto id = p.object_id()) {
            out += std::to_string(id->object_number);
        } else {
            out += "direct";
        }
        EXPECT_TRUE(p.resolve(doc));
    }
    return out;
}

// Object 2 is the root /Pages node, whose /Kids change per case. Object 5 is an inner node over
// page 3, object 6 points back to 2, and object 8 is a font dictionary. Repeated kids give
// repeated pages, and missing objects or non-dictionary kids are skipped. A cycle or a node of
// unknown /Type aborts the whole collection.
TEST(PageTree, CollectsPagesInDocumentOrder) {
    struct Case {
        const char* name;
        const char* kids_of_2;  // the root /Pages node's kids
        const char* pages;      // expected, or the error text
        bool error;
    };
    const Case cases[] = {
        {"flat", "[3 0 R 4 0 R]", "3,4", false},
        {"nested", "[5 0 R 4 0 R]", "3,4", false},
        {"shared kid", "[5 0 R 5 0 R]", "3,3", false},
        {"inline page", "[<< /Type /Page >> 3 0 R]", "direct,3", false},
        {"missing object", "[99 0 R 3 0 R]", "3", false},
        {"non-dictionary kid", "[7 3 0 R]", "3", false},
        {"no kids", "null", "", false},
        {"cycle", "[6 0 R]", "reference chain exceeds the configured depth of 256", true},
        {"unknown type", "[8 0 R]",
         "required object has an unexpected type: page tree node has a missing or unrecognized /Type", true},
    };
    for (const auto& c : cases) {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, std::string("<< /Type /Pages /Kids ") + c.kids_of_2 + " >>")
            .object(3, "<< /Type /Page >>")
            .object(4, "<< /Type /Page >>")
            .object(5, "<< /Type /Pages /Kids [3 0 R] >>")
            .object(6, "<< /Type /Pages /Kids [2 0 R] >>")
            .object(8, "<< /Type /Font >>")
            .xref("/Root 1 0 R")
            .startxref();
        auto doc = load(pdf);
        auto catalog = resolve_catalog(doc, 256);
        ASSERT_TRUE(catalog && *catalog);
        auto pages = collect_pages(doc, *(*catalog)->dictionary, SafetyLimits{});
        if (c.error) {
            ASSERT_FALSE(pages) << c.name;
            EXPECT_EQ(pages.error().display(), c.pages) << c.name;
        } else {
            ASSERT_TRUE(pages) << c.name << ": " << pages.error().display();
            EXPECT_EQ(page_list(doc, *pages), c.pages) << c.name;
        }
    }
}

// The chain of 300 nested nodes is deeper than the default reference depth. Raising only
// max_reference_depth to 1000 lets the single page through.
TEST(PageTree, DepthAndNodeBudgets) {
    // A chain of 300 nested /Pages nodes.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (std::uint32_t n = 2; n < 302; ++n)
        pdf.object(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    pdf.object(302, "<< /Type /Page >>").xref("/Root 1 0 R").startxref();
    auto doc = load(pdf);
    const pdf::Dictionary& catalog = *doc.find({1, 0})->as_dictionary();
    auto deep = collect_pages(doc, catalog, SafetyLimits{});
    ASSERT_FALSE(deep);
    EXPECT_TRUE(deep.error().is<PdfError::ReferenceDepth>());

    SafetyLimits generous;
    generous.max_reference_depth = 1000;
    auto ok = collect_pages(doc, catalog, generous);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 1u);

    // With a 50-object budget the error reports 51 objects, one past the limit, not the 302
    // objects the file holds.
    generous.max_object_count = 50;
    auto budget = collect_pages(doc, catalog, generous);
    ASSERT_FALSE(budget);
    EXPECT_EQ(budget.error().display(), "PDF contains 51 objects, exceeding the 50-object limit");
}

}  // namespace
}  // namespace tarn
