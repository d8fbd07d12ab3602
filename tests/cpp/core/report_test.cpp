/*
 * Exercises the report layer: the ordering of rule failures, the text form of a validation failure
 * and its category, the JSON string escaper with its handling of invalid UTF-8, and a
 * ValidationReport written as JSON, as a JSON record and as text. The fixture sample_report builds
 * one failing PDF/A-2b report that several tests copy and then alter, so its counts and its single
 * header failure recur across expected strings. Expected outputs are exact strings, so key order,
 * separators and spacing are part of what is checked.
 */
#include "tarn/core/report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarn {
namespace {

using Id = PdfObjectId;

// Failures without an object sort before any with one. Ids compare by object number, then by
// generation. Equal ids fall back to a byte-wise comparison of the description, so an uppercase
// letter precedes a lowercase one and a string precedes the same string extended by a space.
TEST(RuleFailure, OrdersByObjectIdThenDescriptionBytes) {
    // Listed in the expected order.
    const std::vector<RuleFailure> sorted = {
        {std::nullopt, "a"},
        {std::nullopt, "page 1 z"},
        {Id{1, 0}, "z"},
        {Id{1, 5}, "a"},
        {Id{2, 0}, "B"},
        {Id{2, 0}, "a"},
        {Id{2, 0}, "a "},
        {Id{2, 0}, "\xC3\xA9"},  // bytes from 0x80 sort after ASCII
        {Id{70000, 0}, ""},
    };
    std::vector<RuleFailure> shuffled(sorted.rbegin(), sorted.rend());
    // Reversing and then rotating by four leaves the input neither sorted nor simply reversed, so
    // the sort has to place every entry itself.
    std::rotate(shuffled.begin(), shuffled.begin() + 4, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, sorted);
}

// The object suffix is added only when an id is present, and the message is copied as it is.
// Quotes and a trailing newline stay, and an empty message leaves two spaces after the colon. The
// largest unsigned 32-bit object number and 16-bit generation print in full as plain decimals.
TEST(ValidationFailure, DisplayWithAndWithoutObject) {
    const struct {
        ValidationFailure failure;
        std::string text;
    } cases[] = {
        {{"PDFA1B-HEADER-001", "the file must start with a PDF header", std::nullopt,
          FailureCategory::Conformance},
         "[PDFA1B-HEADER-001] Conformance: the file must start with a PDF header"},
        {{"PDFA1B-METADATA-001", "font object 12 0 lacks \"x\"\n", Id{12, 0},
          FailureCategory::Metadata},
         "[PDFA1B-METADATA-001] Metadata: font object 12 0 lacks \"x\"\n (object 12 0)"},
        {{"PDFUA1-TABLE-KIDS-001", "", Id{4294967295u, 65535}, FailureCategory::Conformance},
         "[PDFUA1-TABLE-KIDS-001] Conformance:  (object 4294967295 65535)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.failure.display(), c.text);
    }
    // display gives the capitalised category name used in failure text; as_str gives the lowercase
    // one that appears as the JSON category value.
    EXPECT_EQ(display(FailureCategory::Metadata), "Metadata");
    EXPECT_EQ(display(FailureCategory::Conformance), "Conformance");
    EXPECT_EQ(as_str(FailureCategory::Metadata), "metadata");
    EXPECT_EQ(as_str(FailureCategory::Conformance), "conformance");
}

TEST(Json, StringEscaping) {
    const struct {
        std::string input;
        std::string json;
    } cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir\\a.pdf", R"("C:\\dir\\a.pdf")"},
        {"a/b", R"("a/b")"},  // solidus stays
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01\x0b\x1b\x1f", R"("\u0001\u000b\u001b\u001f")"},
        {"\x7f ", "\"\x7f \""},  // DEL is not a control character here
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(json_string(c.input), c.json);
    }
}

// A byte that can never start a sequence, or a lead byte whose next byte is outside the range
// allowed after it, yields one replacement per byte. A valid prefix cut short by the end of input,
// or by a byte that cannot continue it, yields a single replacement, and the byte that stopped it
// is decoded afresh.
TEST(Json, InvalidUtf8BecomesOneReplacementPerMaximalInvalidSubsequence) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"ascii", "ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"\x80", fffd},                       // lone continuation byte
        {"\xC0\xAF", fffd + fffd},            // overlong lead bytes are never valid
        {"\xE0\x80\x80", fffd + fffd + fffd}, // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd}, // UTF-16 surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xE2\x82", fffd},                   // truncated at the end: one replacement
        {"\xE2\x82" "A", fffd + "A"},         // truncated before ASCII
        {"\xF0\x9F\x98" "\xC3\xA9", fffd + "\xC3\xA9"},
        {"a\xFE" "b\xFF", "a" + fffd + "b" + fffd},
    };
    for (const auto& c : cases) {
        // PrintToString shows the raw bytes in escaped form, so a failing case can be told apart
        // even though its input is not valid text.
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(json_string(c.input), "\"" + c.expected + "\"");
    }
}

// Builds a non-compliant report with rules as total 144, passed 143, failed 1, plus one failed
// check and one conformance failure without an object id. The source is left unset, so callers add
// it through with_source when the JSON should carry a file key.
ValidationReport sample_report() {
    ValidationReport report;
    report.profile = ValidationProfile::PdfA2b;
    report.is_compliant = false;
    report.rules = {144, 143, 1};
    report.checks = {1};
    report.document.version = "1.7";
    report.document.page_count = 3;
    report.document.object_count = 42;
    report.failures.push_back({"PDFA2B-HEADER-001",
                               "the file must start with a PDF header in the form %PDF-n.m",
                               std::nullopt, FailureCategory::Conformance});
    return report;
}

// with_source puts the file key first. object_id is written as an explicit null, not left out,
// when the failure has no object.
TEST(ValidationReport, JsonOfTheDocumentedShape) {
    const ValidationReport report = ValidationReport::with_source(sample_report(), "a.pdf");
    EXPECT_EQ(report.to_json(),
              R"({"file":"a.pdf","profile":"2b","compliant":false,"rules":{"total":144,)"
              R"("passed":143,"failed":1},"checks":{"failed":1},"failures":[{"rule":)"
              R"("PDFA2B-HEADER-001","message":"the file must start with a PDF header in the )"
              R"(form %PDF-n.m","object_id":null,"category":"conformance"}]})");
}

// Without a source the file key is left out entirely. Failures keep insertion order, and an object
// id becomes a nested object with object_number and generation. The message's quote, backslash and
// newline go through the same escaping as json_string.
TEST(ValidationReport, JsonWithoutSourceObjectIdsAndEscapedMessages) {
    ValidationReport report = sample_report();
    report.profile = ValidationProfile::PdfUa1;
    report.checks = {2};
    report.failures.push_back({"PDFUA1-LANG-001", "say \"hi\"\\\n", Id{12, 3},
                               FailureCategory::Metadata});
    EXPECT_EQ(report.to_json(),
              R"({"profile":"ua1","compliant":false,"rules":{"total":144,"passed":143,)"
              R"("failed":1},"checks":{"failed":2},"failures":[{"rule":"PDFA2B-HEADER-001",)"
              R"("message":"the file must start with a PDF header in the form %PDF-n.m",)"
              R"("object_id":null,"category":"conformance"},{"rule":"PDFUA1-LANG-001",)"
              R"("message":"say \"hi\"\\\n","object_id":{"object_number":12,"generation":3},)"
              R"("category":"metadata"}]})");
}

// A default ValidationReport is compliant and has no failed checks, so only the profile and rule
// counts need setting to get this output.
TEST(ValidationReport, JsonOfACompliantReportHasAnEmptyFailureList) {
    ValidationReport report;
    report.profile = ValidationProfile::PdfA1a;
    report.rules = {140, 140, 0};
    EXPECT_EQ(report.to_json(),
              R"({"profile":"1a","compliant":true,"rules":{"total":140,"passed":140,)"
              R"("failed":0},"checks":{"failed":0},"failures":[]})");
}

TEST(ValidationReport, JsonReportRecord) {
    const ValidationReport report =
        ValidationReport::with_source(sample_report(), "dir/\xFF" "name.pdf");
    // The source keeps the file system's bytes; only the JSON turns them to text.
    EXPECT_EQ(report.source, "dir/\xFF" "name.pdf");
    // The record copies profile, compliance, counts and failures one by one, so each field is
    // checked on its own rather than through the JSON text.
    const JsonValidationReport json = ValidationReport::json_report(report);
    EXPECT_EQ(json.file, "dir/\xEF\xBF\xBD" "name.pdf");
    EXPECT_EQ(json.profile, ValidationProfile::PdfA2b);
    EXPECT_FALSE(json.compliant);
    EXPECT_EQ(json.rules, (ValidationCounts{144, 143, 1}));
    EXPECT_EQ(json.checks, (ValidationCheckCounts{1}));
    ASSERT_EQ(json.failures.size(), 1u);
    EXPECT_EQ(json.failures[0].rule, "PDFA2B-HEADER-001");
    EXPECT_EQ(json.failures[0].category, FailureCategory::Conformance);

    // Keys whose value is absent: file, rules and checks vanish, profile is null.
    const JsonValidationReport bare{std::nullopt, std::nullopt, true, std::nullopt,
                                    std::nullopt, {}};
    // The six initialisers are, in order, file, profile, compliant, rules, checks and failures,
    // and the JSON keeps that key order for the keys it writes.
    EXPECT_EQ(bare.to_json(), R"({"profile":null,"compliant":true,"failures":[]})");
}

// Text output is a family line, then profile, result, rules, checks and document lines, then one
// line per failure in insertion order. A report without failures says no failures in implemented
// checks instead of passed.
TEST(ValidationReport, TextRendering) {
    ValidationReport failed = sample_report();
    failed.checks = {3};
    failed.failures.push_back({"PDFA2B-XMP-001", "say \"hi\"\\ here", Id{12, 0},
                               FailureCategory::Metadata});

    ValidationReport compliant;
    compliant.profile = ValidationProfile::PdfUa1;
    compliant.rules = {104, 104, 0};
    compliant.document.version = "1.4";
    compliant.document.page_count = 1;
    compliant.document.object_count = 7;

    const struct {
        const char* name;
        // Each case holds a reference, so both reports are locals declared before the array and
        // outlive the loop.
        const ValidationReport& report;
        std::string text;
    } cases[] = {
        {"failed PDF/A", failed,
         "PDF/A validation\n"
         "Profile: PDF/A-2b\n"
         "Result: failed\n"
         "Rules: 143 passed, 1 failed, 144 total\n"
         "Checks: 3 failed\n"
         "Document: PDF 1.7, 3 page(s), 42 object(s)\n"
         "[PDFA2B-HEADER-001] Conformance: the file must start with a PDF header in the form "
         "%PDF-n.m\n"
         "[PDFA2B-XMP-001] Metadata: say \"hi\"\\ here (object 12 0)\n"},
        {"compliant PDF/UA", compliant,
         "PDF/UA validation\n"
         "Profile: PDF/UA-1\n"
         "Result: no failures in implemented checks\n"
         "Rules: 104 passed, 0 failed, 104 total\n"
         "Checks: 0 failed\n"
         "Document: PDF 1.4, 1 page(s), 7 object(s)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.report.display(), c.text);
    }
}

}  // namespace
}  // namespace tarn
