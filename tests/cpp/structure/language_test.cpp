/*
 * Checks the three language-tag grammars (PDF/A-1, PDF/A-2/3 and PDF/UA-1) on bare strings, then
 * on a catalog's /Lang entry read from a raw document. It also checks that a /Lang reference loop
 * becomes a depth error rather than a finding. Last, it checks the order and catalog gating of the
 * PDF/UA-1 language rules in validate_pdfua_language, feeding one finding into each input list.
 */
#include <gtest/gtest.h>

#include "support/raw_pdf.hpp"
#include "tarn/structure/language.hpp"
#include "tarn/structure/language_rules.hpp"

namespace tarn {
namespace {

// The table separates the grammars: "de-1996" and "sl-rozaj-biske-1994" fail only the first
// grammar, while the empty tag fails only PDF/UA-1; "abcdefgh" passing and "abcdefghi" failing
// marks an eight-character subtag bound in all three.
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
        // Streaming the tag into each expectation names the failing case, since all cases share
        // one loop.
        EXPECT_EQ(is_language_tag(c.tag), c.pdfa1) << c.tag;
        EXPECT_EQ(is_language_tag_pdfa23(c.tag), c.pdfa23) << c.tag;
        EXPECT_EQ(is_language_tag_pdfua1(c.tag), c.pdfua1) << c.tag;
    }
}

}  // namespace
}  // namespace tarn


namespace tarn {
namespace {

// Each case writes /Lang raw into catalog object 1, and object 5 always holds (x_y), so "5 0 R"
// resolves to an underscore tag that every grammar rejects; a name or a reference to the absent
// object 9 gives no finding in any grammar.
TEST(LanguageTags, CatalogLangChecksRecordOneFindingPerRejectingGrammar) {
    struct Case {
        const char* lang;  // the catalog's /Lang entry as written
        std::size_t pdfa1, pdfa23, pdfua1;
    };
    const Case cases[] = {
        {"(en-US)", 0, 0, 0},
        {"(en_US)", 1, 1, 1},
        {"(de-1996)", 1, 0, 0},
        {"()", 0, 0, 1},
        {"<FEFF0065006E>", 0, 0, 0},
        {"5 0 R", 1, 1, 1},     // through a reference: (x_y)
        {"/en", 0, 0, 0},       // a name is not checked
        {"9 0 R", 0, 0, 0},     // a missing object is not checked
    };
    for (const auto& c : cases) {
        tarn::testing::RawPdf pdf;
        pdf.object(1, std::string("<< /Type /Catalog /Lang ") + c.lang + " >>").object(5, "(x_y)").xref("/Root 1 0 R").startxref();
        auto doc = pdf::Document::load(std::string_view(pdf.str()), pdf::LoadOptions{});
        ASSERT_TRUE(doc);
        const pdf::Dictionary& catalog = *doc->find({1, 0})->as_dictionary();
        std::vector<RuleFailure> a1, a23, ua1;
        const PdfObjectId id{1, 0};
        // The returned result only says the inspection itself ran; findings are appended to the
        // vector, whose size is then compared per grammar.
        ASSERT_TRUE(inspect_dictionary(*doc, SafetyLimits{}, catalog, id, "document catalog", a1));
        ASSERT_TRUE(inspect_dictionary_pdfa23(*doc, SafetyLimits{}, catalog, id, "document catalog", a23));
        ASSERT_TRUE(inspect_dictionary_pdfua1(*doc, SafetyLimits{}, catalog, id, "document catalog", ua1));
        EXPECT_EQ(a1.size(), c.pdfa1) << c.lang;
        EXPECT_EQ(a23.size(), c.pdfa23) << c.lang;
        EXPECT_EQ(ua1.size(), c.pdfua1) << c.lang;
        // Only the PDF/UA-1 finding's text and object are checked; it points at the catalog's own
        // id.
        if (!ua1.empty()) {
            EXPECT_EQ(ua1[0].description, "document catalog /Lang is not an RFC 1766 language identifier");
            EXPECT_EQ(ua1[0].object_id, id);
        }
    }
}

// Object 2 is a reference to itself, so /Lang never resolves to a value and the inspection returns
// a ReferenceDepth error instead of a finding.
TEST(LanguageTags, ReferenceLoopsInLangAreDepthErrors) {
    tarn::testing::RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Lang 2 0 R >>").object(2, "2 0 R").xref("/Root 1 0 R").startxref();
    auto doc = pdf::Document::load(std::string_view(pdf.str()), pdf::LoadOptions{});
    ASSERT_TRUE(doc);
    std::vector<RuleFailure> out;
    auto r = inspect_dictionary(*doc, SafetyLimits{}, *doc->find({1, 0})->as_dictionary(), PdfObjectId{1, 0},
                                "document catalog", out);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<PdfError::ReferenceDepth>());
}

// Every input list gets one finding, so each PDF/UA-1 language rule fires once and the sequence of
// rule ids shows their fixed order.
TEST(LanguageRules, PdfUaBlockInItsOrderAndGatedByTheCatalog) {
    const RuleFailure finding{PdfObjectId{4, 0}, "x"};
    DocumentFeatureSummary features;
    const std::vector<RuleFailure> content_tags = {{std::nullopt, "y"}};
    const std::vector<RuleFailure> content_findings = {finding};
    ContentLanguageFindings content;
    features.language_failures_pdfua1 = {finding};
    content.language_failures_pdfua1 = content_tags;
    features.expansion_text_language_failures = {finding};
    content.text_language_failures = content_findings;
    content.span_alt_text_language_failures = content_findings;
    features.actual_text_language_failures = {finding};
    const std::vector<RuleFailure> outline = {finding};
    const std::vector<RuleFailure> fields = {finding};
    auto rules = [&](bool catalog_lang) {
        features.catalog_contains_lang = catalog_lang;
        ValidationFailures failures;
        // The middle list is passed empty, so no rule for it appears among the seven expected ids.
        validate_pdfua_language(features, content, {outline, {}, fields}, failures);
        std::vector<std::string> ids;
        for (const auto& f : failures.entries) ids.push_back(f.rule_id);
        return std::pair{ids, failures};
    };
    const auto [without, collected] = rules(false);
    EXPECT_EQ(without, (std::vector<std::string>{
                           "PDFUA1-LANGUAGE-TAG-001", "PDFUA1-OUTLINE-LANGUAGE-001", "PDFUA1-ACTUAL-TEXT-LANGUAGE-001",
                           "PDFUA1-E-TEXT-LANGUAGE-001", "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", "PDFUA1-TEXT-LANGUAGE-001",
                           "PDFUA1-FORM-FIELD-TU-LANGUAGE-001"}));
    // The tag rule joins the catalog's and elements' findings with content's:
    // two findings on different objects give no object and count twice.
    EXPECT_EQ(collected.entries[0].object_id, std::nullopt);
    EXPECT_EQ(collected.entries[0].message, "x");
    // With a catalog /Lang set, every rule but the tag rule is dropped.
    EXPECT_EQ(rules(true).first, std::vector<std::string>{"PDFUA1-LANGUAGE-TAG-001"});
    // The tag rule's single entry still counts two failed checks, one for each finding it joined.
    EXPECT_EQ(rules(true).second.failed_checks, 2u);
}

}  // namespace
}  // namespace tarn
