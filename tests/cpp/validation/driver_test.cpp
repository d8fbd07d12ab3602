/*
 * Tests the validation driver whole and in parts. Raw PDF bytes built with RawPdf and the metadata
 * helpers go through validate_bytes_with_mode in exhaustive mode and through validate_bytes_lazy,
 * and the tests compare the rule identifiers, counts, verdicts and errors that come back.
 * finish_report and remap_local_rule_id are checked on hand-made failure lists. The preflight
 * tests start from facts that pass, break one condition at a time, and require that
 * collect_validation_failures then reports something too. read_file is checked for its size limit
 * on a regular file and on a named pipe.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "support/qpdf.hpp"
#include "support/metadata.hpp"
#include "tarn/validation/collection.hpp"
#include "tarn/validation/inspection_summary.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/validation/driver.hpp"
#include "tarn/validation/collection.hpp"

namespace tarn {
namespace {

using tarn::testing::minimal_pdf;

// Builds a conformance failure with no location, so the tests below vary only the rule identifier
// and the message.
ValidationFailure make(const char* rule, const char* message) {
    return failure(rule, message, std::nullopt, FailureCategory::Conformance);
}

TEST(FinishReport, RemapsSortsAndCounts) {
    std::vector<ValidationFailure> failures = {
        make("PDFA1B-POST-EOF-DATA-001", "first"),
        make("PDFA1B-HEADER-001", "a"),
        make("PDFUA1-HEADER-001", "ua"),
        make("PDFA1B-POST-EOF-DATA-001", "second"),
        make("PDFA1B-POST-EOF-DATA-001", "third"),
    };
    // Under PdfA3b the PDF/A-1b identifiers take the profile's prefix and the failures are sorted
    // by identifier, while the three sharing one identifier keep their input order. The rules
    // tally counts distinct failed identifiers: header, post-EOF data and the PDF/UA header make
    // 3, so passed is 146 - 3 = 143. The checks count is the 7 passed in, unchanged.
    auto report = finish_report(PdfDocument{}, ValidationProfile::PdfA3b, failures, 7, 146);
    ASSERT_EQ(report.failures.size(), 5u);
    EXPECT_EQ(report.failures[0].rule_id, "PDFA3B-HEADER-001");
    EXPECT_EQ(report.failures[1].rule_id, "PDFA3B-POST-EOF-DATA-001");
    EXPECT_EQ(report.failures[1].message, "first");
    EXPECT_EQ(report.failures[2].message, "second");
    EXPECT_EQ(report.failures[3].message, "third");
    EXPECT_EQ(report.failures[4].rule_id, "PDFUA1-HEADER-001");
    EXPECT_EQ(report.rules.failed, 3u);
    EXPECT_EQ(report.rules.passed, 143u);
    EXPECT_EQ(report.rules.total, 146u);
    EXPECT_EQ(report.checks.failed, 7u);
    EXPECT_FALSE(report.is_compliant);

    // With no failures the report is compliant and every one of the 134 rules counts as passed.
    auto clean = finish_report(PdfDocument{}, ValidationProfile::PdfA1b, {}, 0, 134);
    EXPECT_TRUE(clean.is_compliant);
    EXPECT_EQ(clean.rules.passed, 134u);
    EXPECT_EQ(clean.rules.failed, 0u);
}

TEST(FinishReport, RuleIdentifierRemapping) {
    struct Case {
        ValidationProfile profile;
        const char* in;
        const char* out;
    };
    // The PDF/A-1 prefix, at either the A or the B level, becomes the PDF/A profile's own prefix
    // only when a hyphen follows it. PDF/UA identifiers, and any identifier under the PDF/UA
    // profile, are left as they are.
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
    for (const auto& c : cases) EXPECT_EQ(remap_local_rule_id(c.profile, c.in), c.out) << c.in;
}

// Trailer /ID entry given to every hand-built document, so the trailer identifier rules pass
// unless a case moves the table away from its stored offset.
constexpr const char* kId = "/ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]";

// The catalog entries of a tagged document, written directly so the object
// count stays that of the bare document.
constexpr const char* kTagged =
    " /MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >>"
    " /StructTreeRoot << /Type /StructTreeRoot >>";

// A one-page document that declares `profile` and passes every rule
// implemented so far (its only drawing is marked as an artifact, so PDF/UA
// finds no untagged content).
std::string clean_pdf(ValidationProfile profile) {
    using namespace tarn::testing;
    // Objects 1 to 5 are the catalog, page tree, page, content stream and XMP stream. The driver
    // cases rely on there being exactly five objects and one page.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + metadata_entry(5) + kTagged + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .stream(4, "", "/Artifact BMC 0 0 m 10 10 l S EMC")
        .stream(5, metadata_dictionary(), xmp_packet(xmp_declaring(profile)))
        .xref(std::string("/Root 1 0 R ") + kId)
        .startxref();
    return pdf.str();
}

std::string without_binary_comment(ValidationProfile profile) {
    using namespace tarn::testing;
    // The header is only the version line, so no binary comment follows it. Object 4 is a bare
    // string rather than content, so the document still has the five objects every driver case
    // checks for.
    RawPdf pdf("%PDF-1.4\n");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + metadata_entry(5) + kTagged + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .object(4, "(x)")
        .stream(5, metadata_dictionary(), xmp_packet(xmp_declaring(profile)))
        .xref(std::string("/Root 1 0 R ") + kId)
        .startxref();
    return pdf.str();
}

TEST(Driver, ReportsTheHeaderRulesOfTheProfile) {
    using P = ValidationProfile;
    struct Case {
        const char* name;
        std::string bytes;
        ValidationProfile profile;
        std::vector<std::string> rules;
    };
    // Each case lists the rule identifiers the exhaustive run must report, in report order; an
    // empty list means compliant. The version cases replace the first eight bytes, the length of
    // "%PDF-2.0", so every stored offset stays right. Version 2.0 is a header failure under PDF/UA
    // but not under PDF/A-1b.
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
        // Every case must parse, so each broken condition shows up as a failure in the report
        // rather than as an error.
        auto report = validate_bytes_with_mode(c.bytes, c.profile, SafetyLimits{}, ValidationMode::Exhaustive);
        ASSERT_TRUE(report) << c.name << ": " << report.error().display();
        std::vector<std::string> rules;
        // Identifiers are collected in report order, which finish_report has already sorted.
        for (const auto& f : report->failures) rules.push_back(f.rule_id);
        EXPECT_EQ(rules, c.rules) << c.name;
        // Page and object counts come from the parsed model and are the same for every case, the
        // garbage-prefixed one included.
        EXPECT_EQ(report->document.page_count, 1u) << c.name;
        EXPECT_EQ(report->document.object_count, 5u) << c.name;
        // The lazy run only has to agree on the verdict, not on the list of failures.
        auto lazy = validate_bytes_lazy(c.bytes, c.profile, SafetyLimits{});
        ASSERT_TRUE(lazy) << c.name;
        EXPECT_EQ(lazy->is_compliant, report->is_compliant) << c.name;
    }
}

TEST(Driver, WithoutAProfileTheDeclarationDecides) {
    // With no profile given, the profile must come from the document's XMP declaration.
    // minimal_pdf has none, so the run ends with a Profile error instead of a report.
    auto report = validate_bytes_with_mode(minimal_pdf().str(), std::nullopt, SafetyLimits{}, ValidationMode::Exhaustive);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind(), ValidationErrorKind::Profile);
    EXPECT_EQ(report.error().display(),
              "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required");
}

// A catalog entry or Info entry whose value is null, directly or through a
// reference, is the same as no entry; a dictionary in its place is a real,
// wrong value.
TEST(Driver, NullEntriesAreAbsent) {
    using namespace tarn::testing;
    // Takes the catalog's /Metadata value as text and object 12 separately, so the same reference
    // can point at null or at a dictionary.
    auto without_declaration = [](const std::string& metadata_value, const std::string& object_12) {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata " + metadata_value + " >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .object(12, object_12)
            .xref(std::string("/Root 1 0 R ") + kId)
            .startxref();
        return pdf.str();
    };
    struct DeclarationCase {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // A null, whether written directly or reached through object 12, gives the same no-declaration
    // error as a missing entry. A dictionary instead gives an error for an unparsable declaration.
    const DeclarationCase declarations[] = {
        {"direct null", without_declaration("null", "(unused)"),
         "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required"},
        {"null object", without_declaration("12 0 R", "null"),
         "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required"},
        {"dictionary", without_declaration("12 0 R", "<< /Type /Metadata >>"),
         "document has an invalid validation profile declaration: XMP metadata could not be parsed: required object "
         "has an unexpected type: Metadata is not a stream"},
    };
    for (const auto& c : declarations) {
        auto report = validate_bytes_with_mode(c.bytes, std::nullopt, SafetyLimits{}, ValidationMode::Exhaustive);
        ASSERT_FALSE(report) << c.name;
        EXPECT_EQ(report.error().display(), c.error) << c.name;
    }

    // An Info /Title that is null has no XMP counterpart to match; a real
    // title without one still fails.
    auto with_info_title = [](const std::string& object_7) {
        // The Info /Title points at object 7, whose text each call supplies, and the XMP packet
        // declares PDF/A-1b.
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + metadata_entry(5) + " >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .stream(5, metadata_dictionary(), xmp_packet(xmp_declaring(ValidationProfile::PdfA1b)))
            .object(6, "<< /Title 7 0 R >>")
            .object(7, object_7)
            .xref(std::string("/Root 1 0 R /Info 6 0 R ") + kId)
            .startxref();
        return pdf.str();
    };
    auto title_rules = [](const std::string& bytes) {
        // Only the Info title rules are kept, so any other failures of this sparse document do not
        // affect the comparison.
        auto report = validate_bytes_with_mode(bytes, ValidationProfile::PdfA1b, SafetyLimits{},
                                               ValidationMode::Exhaustive);
        EXPECT_TRUE(report) << report.error().display();
        std::vector<std::string> rules;
        if (report)
            for (const auto& f : report->failures)
                if (f.rule_id.starts_with("PDFA1B-INFO-TITLE")) rules.push_back(f.rule_id);
        return rules;
    };
    EXPECT_EQ(title_rules(with_info_title("null")), std::vector<std::string>{});
    EXPECT_EQ(title_rules(with_info_title("(Other)")), std::vector<std::string>{"PDFA1B-INFO-TITLE-001"});
}

// The facts of a document that meets every preflight condition of
// `profile`; each case below breaks one of them.
struct PreflightFacts {
    PdfDocument document;
    HeaderSummary header;
};

// Sets every fact the preflight reads to its passing value and fills the XMP identification for
// the profile. For PDF/A it takes the first character of the profile's name as the part and
// upper-cases the second as the conformance level. A name "2b" thus gives part "2" and level "B";
// the upper-casing assumes a lowercase ASCII letter.
PreflightFacts passing_preflight(ValidationProfile profile) {
    PreflightFacts f;
    f.header.has_valid_header = true;
    f.header.has_valid_pdfa23_header = true;
    f.header.has_binary_comment = true;
    f.header.last_trailer_id = std::string("0123456789abcdef");
    f.document.catalog_present = true;
    // Five flags in the declaration order of the metadata summary. The cases below show that
    // has_filter must stay false and subtype_is_xml true for the preflight to pass.
    f.document.catalog_metadata = {true, true, true, true, false};
    XmpMetadata xmp;
    xmp.actual_encoding_is_utf8 = true;
    xmp.dc_title_present = true;
    if (profile == ValidationProfile::PdfUa1) {
        xmp.pdfua_identification_present = true;
        xmp.pdfua_parts = {"1"};
    } else {
        const std::string name(as_str(profile));
        xmp.pdfa_identification_present = true;
        xmp.pdfa_parts = {name.substr(0, 1)};
        xmp.pdfa_conformances = {std::string(1, static_cast<char>(name[1] - 'a' + 'A'))};
    }
    f.document.xmp = xmp;
    return f;
}

TEST(Preflight, EachConditionAloneFailsIt) {
    using P = ValidationProfile;
    struct Case {
        const char* name;
        P profile;
        void (*breaks)(PreflightFacts&);
        bool fails;
    };
    // Each case breaks one fact and states whether has_preflight_failure must then be true. The
    // pairs show where profiles differ. Under 1b a non-UTF-8 packet, a failed identification
    // prefix test or conformance A do not fail it, and an identifier in the parsed trailer stands
    // in for one the raw scan missed. Under PDF/UA an encrypted document fails with permissions 0
    // but passes with 0x200.
    const Case cases[] = {
        {"nothing broken 2b", P::PdfA2b, [](PreflightFacts&) {}, false},
        {"nothing broken 1b", P::PdfA1b, [](PreflightFacts&) {}, false},
        {"nothing broken ua", P::PdfUa1, [](PreflightFacts&) {}, false},
        {"header", P::PdfA2b, [](PreflightFacts& f) { f.header.has_valid_pdfa23_header = false; }, true},
        {"post-EOF data", P::PdfA3u, [](PreflightFacts& f) { f.header.has_post_eof_data = true; }, true},
        {"trailer ID", P::PdfA2b, [](PreflightFacts& f) { f.header.last_trailer_id.reset(); }, true},
        {"trailer ID from the model suffices for 1b", P::PdfA1b,
         [](PreflightFacts& f) {
             f.header.last_trailer_id.reset();
             f.document.trailer_id = std::vector<std::string>{"a", "a"};
         },
         false},
        {"encrypted", P::PdfA2b, [](PreflightFacts& f) { f.document.encrypted = true; }, true},
        {"no catalog", P::PdfA2b, [](PreflightFacts& f) { f.document.catalog_present = false; }, true},
        {"metadata filter", P::PdfA2b, [](PreflightFacts& f) { f.document.catalog_metadata.has_filter = true; }, true},
        {"metadata subtype", P::PdfA2b, [](PreflightFacts& f) { f.document.catalog_metadata.subtype_is_xml = false; },
         true},
        {"parse error", P::PdfA2b,
         [](PreflightFacts& f) {
             f.document.xmp.reset();
             f.document.xmp_parse_error = "bad";
         },
         true},
        {"bytes attribute", P::PdfA2b, [](PreflightFacts& f) { f.document.xmp->packet_header_has_bytes = true; }, true},
        {"not UTF-8 under 2b", P::PdfA2b, [](PreflightFacts& f) { f.document.xmp->actual_encoding_is_utf8 = false; },
         true},
        {"not UTF-8 under 1b", P::PdfA1b, [](PreflightFacts& f) { f.document.xmp->actual_encoding_is_utf8 = false; },
         false},
        {"undefined property", P::PdfA2b,
         [](PreflightFacts& f) { f.document.xmp->undefined_extension_xmp_properties.insert("{x}y"); }, true},
        {"extension test", P::PdfA2b, [](PreflightFacts& f) { f.document.xmp->extension_schema_failed_tests.insert(3); },
         true},
        {"corr prefix under 2b", P::PdfA2b,
         [](PreflightFacts& f) { f.document.xmp->identification_prefix_failed_tests.insert(7); }, true},
        {"corr prefix ignored under 1b", P::PdfA1b,
         [](PreflightFacts& f) { f.document.xmp->identification_prefix_failed_tests.insert(7); }, false},
        {"two parts", P::PdfA2b, [](PreflightFacts& f) { f.document.xmp->pdfa_parts = {"2", "2"}; }, true},
        {"wrong part", P::PdfA3b, [](PreflightFacts& f) { f.document.xmp->pdfa_parts = {"2"}; }, true},
        {"A accepted under 1b", P::PdfA1b, [](PreflightFacts& f) { f.document.xmp->pdfa_conformances = {"A"}; }, false},
        {"B refused under 2u", P::PdfA2u, [](PreflightFacts& f) { f.document.xmp->pdfa_conformances = {"B"}; }, true},
        {"ua without identification", P::PdfUa1,
         [](PreflightFacts& f) { f.document.xmp->pdfua_identification_present = false; }, true},
        {"ua part 2", P::PdfUa1, [](PreflightFacts& f) { f.document.xmp->pdfua_parts = {"2"}; }, true},
        {"ua prefix", P::PdfUa1,
         [](PreflightFacts& f) { f.document.xmp->pdfua_identification_prefix_failed_tests.insert(4); }, true},
        {"ua encrypted without permission", P::PdfUa1,
         [](PreflightFacts& f) {
             f.document.encrypted = true;
             f.document.encryption_permissions = 0;
         },
         true},
        {"ua encrypted with permission", P::PdfUa1,
         [](PreflightFacts& f) {
             f.document.encrypted = true;
             f.document.encryption_permissions = 0x200;
         },
         false},
        {"ua header 2.0", P::PdfUa1, [](PreflightFacts& f) { f.header.has_valid_pdfa23_header = false; }, true},
        {"ua no title", P::PdfUa1, [](PreflightFacts& f) { f.document.xmp->dc_title_present = false; }, true},
    };
    for (const Case& c : cases) {
        // Fresh facts for every case, so one case's break never carries into the next.
        PreflightFacts facts = passing_preflight(c.profile);
        c.breaks(facts);
        EXPECT_EQ(has_preflight_failure(facts.document, facts.header, c.profile), c.fails) << c.name;
        // Each condition is the cheap form of a rule: whenever the preflight
        // fails, the collection reports something too.
        if (c.fails) {
            InspectionSummary inspections;
            inspections.header = facts.header;
            // Only the header part of the inspections is filled; the rest keep their defaults, as
            // the preflight itself sees no more than that.
            auto failures = collect_validation_failures(facts.document, inspections, c.profile,
                                                        ValidationMode::Exhaustive);
            EXPECT_FALSE(failures.entries.empty()) << c.name;
        }
    }
}

TEST(Preflight, LazyRunAnswersEarlyButStillEnforcesContentLimits) {
    using namespace tarn::testing;
    // No metadata: the preflight fails at once. Drawing a form eleven times
    // under a limit of ten ends a full run with an error; the lazy run
    // never executes content, so it answers.
    std::string draws;
    for (int i = 0; i < 11; ++i) draws += "/F Do\n";
    RawPdf forms;
    forms.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /F 5 0 R >> >> /Contents 4 0 R >>")
        .stream(4, "", draws)
        .stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 m")
        .xref(std::string("/Root 1 0 R ") + kId)
        .startxref();
    SafetyLimits ten;
    ten.max_form_invocations = 10;
    auto lazy = validate_bytes_lazy(forms.str(), ValidationProfile::PdfA2b, ten);
    ASSERT_TRUE(lazy) << lazy.error().display();
    EXPECT_FALSE(lazy->is_compliant);
    // The error replaces the report altogether, and its message names the configured limit.
    auto full = validate_bytes_with_mode(forms.str(), ValidationProfile::PdfA2b, ten, ValidationMode::Exhaustive);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().display(), "Form XObject invocations exceed the configured limit of 10");

    // Content over the decoded-size limit still raises its error.
    RawPdf big;
    big.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
        .stream(4, "", std::string(2000, ' '))
        .xref(std::string("/Root 1 0 R ") + kId)
        .startxref();
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1000;
    // 2000 decoded bytes against a limit of 1000. The lazy run ends in a SafetyLimit error even
    // though this document also lacks metadata, and its message matches the exhaustive run's word
    // for word.
    auto limited = validate_bytes_lazy(big.str(), ValidationProfile::PdfA2b, limits);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().kind(), ValidationErrorKind::SafetyLimit);
    auto exhaustive = validate_bytes_with_mode(big.str(), ValidationProfile::PdfA2b, limits, ValidationMode::Exhaustive);
    ASSERT_FALSE(exhaustive);
    EXPECT_EQ(limited.error().display(), exhaustive.error().display());
}

TEST(Driver, ErrorsEndTheRun) {
    SafetyLimits small;
    small.max_input_size = 100;
    // 300 bytes exceed the 100-byte limit, so the error is SafetyLimit and its message gives both
    // sizes.
    auto too_large = validate_bytes_with_mode(std::string(300, ' '), ValidationProfile::PdfA1b, small,
                                              ValidationMode::Exhaustive);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().display(), "input is 300 bytes, exceeding the 100-byte limit");
    EXPECT_EQ(too_large.error().kind(), ValidationErrorKind::SafetyLimit);

    // Text with no PDF structure is rejected by the parser. Only the message prefix is fixed; the
    // parser's own reason follows it.
    auto unreadable = validate_bytes_with_mode("not a pdf at all", ValidationProfile::PdfA1b, SafetyLimits{},
                                               ValidationMode::Exhaustive);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind(), ValidationErrorKind::Parser);
    EXPECT_TRUE(unreadable.error().display().starts_with("PDF parser rejected the input: "));
}

TEST(ReadFile, TheLimitAppliesBeforeReading) {
    tarn::testing::TempDir dir;
    auto path = dir.file("f.pdf");
    tarn::testing::write_file(path, std::string(100, 'a'));
    SafetyLimits limits;
    limits.max_input_size = 100;
    // A file of exactly the limit is read whole. Lowering the limit by one byte rejects it, and
    // the message gives the file's size of 100.
    auto exact = read_file(path.string(), limits);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 100u);
    limits.max_input_size = 99;
    auto over = read_file(path.string(), limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().display(), "input is 100 bytes, exceeding the 99-byte limit");
    // A missing path gives an InputIo error whose message carries the operating system's text and
    // error code.
    auto missing = read_file(dir.file("nope.pdf").string(), SafetyLimits{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ValidationErrorKind::InputIo);
    EXPECT_EQ(missing.error().display(), "could not read input: No such file or directory (os error 2)");
}

TEST(ReadFile, ReadsEveryByteOfFilesAndOfPipesThatTellNoLength) {
    tarn::testing::TempDir dir;
    std::string bytes;
    // 200,000 varied bytes, many outside ASCII, so a dropped, repeated or altered byte shows in
    // the comparison.
    for (std::size_t i = 0; i < 200'000; ++i) bytes += static_cast<char>((i * 131 + i / 977) & 0xFF);
    const auto path = dir.file("f.pdf");
    tarn::testing::write_file(path, bytes);
    auto file = read_file(path.string(), SafetyLimits{});
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, bytes);

    // A pipe's length reads as 0: everything written to it is read all the
    // same, and the limit still holds. (Reading stops at the limit, so the
    // writer may find the pipe closed: that must not end the test.)
    std::signal(SIGPIPE, SIG_IGN);
    // One limit above and one below the 200,000 bytes written. 1 << 20 is 1,048,576, so that read
    // must return every byte, while 150,000 must end in SafetyLimit.
    for (const std::size_t limit : {std::size_t{1} << 20, std::size_t{150'000}}) {
        const auto pipe = dir.file("pipe-" + std::to_string(limit));
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
        // thread. The ofstream is a temporary that closes at the end of the statement, which gives
        // the reader its end of input.
        std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
        SafetyLimits limits;
        limits.max_input_size = limit;
        auto piped = read_file(pipe.string(), limits);
        // Joined only after read_file returns, since the writer cannot finish until the reader has
        // drained or closed the pipe.
        writer.join();
        if (limit > bytes.size()) {
            ASSERT_TRUE(piped);
            EXPECT_EQ(*piped, bytes);
        } else {
            ASSERT_FALSE(piped);
            EXPECT_EQ(piped.error().kind(), ValidationErrorKind::SafetyLimit);
        }
    }
}

}  // namespace
}  // namespace tarn
