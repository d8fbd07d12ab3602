/*
 * Tests the validation driver end to end. finish_report turns a raw failure list into a report,
 * and remap_local_rule_id rewrites rule prefixes for the chosen profile. validate_bytes_with_mode
 * and validate_bytes_lazy run whole documents built with RawPdf, and read_file loads input under
 * the size limit. clean_pdf and without_binary_comment build one-page files that declare a profile
 * through XMP metadata, so each case changes one thing and lists the exact rules it expects. Error
 * cases check that a run returns an error instead of a report, and check that error's kind and
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/qpdf.hpp"
#include "support/metadata.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/core/driver.hpp"
#include "tarn/core/rules.hpp"

namespace tarn {
namespace {

using tarn::testing::minimal_pdf;

// Builds a conformance failure with the given rule and message and with the third argument of
// failure left empty, so tests only vary the two fields they compare.
ValidationFailure make(const char* rule, const char* message) {
    return failure(rule, message, std::nullopt, FailureCategory::Conformance);
}

// Shows three jobs of finish_report: it rewrites rule ids for the profile, sorts by rule id while
// keeping equal ids in input order, and counts failed rules by distinct id rather than by failure.
TEST(FinishReport, RemapsSortsAndCounts) {
    // Three of the five failures share one rule id, so the list has three distinct rules; the
    // repeats are out of order with the header rule so that both the sort and its stability are
    // tested.
    std::vector<ValidationFailure> failures = {
        make("PDFA1B-POST-EOF-DATA-001", "first"),
        make("PDFA1B-HEADER-001", "a"),
        make("PDFUA1-HEADER-001", "ua"),
        make("PDFA1B-POST-EOF-DATA-001", "second"),
        make("PDFA1B-POST-EOF-DATA-001", "third"),
    };
    // The two numbers are the failed-check count and the total rule count. 146 is the implemented
    // check count that profile_test gives for PDF/A-3b.
    auto report = finish_report(PdfDocument{}, ValidationProfile::PdfA3b, failures, 7, 146);
    ASSERT_EQ(report.failures.size(), 5u);
    // Under PDF/A-3b the PDFA1B- prefix becomes PDFA3B-, which also decides the sort order ahead
    // of the PDFUA1 id.
    EXPECT_EQ(report.failures[0].rule_id, "PDFA3B-HEADER-001");
    EXPECT_EQ(report.failures[1].rule_id, "PDFA3B-POST-EOF-DATA-001");
    // first, second and third keep the order they had in the input, so the sort is stable among
    // equal rule ids.
    EXPECT_EQ(report.failures[1].message, "first");
    EXPECT_EQ(report.failures[2].message, "second");
    EXPECT_EQ(report.failures[3].message, "third");
    EXPECT_EQ(report.failures[4].rule_id, "PDFUA1-HEADER-001");
    // Three distinct rule ids failed, so 146 - 3 = 143 rules passed.
    EXPECT_EQ(report.rules.failed, 3u);
    EXPECT_EQ(report.rules.passed, 143u);
    EXPECT_EQ(report.rules.total, 146u);
    // The check count is passed through as given (7) and is not derived from the five failures.
    EXPECT_EQ(report.checks.failed, 7u);
    EXPECT_FALSE(report.is_compliant);

    // With no failures the report is compliant and every one of the 134 PDF/A-1b rules counts as
    // passed.
    auto clean = finish_report(PdfDocument{}, ValidationProfile::PdfA1b, {}, 0, 134);
    EXPECT_TRUE(clean.is_compliant);
    EXPECT_EQ(clean.rules.passed, 134u);
    EXPECT_EQ(clean.rules.failed, 0u);
}

// Only an exact PDFA1B- or PDFA1A- prefix, hyphen included, is rewritten to the profile's own
// prefix, whichever of the two it was. PDFUA1 ids are untouched, and so are PDFA1B ids under
// PDF/UA-1.
TEST(FinishReport, RuleIdentifierRemapping) {
    struct Case {
        ValidationProfile profile;
        const char* in;
        const char* out;
    };
    // PDFA1BX-001 lacks the hyphen after the prefix, so it stays as it is even under PDF/A-2b.
    const Case cases[] = {
        {ValidationProfile::PdfA1b, "PDFA1B-HEADER-001", "PDFA1B-HEADER-001"},
        {ValidationProfile::PdfA1a, "PDFA1A-LANG-001", "PDFA1A-LANG-001"},
        {ValidationProfile::PdfA2u, "PDFA1B-HEADER-001", "PDFA2U-HEADER-001"},
        {ValidationProfile::PdfA2a, "PDFA1A-LANG-001", "PDFA2A-LANG-001"},
        {ValidationProfile::PdfA3a, "PDFA1B-X-001", "PDFA3A-X-001"},
        {ValidationProfile::PdfA2b, "PDFUA1-HEADER-001", "PDFUA1-HEADER-001"},
        {ValidationProfile::PdfA2b, "PDFA1BX-001", "PDFA1BX-001"},
        {ValidationProfile::PdfUa1, "PDFA1B-HEADER-001", "PDFA1B-HEADER-001"},
    };
    // Streaming the input id after a failing expectation shows which case failed.
    for (const auto& c : cases) EXPECT_EQ(remap_local_rule_id(c.profile, c.in), c.out) << c.in;
}

// A complete trailer /ID entry with two identifiers, appended to every trailer here so that the
// trailer-identifier rule passes.
constexpr const char* kId = "/ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]";

// A one-page document that declares `profile` and passes every rule
// implemented so far (its only drawing is marked as an artifact, so PDF/UA
// finds no untagged content).
std::string clean_pdf(ValidationProfile profile) {
    using namespace tarn::testing;
    // The default RawPdf header is the one that carries the binary comment; without_binary_comment
    // replaces it to drop that line.
    RawPdf pdf;
    // Object 1 links the metadata in object 5, which declares the profile. That is what lets a run
    // with no explicit profile find one, and it is why the documents have five objects.
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + metadata_entry(5) + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .stream(4, "", "/Artifact BMC 0 0 m 10 10 l S EMC")
        .stream(5, metadata_dictionary(), xmp_packet(xmp_declaring(profile)))
        .xref(std::string("/Root 1 0 R ") + kId)
        .startxref();
    return pdf.str();
}

// The same five-object shape as clean_pdf, except that the header has no binary comment line. The
// page also has no MediaBox or contents, and object 4 is a bare string that nothing refers to.
std::string without_binary_comment(ValidationProfile profile) {
    using namespace tarn::testing;
    // Passing the header text replaces the default one, so nothing but a newline follows the
    // version line.
    RawPdf pdf("%PDF-1.4\n");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + metadata_entry(5) + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .object(4, "(x)")
        .stream(5, metadata_dictionary(), xmp_packet(xmp_declaring(profile)))
        .xref(std::string("/Root 1 0 R ") + kId)
        .startxref();
    return pdf.str();
}

// Each case lists the exact rule ids expected, in report order, so an extra or missing failure
// fails the case.
TEST(Driver, ReportsTheHeaderRulesOfTheProfile) {
    using P = ValidationProfile;
    struct Case {
        const char* name;
        std::string bytes;
        ValidationProfile profile;
        std::vector<std::string> rules;
    };
    // A clean document gives no failures for both a PDF/A and the PDF/UA profile.
    const Case cases[] = {
        {"clean 1b", clean_pdf(P::PdfA1b), P::PdfA1b, {}},
        {"clean ua", clean_pdf(P::PdfUa1), P::PdfUa1, {}},
        // The binary comment still follows the header line, wherever it is;
        // the stored startxref misses the table by 100 bytes, so the raw scan
        // finds no trailer identifier.
        {"garbage before header 2b", std::string(100, 'x') + clean_pdf(P::PdfA2b), P::PdfA2b,
         {"PDFA2B-HEADER-001", "PDFA2B-TRAILER-ID-001"}},
        {"no binary comment 1a", without_binary_comment(P::PdfA1a), P::PdfA1a, {"PDFA1B-HEADER-BINARY-COMMENT-001"}},
        {"data after EOF 3b", clean_pdf(P::PdfA3b) + "junk", P::PdfA3b, {"PDFA3B-POST-EOF-DATA-001"}},
        {"version 2.0 ua", "%PDF-2.0" + clean_pdf(P::PdfUa1).substr(8), P::PdfUa1, {"PDFUA1-HEADER-001"}},
        {"version 2.0 1b", "%PDF-2.0" + clean_pdf(P::PdfA1b).substr(8), P::PdfA1b, {}},
    };
    for (const auto& c : cases) {
        // Exhaustive mode collects every failure. The assertion prints the error text, because a
        // run that errors returns no report.
        auto report = validate_bytes_with_mode(c.bytes, c.profile, SafetyLimits{}, ValidationMode::Exhaustive);
        ASSERT_TRUE(report) << c.name << ": " << report.error().display();
        std::vector<std::string> rules;
        for (const auto& f : report->failures) rules.push_back(f.rule_id);
        EXPECT_EQ(rules, c.rules) << c.name;
        // Every case, including the damaged ones, is still read as one page and five objects.
        EXPECT_EQ(report->document.page_count, 1u) << c.name;
        EXPECT_EQ(report->document.object_count, 5u) << c.name;
        // The lazy run is compared only on the compliance verdict, not on its failure list.
        auto lazy = validate_bytes_lazy(c.bytes, c.profile, SafetyLimits{});
        ASSERT_TRUE(lazy) << c.name;
        EXPECT_EQ(lazy->is_compliant, report->is_compliant) << c.name;
    }
}

// With no explicit profile and no declaration in the document, the run ends with a Profile error
// instead of a report.
TEST(Driver, WithoutAProfileTheDeclarationDecides) {
    auto report = validate_bytes_with_mode(minimal_pdf().str(), std::nullopt, SafetyLimits{}, ValidationMode::Exhaustive);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind(), ValidationErrorKind::Profile);
    EXPECT_EQ(report.error().display(),
              "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required");
}

// A size overrun or unparsable input ends the run with an error of its own kind; no partial report
// is returned.
TEST(Driver, ErrorsEndTheRun) {
    SafetyLimits small;
    // 300 bytes against a 100-byte limit gives the SafetyLimit error, which is reported before any
    // parsing is attempted.
    small.max_input_size = 100;
    auto too_large = validate_bytes_with_mode(std::string(300, ' '), ValidationProfile::PdfA1b, small,
                                              ValidationMode::Exhaustive);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().display(), "input is 300 bytes, exceeding the 100-byte limit");
    EXPECT_EQ(too_large.error().kind(), ValidationErrorKind::SafetyLimit);

    auto unreadable = validate_bytes_with_mode("not a pdf at all", ValidationProfile::PdfA1b, SafetyLimits{},
                                               ValidationMode::Exhaustive);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind(), ValidationErrorKind::Parser);
    // Only the prefix is checked, because the rest of the text comes from the parser.
    EXPECT_TRUE(unreadable.error().display().starts_with("PDF parser rejected the input: "));
}

// A file exactly at the limit is read, one byte over is refused with the same text that validate
// gives, and a missing file yields InputIo.
TEST(ReadFile, TheLimitAppliesBeforeReading) {
    tarn::testing::TempDir dir;
    auto path = dir.file("f.pdf");
    tarn::testing::write_file(path, std::string(100, 'a'));
    SafetyLimits limits;
    limits.max_input_size = 100;
    // 100 bytes against a limit of 100 passes, so the limit itself is allowed.
    auto exact = read_file(path.string(), limits);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 100u);
    limits.max_input_size = 99;
    auto over = read_file(path.string(), limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().display(), "input is 100 bytes, exceeding the 99-byte limit");
    // The text comes from the system error message followed by the errno value.
    auto missing = read_file(dir.file("nope.pdf").string(), SafetyLimits{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ValidationErrorKind::InputIo);
    EXPECT_EQ(missing.error().display(), "could not read input: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tarn
