/*
 * Tests the check that flags PDF names whose decoded bytes are not UTF-8, covering font /BaseFont
 * names and Separation and DeviceN colourants. Each case writes raw objects into a minimal
 * document through document_with, loads it, and compares the RuleFailure list that
 * unicode_names::inspect returns, including its order. Further tests cover a reference cycle
 * reported as a ReferenceDepth error and the byte-level is_valid_utf8 predicate. They also cover
 * how validate_unicode_names folds name findings and separately supplied structure-type findings
 * into one rule entry.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/core/pdf_text.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/fonts/unicode_names.hpp"

namespace tarn {
namespace {

using namespace std::string_literals;
using tarn::testing::RawPdf;
using unicode_names::kBaseFontText;
using unicode_names::kDeviceNText;
using unicode_names::kSeparationText;

// A catalog (1) and an empty page tree (2) around the objects of a case.
std::string document_with(const std::map<std::uint32_t, std::string>& objects) {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // The map iterates in ascending object number; cases use numbers from 5 up, leaving 1 and 2 to
    // the catalog and page tree.
    for (const auto& [number, body] : objects) pdf.object(number, body);
    pdf.xref("/Root 1 0 R").startxref();
    return pdf.str();
}

// Loads the generated bytes and runs the name inspection with the given limits. A load failure is
// recorded as a test failure and answered with an empty summary, so the caller's later assertions
// still run instead of reading an empty result.
PdfResult<UnicodeNameSummary> inspect_objects(const std::map<std::uint32_t, std::string>& objects,
                                              const SafetyLimits& limits = {}) {
    const std::string bytes = document_with(objects);
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{});
    EXPECT_TRUE(document) << document.error().message;
    if (!document) return UnicodeNameSummary{};
    return unicode_names::inspect(*document, limits);
}

// Expected finding for an object at generation 0, which is how every object here is written.
RuleFailure at(std::uint32_t number, std::string_view text) {
    return RuleFailure{PdfObjectId{number, 0}, std::string(text)};
}

// One table row: a label for SCOPED_TRACE, the objects added beside the catalog and page tree, and
// the exact findings in the order inspect must return them.
struct NameCase {
    const char* name;
    std::map<std::uint32_t, std::string> objects;
    std::vector<RuleFailure> expected;
};

TEST(UnicodeNames, FindsNamesThatAreNotUtf8) {
    // Names use #XX escapes, so the check sees the decoded bytes: /A#C0#AF is an overlong pair,
    // /Bad#ED#A0#80 a surrogate, /#F4#90#80#80 lies above U+10FFFF. Strings with the same bytes,
    // and /BaseFont outside a /Type /Font dictionary, are not checked. DeviceN [/Cyan /#FE
    // /#E2#82] yields two findings, one for the invalid lead byte and one for the truncated
    // sequence.
    const std::vector<NameCase> cases = {
        {"ASCII and multibyte names pass",
         {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Caf#C3#A9-Bold >>"},
          {6, "[/Separation /#E2#82#ACSpot /DeviceCMYK 7 0 R]"},
          {7, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>"},
          {8, "[/DeviceN [/Cyan /#F0#9F#98#80] /DeviceCMYK 7 0 R]"}},
         {}},
        {"font /BaseFont", {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial#FF >>"}}, {at(5, kBaseFontText)}},
        {"only font dictionaries",
         {{5, "<< /Type /FontDescriptor /FontName /Arial#FF /BaseFont /Arial#FF >>"},
          {6, "<< /Subtype /Type1 /BaseFont /Arial#FF >>"},
          {7, "<< /Type /Font /BaseFont (Arial\xFF) >>"}},
         {}},
        {"font nested in a page's resources",
         {{5, "<< /Type /Page /Resources << /Font << /F1 << /Type /Font /BaseFont /A#C0#AF >> >> >> >>"}},
         {at(5, kBaseFontText)}},
        {"/Type and /BaseFont through references",
         {{5, "<< /Type 6 0 R /BaseFont 7 0 R >>"}, {6, "/Font"}, {7, "/Bad#ED#A0#80"}},
         {at(5, kBaseFontText)}},
        {"Separation colourant",
         {{5, "[/Separation /Spot#FE /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]"}},
         {at(5, kSeparationText)}},
        {"Separation nested in an image stream's dictionary",
         {{5, "<< /Type /XObject /Subtype /Image /ColorSpace [/Indexed [/Separation /#F4#90#80#80 /DeviceGray "
              "null] 1 <00FF>] /Length 0 >>\nstream\n\nendstream"}},
         {at(5, kSeparationText)}},
        {"Separation colourant through a reference", {{5, "[/Separation 6 0 R /DeviceGray null]"}, {6, "/#80"}},
         {at(5, kSeparationText)}},
        {"the family through a reference", {{5, "[6 0 R /Spot#FF /DeviceGray null]"}, {6, "/Separation"}},
         {at(5, kSeparationText)}},
        {"DeviceN colourants, one finding each",
         {{5, "[/DeviceN [/Cyan /#FE /#E2#82] /DeviceCMYK null]"}}, {at(5, kDeviceNText), at(5, kDeviceNText)}},
        {"DeviceN names through a reference",
         {{5, "[/DeviceN 6 0 R /DeviceCMYK null]"}, {6, "[/Magenta /#C1#BF]"}},
         {at(5, kDeviceNText)}},
        {"DeviceN inside a Colorants dictionary's Separation",
         {{5, "[/DeviceN [/Spot] /DeviceCMYK null << /Colorants << /Spot [/Separation /Spot#FF /DeviceCMYK null] >> "
              ">>]"}},
         {at(5, kSeparationText)}},
        {"values of other kinds are not names",
         {{5, "[/Separation (Spot\xFF) /DeviceGray null]"}, {6, "[/DeviceN (x) /DeviceCMYK null]"},
          {7, "[/Separation]"}, {8, "[(Separation) /#FF]"}, {9, "<< /Type /Font >>"}},
         {}},
        {"sorted by object",
         {{9, "[/Separation /#FF /DeviceGray null]"}, {5, "<< /Type /Font /BaseFont /#FF >>"},
          {7, "[/DeviceN [/#FF] /DeviceGray null]"}, {6, "[/Separation /#FF /DeviceGray null]"}},
         {at(5, kBaseFontText), at(6, kSeparationText), at(7, kDeviceNText), at(9, kSeparationText)}},
        {"sorted by text within an object",
         {{5, "<< /Type /Font /BaseFont /#FF /Resources << /ColorSpace << /CS0 [/Separation /#FF /DeviceGray null] "
              "/CS1 [/DeviceN [/#FF] /DeviceGray null] >> >> >>"}},
         {at(5, kDeviceNText), at(5, kSeparationText), at(5, kBaseFontText)}},
    };
    // ASSERT_TRUE leaves the whole test on the first inspect error, skipping later cases; the
    // trace names the failing one.
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = inspect_objects(c.objects);
        ASSERT_TRUE(summary) << summary.error().display();
        EXPECT_EQ(summary->failures, c.expected);
    }
}

// Objects 6 and 7 refer to each other, so the reference from object 5 never resolves to a direct
// value, and inspect must return a ReferenceDepth error instead of a summary.
TEST(UnicodeNames, ReferenceCycleIsAnError) {
    // Through a /BaseFont, and through the first element of an array that
    // could be a colour space.
    for (const auto& first : {"<< /Type /Font /BaseFont 6 0 R >>", "[6 0 R /Spot]"}) {
        SCOPED_TRACE(first);
        const auto summary = inspect_objects({{5, first}, {6, "7 0 R"}, {7, "6 0 R"}});
        ASSERT_FALSE(summary);
        EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>());
    }
}

// Checks is_valid_utf8 on raw bytes, apart from name decoding: boundary code points pass, while
// lone continuations, overlong forms, surrogates, values above U+10FFFF, invalid lead bytes,
// truncations and bad continuation bytes fail.
TEST(UnicodeNames, StrictUtf8) {
    // The "\0"s literal is a std::string of length one holding a NUL byte; a plain "\0" would give
    // an empty string, so that case shows an embedded NUL is valid.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"Helvetica", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xED\x9F\xBF", true},       // U+D7FF
        {"\xEE\x80\x80", true},       // U+E000
        {"\0"s, true},
        {"\x80", false},              // continuation without lead
        {"\xC0\xAF", false},          // overlong
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x9F\xBF", false},      // overlong three-byte
        {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte
        {"\xED\xA0\x80", false},      // U+D800
        {"\xED\xBF\xBF", false},      // U+DFFF
        {"\xF4\x90\x80\x80", false},  // U+110000
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xE2\x82", false},          // truncated
        {"A\xC3", false},
        {"\xC3\x41", false},          // bad continuation
        {"\xE2\x82\x41", false},
        {"\xF0\x9F\x98\x41", false},
    };
    for (const auto& [text, valid] : cases) {
        // PrintToString escapes the bytes so the trace identifies the failing case.
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(is_valid_utf8(text), valid);
    }
}

TEST(UnicodeNames, RuleAggregatesTheFindings) {
    const std::string rule = "PDFA1B-UNICODE-NAME-001";
    {
        ValidationFailures failures;
        // No findings in either input add no entry.
        validate_unicode_names(UnicodeNameSummary{}, {}, failures);
        EXPECT_TRUE(failures.entries.empty());
    }
    {
        ValidationFailures failures;
        // A single finding becomes one entry under the rule, keeping its message and object.
        validate_unicode_names(UnicodeNameSummary{{at(5, kBaseFontText)}}, {}, failures);
        ASSERT_EQ(failures.entries.size(), 1u);
        EXPECT_EQ(failures.entries[0], failure(rule, std::string(kBaseFontText), PdfObjectId{5, 0},
                                               FailureCategory::Conformance));
    }
    {
        ValidationFailures failures;
        validate_unicode_names(UnicodeNameSummary{{at(5, kBaseFontText), at(6, kSeparationText)}}, {}, failures);
        // Two findings still give one entry: it keeps the first message but drops the object id,
        // while failed_checks counts both.
        ASSERT_EQ(failures.entries.size(), 1u);
        EXPECT_EQ(failures.entries[0],
                  failure(rule, std::string(kBaseFontText), std::nullopt, FailureCategory::Conformance));
        EXPECT_EQ(failures.failed_checks, 2u);
    }
    {
        // Structure-type names follow the document's own, in one failure.
        ValidationFailures failures;
        const std::vector<RuleFailure> types{at(9, "a structure element /S name is not valid UTF-8")};
        validate_unicode_names(UnicodeNameSummary{}, types, failures);
        ASSERT_EQ(failures.entries.size(), 1u);
        EXPECT_EQ(failures.entries[0], failure(rule, "a structure element /S name is not valid UTF-8",
                                               PdfObjectId{9, 0}, FailureCategory::Conformance));
        // With findings in both inputs, the summary's message leads the single entry and
        // failed_checks counts 1 + 1 = 2.
        ValidationFailures joined;
        validate_unicode_names(UnicodeNameSummary{{at(5, kBaseFontText)}}, types, joined);
        ASSERT_EQ(joined.entries.size(), 1u);
        EXPECT_EQ(joined.entries[0].message, kBaseFontText);
        EXPECT_EQ(joined.failed_checks, 2u);
    }
}

}  // namespace
}  // namespace tarn
