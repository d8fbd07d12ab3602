/*
 * Checks that the rules validation reports agree with what each rule family declares for each
 * profile. A global test environment installs a handler, so in every test of this binary a failure
 * that a family reports under a profile it does not declare for that rule fails the running test.
 * The tests exercise declares and the profile sets. They check that rule_identifiers lists each
 * profile's report names once and in report order, and that the wider levels check every rule of
 * their basic level. They also check that finish_report renames and orders failures the same way,
 * and that every rule failed by the repository's PDF files and an optional corpus is listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/declared_rules.hpp"
#include "tarn/validation/collection.hpp"
#include "tarn/validation/driver.hpp"

namespace tarn {
namespace {

// ADD_FAILURE marks the current test failed without stopping it, so one run can show several
// undeclared rules.
void report_undeclared(ValidationProfile profile, const ValidationFailure& failure) {
    ADD_FAILURE() << failure.rule_id << " was reported under " << as_str(profile)
                  << " by a family that does not declare it there";
}

// Every collection run by this test binary, whatever the test, checks each
// failure against the declarations of the family that reported it.
class UndeclaredRuleCheck : public ::testing::Environment {
public:
    // Installed before any test runs and removed after all of them, so the check covers collection
    // in every test of the binary.
    void SetUp() override { set_undeclared_rule_handler(&report_undeclared); }
    void TearDown() override { set_undeclared_rule_handler(nullptr); }
};

// Registering from a namespace-scope initializer adds the environment before the tests start.
// Google Test takes ownership of the object, which is why it is created with new and never deleted
// here.
[[maybe_unused]] ::testing::Environment* const kUndeclaredRuleCheck =
    ::testing::AddGlobalTestEnvironment(new UndeclaredRuleCheck);

// The identifier without its profile prefix: "HEADER-001" for
// "PDFA2B-HEADER-001".
std::string_view suffix(std::string_view id) { return id.substr(id.find('-') + 1); }

// An identifier with no hyphen keeps its whole text in suffix, because npos plus one wraps to
// zero. A set lets profiles with different prefixes be compared rule for rule, with duplicates
// collapsed.
std::set<std::string> suffixes(const std::vector<std::string>& ids) {
    std::set<std::string> out;
    for (const std::string& id : ids) out.insert(std::string(suffix(id)));
    return out;
}

TEST(DeclaredRules, DeclaresMatchesIdentifierAndProfile) {
    // Each declaration pairs an identifier with the set of profiles under which its family may
    // report it.
    constexpr DeclaredRule rules[] = {
        {"PDFA1B-HEADER-001", kPdfAProfiles},
        {"PDFA1B-XREF-STREAM-001", kPdfA1Profiles},
        {"PDFA1A-LANG-001", kPdfAAccessibleProfiles},
    };
    using P = ValidationProfile;
    struct Case {
        std::string_view id;
        ValidationProfile profile;
        bool declared;
    };
    // declares needs the exact identifier and a profile within its set; a profile-renamed name, a
    // shortened one or an empty string matches nothing.
    const Case cases[] = {
        {"PDFA1B-HEADER-001", P::PdfA3u, true},
        {"PDFA1B-HEADER-001", P::PdfUa1, false},
        {"PDFA1B-XREF-STREAM-001", P::PdfA1a, true},
        {"PDFA1B-XREF-STREAM-001", P::PdfA2b, false},
        {"PDFA1A-LANG-001", P::PdfA2a, true},
        {"PDFA1A-LANG-001", P::PdfA2u, false},
        // The renamed form is not what families report.
        {"PDFA2B-HEADER-001", P::PdfA2b, false},
        {"PDFA1B-HEADER", P::PdfA1b, false},
        {"", P::PdfA1b, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(declares(rules, c.id, c.profile), c.declared) << c.id << " " << as_str(c.profile);
    // An empty declaration list declares nothing.
    EXPECT_FALSE(declares({}, "PDFA1B-HEADER-001", P::PdfA1b));
}

TEST(DeclaredRules, ProfileSetsOfTheLevels) {
    using P = ValidationProfile;
    struct Case {
        ProfileSet set;
        std::vector<ValidationProfile> members;
    };
    // Sets combine with & for intersection and - for difference; the last case shows that every
    // PDF/A-1 profile lies inside kPdfAProfiles.
    const Case cases[] = {
        {kPdfUa1Profiles, {P::PdfUa1}},
        {kPdfA1Profiles, {P::PdfA1b, P::PdfA1a}},
        {kPdfA2Profiles, {P::PdfA2b, P::PdfA2a, P::PdfA2u}},
        {kPdfA3Profiles, {P::PdfA3b, P::PdfA3a, P::PdfA3u}},
        {kPdfA23Profiles, {P::PdfA2b, P::PdfA2a, P::PdfA2u, P::PdfA3b, P::PdfA3a, P::PdfA3u}},
        {kPdfAAccessibleProfiles, {P::PdfA1a, P::PdfA2a, P::PdfA3a}},
        {kPdfAUnicodeProfiles, {P::PdfA1a, P::PdfA2a, P::PdfA2u, P::PdfA3a, P::PdfA3u}},
        {kPdfAUnicodeProfiles & kPdfA23Profiles, {P::PdfA2a, P::PdfA2u, P::PdfA3a, P::PdfA3u}},
        {kPdfAProfiles - kPdfAAccessibleProfiles, {P::PdfA1b, P::PdfA2b, P::PdfA2u, P::PdfA3b, P::PdfA3u}},
        {kPdfA1Profiles - kPdfAProfiles, {}},
    };
    for (const Case& c : cases) {
        // Every profile is tried, so extra members are caught as well as missing ones.
        for (ValidationProfile p : all_validation_profiles) {
            const bool member = std::find(c.members.begin(), c.members.end(), p) != c.members.end();
            EXPECT_EQ(c.set.contains(p), member) << as_str(p);
        }
        EXPECT_EQ(c.set.empty(), c.members.empty());
    }
}

TEST(RuleIdentifiers, EachProfileListsItsOwnNamesOnceInReportOrder) {
    using P = ValidationProfile;
    struct Case {
        ValidationProfile profile;
        std::vector<std::string_view> prefixes;
        // Rules only some profiles check.
        std::vector<std::string_view> present;
        std::vector<std::string_view> absent;
    };
    // PdfA1a reports names with both the PDFA1B- and PDFA1A- prefixes, while each later level uses
    // only its own prefix. The absent lists name rules that other profiles check, such as the
    // cross-reference stream rule, which is listed under PdfA1b but not under PdfA2b.
    const Case cases[] = {
        {P::PdfA1b,
         {"PDFA1B-"},
         {"PDFA1B-HEADER-001", "PDFA1B-XREF-STREAM-001", "PDFA1B-INFO-TITLE-001", "PDFA1B-ID-CONFORMANCE-001"},
         {"PDFA1A-LANG-001", "PDFA1B-STREAM-FILTER-001", "PDFA1B-UNICODE-NAME-001"}},
        {P::PdfA1a,
         {"PDFA1B-", "PDFA1A-"},
         {"PDFA1B-HEADER-001", "PDFA1A-LANG-001", "PDFA1A-UNICODE-MAPPING-001", "PDFA1A-ID-CONFORMANCE-001"},
         {"PDFA1B-ID-CONFORMANCE-001", "PDFA1B-UNICODE-VALUE-001"}},
        {P::PdfA2b,
         {"PDFA2B-"},
         {"PDFA2B-HEADER-001", "PDFA2B-STREAM-FILTER-001", "PDFA2B-EMBEDDED-FILE-PDFA-001"},
         {"PDFA2B-XREF-STREAM-001", "PDFA2B-INFO-TITLE-001", "PDFA2B-LANG-001", "PDFA2B-EMBEDDED-FILE-MIME-001"}},
        {P::PdfA2a,
         {"PDFA2A-"},
         {"PDFA2A-LANG-001", "PDFA2A-UNICODE-PUA-ACTUALTEXT-001", "PDFA2A-ID-CONFORMANCE-001"},
         {"PDFA2A-INFO-TITLE-001"}},
        {P::PdfA2u,
         {"PDFA2U-"},
         {"PDFA2U-UNICODE-MAPPING-001", "PDFA2U-UNICODE-VALUE-001"},
         {"PDFA2U-LANG-001", "PDFA2U-UNICODE-PUA-ACTUALTEXT-001"}},
        {P::PdfA3b,
         {"PDFA3B-"},
         {"PDFA3B-EMBEDDED-FILE-MIME-001", "PDFA3B-FILE-SPEC-AF-RELATIONSHIP-001"},
         {"PDFA3B-EMBEDDED-FILE-PDFA-001", "PDFA3B-UNICODE-MAPPING-001"}},
        {P::PdfA3a, {"PDFA3A-"}, {"PDFA3A-STRUCT-TREE-ROLE-MAP-001", "PDFA3A-UNICODE-MAPPING-001"}, {}},
        {P::PdfA3u, {"PDFA3U-"}, {"PDFA3U-UNICODE-VALUE-001"}, {"PDFA3U-TAGGED-DOCUMENT-001"}},
        {P::PdfUa1,
         {"PDFUA1-"},
         {"PDFUA1-HEADER-001", "PDFUA1-TABLE-KIDS-001", "PDFUA1-ENCRYPTION-P-001"},
         {"PDFA1B-HEADER-001", "PDFA1B-ENCRYPTION-001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(as_str(c.profile));
        const std::vector<std::string> ids = rule_identifiers(c.profile);
        ASSERT_FALSE(ids.empty());
        // Strictly ascending: sorted as reports sort, and each once.
        EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end());
        for (const std::string& id : ids) {
            const bool prefixed = std::any_of(c.prefixes.begin(), c.prefixes.end(),
                                              [&](std::string_view p) { return id.starts_with(p); });
            EXPECT_TRUE(prefixed) << id;
        }
        for (std::string_view id : c.present) EXPECT_TRUE(std::ranges::count(ids, id) == 1) << id;
        for (std::string_view id : c.absent) EXPECT_TRUE(std::ranges::count(ids, id) == 0) << id;
    }
}

TEST(RuleIdentifiers, AccessibleAndUnicodeLevelsCheckEveryRuleOfTheirBasicLevel) {
    using P = ValidationProfile;
    struct Case {
        ValidationProfile basic;
        ValidationProfile wider;
    };
    // Each pair names a narrower and a wider level of one part. Rules are matched by their text
    // after the first hyphen, because the two profiles' names carry different prefixes.
    const Case cases[] = {
        {P::PdfA1b, P::PdfA1a}, {P::PdfA2b, P::PdfA2a}, {P::PdfA2b, P::PdfA2u}, {P::PdfA2u, P::PdfA2a},
        {P::PdfA3b, P::PdfA3a}, {P::PdfA3b, P::PdfA3u}, {P::PdfA3u, P::PdfA3a},
    };
    for (const Case& c : cases) {
        const auto basic = suffixes(rule_identifiers(c.basic));
        const auto wider = suffixes(rule_identifiers(c.wider));
        // The wider level must add at least one rule rather than only repeat the basic set.
        EXPECT_LT(basic.size(), wider.size()) << as_str(c.basic) << " " << as_str(c.wider);
        for (const std::string& s : basic)
            EXPECT_TRUE(wider.contains(s)) << s << " under " << as_str(c.basic) << " but not " << as_str(c.wider);
    }
}

// A report holding one failure of every declared rule lists them in the
// order and under the names `rule_identifiers` gives.
TEST(RuleIdentifiers, AreTheNamesAndTheOrderOfAReport) {
    for (ValidationProfile profile : all_validation_profiles) {
        SCOPED_TRACE(as_str(profile));
        // The same identifier may be declared by more than one family, so the list is sorted and
        // made unique before one failure of each is built.
        std::vector<std::string_view> local = declared_rule_ids(profile);
        std::sort(local.begin(), local.end());
        local.erase(std::unique(local.begin(), local.end()), local.end());
        std::vector<ValidationFailure> failures;
        // Failures are added in reverse, so the report's order must come from finish_report and
        // not from the input.
        for (auto it = local.rbegin(); it != local.rend(); ++it)
            failures.push_back(failure(*it, "m", std::nullopt, FailureCategory::Conformance));
        const ValidationReport report = finish_report(PdfDocument{}, profile, failures, failures.size(), 0);
        std::vector<std::string> reported;
        for (const ValidationFailure& f : report.failures) reported.push_back(f.rule_id);
        // The report's names, renamed for the profile and sorted, must match rule_identifiers
        // exactly.
        EXPECT_EQ(reported, rule_identifiers(profile));
    }
}

std::filesystem::path corpus_dir() {
    // When the environment variable is set, it overrides the corpus directory fixed at build time.
    if (const char* env = std::getenv("TARN_CORPUS_DIR")) return env;
    return TARN_CORPUS_DIR;
}

std::filesystem::path source_dir() { return TARN_SOURCE_DIR; }

std::vector<std::filesystem::path> pdf_files_under(const std::filesystem::path& dir) {
    // The error_code overloads turn a missing or unreadable directory into an empty list rather
    // than an exception.
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path());
    // Sorting gives a fixed order across runs, since directory iteration order is unspecified.
    std::sort(files.begin(), files.end());
    return files;
}

// Every rule that a file of the repository or of the robustness corpus
// fails, under any profile, is one `rule_identifiers` lists for the profile
// (and, through the check above, one its family declares there).
TEST(RuleIdentifiers, ListEveryRuleTheTestFilesAndTheCorpusFail) {
    std::vector<std::filesystem::path> files;
    // Each repository directory must hold PDF files; the external corpus is optional and its
    // absence is only noted on stderr.
    for (const char* dir : {"fuzz/seeds", "samples", "tests/python/fixtures"}) {
        auto found = pdf_files_under(source_dir() / dir);
        EXPECT_FALSE(found.empty()) << "no PDF files under " << dir;
        files.insert(files.end(), found.begin(), found.end());
    }
    const auto corpus = pdf_files_under(corpus_dir());
    if (corpus.empty()) std::cerr << "no corpus at " << corpus_dir() << "; checking the repository's files only\n";
    files.insert(files.end(), corpus.begin(), corpus.end());

    std::size_t reports = 0;
    std::set<std::string> seen;
    for (ValidationProfile profile : all_validation_profiles) {
        const std::vector<std::string> listed = rule_identifiers(profile);
        const std::set<std::string_view> known(listed.begin(), listed.end());
        ValidationOptions options;
        options.profile = profile;
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            // The extra parentheses around the first iterator stop the line being parsed as a
            // function declaration; the file is read whole as raw bytes.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto report = validate_pdf_bytes(bytes, options);
            // A file that yields no report is skipped without failing the test.
            if (!report) continue;
            ++reports;
            for (const ValidationFailure& f : report->failures) {
                // Each reported rule must be in the profile's list; the declaration check runs as
                // well, through the handler installed for the whole binary.
                EXPECT_TRUE(known.contains(f.rule_id)) << f.rule_id << " in " << path << " under " << as_str(profile);
                seen.insert(f.rule_id);
            }
        }
    }
    // The files are meant to fail many rules; a run that reports none has
    // checked nothing.
    EXPECT_GT(reports, 0u);
    EXPECT_FALSE(seen.empty());
}

}  // namespace
}  // namespace tarn
