/*
 * Runs font inspection end to end. Each test builds a one-page PDF from a Fixture, loads it,
 * collects the pages and executes their content to gather font uses. It then passes those uses to
 * inspect and compares the RuleFailure descriptions in the chosen lists of the resulting
 * FontEmbeddingSummary. The stream tests drive the Scanner and FontStreamCache directly, to check
 * that a shared program is decoded once and that decoded bytes are charged against the content
 * budget. The last tests feed hand-built summaries to the rule validators, to check which rule ids
 * each profile emits and in what order.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/content/executor.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/fonts/inspection.hpp"
#include "tarn/fonts/rules.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;

// One page (object 10, content 11) whose resources name `fonts` (resource
// name to object text); objects below 10 other than 1 and 2 are free.
struct Fixture {
    // Maps a resource name to its value text, which is either a reference such as "5 0 R" or an
    // inline dictionary. Being a std::map, it writes the names in sorted order.
    std::map<std::string, std::string> fonts;
    std::string content;
    // Maps an object number to its body text. These are written after objects 1, 2, 10 and 11.
    std::map<std::uint32_t, std::string> objects;
    // Maps a stream object number to a pair: extra dictionary entries first, then the stream data.
    std::map<std::uint32_t, std::pair<std::string, std::string>> streams;

    // Writes the catalog, the page tree, page 10 and its content stream 11, then the fixture's own
    // objects and streams. The xref call is given /Root 1 0 R for the trailer.
    std::string build() const {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
        std::string resources = "<< /Font << ";
        for (const auto& [name, object] : fonts) resources += "/" + name + " " + object + " ";
        resources += ">> >>";
        pdf.object(10, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /Resources " + resources + " >>");
        pdf.stream(11, "", content);
        for (const auto& [number, body] : objects) pdf.object(number, body);
        for (const auto& [number, s] : streams) pdf.stream(number, s.first, s.second);
        pdf.xref("/Root 1 0 R").startxref();
        return pdf.str();
    }
};

// Returned through unique_ptr, so the bytes, document and content keep fixed addresses once built.
// The stream-sharing test passes &use pointers into content. fonts starts as an empty summary, so
// it holds a value before inspect runs.
struct Inspected {
    std::string bytes;
    std::optional<pdf::Document> document;
    ContentExecutionSummary content;
    PdfResult<FontEmbeddingSummary> fonts{FontEmbeddingSummary{}};
};

// The pipeline order matters: the document must load before the catalog and pages resolve, and
// inspect reads the font uses that content execution recorded. The last argument tells inspect
// whether content used no fonts at all, which the no-text test relies on.
std::unique_ptr<Inspected> inspect_fixture(const Fixture& fixture, const SafetyLimits& limits = {}) {
    auto run = std::make_unique<Inspected>();
    run->bytes = fixture.build();
    auto doc = pdf::Document::load(std::string_view(run->bytes), pdf::LoadOptions{});
    EXPECT_TRUE(doc) << doc.error().message;
    run->document.emplace(std::move(*doc));
    auto catalog = resolve_catalog(*run->document, 32);
    auto pages = collect_pages(*run->document, *(*catalog)->dictionary, limits);
    EXPECT_TRUE(pages);
    ContentCache cache;
    std::size_t total = 0;
    auto content = execute_content(*run->document, *pages, cache, {}, limits, total, ContentExecutionOptions{});
    EXPECT_TRUE(content) << content.error().display();
    run->content = std::move(*content);
    run->fonts = inspect(*run->document, run->content, limits, run->content.fonts.empty());
    return run;
}

// Records a test failure when inspection failed, then returns a static empty summary, so callers
// can keep reading lists without touching an error value.
const FontEmbeddingSummary& ok(const Inspected& run) {
    EXPECT_TRUE(run.fonts) << run.fonts.error().display();
    static const FontEmbeddingSummary empty;
    return run.fonts ? *run.fonts : empty;
}

// Keeps list order, so comparing against an expected vector also checks that the findings are
// sorted.
std::vector<std::string> texts(const std::vector<RuleFailure>& list) {
    std::vector<std::string> out;
    for (const RuleFailure& f : list) out.push_back(f.description);
    return out;
}

// Selects /F1 and shows three bytes in the default rendering mode, which is a visible use that the
// embedding check considers.
const std::string kShow = "BT /F1 12 Tf (abc) Tj ET";
// A clear-text header followed by a "currentfile eexec" line. The header test below expects this
// form to count as embedded.
const std::string kType1Program = "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\ncurrentfile eexec\n";

// ------------------------------------------------------ dictionary checks

TEST(FontDictionary, WidthEntriesAndTypesPerSubtype) {
    using L = std::vector<RuleFailure> FontEmbeddingSummary::*;
    // Each case names only the lists it checks. Lists that are not named are left unchecked for
    // that case.
    struct Case {
        const char* name;
        std::string font;
        std::vector<std::pair<L, std::vector<std::string>>> expected;
    };
    // There are 94 widths. FirstChar 32 to LastChar 126 needs 126 - 32 + 1 = 95, one too many,
    // while 33 to 126 needs exactly 94.
    std::string ninety_four = "[";
    for (int i = 0; i < 94; ++i) ninety_four += "500 ";
    ninety_four += "]";
    // Further rules these cases pin down: a standard 14 name as Type1 demands no widths but is
    // still reported as not embedded. LastChar 32 below FirstChar 33 is rejected even though the
    // formula gives 0 to match an empty array. The full 64-bit extremes must not overflow while
    // computing the count. A real 32.0 is not an integer. Type3 needs no BaseFont and no program.
    // An unknown subtype is skipped. A subset prefix needs six uppercase letters before '+'.
    const std::vector<Case> cases = {
        {"standard 14 Type1 needs no widths",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         {{&FontEmbeddingSummary::invalid_first_chars, {}},
          {&FontEmbeddingSummary::invalid_widths, {}},
          {&FontEmbeddingSummary::failures, {"font object 5 0"}}}},
        {"the same font as TrueType needs all three",
         "<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         {{&FontEmbeddingSummary::invalid_first_chars, {"font object 5 0 has a missing or invalid /FirstChar"}},
          {&FontEmbeddingSummary::invalid_last_chars, {"font object 5 0 has a missing or invalid /LastChar"}},
          {&FontEmbeddingSummary::invalid_widths,
           {"font object 5 0 has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}}}},
        {"one width too few",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 126 /Widths " + ninety_four + " >>",
         {{&FontEmbeddingSummary::invalid_widths,
           {"font object 5 0 has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}}}},
        {"exact width count",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 33 /LastChar 126 /Widths " + ninety_four + " >>",
         {{&FontEmbeddingSummary::invalid_widths, {}}}},
        {"LastChar one below FirstChar with empty widths",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 33 /LastChar 32 /Widths [] >>",
         {{&FontEmbeddingSummary::invalid_widths,
           {"font object 5 0 has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}}}},
        {"extreme values do not overflow",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar -9223372036854775808 "
         "/LastChar 9223372036854775807 /Widths [] >>",
         {{&FontEmbeddingSummary::invalid_widths,
           {"font object 5 0 has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}}}},
        {"a real FirstChar is no integer",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32.0 /LastChar 32 /Widths [1] >>",
         {{&FontEmbeddingSummary::invalid_first_chars, {"font object 5 0 has a missing or invalid /FirstChar"}}}},
        {"missing and wrong /Type",
         "<< /Type /Fnt /Subtype /Type1 /BaseFont /Helvetica >>",
         {{&FontEmbeddingSummary::invalid_types, {"font object 5 0 has a missing or invalid /Type instead of /Font"}}}},
        {"Type3 needs no BaseFont but widths",
         "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> /Encoding << >> >>",
         {{&FontEmbeddingSummary::invalid_base_fonts, {}},
          {&FontEmbeddingSummary::invalid_first_chars, {"font object 5 0 has a missing or invalid /FirstChar"}},
          {&FontEmbeddingSummary::failures, {}}}},
        {"TrueType without BaseFont",
         "<< /Type /Font /Subtype /TrueType /FirstChar 97 /LastChar 97 /Widths [1] /Encoding /WinAnsiEncoding >>",
         {{&FontEmbeddingSummary::invalid_base_fonts, {"font object 5 0 has a missing or invalid /BaseFont"}}}},
        {"an unknown subtype is ignored entirely",
         "<< /Subtype /Type7 >>",
         {{&FontEmbeddingSummary::invalid_types, {}}, {&FontEmbeddingSummary::failures, {}}}},
        {"a subset Type1 without CharSet",
         "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Foo /FirstChar 97 /LastChar 97 /Widths [1] "
         "/FontDescriptor 6 0 R >>",
         {{&FontEmbeddingSummary::invalid_type1_subset_charsets,
           {"font object 5 0 is a Type1 subset without a descriptor /CharSet string"}}}},
        {"a lower-case prefix is no subset name",
         "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEf+Foo /FirstChar 97 /LastChar 97 /Widths [1] >>",
         {{&FontEmbeddingSummary::invalid_type1_subset_charsets, {}}}},
    };
    for (const Case& c : cases) {
        // Object 6 has no /CharSet and no font file. Only the subset cases refer to it.
        Fixture fixture;
        fixture.fonts["F1"] = "5 0 R";
        fixture.objects[5] = c.font;
        fixture.objects[6] = "<< /Type /FontDescriptor /FontName /ABCDEF+Foo /Flags 32 >>";
        fixture.content = kShow;
        auto run = inspect_fixture(fixture);
        const FontEmbeddingSummary& summary = ok(*run);
        // summary.*list reads the list chosen by the member pointer in the case.
        for (const auto& [list, expected] : c.expected) EXPECT_EQ(texts(summary.*list), expected) << c.name;
    }
}

TEST(FontDictionary, FontFileSubtypes) {
    // pdfa1 and pdfa2 are the expected texts of the PDF/A-1 and PDF/A-2 subtype lists
    // respectively.
    struct Case {
        std::string subtype;
        std::vector<std::string> pdfa1;
        std::vector<std::string> pdfa2;
    };
    // Type1C and CIDFontType0C pass both lists, OpenType fails only the PDF/A-1 list, and an
    // unknown name fails both. For the reference case, /Subtype points to object 7, and the report
    // names the resolved value /Indirect.
    const std::vector<Case> cases = {
        {"/Type1C", {}, {}},
        {"/CIDFontType0C", {}, {}},
        {"/OpenType", {"font object 5 0 uses unsupported embedded font subtype /OpenType"}, {}},
        {"/Foo", {"font object 5 0 uses unsupported embedded font subtype /Foo"},
         {"font object 5 0 uses unsupported embedded font subtype /Foo"}},
        {"7 0 R", {"font object 5 0 uses unsupported embedded font subtype /Indirect"},
         {"font object 5 0 uses unsupported embedded font subtype /Indirect"}},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.fonts["F1"] = "5 0 R";
        fixture.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>";
        fixture.objects[6] = "<< /Type /FontDescriptor /FontFile3 8 0 R >>";
        fixture.objects[7] = "/Indirect";
        // The stream data is not a real program, so in every case the font is also reported as not
        // embedded, whatever its subtype.
        fixture.streams[8] = {"/Subtype " + c.subtype, "not a font"};
        fixture.content = kShow;
        auto run = inspect_fixture(fixture);
        const FontEmbeddingSummary& summary = ok(*run);
        EXPECT_EQ(texts(summary.invalid_font_file_subtypes), c.pdfa1) << c.subtype;
        EXPECT_EQ(texts(summary.invalid_font_file_subtypes_pdfa2), c.pdfa2) << c.subtype;
        EXPECT_EQ(texts(summary.failures), std::vector<std::string>{"font object 5 0"}) << c.subtype;
    }
}

// ----------------------------------------------------- embedding check

TEST(FontEmbedding, Type1ProgramHeadersAndSegments) {
    // embedded is true when inspection reports no font failure at all.
    struct Case {
        std::string program;
        bool embedded;
    };
    // Only a %!PS-AdobeFont header followed somewhere by eexec passes, even with no newline
    // between them. A %!FontType1 header, a header without eexec, and empty data fail. The
    // segmented binary form passes when a second segment follows the first, but not with the first
    // segment alone.
    const std::vector<Case> cases = {
        {kType1Program, true},
        {"%!FontType1-1.0: Test\ncurrentfile eexec\n", false},
        {"%!PS-AdobeFont", false},  // no eexec
        {"%!PS-AdobeFonteexec", true},
        {std::string("\x80\x01\x05\x00\x00\x00%!PS-\x80\x02\x01\x00\x00\x00x", 18), true},
        {std::string("\x80\x01\x05\x00\x00\x00%!PS-", 11), false},
        {"", false},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.fonts["F1"] = "5 0 R";
        fixture.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>";
        // /FontFile2 points to a string, not a stream, so the verdict in each case comes from the
        // /FontFile stream.
        fixture.objects[6] = "<< /Type /FontDescriptor /FontFile2 9 0 R /FontFile 8 0 R >>";
        fixture.objects[9] = "(not a stream)";
        fixture.streams[8] = {"", c.program};
        fixture.content = kShow;
        auto run = inspect_fixture(fixture);
        EXPECT_EQ(ok(*run).failures.empty(), c.embedded) << c.program;
    }
}

TEST(FontEmbedding, VisibilityComesFromTheFirstUse) {
    struct Case {
        std::string content;
        bool reported;
    };
    // Only the rendering mode at the font's first use counts. Starting in mode 3 and switching to
    // 0 is not reported, while starting in 0 and switching to 3 is. Modes 2 and 7 are treated as
    // visible here.
    const std::vector<Case> cases = {
        {"BT /F1 1 Tf 3 Tr (a) Tj 0 Tr (b) Tj ET", false},
        {"BT /F1 1 Tf (a) Tj 3 Tr (b) Tj ET", true},
        {"BT /F1 1 Tf 2 Tr (a) Tj ET", true},
        {"BT /F1 1 Tf 7 Tr (a) Tj ET", true},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.fonts["F1"] = "5 0 R";
        fixture.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        fixture.content = c.content;
        auto run = inspect_fixture(fixture);
        EXPECT_EQ(ok(*run).failures.size(), c.reported ? 1u : 0u) << c.content;
    }
}

TEST(FontEmbedding, FailuresAreSortedByObject) {
    // Content order is F3 (inline), then F1 (object 7), then F2 (object 5). Failures still come
    // out inline first, then object 5, then object 7.
    Fixture fixture;
    fixture.fonts["F1"] = "7 0 R";
    fixture.fonts["F2"] = "5 0 R";
    fixture.fonts["F3"] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    fixture.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    fixture.objects[7] = "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>";
    fixture.content = "BT /F3 1 Tf (a) Tj /F1 1 Tf (a) Tj /F2 1 Tf (b) Tj ET";
    auto run = inspect_fixture(fixture);
    const auto& failures = ok(*run).failures;
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_FALSE(failures[0].object_id.has_value());
    EXPECT_EQ(failures[1].description, "font object 5 0");
    EXPECT_EQ(failures[2].description, "font object 7 0");
}

// A 100-byte program against a 64-byte decode limit. Even a font drawn only in mode 3, and a
// program reached only through a descendant CIDFont, are decoded, and going over the limit fails
// the whole inspection rather than adding a finding.
TEST(FontEmbedding, DecodeLimitEndsTheRunForEveryFontKind) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = 64;
    const std::string big(100, 'x');
    struct Case {
        const char* name;
        std::string content;
        std::string font;
    };
    // Object 7 is used only by the descendant case. Both cases reach descriptor 6 and its stream
    // 8.
    const std::vector<Case> cases = {
        {"invisible font", "BT /F1 1 Tf 3 Tr (a) Tj ET",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>"},
        {"descendant", "BT /F1 1 Tf <0001> Tj ET",
         "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [7 0 R] >>"},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.fonts["F1"] = "5 0 R";
        fixture.objects[5] = c.font;
        fixture.objects[6] = "<< /Type /FontDescriptor /FontFile 8 0 R >>";
        fixture.objects[7] = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo /FontDescriptor 6 0 R >>";
        fixture.streams[8] = {"", big};
        fixture.content = c.content;
        auto run = inspect_fixture(fixture, limits);
        ASSERT_FALSE(run->fonts) << c.name;
        EXPECT_EQ(run->fonts.error().display(), "embedded font program exceeds the decoded-size limit of 64 bytes")
            << c.name;
    }
}

// The descriptor reference passes through objects 6, 7 and 8 before reaching a dictionary at 9.
// With a depth limit of 3, inspection fails with a ReferenceDepth error instead of a finding.
TEST(FontEmbedding, ReferenceChainsOverTheDepthLimitEndTheRun) {
    SafetyLimits limits;
    limits.max_reference_depth = 3;
    Fixture fixture;
    fixture.fonts["F1"] = "5 0 R";
    fixture.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>";
    fixture.objects[6] = "7 0 R";
    fixture.objects[7] = "8 0 R";
    fixture.objects[8] = "9 0 R";
    fixture.objects[9] = "<< /Type /FontDescriptor >>";
    fixture.content = kShow;
    auto run = inspect_fixture(fixture, limits);
    ASSERT_FALSE(run->fonts);
    EXPECT_TRUE(std::holds_alternative<PdfError::ReferenceDepth>(run->fonts.error().value()));
}

// Fonts 5 and 7 have different descriptors, 6 and 9, that both point at stream 8. The content
// repeats both uses 50 times.
TEST(FontStreams, SharedProgramIsDecodedOncePerRun) {
    Fixture fixture;
    fixture.fonts["F1"] = "5 0 R";
    fixture.fonts["F2"] = "7 0 R";
    fixture.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /A /FirstChar 97 /LastChar 97 /Widths [1] "
                         "/FontDescriptor 6 0 R >>";
    fixture.objects[6] = "<< /Type /FontDescriptor /FontFile 8 0 R >>";
    fixture.objects[7] = "<< /Type /Font /Subtype /Type1 /BaseFont /B /FirstChar 97 /LastChar 97 /Widths [1] "
                         "/FontDescriptor 9 0 R >>";
    fixture.objects[9] = "<< /Type /FontDescriptor /FontFile 8 0 R >>";
    fixture.streams[8] = {"", kType1Program};
    std::string content;
    for (int i = 0; i < 50; ++i) content += "BT /F1 1 Tf (a) Tj /F2 1 Tf (a) Tj ET\n";
    fixture.content = content;
    auto run = inspect_fixture(fixture);
    ASSERT_TRUE(run->fonts);

    // The scanner keeps references to the limits and the findings.
    const SafetyLimits limits;
    // A fresh scan starting from a decoded total of 0, separate from the inspection run above, so
    // the counts below cover only this scan.
    FontEmbeddingSummary findings;
    fonts::Scanner scanner(*run->document, limits, 0, findings);
    // Every use is recorded before inspect_rendered runs. The last argument points into
    // run->content, which stays alive for the whole test.
    for (const FontUse& use : run->content.fonts)
        ASSERT_TRUE(scanner.record_font({use.key, &use.object, use.description}, use.first_rendering_mode,
                                        use.counted_bytes(), &use));
    ASSERT_TRUE(scanner.inspect_rendered({}));
    // Embedding, presence and names all read the one program.
    EXPECT_EQ(scanner.streams().decode_count(), 1u);
    EXPECT_EQ(scanner.streams().decoded_total(), kType1Program.size());
}

// Checks the budget at the edge: 40 bytes already counted plus a 100-byte stream is exactly 140. A
// limit of 140 accepts it, and 139 rejects it with the message below.
TEST(FontStreams, RunningTotalSharesTheContentBudget) {
    RawPdf pdf;
    pdf.stream(1, "", std::string(100, 'x'));
    pdf.xref("").startxref();
    const std::string bytes = pdf.str();
    auto doc = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{});
    ASSERT_TRUE(doc);
    const pdf::Stream& stream = *doc->find(pdf::ObjectId{1, 0})->as_stream();
    for (const std::size_t budget : {std::size_t{140}, std::size_t{139}}) {
        SafetyLimits limits;
        limits.max_total_decoded_content_size = budget;
        // Content decoding already counted 40 bytes.
        FontStreamCache cache(*doc, limits, 40);
        // The stream is keyed by its object id. The second request for the same id returns from
        // the cache and leaves the total at 140.
        auto first = cache.bytes(PdfObjectId{1, 0}, stream);
        if (budget == 140) {
            ASSERT_TRUE(first);
            // The same stream again counts nothing more.
            EXPECT_TRUE(cache.bytes(PdfObjectId{1, 0}, stream));
            EXPECT_EQ(cache.decoded_total(), 140u);
        } else {
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error().display(),
                      "decoded content and retained font streams exceed the total decoded-size limit of 139 bytes");
        }
    }
}

// ------------------------------------------------------ composite fonts

const std::string kCidFont = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo "
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> >>";

// The CIDFont in kCidFont declares GB1 Supplement 4 and has no descriptor, so every case also
// reports the descendant as not embedded. The PDF/A-1 list compares only Registry and Ordering.
// The PDF/A-2 and PDF/UA lists also compare Supplement, and the two agree in every case.
TEST(CompositeFont, CmapEmbeddingAndSystemInfo) {
    const std::string registry_text =
        "font object 5 0 has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap";
    const std::string supplement_text =
        "font object 5 0 has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and "
        "CMap";
    const std::string not_embedded = "font object 5 0 uses a non-Identity CMap that is not embedded";
    struct Case {
        const char* name;
        std::string encoding;
        std::vector<std::string> unembedded;
        std::vector<std::string> unembedded_predefined;
        std::vector<std::string> pdfa1_info;
        std::vector<std::string> pdfa2_info;
    };
    // Identity CMaps, given by name or through a reference, raise nothing. A predefined name goes
    // to the predefined list, while an unknown, stored or missing encoding goes to the other list.
    // The embedded stream 8 matches Registry and Ordering but has Supplement 2, so only the
    // Supplement-aware lists report it.
    const std::vector<Case> cases = {
        {"Identity-H", "/Identity-H", {}, {}, {}, {}},
        {"Identity-V through a reference", "9 0 R", {}, {}, {}, {}},
        // The stored GB1 CMap has a lower Supplement than the CIDFont's 4.
        {"predefined, not embedded", "/GBK-EUC-H", {}, {not_embedded}, {}, {supplement_text}},
        {"unknown name", "/MyCMap", {not_embedded}, {}, {registry_text}, {supplement_text}},
        // Stored, but not one of the names PDF itself lists: not predefined;
        // its text still gives the Japan1 collection.
        {"stored Unicode mapping resource", "/Adobe-Japan1-UCS2", {not_embedded}, {}, {registry_text},
         {supplement_text}},
        {"missing encoding", "", {not_embedded}, {}, {registry_text}, {supplement_text}},
        {"embedded, Supplement 2 under 4", "8 0 R", {}, {}, {}, {supplement_text}},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.fonts["F1"] = "5 0 R";
        fixture.objects[5] = "<< /Type /Font /Subtype /Type0 /BaseFont /Foo " +
                             (c.encoding.empty() ? "" : "/Encoding " + c.encoding) + " /DescendantFonts [6 0 R] >>";
        fixture.objects[6] = kCidFont;
        fixture.objects[9] = "/Identity-V";
        fixture.streams[8] = {"/Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) "
                              "/Supplement 2 >>",
                              "/CIDInit /ProcSet findresource begin\n1 begincodespacerange <00> <FF> "
                              "endcodespacerange\n1 begincidrange <00> <FF> 0 endcidrange\nend"};
        fixture.content = "BT /F1 1 Tf <0001> Tj ET";
        auto run = inspect_fixture(fixture);
        const FontEmbeddingSummary& summary = ok(*run);
        EXPECT_EQ(texts(summary.unembedded_cmaps), c.unembedded) << c.name;
        EXPECT_EQ(texts(summary.unembedded_predefined_cmaps), c.unembedded_predefined) << c.name;
        EXPECT_EQ(texts(summary.incompatible_type0_system_info), c.pdfa1_info) << c.name;
        EXPECT_EQ(texts(summary.incompatible_type0_system_info_pdfa2), c.pdfa2_info) << c.name;
        EXPECT_EQ(texts(summary.incompatible_type0_system_info_pdfua1), c.pdfa2_info) << c.name;
        // The descendant is checked like any font: not embedded, visible.
        EXPECT_EQ(texts(summary.failures), std::vector<std::string>{"descendant font object 6 0"}) << c.name;
    }
}

// The embedded CMap's CMapName is Identity-H, so it is taken as Identity. Its /WMode, its
// unresolvable /UseCMap and its CID 70000 then raise no finding.
TEST(CompositeFont, EmbeddedCmapNamedIdentityEndsTheChecks) {
    Fixture fixture;
    fixture.fonts["F1"] = "5 0 R";
    fixture.objects[5] = "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding 8 0 R /DescendantFonts [6 0 R] >>";
    fixture.objects[6] = kCidFont;
    fixture.streams[8] = {"/Type /CMap /CMapName /Identity-H /WMode 1 /UseCMap /Nope",
                          "1 begincidrange <0000> <FFFF> 70000 endcidrange"};
    fixture.content = "BT /F1 1 Tf <0001> Tj ET";
    auto run = inspect_fixture(fixture);
    const FontEmbeddingSummary& summary = ok(*run);
    EXPECT_TRUE(summary.invalid_cmap_references.empty());
    EXPECT_TRUE(summary.invalid_cmap_wmodes.empty());
    EXPECT_TRUE(summary.incompatible_type0_system_info_pdfa2.empty());
}

// Descendant 6 carries a subset prefix. The finding appears only when its descriptor lacks
// /CIDSet, and it names the Type0 font 5, not the descendant.
TEST(CompositeFont, SubsetDescendantNeedsCidSet) {
    for (const bool with_cid_set : {false, true}) {
        Fixture fixture;
        fixture.fonts["F1"] = "5 0 R";
        fixture.objects[5] =
            "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [6 0 R] >>";
        fixture.objects[6] = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Foo /FontDescriptor 7 0 R >>";
        fixture.objects[7] = std::string("<< /Type /FontDescriptor ") + (with_cid_set ? "/CIDSet 8 0 R" : "") + " >>";
        fixture.streams[8] = {"", "\xff"};
        fixture.content = "BT /F1 1 Tf <0001> Tj ET";
        auto run = inspect_fixture(fixture);
        const auto expected = with_cid_set ? std::vector<std::string>{}
                                           : std::vector<std::string>{
                                                 "font object 5 0 has a CIDFont subset without a descriptor /CIDSet "
                                                 "stream"};
        EXPECT_EQ(texts(ok(*run).missing_cid_subset_cidsets), expected);
    }
}

// Font 5 lists itself as its own descendant. Inspection must still finish, and the Type0 font is
// not reported as missing a program. F2's inline descendant has no object id, so its failure is
// described by page and resource name.
TEST(CompositeFont, DescendantReferringBackIsRecordedOnce) {
    Fixture fixture;
    fixture.fonts["F1"] = "5 0 R";
    fixture.fonts["F2"] = "<< /Type /Font /Subtype /Type0 /BaseFont /Bar /Encoding /Identity-H "
                          "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Bar >>] >>";
    fixture.objects[5] = "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [5 0 R] >>";
    fixture.content = "BT /F1 1 Tf <0001> Tj /F2 1 Tf <0001> Tj ET";
    auto run = inspect_fixture(fixture);
    const FontEmbeddingSummary& summary = ok(*run);
    // Only the direct descendant of F2 is a font that needs a program.
    EXPECT_EQ(texts(summary.failures),
              std::vector<std::string>{"direct descendant font of page 1 font /F2"});
    EXPECT_FALSE(summary.failures[0].object_id.has_value());
}

// ----------------------------------------------------- no fonts shown

TEST(FontInspection, WithoutTextOnlyTheDocumentWideFindingsRemain) {
    // F1 has no widths, but since no text is shown it is not reported.
    Fixture fixture;
    fixture.fonts["F1"] = "5 0 R";
    fixture.objects[5] = "<< /Type /Font /Subtype /TrueType >>";
    std::string nesting;
    // 30 nested q operators. The non-empty check below shows they exceed the nesting limit, and
    // the summary copies the finding from the content summary.
    for (int i = 0; i < 30; ++i) nesting += "q ";
    for (int i = 0; i < 30; ++i) nesting += "Q ";
    fixture.content = nesting;
    // An unused embedded CMap with a CID above 65535.
    fixture.streams[8] = {"/Type /CMap /CMapName /Big", "1 begincidchar <01> 70000 endcidchar"};
    auto run = inspect_fixture(fixture);
    const FontEmbeddingSummary& summary = ok(*run);
    EXPECT_TRUE(summary.invalid_widths.empty());
    EXPECT_EQ(summary.excessive_graphics_state_nesting, run->content.excessive_graphics_state_nesting);
    EXPECT_FALSE(summary.excessive_graphics_state_nesting.empty());
    EXPECT_EQ(texts(summary.oversized_cmap_cids),
              std::vector<std::string>{"embedded CMap stream 8 0 contains a CID greater than 65,535"});
}

// ---------------------------------------------------------------- rules

TEST(FontRules, ListsFeedTheirRulesPerProfile) {
    // Each list holds the same finding. The expected vectors show which lists each profile turns
    // into rules, and in what order they are appended. The same TrueType list gives an ENCODING
    // rule under PDF/A-1b and a CMAP rule under PDF/A-2b, which still uses PDFA1B ids.
    FontEmbeddingSummary summary;
    const RuleFailure finding{PdfObjectId{5, 0}, "font object 5 0 x"};
    summary.invalid_nonsymbolic_truetype_cmaps = {finding};
    summary.missing_cid_subset_cidsets = {finding};
    summary.unembedded_cmaps = {finding};
    summary.unembedded_predefined_cmaps = {finding};
    summary.invalid_font_file_subtypes = {finding};
    summary.invalid_cmap_references = {finding};
    summary.failures = {finding, RuleFailure{PdfObjectId{6, 0}, "font object 6 0"}};

    // PDF/UA has its own validator. The PDF/A profiles run the dictionary validator and then the
    // mapping validator, so their ids appear in that order.
    const auto rule_ids = [&](ValidationProfile profile) {
        ValidationFailures failures;
        if (profile == ValidationProfile::PdfUa1) {
            validate_pdfua_fonts(summary, failures);
        } else {
            validate_font_dictionaries(summary, profile, failures);
            validate_pdfa_font_mappings(summary, profile, failures);
        }
        std::vector<std::string> ids;
        for (const auto& f : failures.entries) ids.push_back(f.rule_id);
        return ids;
    };
    EXPECT_EQ(rule_ids(ValidationProfile::PdfA1b),
              (std::vector<std::string>{"PDFA1B-FONT-FILE-SUBTYPE-001", "PDFA1B-CID-SUBSET-CIDSET-001",
                                        "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "PDFA1B-CMAP-EMBEDDING-001",
                                        "PDFA1B-FONT-EMBEDDING-001"}));
    EXPECT_EQ(rule_ids(ValidationProfile::PdfA2b),
              (std::vector<std::string>{"PDFA1B-CMAP-EMBEDDING-001", "PDFA1B-CMAP-REFERENCE-001",
                                        "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", "PDFA1B-FONT-EMBEDDING-001"}));
    EXPECT_EQ(rule_ids(ValidationProfile::PdfUa1),
              (std::vector<std::string>{"PDFUA1-FONT-EMBEDDING-001", "PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001",
                                        "PDFUA1-CMAP-EMBEDDING-001", "PDFUA1-CMAP-REFERENCE-001"}));

    ValidationFailures embedding;
    // Two findings give one entry: the message wraps the first finding's description, the object
    // id is dropped, and failed_checks still counts 2.
    validate_font_embedding(summary.failures, embedding);
    ASSERT_EQ(embedding.entries.size(), 1u);
    EXPECT_EQ(embedding.entries[0].message, "font program is not embedded for font object 5 0 x");
    EXPECT_FALSE(embedding.entries[0].object_id.has_value());
    EXPECT_EQ(embedding.failed_checks, 2u);
}

TEST(FontRules, PdfUaGlyphPresenceJoinsAndSortsBothLists) {
    // The two glyph lists merge into one rule. Sorting by object puts object 4 first, its
    // description becomes the message, and failed_checks counts both findings.
    FontEmbeddingSummary summary;
    summary.missing_truetype_glyphs = {{PdfObjectId{9, 0}, "font object 9 0 a"}};
    summary.missing_type1_glyphs = {{PdfObjectId{4, 0}, "font object 4 0 b"}};
    ValidationFailures failures;
    validate_pdfua_fonts(summary, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFUA1-FONT-GLYPH-PRESENCE-001");
    EXPECT_EQ(failures.entries[0].message, "font object 4 0 b");
    EXPECT_EQ(failures.failed_checks, 2u);
}

}  // namespace
}  // namespace tarn
