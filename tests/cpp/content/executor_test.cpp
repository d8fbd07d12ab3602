/*
 * Tests execute_content, which runs each page's content streams together with the forms, patterns,
 * Type 3 glyph procedures and annotation appearances they draw, and gathers a
 * ContentExecutionSummary of uses and findings. Fixture writes a multi-page file, and load runs
 * document loading, catalog resolution and page collection once. The Run it returns keeps the
 * content cache and the decoded-byte total, so a test can inspect them after execute or
 * execute_ok. The tests cover form invocation counts and limits, borrowed resources, operator and
 * operand findings, colour-space contexts, inline images, text runs, marked-content tagging under
 * PDF/UA, and stream caching and release. A corpus test checks that damaged files end in either a
 * summary or a run-ending error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/content/executor.hpp"
#include "tarn/validation/collection.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/syntax/object_limits.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;

// Page objects start at 10; `pages` holds each page's extra entries and its
// content. Objects below 10 other than 1 and 2 are free for the test.
struct Fixture {
    // Page i becomes object 10 + 2i and its content stream 10 + 2i + 1; with two pages that is
    // 10/11 and 12/13, so a test can name another page's content stream by number.
    std::vector<std::pair<std::string, std::string>> pages;  // (page entries, content)
    std::map<std::uint32_t, std::string> objects;             // plain objects
    std::map<std::uint32_t, std::pair<std::string, std::string>> streams;  // (dict entries, data)
    // Added to the page tree node, object 2, which is where tests put resources that every page
    // inherits.
    std::string pages_entries;

    std::string build() const {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        // The kids are listed in page order, so page i is "page i+1" in the findings' context
        // texts.
        for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
        pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                          pages_entries + " >>");
        std::map<std::uint32_t, std::string> all;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto page = static_cast<std::uint32_t>(10 + 2 * i);
            // /Contents is written before the caller's entries, so a /Contents among those entries
            // comes later in the same dictionary and is the one that takes effect.
            pdf.object(page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R " +
                                 pages[i].first + " >>");
            pdf.stream(page + 1, "", pages[i].second);
        }
        for (const auto& [number, body] : objects) pdf.object(number, body);
        for (const auto& [number, s] : streams) pdf.stream(number, s.first, s.second);
        pdf.xref("/Root 1 0 R").startxref();
        return pdf.str();
    }
};

// The cache and the byte total live across execute calls on the same Run, so calling execute twice
// on one Run would see streams already decoded; each case that changes limits loads a fresh Run.
struct Run {
    std::string bytes;
    std::optional<pdf::Document> document;
    std::vector<PageEntry> pages;
    ContentCache cache;
    std::size_t total = 0;
};

// Stops before execution, so each test can choose its own limits and PDF/UA mode per call; page
// collection itself always uses default limits.
std::unique_ptr<Run> load(const Fixture& fixture) {
    auto run = std::make_unique<Run>();
    run->bytes = fixture.build();
    auto doc = pdf::Document::load(std::string_view(run->bytes), pdf::LoadOptions{});
    EXPECT_TRUE(doc) << doc.error().message;
    run->document.emplace(std::move(*doc));
    auto catalog = resolve_catalog(*run->document, 32);
    EXPECT_TRUE(catalog && *catalog);
    auto pages = collect_pages(*run->document, *(*catalog)->dictionary, SafetyLimits{});
    EXPECT_TRUE(pages);
    run->pages = std::move(*pages);
    return run;
}

// A thin wrapper that threads the Run's cache and total through execute_content, with the PDF/UA
// switch and an optional structure-tree language table.
PdfResult<ContentExecutionSummary> execute(Run& run, SafetyLimits limits = {}, bool pdfua = false,
                                           const TaggedTextLanguage& language = {}) {
    return execute_content(*run.document, run.pages, run.cache, language, limits, run.total,
                           ContentExecutionOptions{pdfua});
}

// On error it records a test failure and returns an empty summary, so the expectations that follow
// fail instead of crashing.
ContentExecutionSummary execute_ok(Run& run, SafetyLimits limits = {}, bool pdfua = false) {
    auto summary = execute(run, limits, pdfua);
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? std::move(*summary) : ContentExecutionSummary{};
}

// A run's text as the font keeps it: a composite font's bytes, or a simple
// font's distinct byte values in ascending order (checked against the
// run's length, so a lost byte still shows).
std::string run_text(const FontUse& use, const FontTextRun& run) {
    // Composite fonts keep the exact bytes of each run, so those bytes are returned directly.
    if (!use.merges_runs) return std::string(use.run_bytes(run));
    std::string values;
    for (std::size_t b = 0; b < 256; ++b)
        if (run.shown.contains(static_cast<unsigned char>(b))) values += static_cast<char>(b);
    // For example, a simple-font run of "bcd" has the values b, c and d and a count of 3, so it
    // returns "bcd"; if only two bytes had been counted it would return "<count 2>".
    return run.shown.count >= values.size() ? values : "<count " + std::to_string(run.shown.count) + ">";
}

std::vector<std::string> descriptions(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.description);
    return out;
}

std::string repeat(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// ------------------------------------------------------------------ forms

TEST(ContentExecutorForms, InvocationLimitCountsEveryExecution) {
    SafetyLimits limits;
    limits.max_form_invocations = 10;
    for (std::size_t draws : {10u, 11u}) {
        Fixture fixture;
        // The form is drawn from page resources, and repeat writes one "/Fm Do" line per draw.
        fixture.pages.push_back({"/Resources << /XObject << /Fm 5 0 R >> >>", repeat("/Fm Do\n", draws)});
        fixture.streams[5] = {"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << >>", "0 0 m 1 1 l S"};
        auto run = load(fixture);
        auto summary = execute(*run, limits);
        if (draws == 10) {
            ASSERT_TRUE(summary) << summary.error().display();
            // Both the form record and the generic XObject record count every execution, not one
            // per distinct form.
            EXPECT_EQ(summary->form_xobjects.at({5, 0}).references, 10u);
            EXPECT_EQ(summary->xobjects.begin()->second.occurrences, 10u);
        } else {
            ASSERT_FALSE(summary);
            EXPECT_TRUE(summary.error().is<PdfError::FormInvocationLimit>());
            EXPECT_EQ(summary.error().display(), "Form XObject invocations exceed the configured limit of 10");
        }
    }
}

// Form 5 draws itself and form 6, and form 6 draws form 5 again. A Do of a form already being
// executed is not followed, so the run ends normally with each form counted once.
TEST(ContentExecutorForms, SelfAndMutualInvocationStopAtTheStack) {
    Fixture fixture;
    fixture.pages.push_back({"/Resources << /XObject << /A 5 0 R >> >>", "/A Do"});
    fixture.streams[5] = {"/Subtype /Form /Resources << /XObject << /A 5 0 R /B 6 0 R >> >>", "/A Do /B Do"};
    fixture.streams[6] = {"/Subtype /Form /Resources << /XObject << /A 5 0 R >> >>", "/A Do"};
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    EXPECT_EQ(summary.form_xobjects.at({5, 0}).references, 1u);
    EXPECT_EQ(summary.form_xobjects.at({6, 0}).references, 1u);
}

// The run tolerates nesting up to max_reference_depth levels of form streams and ends with
// ReferenceDepth past that: five levels pass with depth 5 and fail with depth 4.
TEST(ContentExecutorForms, NestingDeeperThanTheReferenceDepthEndsTheRun) {
    // Forms 5 -> 6 -> 7 -> 8 -> 9: five levels of streams below the page.
    Fixture fixture;
    fixture.pages.push_back({"/Resources << /XObject << /X 5 0 R >> >>", "/X Do"});
    // Forms 5 to 8 each draw the next under the name /X; form 9 has empty resources and only
    // strokes a path.
    for (std::uint32_t n = 5; n <= 9; ++n) {
        const std::string next = n < 9 ? "/Resources << /XObject << /X " + std::to_string(n + 1) + " 0 R >> >>"
                                       : "/Resources << >>";
        fixture.streams[n] = {"/Subtype /Form " + next, n < 9 ? "/X Do" : "0 0 m S"};
    }
    struct Case {
        std::size_t depth;
        bool ok;
    };
    // A fresh load per case, because the cache and total carried by a Run would otherwise hold the
    // first case's decodes.
    for (const Case c : {Case{5, true}, Case{4, false}}) {
        auto run = load(fixture);
        SafetyLimits limits;
        limits.max_reference_depth = c.depth;
        auto summary = execute(*run, limits);
        EXPECT_EQ(summary.has_value(), c.ok) << c.depth;
        if (!summary) {
            EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>());
        }
    }
}

// The form is decoded once and cached, while every execution still counts toward the executed
// bytes. "/Fm Do" is 6 bytes and the form 15, so the decoded total is 5 × 6 + 15 = 45 and
// decoded_content_bytes is 5 × (6 + 15) = 105.
TEST(ContentExecutorForms, FormOnManyPagesIsDecodedOnce) {
    const std::string form = "0 0 m 10 10 l S";
    Fixture fixture;
    for (int i = 0; i < 5; ++i) fixture.pages.push_back({"/Resources << /XObject << /Fm 5 0 R >> >>", "/Fm Do"});
    fixture.streams[5] = {"/Subtype /Form /Resources << >>", form};
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    EXPECT_EQ(summary.form_xobjects.at({5, 0}).references, 5u);
    EXPECT_TRUE(run->cache.buffers.contains({5, 0}));
    // Five page streams of "/Fm Do" and the form, once.
    EXPECT_EQ(run->total, 5 * std::string("/Fm Do").size() + form.size());
    EXPECT_EQ(summary.decoded_content_bytes, 5 * (std::string("/Fm Do").size() + form.size()));
}

// The PDF/UA form structure rule fires only when a form both contains a marked-content MCID and is
// executed at least twice; one draw with an MCID, or two draws without one, passes.
TEST(ContentExecutorForms, FormStructureRuleNeedsMcidsAndTwoExecutions) {
    struct Case {
        std::string content;
        std::string form;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"/Fm Do", "/P <</MCID 0>> BDC EMC", {}},
        {"/Fm Do /Fm Do", "0 0 m S", {}},
        {"/Fm Do /Fm Do",
         "/P <</MCID 0>> BDC EMC",
         {"Form XObject (5, 0) contains marked content with MCIDs and is referenced 2 times; its semantic parent "
          "is not unique"}},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.pages.push_back({"/Resources << /XObject << /Fm 5 0 R >> >>", c.content});
        fixture.streams[5] = {"/Subtype /Form /Resources << >>", c.form};
        auto run = load(fixture);
        auto summary = execute_ok(*run);
        ValidationFailures failures;
        // validate_form_structure reads the per-form records from the summary and names the form's
        // own object in each finding.
        validate_form_structure(summary, failures);
        std::vector<std::string> messages;
        for (const auto& f : failures.entries) {
            messages.push_back(f.message);
            EXPECT_EQ(f.rule_id, "PDFUA1-FORM-STRUCTURE-001");
            EXPECT_EQ(f.object_id, (PdfObjectId{5, 0}));
        }
        EXPECT_EQ(messages, c.messages) << c.content << " | " << c.form;
        EXPECT_EQ(failures.failed_checks, c.messages.size());
    }
}

// -------------------------------------------------------------- resources

TEST(ContentExecutorResources, PageResourcesComeFromTheTreeAndFormsReportBorrowedNames) {
    Fixture fixture;
    fixture.pages_entries =
        "/Resources << /Font << /F1 6 0 R >> /ExtGState << /GS1 << /CA 0.5 >> >> /XObject << /Fm 5 0 R >> >>";
    fixture.pages.push_back({"", "BT /F1 12 Tf (a) Tj ET /Fm Do"});
    fixture.objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    fixture.streams[5] = {"/Subtype /Form", "/GS1 gs BT /F1 10 Tf (bc) Tj ET /Missing Do"};
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    ASSERT_EQ(summary.fonts.size(), 1u);
    // One font object used from both the page and the form: "a" plus "bc" gives three shown bytes,
    // in two runs because the form's text is a separate run.
    EXPECT_EQ(summary.fonts[0].shown_count, 3u);
    EXPECT_EQ(summary.fonts[0].description, "font object 6 0");
    ASSERT_EQ(summary.fonts[0].text_runs.size(), 2u);
    EXPECT_EQ(run_text(summary.fonts[0], summary.fonts[0].text_runs[0]), "a");
    EXPECT_EQ(run_text(summary.fonts[0], summary.fonts[0].text_runs[1]), "bc");
    EXPECT_EQ(descriptions(summary.inherited_resources),
              std::vector<std::string>{"page 1/XObject /Fm refers to resources inherited from its page: F1, GS1"});
    EXPECT_EQ(summary.inherited_resources[0].object_id, (PdfObjectId{5, 0}));
    // The form's gs sets /CA 0.5, and that marks page 1 as having transparency even though the
    // page content never touches it.
    EXPECT_EQ(summary.pages_with_transparency, std::set<std::size_t>{1});
}

// Pages are passed by hand here, bypassing collect_pages, so the executor itself has to handle a
// page entry that does not resolve to a dictionary.
TEST(ContentExecutorResources, PageThatIsNotADictionaryEndsTheRun) {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .xref("/Root 1 0 R")
        .startxref();
    auto doc = pdf::Document::load(std::string_view(pdf.str()), pdf::LoadOptions{});
    ASSERT_TRUE(doc);
    // A page entry whose object is missing cannot be read as a dictionary.
    std::vector<PageEntry> pages = {PageEntry{PageEntry::Indirect{7, 0}}};
    ContentCache cache;
    std::size_t total = 0;
    auto summary = execute_content(*doc, pages, cache, {}, SafetyLimits{}, total);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().display(), "required object has an unexpected type: page is not a dictionary");
}

// Each array object is walked once however many times it is referenced, but every entry of the
// array being walked still runs; that keeps a doubling chain like this linear.
TEST(ContentExecutorResources, SharedContentArraysAreWalkedOnce) {
    // Forty levels of arrays, each listing the next twice: walked naively
    // that is 2^40 executions of the stream at the bottom.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>");
    for (std::uint32_t n = 10; n < 50; ++n)
        pdf.object(n, "[" + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) + " 0 R]");
    pdf.stream(50, "", "0 0 m S").xref("/Root 1 0 R").startxref();
    auto doc = pdf::Document::load(std::string_view(pdf.str()), pdf::LoadOptions{});
    ASSERT_TRUE(doc);
    std::vector<PageEntry> pages = {PageEntry{PageEntry::Indirect{3, 0}}};
    ContentCache cache;
    std::size_t total = 0;
    auto summary = execute_content(*doc, pages, cache, {}, SafetyLimits{}, total);
    ASSERT_TRUE(summary) << summary.error().display();
    // The last array lists the stream twice, and both are drawn.
    EXPECT_EQ(summary->decoded_content_bytes, 2 * std::string("0 0 m S").size());
}

// -------------------------------------------------------------- operators

TEST(ContentExecutorOperators, UndefinedOperatorsKeepTheirFirstLocation) {
    // Each unknown operator keeps only the page where it first appeared: foo shows on both pages
    // but maps to page 1, and qq between BX and EX is still recorded.
    Fixture fixture;
    fixture.pages.push_back({"", "foo 1 0 0 1 0 0 cm foo BX qq EX"});
    fixture.pages.push_back({"", "foo bar"});
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    const std::map<std::string, std::string> expected = {{"bar", "page 2"}, {"foo", "page 1"}, {"qq", "page 1"}};
    EXPECT_EQ(summary.undefined_operators, expected);
}

// Nesting is recorded as a finding from depth 29, and it ends the run with ReferenceDepth once it
// exceeds max_reference_depth: 5 against 4 fails, while 4 against 4 passes with no record.
TEST(ContentExecutorOperators, GraphicsStateNesting) {
    struct Case {
        std::size_t depth;
        std::size_t max_reference_depth;
        bool ok;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        {28, 256, true, {}},
        {29, 256, true, {"page 1 reaches graphics-state nesting depth 29"}},
        {4, 4, true, {}},
        {5, 4, false, {}},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.pages.push_back({"", repeat("q ", c.depth) + repeat("Q ", c.depth)});
        auto run = load(fixture);
        SafetyLimits limits;
        limits.max_reference_depth = c.max_reference_depth;
        auto summary = execute(*run, limits);
        ASSERT_EQ(summary.has_value(), c.ok) << c.depth;
        if (summary) {
            EXPECT_EQ(descriptions(summary->excessive_graphics_state_nesting), c.records) << c.depth;
        } else {
            EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>());
        }
    }
}

// /Foo is not a rendering intent name and /Perceptual is. 0 g paints in DeviceGray while the page
// defines /DefaultGray, and the Span around the text carries /ActualText.
TEST(ContentExecutorOperators, RenderingIntentsDefaultGrayAndActualText) {
    Fixture fixture;
    fixture.pages.push_back(
        {"/Resources << /Font << /F1 6 0 R >> /ColorSpace << /DefaultGray [/CalGray << /WhitePoint [1 1 1] >>] >> >>",
         "/Foo ri /Perceptual ri 0 g 0 0 m f /Span <</ActualText (x)>> BDC BT /F1 1 Tf (a) Tj ET EMC"});
    fixture.objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    EXPECT_EQ(summary.invalid_rendering_intents, (std::map<std::string, std::string>{{"Foo", "page 1"}}));
    EXPECT_TRUE(summary.uses_default_gray);
    ASSERT_EQ(summary.fonts.size(), 1u);
    ASSERT_EQ(summary.fonts[0].text_runs.size(), 1u);
    EXPECT_TRUE(summary.fonts[0].text_runs[0].actual_text_present);
    // The run records the page object it was shown on, which is page 1, object 10.
    EXPECT_EQ(summary.fonts[0].text_runs[0].page_object_id, (PdfObjectId{10, 0}));
}

TEST(ContentExecutorOperators, EachOverlongOrOutOfRangeValueIsOneFinding) {
    // Literal strings are measured as written by the syntax scan and every
    // other kind by exactly one of the two checks, so one value in the
    // content is one finding and one failed check.
    struct Case {
        std::string content;
        std::size_t integers, reals, names, underflows, strings, strings_pdfa_2;
        std::size_t failed_pdfa_1, failed_pdfa_2;
    };
    // Lengths are compared per profile: 40000-byte strings fail only the PDF/A-2 limit of 32767
    // and 70000-byte strings fail both. Hex digits count half, so 80000 digits are 40000 bytes.
    // 2147483648 fails both, 40000.5 only PDF/A-1, a 128-byte name both, and the tiny real only
    // PDF/A-2.
    const std::vector<Case> cases = {
        {"BT (" + std::string(40000, 'x') + ") Tj ET", 0, 0, 0, 0, 0, 1, 0, 1},
        {"BT (" + std::string(70000, 'x') + ") Tj ET", 0, 0, 0, 0, 1, 1, 1, 1},
        {"BT [(" + std::string(40000, 'x') + ") 5] TJ ET", 0, 0, 0, 0, 0, 1, 0, 1},
        // 70,000 bytes as written, 35,000 once the escapes are read.
        {"BT (" + repeat("\\n", 35000) + ") Tj ET", 0, 0, 0, 0, 1, 1, 1, 1},
        {"BT <" + std::string(80000, 'a') + "> Tj ET", 0, 0, 0, 0, 0, 1, 0, 1},
        {"BT [<" + std::string(140000, 'a') + ">] TJ ET", 0, 0, 0, 0, 1, 1, 1, 1},
        {"2147483648 w", 1, 0, 0, 0, 0, 0, 1, 1},
        {"40000.5 w", 0, 1, 0, 0, 0, 0, 1, 0},
        {"/" + std::string(128, 'N') + " gs", 0, 0, 1, 0, 0, 0, 1, 1},
        {"0." + std::string(40, '0') + "1 w", 0, 0, 0, 1, 0, 0, 0, 1},
        {"BT (" + std::string(32767, 'x') + ") Tj <" + std::string(65534, 'a') + "> Tj ET", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.pages.push_back({"", c.content});
        auto run = load(fixture);
        auto summary = execute_ok(*run);
        const std::string label = c.content.substr(0, 12);
        EXPECT_EQ(summary.out_of_range_integers.size(), c.integers) << label;
        EXPECT_EQ(summary.out_of_range_reals.size(), c.reals) << label;
        EXPECT_EQ(summary.overlong_names.size(), c.names) << label;
        EXPECT_EQ(summary.underflow_reals_pdfa_2.size(), c.underflows) << label;
        EXPECT_EQ(summary.overlong_strings.size(), c.strings) << label;
        EXPECT_EQ(summary.overlong_strings_pdfa_2.size(), c.strings_pdfa_2) << label;
        for (const auto& [profile, failed] :
             {std::pair{ValidationProfile::PdfA1b, c.failed_pdfa_1},
              std::pair{ValidationProfile::PdfA2b, c.failed_pdfa_2}}) {
            ValidationFailures failures;
            // operand_limit_findings turns the content findings into the shape
            // validate_object_limits expects; with an empty ObjectLimitsSummary, only content
            // findings are counted, and each case yields at most one entry.
            validate_object_limits(profile, ObjectLimitsSummary{}, operand_limit_findings(summary), failures);
            EXPECT_EQ(failures.failed_checks, failed) << label << " " << static_cast<int>(profile);
            EXPECT_EQ(failures.entries.size(), failed == 0 ? 0u : 1u) << label << " " << static_cast<int>(profile);
        }
    }
}

// The literal string is caught by the syntax scan, whose message states the limit; the hex string
// is caught after decoding, and its message gives the decoded size of 40000 bytes.
TEST(ContentExecutorOperators, StringFindingsKeepTheirMessages) {
    Fixture fixture;
    fixture.pages.push_back({"", "BT (" + std::string(40000, 'x') + ") Tj <" + std::string(80000, 'a') + "> Tj ET"});
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    EXPECT_EQ(descriptions(summary.overlong_strings_pdfa_2),
              (std::vector<std::string>{"page 1 contains a literal string longer than 32767 bytes",
                                        "page 1 contains a string of 40000 bytes"}));
    EXPECT_TRUE(summary.overlong_strings.empty());
}

// ----------------------------------------------------------------- colour

std::vector<std::string> contexts(const ContentExecutionSummary& summary) {
    std::vector<std::string> out;
    for (const auto& space : summary.selected_color_spaces)
        out.push_back(pdf::to_debug_string(space.value, 1) + " @ " + space.context);
    return out;
}

// A space used again in the same stream for the same purpose is one record;
// each image, text and painting keeps its own context, and so does every
// stream.
TEST(ContentExecutorColor, RepeatedUsesRecordEachContextOnce) {
    Fixture fixture;
    fixture.pages.push_back({"/Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> /Font << /F1 7 0 R >> >>",
                             "1 0 0 rg 0 0 m f 0 0 m f BT /F1 1 Tf (a) Tj (b) Tj ET /Im1 Do /Im2 Do 0 0 m f"});
    fixture.pages.push_back({"", "0 1 0 rg 0 0 m f"});
    // Two separate image streams, so each gets its own context even though both use DeviceRGB.
    fixture.streams[5] = {"/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "abc"};
    fixture.streams[6] = {"/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "abc"};
    fixture.objects[7] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    EXPECT_EQ(contexts(summary), (std::vector<std::string>{
                                     "/DeviceRGB @ page 1 path painting",
                                     "/DeviceRGB @ page 1 text",
                                     "/DeviceRGB @ page 1/XObject /Im1",
                                     "/DeviceRGB @ page 1/XObject /Im2",
                                     "/DeviceRGB @ page 2 path painting",
                                 }));
}

// A coloured glyph (d0) records the colour it sets under its own CharProc context. Text colour is
// recorded at "page 1 text", a tiling pattern records what it paints under its own context, and a
// shading pattern records its shading space. The unknown zz inside the pattern is located at the
// pattern.
TEST(ContentExecutorColor, GlyphsPatternsAndShadingsRecordTheirSpaces) {
    Fixture fixture;
    fixture.pages.push_back({"/Resources << /Font << /T3 6 0 R >> /Pattern << /P1 7 0 R /P2 8 0 R >> >>",
                             "BT /T3 1 Tf 0 0 1 rg (ab) Tj ET /Pattern cs /P1 scn 0 0 m f /P2 scn 0 0 m f"});
    fixture.objects[6] =
        "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 20 0 R /b 21 0 R >> >>";
    // Glyph a is uncoloured (d1): its colour operators do not count.
    fixture.streams[20] = {"", "0 0 0 0 1 1 d1 1 0 0 rg 0 0 m f"};
    fixture.streams[21] = {"", "0 0 d0 0 0 0 1 k 0 0 m f"};
    fixture.streams[7] = {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                          "/Resources << >>",
                          "0.5 g 0 0 m f zz"};
    fixture.objects[8] = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceCMYK >> >>";
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    const std::vector<std::string> expected = {
        "/DeviceRGB @ page 1 text",
        "/DeviceCMYK @ page 1/CharProc /b path painting",
        "/Pattern @ page 1 path painting",
        "/DeviceGray @ page 1/Pattern /P1 path painting",
        "/DeviceCMYK @ page 1/Pattern /P2 shading",
    };
    EXPECT_EQ(contexts(summary), expected);
    EXPECT_EQ(summary.undefined_operators, (std::map<std::string, std::string>{{"zz", "page 1/Pattern /P1"}}));
}

// A finding needs an ICCBased space with four components, overprint mode 1, and overprinting
// enabled for the painting operator. f uses /op, which follows /OP when absent; S uses /OP; and B
// with /OPM 0 never qualifies.
TEST(ContentExecutorColor, IccCmykOverprintNeedsAllThreeConditions) {
    struct Case {
        std::string gstate;
        std::string paint;
        std::size_t records;
    };
    const std::vector<Case> cases = {
        {"<< /OP true /OPM 1 >>", "f", 1},  // /OP alone covers filling too
        {"<< /OP true /op false /OPM 1 >>", "f", 0},
        {"<< /OP true /op false /OPM 1 >>", "S", 1},
        {"<< /OP true /OPM 0 >>", "B", 0},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.pages.push_back({"/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> /ExtGState << /G " +
                                     c.gstate + " >> >>",
                                 "/CS0 CS /CS0 cs /G gs 0 0 m " + c.paint});
        // /N 4 makes CS0 an ICCBased space with four components, as the CMYK finding requires.
        fixture.streams[5] = {"/N 4", "icc"};
        auto run = load(fixture);
        auto summary = execute_ok(*run);
        ASSERT_EQ(summary.icc_cmyk_overprint.size(), c.records) << c.gstate << c.paint;
        for (const auto& f : summary.icc_cmyk_overprint)
            EXPECT_EQ(f.description, "page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting");
    }
}

// ---------------------------------------------------------- inline images

TEST(ContentExecutorInlineImages, FirstImageIsTheFirstOneDrawn) {
    // Every image here is LZW-coded, interpolated and has the intent /Foo:
    // all four "first image" records name the same place.
    const std::string image = "BI /W 1 /H 1 /F /LZW /I true /Intent /Foo ID x EI";
    struct Case {
        std::vector<std::string> pages;
        std::string form;
        std::string expected;
    };
    // The first four cases vary draw order within one page. The fifth and sixth put unclosed
    // syntax after the image, and the last puts the only image on the second page.
    const std::vector<Case> cases = {
        {{"/Fm1 Do " + image}, image, "page 1/XObject /Fm1/inline image"},
        {{"q /Fm1 Do Q 0 0 m f " + image + " /Fm1 Do"}, image, "page 1/XObject /Fm1/inline image"},
        {{image + " /Fm1 Do"}, image, "page 1/inline image"},
        {{"/Fm1 Do " + image}, "0 0 m f", "page 1/inline image"},
        // A stream that is not executed still has its images, met where it is.
        {{image + " (unclosed", "/Fm1 Do"}, image, "page 1/inline image"},
        {{"/Fm1 Do"}, image + " [", "page 1/XObject /Fm1/inline image"},
        {{"0 0 m f", "/Fm1 Do " + image}, image, "page 2/XObject /Fm1/inline image"},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        // Every page gets the same /Fm1 resources, so any page can draw the form.
        for (const auto& page : c.pages) fixture.pages.push_back({"/Resources << /XObject << /Fm1 5 0 R >> >>", page});
        fixture.streams[5] = {"/Subtype /Form /BBox [0 0 1 1] /Resources << >>", c.form};
        auto run = load(fixture);
        auto summary = execute_ok(*run);
        const std::string label = c.pages.back() + " | " + c.form;
        EXPECT_EQ(summary.inline_image_lzw_context, c.expected) << label;
        EXPECT_EQ(summary.inline_image_invalid_filter_context, c.expected) << label;
        EXPECT_EQ(summary.inline_image_interpolate_context, c.expected) << label;
        EXPECT_EQ(summary.invalid_rendering_intents, (std::map<std::string, std::string>{{"Foo", c.expected}}))
            << label;
    }
}

// Each defect keeps the first image that has that defect: interpolation is first met on the page,
// the form's JBIG2Decode image comes before the page's LZW image so it is the first invalid
// filter, and LZW is first met in the page's second image.
TEST(ContentExecutorInlineImages, EachContextTakesTheFirstImageWithItsDefect) {
    Fixture fixture;
    fixture.pages.push_back({"/Resources << /XObject << /Fm1 5 0 R >> >>",
                             "BI /W 1 /I true ID x EI /Fm1 Do BI /W 1 /F /LZW ID x EI"});
    fixture.streams[5] = {"/Subtype /Form /Resources << >>", "BI /W 1 /F /JBIG2Decode /I true ID x EI"};
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    EXPECT_EQ(summary.inline_image_interpolate_context, "page 1/inline image");
    EXPECT_EQ(summary.inline_image_invalid_filter_context, "page 1/XObject /Fm1/inline image");
    EXPECT_EQ(summary.inline_image_lzw_context, "page 1/inline image");
    // None of these images has /Intent, so no rendering-intent finding is made.
    EXPECT_TRUE(summary.invalid_rendering_intents.empty());
}

// A simple-font run continues only while the font, visibility and marked-content state all match.
// A composite font starts a new run for every string, and a change of text render mode or entering
// a marked sequence starts a new one.
TEST(ContentExecutorText, RunsOfSimpleFontsContinueWhenEveryFactAgrees) {
    struct Case {
        std::string font;
        std::string content;
        std::vector<std::string> runs;
    };
    const std::vector<Case> cases = {
        // The first run stands alone; the later ones share every fact.
        {"/Type1", "BT /F1 1 Tf (a) Tj (b) Tj (c) Tj ET", {"a", "bc"}},
        // Composite fonts split their codes string by string.
        {"/Type0", "BT /F1 1 Tf (a) Tj (b) Tj (c) Tj ET", {"a", "b", "c"}},
        // A change of visibility or of marked content starts a new run.
        {"/Type1", "BT /F1 1 Tf (a) Tj (b) Tj 3 Tr (c) Tj ET", {"a", "b", "c"}},
        {"/Type1", "BT /F1 1 Tf (a) Tj (b) Tj /P << /MCID 0 >> BDC (c) Tj (d) Tj EMC ET", {"a", "b", "cd"}},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.pages.push_back({"/Resources << /Font << /F1 6 0 R >> >>", c.content});
        // The same resource name is bound to either a Type1 or a Type0 font object, so only the
        // font kind differs between the first two cases.
        fixture.objects[6] = "<< /Type /Font /Subtype " + c.font + " /BaseFont /Helvetica >>";
        auto run = load(fixture);
        auto summary = execute_ok(*run);
        ASSERT_EQ(summary.fonts.size(), 1u) << c.content;
        std::vector<std::string> runs;
        for (const auto& r : summary.fonts[0].text_runs) runs.emplace_back(run_text(summary.fonts[0], r));
        EXPECT_EQ(runs, c.runs) << c.font << " " << c.content;
    }
}

TEST(ContentExecutorText, RunsKeepTheirBytesWhenFontsTakeTurns) {
    // Each switch extends another font's run, and the second font is first
    // shown while the first font's run is still growing.
    Fixture fixture;
    fixture.pages.push_back({"/Resources << /Font << /F1 6 0 R /F2 7 0 R >> >>",
                             "BT /F1 1 Tf (a) Tj (b) Tj (c) Tj /F2 1 Tf (x) Tj (y) Tj (z) Tj /F1 1 Tf (d) Tj ET"});
    fixture.objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    fixture.objects[7] = "<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>";
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    ASSERT_EQ(summary.fonts.size(), 2u);
    std::vector<std::vector<std::string>> runs(2);
    for (std::size_t f = 0; f < 2; ++f)
        for (const auto& r : summary.fonts[f].text_runs) runs[f].emplace_back(run_text(summary.fonts[f], r));
    // Font 1's first run stands alone and d rejoins its second run after the switch back; font 2
    // shows the same split with x, then yz.
    EXPECT_EQ(runs[0], (std::vector<std::string>{"a", "bcd"}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"x", "yz"}));
}

// Inline image data is skipped and the operators after it still run. The second case contains the
// literal (BI) inside a TJ array and an image whose data is the text EI, and it still executes
// both form draws and reaches zz.
TEST(ContentExecutorInlineImages, OperatorsAfterAnImageAreExecuted) {
    struct Case {
        std::string content;
        std::size_t form_references;
        std::size_t text_runs;
    };
    const std::vector<Case> cases = {
        {"BI /W 1 ID x EI BT /F1 1 Tf (a) Tj ET /Fm Do BI /CS /RGB ID y EI 0 0 m f zz", 1, 1},
        {"[(BI) 2] TJ BI /W 1 ID x EI q /Fm Do Q BI /W 1 ID EI EI /Fm Do zz", 2, 0},
        {"/Fm Do zz", 1, 0},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.pages.push_back({"/Resources << /Font << /F1 6 0 R >> /XObject << /Fm 5 0 R >> >>", c.content});
        fixture.objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        fixture.streams[5] = {"/Subtype /Form /Resources << >>", "0 0 m S"};
        auto run = load(fixture);
        auto summary = execute_ok(*run);
        const PdfObjectId form{5, 0};
        // operator[] is used so that a form never drawn reads as zero references instead of
        // throwing.
        EXPECT_EQ(summary.form_xobjects[form].references, c.form_references) << c.content;
        const std::size_t runs = summary.fonts.empty() ? 0 : summary.fonts[0].text_runs.size();
        EXPECT_EQ(runs, c.text_runs) << c.content;
        EXPECT_EQ(summary.undefined_operators, (std::map<std::string, std::string>{{"zz", "page 1"}})) << c.content;
    }
}

// Content nested beyond the decoder's bound runs none of its operations,
// not even those before the nesting; content nested less deep runs whole,
// whether it is read one operation at a time or decoded first.
TEST(ContentExecutorOperators, NestingBeyondTheDecoderBoundRunsNothing) {
    // depth opening brackets, depth closing brackets, then the operator pop, which is unknown and
    // so shows up in undefined_operators when it runs.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']') + " pop"; };
    struct Case {
        std::size_t depth;
        bool runs;
    };
    // Nesting just above kStreamedNestingBound still runs in full, while 300 levels run nothing,
    // not even zz before them.
    const Case cases[] = {{3, true}, {kStreamedNestingBound + 10, true}, {300, false}};
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.pages.push_back({"", "zz " + nested(c.depth) + " yy"});
        auto run = load(fixture);
        auto summary = execute_ok(*run);
        const std::map<std::string, std::string> expected =
            c.runs ? std::map<std::string, std::string>{{"pop", "page 1"}, {"yy", "page 1"}, {"zz", "page 1"}}
                   : std::map<std::string, std::string>{};
        EXPECT_EQ(summary.undefined_operators, expected) << c.depth;
    }
}

// A page's own content is released once the page has run, but stays
// counted; content two pages share stays cached and is decoded once.
TEST(ContentExecutorStreams, SingleUsePageContentIsReleasedAndCountedOnce) {
    // Stream 11 is page 1's content and page 2 draws it again, so it stays cached; stream 13 is
    // used only by page 2 and is released after that page. Decoded bytes are 7 + 7 = 14, while
    // executed bytes are 3 × 7 = 21.
    Fixture fixture;
    fixture.pages.push_back({"", "0 0 m S"});
    // The second page also draws the first page's content stream (the later
    // /Contents of its dictionary wins).
    fixture.pages.push_back({"/Contents [11 0 R 13 0 R]", "1 1 m S"});
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    EXPECT_EQ(run->cache.buffers.count(PdfObjectId{11, 0}), 1u);  // met on both pages
    EXPECT_EQ(run->cache.buffers.count(PdfObjectId{13, 0}), 0u);  // released
    EXPECT_EQ(run->cache.released, (std::unordered_set<PdfObjectId>{{13, 0}}));
    EXPECT_EQ(run->total, std::string("0 0 m S").size() + std::string("1 1 m S").size());
    EXPECT_EQ(summary.decoded_content_bytes, 3 * std::string("0 0 m S").size());
}

// A released stream decoded again is served as fresh content but is not added to the total a
// second time, and its released mark is cleared; with the total capped at the body size, a second
// charge would exceed the cap.
TEST(ContentExecutorStreams, ReleasedContentMetAgainIsNotCountedTwice) {
    ContentCache cache;
    const std::string body = "0 0 m S";
    RawPdf pdf;
    pdf.stream(5, "", body).xref("").startxref();
    const std::string bytes = pdf.str();
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{});
    ASSERT_TRUE(document);
    const auto* stream = document->find({5, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    std::size_t total = 0;
    // The total allows the stream exactly once.
    const std::size_t limit = body.size();
    ASSERT_TRUE(decode_content_stream_cached(*document, *stream, PdfObjectId{5, 0}, cache, 1000, limit, total));
    release_content_stream(cache, PdfObjectId{5, 0});
    auto again = decode_content_stream_cached(*document, *stream, PdfObjectId{5, 0}, cache, 1000, limit, total);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(**again, body);
    EXPECT_EQ(total, body.size());
    EXPECT_TRUE(cache.released.empty());
}

// ------------------------------------------------------------ annotations

TEST(ContentExecutorAnnotations, AppearanceLocationsNameTheKeyNotTheState) {
    // The second annotation (index 1) has a state dictionary under /N and a
    // single stream under /D.
    Fixture fixture;
    fixture.pages.push_back({"/Annots [30 0 R 34 0 R]", ""});
    fixture.objects[30] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>";
    fixture.objects[34] =
        "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /AP << /N << /On 31 0 R /Off 32 0 R >> /D 33 0 R >> >>";
    fixture.streams[31] = {"/Subtype /Form /BBox [0 0 1 1] /Resources << >>", "1 0 0 rg 0 0 m f"};
    fixture.streams[32] = {"/Subtype /Form /BBox [0 0 1 1] /Resources << >>", "0 g 0 0 m f zz"};
    fixture.streams[33] = {"/Subtype /Form /BBox [0 0 1 1] /Resources << >>", "0 0 0 1 k 0 0 m f /Bar ri"};
    auto run = load(fixture);
    auto summary = execute_ok(*run);
    const std::vector<std::string> expected = {
        "/DeviceRGB @ page 1/annotation 1/appearance /N path painting",
        "/DeviceGray @ page 1/annotation 1/appearance /N path painting",
        "/DeviceCMYK @ page 1/annotation 1/appearance /D path painting",
    };
    EXPECT_EQ(contexts(summary), expected);
    EXPECT_EQ(summary.undefined_operators,
              (std::map<std::string, std::string>{{"zz", "page 1/annotation 1/appearance /N"}}));
    EXPECT_EQ(summary.invalid_rendering_intents,
              (std::map<std::string, std::string>{{"Bar", "page 1/annotation 1/appearance /D"}}));
    // Each state's stream is still its own appearance use.
    ASSERT_EQ(summary.xobjects.size(), 3u);
    for (const auto& [key, use] : summary.xobjects) {
        EXPECT_TRUE(use.appearance);
        EXPECT_EQ(use.occurrences, 1u);
    }
    EXPECT_TRUE(summary.has_annotations);
    EXPECT_TRUE(summary.has_widget_annotations);
}

// --------------------------------------------------------- marked content

TEST(ContentExecutorMarkedContent, TaggingFindingsUnderPdfUaOnly) {
    struct Case {
        std::string content;
        std::vector<std::string> untagged;
        std::vector<std::string> artifacts_inside_tagged;
        std::vector<std::string> tagged_inside_artifacts;
    };
    const std::string neither = " that is neither /Artifact nor tagged real content";
    // The last case has stray EMCs before any sequence opens; they do not stop the later inline
    // image from being reported as untagged.
    const std::vector<Case> cases = {
        {"0 0 m 1 1 l S", {"page 1 contains path painting" + neither}, {}, {}},
        {"/Artifact BMC 0 0 m f EMC /P <</MCID 0>> BDC 0 0 m f EMC", {}, {}, {}},
        {"/P BMC 0 0 m f EMC /Sh sh", {"page 1 contains path painting" + neither, "page 1 contains shading" + neither},
         {}, {}},
        {"/P <</MCID 0>> BDC /Artifact BMC EMC EMC", {}, {"page 1 contains /Artifact marked content inside tagged content"},
         {}},
        {"/Artifact BMC /P <</MCID 1>> BDC EMC EMC", {}, {},
         {"page 1 contains tagged content inside /Artifact marked content"}},
        {"EMC EMC /Artifact BMC EMC BI /W 1 /H 1 ID x EI", {"page 1 contains inline image" + neither}, {}, {}},
    };
    for (bool pdfua : {false, true}) {
        for (const auto& c : cases) {
            Fixture fixture;
            fixture.pages.push_back({"", c.content});
            auto run = load(fixture);
            auto summary = execute_ok(*run, SafetyLimits{}, pdfua);
            auto expect = [&](const std::vector<std::string>& v) { return pdfua ? v : std::vector<std::string>{}; };
            EXPECT_EQ(descriptions(summary.untagged_content), expect(c.untagged)) << c.content;
            EXPECT_EQ(descriptions(summary.artifacts_inside_tagged_content), expect(c.artifacts_inside_tagged))
                << c.content;
            EXPECT_EQ(descriptions(summary.tagged_content_inside_artifacts), expect(c.tagged_inside_artifacts))
                << c.content;
            // Untagged findings name the page object, 10 0, as their object.
            for (const auto& f : summary.untagged_content) EXPECT_EQ(f.object_id, (PdfObjectId{10, 0}));
        }
    }
}

// A form drawn inside an open /Artifact sequence inherits it: its path painting is not untagged,
// and its MCID sequence is reported as tagged content inside an artifact, naming the form's object
// and marking the form as containing an MCID.
TEST(ContentExecutorMarkedContent, FormsInheritTheOpenSequencesAndRecordMcids) {
    Fixture fixture;
    fixture.pages.push_back({"/Resources << /XObject << /Fm 5 0 R >> >>", "/Artifact BMC /Fm Do EMC"});
    fixture.streams[5] = {"/Subtype /Form /Resources << >>", "0 0 m f /P <</MCID 3>> BDC EMC"};
    auto run = load(fixture);
    auto summary = execute_ok(*run, SafetyLimits{}, true);
    EXPECT_TRUE(summary.untagged_content.empty());
    EXPECT_EQ(descriptions(summary.tagged_content_inside_artifacts),
              std::vector<std::string>{"page 1/XObject /Fm contains tagged content inside /Artifact marked content"});
    EXPECT_EQ(summary.tagged_content_inside_artifacts[0].object_id, (PdfObjectId{5, 0}));
    EXPECT_TRUE(summary.form_xobjects.at({5, 0}).contains_mcid);

    ValidationFailures failures;
    validate_content_tagging(summary, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001");
}

// A page with a Type 3 font /T3 (glyph "a"), a form /Fm, a tiling pattern
// /P1 and one annotation whose normal appearance may draw the same form and
// pattern.
Fixture tagging_fixture(const std::string& page, const std::string& appearance, const std::string& glyph) {
    const std::string resources = "/Resources << /Font << /T3 6 0 R >> /XObject << /Fm 5 0 R >> "
                                  "/Pattern << /P1 7 0 R >> >>";
    Fixture fixture;
    fixture.pages.push_back({resources + " /Annots [30 0 R]", page});
    fixture.objects[6] =
        "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 20 0 R >> /Resources << >> >>";
    fixture.streams[20] = {"", glyph};
    fixture.streams[5] = {"/Subtype /Form /BBox [0 0 1 1] /Resources << >>", "0 0 m 1 1 l S"};
    fixture.streams[7] = {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                          "/Resources << >>",
                          "0 0 m f"};
    fixture.objects[30] = "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 31 0 R >> >>";
    fixture.streams[31] = {"/Subtype /Form /BBox [0 0 1 1] " + resources, appearance};
    return fixture;
}

// Appearance streams and Type 3 glyph procedures are not judged for tagging, nor is what they
// draw, even where they nest sequences badly or paint untagged. Page content and what it draws
// still are, and each untagged item is one failed check.
TEST(ContentExecutorMarkedContent, AppearancesAndGlyphsAreNotTaggedByMarkedContent) {
    struct Case {
        std::string page;
        std::string appearance;
        std::string glyph;
        std::vector<std::string> untagged;
        std::vector<std::string> artifacts_inside_tagged;
        std::vector<std::string> tagged_inside_artifacts;
    };
    const std::string neither = " that is neither /Artifact nor tagged real content";
    const std::string tagged_path = "/P <</MCID 0>> BDC 0 0 m f EMC";
    const std::string tagged_text = "/P <</MCID 0>> BDC BT /T3 1 Tf (a) Tj ET EMC";
    const std::string bad_nesting = "/Artifact BMC /P <</MCID 1>> BDC EMC EMC /P <</MCID 2>> BDC /Artifact BMC EMC EMC";
    const std::vector<Case> cases = {
        // Appearance streams, what they draw, and glyph procedures.
        {tagged_path, "0 0 m 1 1 l S BI /W 1 /H 1 ID x EI", "0 0 d0", {}, {}, {}},
        {tagged_path, bad_nesting, "0 0 d0", {}, {}, {}},
        {tagged_path, "/Fm Do /Pattern cs /P1 scn 0 0 m f", "0 0 d0", {}, {}, {}},
        {tagged_text, "", "0 0 d0 0 0 m 1 1 l f " + bad_nesting, {}, {}, {}},
        // Page content and what it draws are still judged.
        {"0 0 m f /Fm Do", "0 0 m f", "0 0 d0",
         {"page 1 contains path painting" + neither, "page 1/XObject /Fm contains path painting" + neither}, {}, {}},
        {"/Pattern cs /P1 scn 0 0 m f", "", "0 0 d0",
         {"page 1 contains path painting" + neither, "page 1/Pattern /P1 contains path painting" + neither}, {}, {}},
        {"/P <</MCID 0>> BDC /Fm Do EMC", "", "0 0 d0", {}, {}, {}},
        {"BT /T3 1 Tf (a) Tj ET", "", "0 0 d0 0 0 m f", {"page 1 contains text" + neither}, {}, {}},
        {bad_nesting, "", "0 0 d0", {}, {"page 1 contains /Artifact marked content inside tagged content"},
         {"page 1 contains tagged content inside /Artifact marked content"}},
    };
    for (const auto& c : cases) {
        auto run = load(tagging_fixture(c.page, c.appearance, c.glyph));
        auto summary = execute_ok(*run, SafetyLimits{}, true);
        const std::string label = c.page + " | " + c.appearance + " | " + c.glyph;
        EXPECT_EQ(descriptions(summary.untagged_content), c.untagged) << label;
        EXPECT_EQ(descriptions(summary.artifacts_inside_tagged_content), c.artifacts_inside_tagged) << label;
        EXPECT_EQ(descriptions(summary.tagged_content_inside_artifacts), c.tagged_inside_artifacts) << label;
        ValidationFailures failures;
        validate_content_tagging(summary, failures);
        EXPECT_EQ(failures.failed_checks,
                  c.untagged.size() + c.artifacts_inside_tagged.size() + c.tagged_inside_artifacts.size())
            << label;
        EXPECT_EQ(failures.entries.empty(), c.untagged.empty() && c.artifacts_inside_tagged.empty() &&
                                                c.tagged_inside_artifacts.empty())
            << label;
    }
}

// Though exempt from tagging, appearances and glyphs still record language failures, colour-space
// contexts and shown font bytes.
TEST(ContentExecutorMarkedContent, AppearancesAndGlyphsKeepTheirOtherFindings) {
    const std::string span = "/Span <</ActualText (y)>> BDC EMC";
    auto run = load(tagging_fixture("/P <</MCID 0>> BDC BT /T3 1 Tf (a) Tj ET EMC",
                                    "BT /T3 1 Tf (a) Tj ET " + span + " 1 0 0 rg 0 0 m f",
                                    "0 0 d0 " + span + " 0 0 0 1 k 0 0 m f"));
    auto summary = execute_ok(*run, SafetyLimits{}, true);
    EXPECT_TRUE(summary.untagged_content.empty());
    const std::string appearance = "page 1/annotation 0/appearance /N";
    const std::string glyph = "page 1/CharProc /a";
    const std::string no_lang = " has no local, inherited, or catalog /Lang";
    EXPECT_EQ(descriptions(summary.text_language_failures),
              (std::vector<std::string>{"page 1 text" + no_lang, appearance + " text" + no_lang}));
    EXPECT_EQ(descriptions(summary.span_actual_text_language_failures),
              (std::vector<std::string>{glyph + " Span marked content /ActualText" + no_lang,
                                        appearance + " Span marked content /ActualText" + no_lang}));
    const auto recorded = contexts(summary);
    for (const std::string& expected :
         {"/DeviceCMYK @ " + glyph + " path painting", "/DeviceRGB @ " + appearance + " path painting"})
        EXPECT_NE(std::find(recorded.begin(), recorded.end(), expected), recorded.end()) << expected;
    ASSERT_EQ(summary.fonts.size(), 1u);
    // The page and the appearance each show "a" with the same font object, giving a shown count of
    // 2.
    EXPECT_EQ(summary.fonts[0].shown_count, 2u);
    EXPECT_EQ(run_text(summary.fonts[0], summary.fonts[0].text_runs[0]), "a");
}

// Text passes when a /Lang comes from an enclosing sequence (the /P around the Span) or from the
// structure-tree table for this page and MCID; with neither and no catalog /Lang, it fails once.
TEST(ContentExecutorMarkedContent, TextLanguageComesFromSequencesStructureOrCatalog) {
    struct Case {
        std::string content;
        TaggedTextLanguage structure;
        std::size_t failures;
    };
    const std::vector<Case> cases = {
        {"/P <</MCID 0>> BDC BT (a) Tj ET EMC", {}, 1},
        {"/P <</MCID 0>> BDC BT (a) Tj ET EMC", {{PdfObjectId{10, 0}, 0}}, 0},
        {"/P <</Lang (en) /MCID 0>> BDC /Span <</MCID 1>> BDC BT (a) Tj ET EMC EMC", {}, 0},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.pages.push_back({"", c.content});
        auto run = load(fixture);
        auto summary = execute(*run, SafetyLimits{}, true, c.structure);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->text_language_failures.size(), c.failures) << c.content;
        for (const auto& f : summary->text_language_failures)
            EXPECT_EQ(f.description, "page 1 text has no local, inherited, or catalog /Lang");
    }
}

// ----------------------------------------------------------------- corpus

// Damaged and hostile files: execution ends with a summary or an error
// value, never a crash or a hang (either would fail the whole run).
TEST(ContentExecutorCorpus, EveryLoadableFileExecutesOrFailsCleanly) {
    const char* env = std::getenv("TARN_CORPUS_DIR");
    // The environment variable overrides the compiled-in TARN_CORPUS_DIR, and a missing directory
    // skips the test instead of failing it.
    const std::filesystem::path dir = env ? env : TARN_CORPUS_DIR;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) GTEST_SKIP() << "no corpus at " << dir;
    SafetyLimits limits;
    // 8u << 20 is 8,388,608 bytes per stream and 64u << 20 is 67,108,864 bytes in all, which keeps
    // hostile files bounded in memory.
    limits.max_decoded_stream_size = 8u << 20;
    limits.max_total_decoded_content_size = 64u << 20;
    std::size_t executed = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        pdf::LoadOptions options;
        // Lenient parsing admits damaged files; any file that still fails to load, to resolve its
        // catalog or to collect its pages is skipped before execution.
        options.mode = pdf::ParseMode::Lenient;
        options.max_decoded_stream_size = limits.max_decoded_stream_size;
        auto doc = pdf::Document::load(std::string_view(bytes), options);
        if (!doc) continue;
        auto catalog = resolve_catalog(*doc, limits.max_reference_depth);
        if (!catalog || !*catalog) continue;
        auto pages = collect_pages(*doc, *(*catalog)->dictionary, limits);
        if (!pages) continue;
        // Both modes run on each file, with a fresh cache and total each time, so the PDF/UA-only
        // paths are exercised too.
        for (bool pdfua : {false, true}) {
            ContentCache cache;
            std::size_t total = 0;
            auto summary = execute_content(*doc, *pages, cache, {}, limits, total, ContentExecutionOptions{pdfua});
            if (!summary) {
                // Only the run-ending errors of execution may come out.
                const auto& e = summary.error();
                EXPECT_TRUE(e.is<PdfError::UnexpectedObject>() || e.is<PdfError::ContentDecodeLimit>() ||
                            e.is<PdfError::TotalContentDecodeLimit>() || e.is<PdfError::FormInvocationLimit>() ||
                            e.is<PdfError::ReferenceDepth>())
                    << entry.path() << ": " << e.display();
            }
            // Successful runs are counted so the test fails if the corpus yielded no executable
            // file at all.
            executed += summary.has_value();
        }
    }
    EXPECT_GT(executed, 0u);
}

}  // namespace
}  // namespace tarn
