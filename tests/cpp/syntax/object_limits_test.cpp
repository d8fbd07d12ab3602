/*
 * Tests the object-limit checks and the file-structure rules. The first half builds small PDFs
 * with RawPdf, loads them leniently, scans them raw, runs inspect and compares each
 * ObjectLimitsSummary list with the list names a case expects. One cap table is replayed through
 * the value-visiting scan, through qpdf's object streams and through the model walk, and these
 * must agree. The second half feeds hand-made summaries and PdfDocument fields to the rule
 * functions under every profile, checking rule ids, messages, object ids and failed-check counts.
 */
#include "tarn/syntax/object_limits.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.hpp"
#include "support/qpdf.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/validation/collection.hpp"
#include "tarn/scan/raw_scanner.hpp"
#include "tarn/syntax/structure_rules.hpp"
#include "tarn/syntax/syntax_summary.hpp"

namespace tarn {
namespace {

using testing::RawPdf;

// Callers use the returned Document at once, so a failed load is recorded by the expectation and
// then ends the whole test binary with std::abort, not only the current test.
pdf::Document load(const std::string& bytes) {
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{pdf::ParseMode::Lenient});
    EXPECT_TRUE(document.has_value());
    if (!document) std::abort();
    return std::move(*document);
}

RawScanIndex scan(std::string_view bytes) {
    auto index = scan_raw_index(bytes, SafetyLimits{});
    // On a failed scan the failure is recorded and an empty index is returned, so the test goes on
    // with no objects instead of stopping.
    EXPECT_TRUE(index.has_value());
    return index ? std::move(*index) : RawScanIndex{};
}

SyntaxSummary inspect_bytes(const std::string& bytes) {
    // Loads and scans the same bytes, both with default SafetyLimits, and hands both results to
    // inspect; most cap tests go through this path.
    return inspect(bytes, load(bytes), scan(bytes), SafetyLimits{});
}

// Object 2 is a dictionary marked /Probe holding the value under test, so it
// can be found again after qpdf renumbered the file.
RawPdf probe_file(const std::string& value, const std::string& trailer_entries = "") {
    // trailer_entries follow /Root, so a test can also place values in the trailer; object 3 is an
    // empty page tree.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 3 0 R /Probe 2 0 R >>")
        .object(2, "<< /Probe true /V " + value + " >>")
        .object(3, "<< /Type /Pages /Kids [] /Count 0 >>")
        .xref("/Root 1 0 R " + trailer_entries)
        .startxref();
    return pdf;
}

// The non-empty lists of a summary by short name.
std::map<std::string, std::vector<PdfObjectId>> found_lists(const ObjectLimitsSummary& s) {
    // Only non-empty lists enter the map, so a summary without findings equals an empty expected
    // map, and each list keeps its order and duplicates.
    std::map<std::string, std::vector<PdfObjectId>> out;
    auto add = [&](const char* name, const std::vector<PdfObjectId>& list) {
        if (!list.empty()) out[name] = list;
    };
    add("integers", s.out_of_range_integers);
    add("reals", s.out_of_range_reals);
    add("reals_pdfa_2", s.out_of_range_reals_pdfa_2);
    add("underflow_pdfa_2", s.underflow_reals_pdfa_2);
    add("strings", s.overlong_strings);
    add("strings_pdfa_2", s.overlong_strings_pdfa_2);
    add("names", s.overlong_names);
    add("arrays", s.oversized_arrays);
    add("dictionaries", s.oversized_dictionaries);
    return out;
}

std::string repeated(const std::string& item, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += item;
    return out;
}

// Each element is the integer 0 followed by a space, so array_of(2) is "[0 0 ]".
std::string array_of(std::size_t count) { return "[" + repeated("0 ", count) + "]"; }

// Keys /K0, /K1, ... are all distinct, so every entry counts: dictionary_of(2) is "<< /K0 0 /K1 0
// >>". Callers drop the leading "<<" with substr(2) to put entries of their own first.
std::string dictionary_of(std::size_t count) {
    std::string out = "<<";
    for (std::size_t i = 0; i < count; ++i) out += " /K" + std::to_string(i) + " 0";
    return out + " >>";
}

std::string literal_of(std::size_t length) { return "(" + std::string(length, 'a') + ")"; }
// Each "41" is one pair of hex digits, so hex_of(n) decodes to n bytes, just as literal_of and
// name_of write n bytes between their delimiters.
std::string hex_of(std::size_t length) { return "<" + repeated("41", length) + ">"; }
std::string name_of(std::size_t length) { return "/" + std::string(length, 'n'); }

// 3.402e38 and 3.404e38 written out, since the syntax has no exponents.
const std::string kBelowRealMaximum = "3402" + std::string(35, '0') + ".0";
// "3404" plus 35 zeros is a 39-digit integer part, which makes it 3.404 times ten to the 38.
const std::string kAboveRealMaximum = "3404" + std::string(35, '0') + ".0";
// 1.176e-38 and 1.174e-38.
const std::string kAboveRealMinimum = "0." + std::string(37, '0') + "1176";
// After the point come 37 zeros and then 1176, so the first nonzero digit is in the 38th decimal
// place.
const std::string kBelowRealMinimum = "0." + std::string(37, '0') + "1174";

struct CapCase {
    const char* name;
    std::string value;
    // Each named list of found_lists must hold the probe object exactly once; an empty vector
    // means the value is within every cap.
    std::vector<std::string> lists;
};

// Values at and just beyond each cap. Shared by the raw walk and the walk
// over objects inside object streams, which must agree.
std::vector<CapCase> cap_cases() {
    // Integers must fit 32 bits signed. A real whose magnitude passes 32767 (even -32767.5) goes
    // to reals, and only the larger constant also reaches reals_pdfa_2. Strings over 32767 bytes
    // go to strings_pdfa_2, and over 65535 to strings as well; names over 127 bytes, arrays over
    // 8191 elements and dictionaries over 4095 entries are listed. Zero and negative zero are
    // never underflows, and nesting depth does not hide a value.
    return {
        {"largest integer", "2147483647", {}},
        {"smallest integer", "-2147483648", {}},
        {"integer above the range", "2147483648", {"integers"}},
        {"integer below the range", "-2147483649", {"integers"}},
        {"real at 32767", "32767.0", {}},
        {"real above 32767", "32768.0", {"reals"}},
        {"negative real above 32767", "-32767.5", {"reals"}},
        {"real just below the PDF/A-2 maximum", kBelowRealMaximum, {"reals"}},
        {"real above the PDF/A-2 maximum", kAboveRealMaximum, {"reals", "reals_pdfa_2"}},
        {"zero", "0.0", {}},
        {"negative zero", "-0.0", {}},
        {"real just above the PDF/A-2 minimum", kAboveRealMinimum, {}},
        {"real below the PDF/A-2 minimum", kBelowRealMinimum, {"underflow_pdfa_2"}},
        {"negative real below the PDF/A-2 minimum", "-" + kBelowRealMinimum, {"underflow_pdfa_2"}},
        {"string of 32767 bytes", literal_of(32767), {}},
        {"string of 32768 bytes", literal_of(32768), {"strings_pdfa_2"}},
        {"string of 40000 bytes", literal_of(40000), {"strings_pdfa_2"}},
        {"string of 65535 bytes", literal_of(65535), {"strings_pdfa_2"}},
        {"string of 65536 bytes", literal_of(65536), {"strings", "strings_pdfa_2"}},
        {"string of 70000 bytes", literal_of(70000), {"strings", "strings_pdfa_2"}},
        {"hex string of 32767 bytes", hex_of(32767), {}},
        {"hex string of 32768 bytes", hex_of(32768), {"strings_pdfa_2"}},
        {"name of 127 bytes", name_of(127), {}},
        {"name of 128 bytes", name_of(128), {"names"}},
        {"array of 8191 elements", array_of(8191), {}},
        {"array of 8192 elements", array_of(8192), {"arrays"}},
        {"dictionary of 4095 entries", dictionary_of(4095), {}},
        {"dictionary of 4096 entries", dictionary_of(4096), {"dictionaries"}},
        {"deeply nested integer", "[[[<< /A [2147483648] >>]]]", {"integers"}},
    };
}

void expect_lists(const ObjectLimitsSummary& summary, const std::vector<std::string>& lists, PdfObjectId id,
                  const std::string& label) {
    std::map<std::string, std::vector<PdfObjectId>> expected;
    // Every named list must equal {id} exactly and every other list must be empty, so a value
    // reported twice or under an extra list fails; label names the case in the message.
    for (const auto& list : lists) expected[list] = {id};
    EXPECT_EQ(found_lists(summary), expected) << label;
}

TEST(ObjectLimitsWalk, CapsAtAndBeyondTheirBoundaries) {
    for (const auto& c : cap_cases()) {
        // Each value sits in object 2 of its own three-object file, far below any indirect-object
        // cap, so that flag must stay false.
        const auto summary = inspect_bytes(probe_file(c.value).str());
        expect_lists(summary.object_limits, c.lists, PdfObjectId{2, 0}, c.name);
        EXPECT_FALSE(summary.object_limits.too_many_indirect_objects) << c.name;
    }
}

// The validation run scans without keeping values and gathers their
// findings as it reads them; that must give what the walk over kept values
// gives, lists in the same order.
TEST(ObjectLimitsWalk, FindingsGatheredDuringTheScanEqualTheWalkOverKeptValues) {
    // Inputs gathered: every cap case, nested hex strings plus trailer values, several offending
    // objects including a non-zero generation, repeated keys, unreadable values and streams with
    // repeated /Length.
    std::vector<std::string> files;
    for (const auto& c : cap_cases()) files.push_back(probe_file(c.value).str());
    files.push_back(probe_file("[<< /A <4> /B [<zz>] >>]", "/X <123> /N " + name_of(130)).str());
    RawPdf several;
    several.object(1, "<< /Type /Catalog /Pages 3 0 R >>")
        .object(2, "[2147483648 " + name_of(128) + " -2147483649]")
        .object(3, "<< /Type /Pages /Kids [] /Count 0 /N " + name_of(200) + " >>")
        .object(4, "<< /N " + name_of(128) + " /S " + literal_of(70000) + " >>", 5)
        .xref("/Root 1 0 R")
        .startxref();
    files.push_back(several.str());
    // Repeated keys drop what the earlier values held, at every depth and in
    // small and large dictionaries; an unreadable value reports nothing.
    for (const std::string& value : std::vector<std::string>{
             "<< /A 2147483648 /B [1 2] /A 1 >>", "<< /A [<< /X " + name_of(130) + " /X 0 >>] /A [" + name_of(140) + "] >>",
          "<< " + name_of(129) + " <123> " + name_of(129) + " <12> >>",
          "[" + dictionary_of(20).substr(0, dictionary_of(20).size() - 2) + "/K3 2147483648 /K3 1 >> <zz>]",
          "<< /A 2147483648 /B (unterminated", "[2147483648 << /A 1 ]", "<< /A 1 /A " + array_of(8192) + " >>",
          // Findings (and hex facts) in the values of short keys only.
          "<< /A <123> /B 1 /A <12> >>", "<< /A << /B [<1> 2147483648] >> /C 1 >>",
          "<< /A 1 /B << /C 2147483648 /C 1 >> /B 2 /D [4294967296] >>"})
        files.push_back(probe_file(value).str());
    RawPdf streams;
    streams.object(1, "<< /Type /Catalog /Pages 3 0 R >>")
        .object(2, "<< /Length 999 /Length 4 >>\nstream\nabcd\nendstream")
        .object(3, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(4, "<< /Length 4 /Length /Four >>\nstream\nabcd\nendstream")
        .xref("/Root 1 0 R")
        .startxref();
    files.push_back(streams.str());
    for (const std::string& bytes : files) {
        const SyntaxSummary kept = inspect_bytes(bytes);
        RawValueFindings raw_values;
        // With the sink, the scan hands values to raw_values instead of keeping them, and the loop
        // below checks that no object holds a value.
        auto index = scan_raw_index(bytes, SafetyLimits{}, raw_values.sink());
        ASSERT_TRUE(index.has_value());
        for (const auto& [offset, location] : index->objects) EXPECT_FALSE(location.value) << offset;
        const RawScanIndex kept_index = scan(bytes);
        // The visiting scan must record the same objects in the same order, with the same stream
        // and endobj positions, as the building scan; otherwise the two summaries would cover
        // different objects.
        ASSERT_EQ(index->objects.size(), kept_index.objects.size());
        for (std::size_t i = 0; i < kept_index.objects.size(); ++i) {
            EXPECT_EQ(index->objects[i].first, kept_index.objects[i].first);
            EXPECT_EQ(index->objects[i].second.stream, kept_index.objects[i].second.stream) << i;
            EXPECT_EQ(index->objects[i].second.endobj, kept_index.objects[i].second.endobj) << i;
        }
        // Passing &raw_values gives inspect the gathered findings, and its summary must match the
        // kept one field for field, including both hex flags.
        const SyntaxSummary gathered = inspect(bytes, load(bytes), *index, SafetyLimits{}, &raw_values);
        // Only the first 200 bytes are printed, so a 70000-byte literal does not flood the failure
        // message.
        EXPECT_EQ(gathered.object_limits, kept.object_limits) << bytes.substr(0, 200);
        EXPECT_EQ(gathered.has_odd_hex_string, kept.has_odd_hex_string);
        EXPECT_EQ(gathered.has_non_hex_character, kept.has_non_hex_character);
    }
}

// The same over every hostile file of the robustness corpus: the scan that
// only visits values records the same objects and streams, and finds the
// same values beyond the caps, as the scan that builds them.
TEST(ObjectLimitsWalk, VisitingScanAgreesWithTheBuildingScanOnTheCorpus) {
    // The default path is relative to this source file; TARN_CORPUS_DIR overrides it, and the test
    // is skipped when the chosen path is not a directory.
    std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "../../../../shared/corpora/robustness";
    if (const char* env = std::getenv("TARN_CORPUS_DIR")) dir = env;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) GTEST_SKIP() << "no corpus at " << dir;
    // Only regular .pdf files are read; building the iterator with ec reports an unreadable root
    // through ec instead of throwing.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".pdf") continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto built = scan_raw_index(bytes, SafetyLimits{});
        RawValueFindings visited_values;
        const auto visited = scan_raw_index(bytes, SafetyLimits{}, visited_values.sink());
        // Both scans must agree on refusing a file; nothing more is compared for a refused one.
        ASSERT_EQ(built.has_value(), visited.has_value()) << e.path();
        if (!built) continue;
        ASSERT_EQ(built->objects.size(), visited->objects.size()) << e.path();
        ObjectLimitsSummary expected;
        HexStringFlags expected_hex;
        // The expected findings are rebuilt by walking each kept value with collect_value_findings
        // in object order; the sink's findings must equal them, lists in the same order.
        for (std::size_t i = 0; i < built->objects.size(); ++i) {
            const auto& [offset, object] = built->objects[i];
            EXPECT_EQ(offset, visited->objects[i].first) << e.path();
            EXPECT_EQ(object.stream, visited->objects[i].second.stream) << e.path() << " at " << offset;
            EXPECT_EQ(object.endobj, visited->objects[i].second.endobj) << e.path() << " at " << offset;
            if (object.value)
                collect_value_findings(*object.value, object.object_number, object.generation, expected, expected_hex);
        }
        // Stream locations are compared as a whole, besides the per-object stream positions above.
        EXPECT_EQ(built->streams.locations, visited->streams.locations) << e.path();
        EXPECT_EQ(visited_values.findings, expected) << e.path();
        EXPECT_EQ(visited_values.hex.has_odd_hex_string, expected_hex.has_odd_hex_string) << e.path();
        EXPECT_EQ(visited_values.hex.has_non_hex_character, expected_hex.has_non_hex_character) << e.path();
    }
}

// Each case is probed in object 2 as in the cap table. #41 decodes to one byte, so 126 plain bytes
// plus it make 127 and 127 plus it make 128; each \101 escape is likewise one decoded byte.
// Prepending /K0 to dictionary_of(4095) writes 4096 entries, but /K0 twice, leaving 4095 distinct
// keys.
TEST(ObjectLimitsWalk, RawValuesAsWritten) {
    struct Case {
        const char* name;
        std::string value;
        std::vector<std::string> lists;
    } cases[] = {
        // Only 64 bits fit the object model; the raw value keeps 128.
        {"integer beyond 64 bits", "123456789012345678901234567890", {"integers"}},
        // The cap is on decoded bytes, not on what was written.
        {"escaped name of 127 decoded bytes", "/" + std::string(126, 'n') + "#41", {}},
        {"escaped name of 128 decoded bytes", "/" + std::string(127, 'n') + "#41", {"names"}},
        {"escaped string of 32767 decoded bytes", "(" + repeated("\\101", 32767) + ")", {}},
        // A repeated key keeps only its later value.
        {"repeated keys counted once", "<< /K0 1 " + dictionary_of(4095).substr(2), {}},
        {"overridden value is not checked", "<< /A " + name_of(128) + " /A 1 >>", {}},
        {"overriding value is checked", "<< /A 1 /A " + name_of(128) + " >>", {"names"}},
        // Keys are names under the same cap; a repeated key is one entry.
        {"key of 127 bytes", "<< " + name_of(127) + " 1 >>", {}},
        {"key of 128 bytes", "<< " + name_of(128) + " 1 >>", {"names"}},
        {"repeated long key counted once", "<< " + name_of(128) + " 1 " + name_of(128) + " 2 >>", {"names"}},
    };
    for (const auto& c : cases) {
        const auto summary = inspect_bytes(probe_file(c.value).str());
        expect_lists(summary.object_limits, c.lists, PdfObjectId{2, 0}, c.name);
    }
}

// Each offending value adds one entry for its object, so object 2 appears twice among the
// integers. Lists follow file order, 2, 3 then 4, and object 4, written with generation 5, is
// listed as {4, 5}.
TEST(ObjectLimitsWalk, EveryOffendingValueIsListedInOrder) {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 3 0 R >>")
        .object(2, "[2147483648 " + name_of(128) + " -2147483649]")
        .object(3, "<< /Type /Pages /Kids [] /Count 0 /N " + name_of(200) + " >>")
        .object(4, "<< /N " + name_of(128) + " >>", 5)
        .xref("/Root 1 0 R")
        .startxref();
    const auto summary = inspect_bytes(pdf.str()).object_limits;
    EXPECT_EQ(summary.out_of_range_integers, (std::vector<PdfObjectId>{{2, 0}, {2, 0}}));
    EXPECT_EQ(summary.overlong_names, (std::vector<PdfObjectId>{{2, 0}, {3, 0}, {4, 5}}));
}

TEST(ObjectLimitsWalk, ObjectsInsideObjectStreamsAreCheckedThroughTheModel) {
    if (!testing::qpdf_available()) GTEST_SKIP() << "qpdf is not installed";
    for (const auto& c : cap_cases()) {
        // --object-streams=generate makes qpdf pack objects into object streams and may renumber
        // them, so the probe's id is looked up in the loaded document afterwards.
        const auto converted = testing::qpdf_convert(probe_file(c.value).str(), "--object-streams=generate");
        ASSERT_TRUE(converted.has_value()) << c.name;
        const auto document = load(*converted);
        const auto index = scan(*converted);
        std::optional<PdfObjectId> probe;
        for (const auto& [id, object] : document.objects()) {
            const auto* dictionary = object.as_dictionary();
            if (dictionary && dictionary->contains("Probe")) probe = PdfObjectId::from(id);
        }
        ASSERT_TRUE(probe.has_value()) << c.name;
        // No raw-index object may carry the probe's id, so a finding under that id can only have
        // come through the model walk.
        for (const auto& [offset, location] : index.objects)
            ASSERT_NE((PdfObjectId{location.object_number, location.generation}), *probe)
                << c.name << ": the probe must sit inside an object stream";
        // The converted bytes, their document and their index go to inspect, which must list the
        // same cap findings as the raw walk gave the plain file, under the probe's new id.
        const auto summary = inspect(*converted, document, index, SafetyLimits{});
        expect_lists(summary.object_limits, c.lists, *probe, c.name);
    }
}

// A value the loader builds, as it would for an object inside an object
// stream, walked through the model.
struct ModelWalkCase {
    const char* name;
    std::string value;
    std::vector<std::string> lists;
};

// The same case format, but /V of object 2 is walked as a model value. It is walked with object
// number 9 and generation 1, so the findings must carry the ids the walk is given, not those of
// the object the value came from.
void expect_model_walk(const ModelWalkCase& c) {
    const auto document = load(probe_file(c.value).str());
    const auto* value = document.find({2, 0})->as_dictionary()->get("V");
    ASSERT_NE(value, nullptr) << c.name;
    ObjectLimitsSummary summary;
    collect_model_value_findings(*value, 9, 1, summary);
    expect_lists(summary, c.lists, PdfObjectId{9, 1}, c.name);
}

// Counting only non-null entries, 4096 written entries with one null value stay at 4095 and pass,
// while a non-null 4096th entry is listed.
TEST(ObjectLimitsWalk, ModelDictionariesCountNonNullEntries) {
    const ModelWalkCase cases[] = {
        {"4096 entries, one null", "<< /Null null " + dictionary_of(4095).substr(2), {}},
        {"4096 entries", "<< /One 1 " + dictionary_of(4095).substr(2), {"dictionaries"}},
    };
    for (const auto& c : cases) expect_model_walk(c);
}

// A key's length is checked even when its value is null, unlike the entry count above.
TEST(ObjectLimitsWalk, ModelDictionaryKeysAreNames) {
    const ModelWalkCase cases[] = {
        {"key of 127 bytes", "<< " + name_of(127) + " 1 >>", {}},
        {"key of 128 bytes", "<< " + name_of(128) + " 1 >>", {"names"}},
        {"key of 128 bytes with a null value", "<< " + name_of(128) + " null >>", {"names"}},
    };
    for (const auto& c : cases) expect_model_walk(c);
}

TEST(ObjectLimitsWalk, StreamTheRawScanMissedIsCheckedThroughTheModel) {
    // A header after a comment on its line is invisible to the raw scan;
    // the loader still finds it through the cross-reference table.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .raw("% ")
        .stream(3, "/N " + name_of(128), "data")
        .xref("/Root 1 0 R")
        .startxref();
    const auto index = scan(pdf.str());
    // First proves the raw scan missed object 3; its overlong /N name must still be listed under
    // {3, 0}.
    for (const auto& [offset, location] : index.objects) ASSERT_NE(location.object_number, 3u);
    const auto summary = inspect(pdf.str(), load(pdf.str()), index, SafetyLimits{});
    expect_lists(summary.object_limits, {"names"}, PdfObjectId{3, 0}, "stream");
}

// Two cross-reference sections, the later linked back by /Prev, and only the last followed by
// startxref. The first trailer's /X and the last trailer's /Z are names over 127 bytes, and /Y
// does not fit 32 bits, giving two names and one integer, all under {0, 0}.
TEST(ObjectLimitsWalk, TrailerValuesAreListedUnderObjectZero) {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .xref("/Root 1 0 R /X " + name_of(128));
    // The first table's offset is read before object 3 is appended, so /Prev points back at it.
    const std::size_t first = pdf.xref_offset();
    pdf.object(3, "<< >>")
        .xref("/Root 1 0 R /Prev " + std::to_string(first) + " /Y 4294967296 /Z " + name_of(130))
        .startxref();
    const auto summary = inspect_bytes(pdf.str()).object_limits;
    EXPECT_EQ(summary.overlong_names, (std::vector<PdfObjectId>{{0, 0}, {0, 0}}));
    EXPECT_EQ(summary.out_of_range_integers, (std::vector<PdfObjectId>{{0, 0}}));
}

// Hex findings are two document-wide flags, one for an odd number of hex digits and one for a
// character that is not a hex digit. White-space between digits sets neither ("<41 4\n2>" has four
// digits), "<414>" has three, literal strings never count, and values in the trailer count too.
TEST(ObjectLimitsWalk, HexStringFlags) {
    struct Case {
        const char* name;
        std::string value;
        std::string trailer;
        bool odd;
        bool non_hex;
    } cases[] = {
        {"even digits", "<4142>", "", false, false},
        {"even digits with white-space", "<41 4\n2>", "", false, false},
        {"odd digits", "<414>", "", true, false},
        {"non-hex character", "<41G2>", "", false, true},
        {"both, nested", "[<< /A <4> /B [<zz>] >>]", "", true, true},
        {"odd digits in the trailer", "1", "/X <123>", true, false},
        {"literal string with odd length", "(abc)", "", false, false},
    };
    for (const auto& c : cases) {
        const auto summary = inspect_bytes(probe_file(c.value, c.trailer).str());
        EXPECT_EQ(summary.has_odd_hex_string, c.odd) << c.name;
        EXPECT_EQ(summary.has_non_hex_character, c.non_hex) << c.name;
    }
}

TEST(ObjectLimitsWalk, DeepNestingIsWalkedWithoutRecursion) {
    // As deep as the raw parser reads; the walk must not use the stack per
    // level.
    const std::size_t depth = RawParser::kDepthCeiling - 8;
    // max_reference_depth is raised to the ceiling so the scan itself accepts this depth; the
    // value is then walked directly with collect_value_findings, which must still find the one
    // out-of-range integer in object 2.
    const std::string value = std::string(depth, '[') + "2147483648" + std::string(depth, ']');
    const std::string bytes = probe_file(value).str();
    SafetyLimits limits;
    limits.max_reference_depth = RawParser::kDepthCeiling;
    auto index = scan_raw_index(bytes, limits);
    ASSERT_TRUE(index.has_value());
    HexStringFlags hex;
    ObjectLimitsSummary summary;
    for (const auto& [offset, location] : index->objects)
        if (location.value) collect_value_findings(*location.value, location.object_number, 0, summary, hex);
    EXPECT_EQ(summary.out_of_range_integers, (std::vector<PdfObjectId>{{2, 0}}));
}

TEST(ObjectLimitsWalk, IndirectObjectCount) {
    // 8388607 is the largest count allowed and 8388608 the first one flagged.
    EXPECT_FALSE(too_many_indirect_objects(8388607));
    EXPECT_TRUE(too_many_indirect_objects(8388608));

    // Objects 1, 2 and 4 in use; 0 and 3 free.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(4, "<< >>")
        .xref("/Root 1 0 R")
        .startxref();
    // Objects 1, 2 and 4 count; the free head entry 0 and the gap at 3 do not, giving 3.
    EXPECT_EQ(in_use_xref_entry_count(load(pdf.str())), 3u);

    if (!testing::qpdf_available()) GTEST_SKIP() << "qpdf is not installed";
    // Entries of objects inside object streams are in use too.
    const auto converted = testing::qpdf_convert(pdf.str(), "--object-streams=generate");
    ASSERT_TRUE(converted.has_value());
    const auto document = load(*converted);
    bool compressed = false;
    for (const auto& entry : document.xref_entries())
        compressed = compressed || entry.type == pdf::XrefEntryType::Compressed;
    // Comparing with object_count only matters once some entry is compressed, so the test first
    // asserts that qpdf produced one.
    ASSERT_TRUE(compressed);
    EXPECT_EQ(in_use_xref_entry_count(document), document.object_count());
}

// ---------------------------------------------------------------------------
// The object-limit rules

struct Reported {
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object_id;

    // Defaulted equality compares all three fields, so EXPECT_EQ can compare whole vectors of
    // findings; operator<< prints them when they differ.
    friend bool operator==(const Reported&, const Reported&) = default;
};

std::ostream& operator<<(std::ostream& out, const Reported& r) {
    out << r.rule_id << " \"" << r.message << "\"";
    // The object id is printed only when present, since whole-document findings carry none.
    if (r.object_id) out << " (" << r.object_id->object_number << " " << r.object_id->generation << ")";
    return out;
}

std::vector<Reported> reported(const ValidationFailures& failures) {
    std::vector<Reported> out;
    // Flattens failures into comparable rows, expecting every entry to be in the Conformance
    // category.
    for (const auto& f : failures.entries) {
        EXPECT_EQ(f.category, FailureCategory::Conformance) << f.rule_id;
        out.push_back({f.rule_id, f.message, f.object_id});
    }
    return out;
}

using ContentList = std::vector<RuleFailure> ContentExecutionSummary::*;

ContentExecutionSummary content_with(std::initializer_list<std::pair<ContentList, std::vector<RuleFailure>>> lists) {
    ContentExecutionSummary content;
    // Each pair sets one member of a fresh summary through its pointer-to-member, so a case lists
    // only the content findings it needs; a member named twice keeps its later list.
    for (const auto& [list, findings] : lists) content.*list = findings;
    return content;
}

constexpr ContentList kContentIntegers = &ContentExecutionSummary::out_of_range_integers;
constexpr ContentList kContentReals = &ContentExecutionSummary::out_of_range_reals;
constexpr ContentList kContentUnderflows = &ContentExecutionSummary::underflow_reals_pdfa_2;
constexpr ContentList kContentNames = &ContentExecutionSummary::overlong_names;
constexpr ContentList kContentStrings = &ContentExecutionSummary::overlong_strings;
constexpr ContentList kContentStringsPdfa2 = &ContentExecutionSummary::overlong_strings_pdfa_2;

ValidationFailures run_rules(ValidationProfile profile, const ObjectLimitsSummary& objects,
                             const ContentExecutionSummary& content = {}) {
    ValidationFailures failures;
    // Content findings pass through operand_limit_findings before validate_object_limits; the
    // default content is empty, so object-only cases need no content argument.
    validate_object_limits(profile, objects, operand_limit_findings(content), failures);
    return failures;
}

// Messages of object findings; content findings keep their own descriptions instead, as
// ContentFindingsJoinTheSameRules expects.
const std::string kIntegerMessage = "an integer is outside the inclusive PDF/A-1 range";
const std::string kRealMessage = "a real number is outside the inclusive PDF/A range";
const std::string kStringMessage = "a string exceeds the PDF/A string-length limit";
const std::string kNameMessage = "a name exceeds the 127-byte PDF/A-1 limit";
const std::string kArrayMessage = "an array exceeds the 8,191-entry PDF/A-1 limit";
const std::string kDictionaryMessage = "a dictionary exceeds the 4,095-entry PDF/A-1 limit";
const std::string kMinimumMessage = "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum";
const std::string kCountMessage = "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit";

// One id goes into one list at a time, under every profile. Profiles without a PDF/A part report
// nothing, part 1 uses the pdfa1 column and later parts the pdfa23 column. out_of_range_reals and
// overlong_strings count only for PDF/A-1, their _pdfa_2 twins and the underflows only for later
// parts, and arrays and dictionaries only for PDF/A-1.
TEST(ObjectLimitRules, ListsByProfile) {
    const PdfObjectId id{5, 0};
    struct Case {
        const char* name;
        std::vector<PdfObjectId> ObjectLimitsSummary::* list;
        std::vector<Reported> pdfa1;
        std::vector<Reported> pdfa23;
    } cases[] = {
        {"integers", &ObjectLimitsSummary::out_of_range_integers,
         {{"PDFA1B-INTEGER-RANGE-001", kIntegerMessage, id}}, {{"PDFA1B-INTEGER-RANGE-001", kIntegerMessage, id}}},
        {"reals", &ObjectLimitsSummary::out_of_range_reals, {{"PDFA1B-REAL-RANGE-001", kRealMessage, id}}, {}},
        {"reals for PDF/A-2", &ObjectLimitsSummary::out_of_range_reals_pdfa_2, {},
         {{"PDFA1B-REAL-RANGE-001", kRealMessage, id}}},
        {"underflows", &ObjectLimitsSummary::underflow_reals_pdfa_2, {},
         {{"PDFA1B-REAL-MINIMUM-001", kMinimumMessage, id}}},
        {"strings", &ObjectLimitsSummary::overlong_strings, {{"PDFA1B-STRING-LENGTH-001", kStringMessage, id}}, {}},
        {"strings for PDF/A-2", &ObjectLimitsSummary::overlong_strings_pdfa_2, {},
         {{"PDFA1B-STRING-LENGTH-001", kStringMessage, id}}},
        {"names", &ObjectLimitsSummary::overlong_names, {{"PDFA1B-NAME-LENGTH-001", kNameMessage, id}},
         {{"PDFA1B-NAME-LENGTH-001", kNameMessage, id}}},
        {"arrays", &ObjectLimitsSummary::oversized_arrays, {{"PDFA1B-ARRAY-LENGTH-001", kArrayMessage, id}}, {}},
        {"dictionaries", &ObjectLimitsSummary::oversized_dictionaries,
         {{"PDFA1B-DICTIONARY-LENGTH-001", kDictionaryMessage, id}}, {}},
    };
    for (const auto& c : cases) {
        ObjectLimitsSummary summary;
        (summary.*c.list).push_back(id);
        for (const auto profile : all_validation_profiles) {
            const auto part = pdfa_part(profile);
            const auto& expected = !part ? std::vector<Reported>{} : *part == 1 ? c.pdfa1 : c.pdfa23;
            const auto failures = run_rules(profile, summary);
            EXPECT_EQ(reported(failures), expected) << c.name << " under " << display(profile);
            // With one entry, failed_checks is 1 exactly when a report is expected, and 0
            // otherwise.
            EXPECT_EQ(failures.failed_checks, expected.size()) << c.name << " under " << display(profile);
        }
    }

    // The count finding carries no object id and is reported under every PDF/A part.
    ObjectLimitsSummary counted;
    counted.too_many_indirect_objects = true;
    for (const auto profile : all_validation_profiles) {
        const auto expected = pdfa_part(profile)
                                  ? std::vector<Reported>{{"PDFA1B-INDIRECT-OBJECT-COUNT-001", kCountMessage, {}}}
                                  : std::vector<Reported>{};
        EXPECT_EQ(reported(run_rules(profile, counted)), expected) << display(profile);
    }
}

// One report whatever the number of entries; it names the object only when the list has a single
// entry, so two entries for the same object still leave it unnamed, while failed_checks counts
// every entry.
TEST(ObjectLimitRules, ObjectNamedOnlyForASingleEntry) {
    struct Case {
        const char* name;
        std::vector<PdfObjectId> names;
        std::optional<PdfObjectId> object_id;
    } cases[] = {
        {"one entry", {{3, 0}}, PdfObjectId{3, 0}},
        {"three objects", {{3, 0}, {4, 0}, {0, 0}}, std::nullopt},
        {"twice the same object", {{7, 2}, {7, 2}}, std::nullopt},
    };
    for (const auto& c : cases) {
        ObjectLimitsSummary summary;
        summary.overlong_names = c.names;
        const auto failures = run_rules(ValidationProfile::PdfA1b, summary);
        EXPECT_EQ(reported(failures), (std::vector<Reported>{{"PDFA1B-NAME-LENGTH-001", kNameMessage, c.object_id}}))
            << c.name;
        EXPECT_EQ(failures.failed_checks, c.names.size()) << c.name;
    }
}

// PDF/A-1 gives one report per list, each naming its single object. PDF/A-3 reads the _pdfa_2
// lists, whose two entries leave the object unnamed, adds the minimum rule and drops arrays and
// dictionaries. failed_checks sums entries: seven single entries make 7 under PDF/A-1, and
// 1+2+2+1+2+1 make 9 under PDF/A-3.
TEST(ObjectLimitRules, EveryRuleInOrder) {
    ObjectLimitsSummary summary;
    summary.out_of_range_integers = {{1, 0}};
    summary.out_of_range_reals = {{2, 0}};
    summary.out_of_range_reals_pdfa_2 = {{2, 0}, {3, 0}};
    summary.underflow_reals_pdfa_2 = {{4, 0}, {4, 0}};
    summary.overlong_strings = {{5, 0}};
    summary.overlong_strings_pdfa_2 = {{5, 0}, {6, 0}};
    summary.overlong_names = {{7, 0}};
    summary.oversized_arrays = {{8, 0}};
    summary.oversized_dictionaries = {{9, 0}};
    summary.too_many_indirect_objects = true;

    const auto pdfa1 = run_rules(ValidationProfile::PdfA1a, summary);
    EXPECT_EQ(reported(pdfa1), (std::vector<Reported>{
                                   {"PDFA1B-INTEGER-RANGE-001", kIntegerMessage, PdfObjectId{1, 0}},
                                   {"PDFA1B-REAL-RANGE-001", kRealMessage, PdfObjectId{2, 0}},
                                   {"PDFA1B-STRING-LENGTH-001", kStringMessage, PdfObjectId{5, 0}},
                                   {"PDFA1B-NAME-LENGTH-001", kNameMessage, PdfObjectId{7, 0}},
                                   {"PDFA1B-ARRAY-LENGTH-001", kArrayMessage, PdfObjectId{8, 0}},
                                   {"PDFA1B-DICTIONARY-LENGTH-001", kDictionaryMessage, PdfObjectId{9, 0}},
                                   {"PDFA1B-INDIRECT-OBJECT-COUNT-001", kCountMessage, std::nullopt},
                               }));
    EXPECT_EQ(pdfa1.failed_checks, 7u);

    const auto pdfa3 = run_rules(ValidationProfile::PdfA3u, summary);
    EXPECT_EQ(reported(pdfa3), (std::vector<Reported>{
                                   {"PDFA1B-INTEGER-RANGE-001", kIntegerMessage, PdfObjectId{1, 0}},
                                   {"PDFA1B-REAL-RANGE-001", kRealMessage, std::nullopt},
                                   {"PDFA1B-STRING-LENGTH-001", kStringMessage, std::nullopt},
                                   {"PDFA1B-NAME-LENGTH-001", kNameMessage, PdfObjectId{7, 0}},
                                   {"PDFA1B-REAL-MINIMUM-001", kMinimumMessage, std::nullopt},
                                   {"PDFA1B-INDIRECT-OBJECT-COUNT-001", kCountMessage, std::nullopt},
                               }));
    EXPECT_EQ(pdfa3.failed_checks, 9u);
}

TEST(ObjectLimitRules, ContentFindingsJoinTheSameRules) {
    // The page finding carries no object, and the two form findings carry distinct objects and
    // descriptions, which the expected reports repeat word for word.
    const RuleFailure on_page{std::nullopt, "page 1 contains integer value 2147483648 outside the PDF/A range"};
    const RuleFailure in_form{PdfObjectId{12, 0}, "page 1/XObject /Fm1 contains a real"};
    const RuleFailure other_form{PdfObjectId{13, 0}, "page 2/XObject /Fm2 contains a real"};
    ObjectLimitsSummary one_name;
    one_name.overlong_names = {{4, 0}};
    ObjectLimitsSummary two_underflows;
    two_underflows.underflow_reals_pdfa_2 = {{4, 0}, {6, 0}};

    // Each row fixes the reports and failed_checks, which counts every object and content entry;
    // one overlong name object plus two content names give 3. Content findings keep their own
    // description and, for names, give a report separate from the object finding, while the
    // minimum rule keeps its fixed message.
    struct Case {
        const char* name;
        ValidationProfile profile;
        ObjectLimitsSummary objects;
        ContentExecutionSummary content;
        std::vector<Reported> expected;
        std::size_t checks;
    } cases[] = {
        {"content integer, every level",
         ValidationProfile::PdfA2b,
         {},
         content_with({{kContentIntegers, {on_page, on_page}}}),
         {{"PDFA1B-INTEGER-RANGE-001", on_page.description, std::nullopt}},
         2},
        {"content real under PDF/A-1",
         ValidationProfile::PdfA1b,
         {},
         content_with({{kContentReals, {in_form, in_form}}}),
         {{"PDFA1B-REAL-RANGE-001", in_form.description, PdfObjectId{12, 0}}},
         2},
        {"content real ignored under PDF/A-2",
         ValidationProfile::PdfA2u,
         {},
         content_with({{kContentReals, {in_form}}}),
         {},
         0},
        {"content strings by level, PDF/A-1",
         ValidationProfile::PdfA1b,
         {},
         content_with({{kContentStrings, {in_form}}, {kContentStringsPdfa2, {other_form}}}),
         {{"PDFA1B-STRING-LENGTH-001", in_form.description, PdfObjectId{12, 0}}},
         1},
        {"content strings by level, PDF/A-3",
         ValidationProfile::PdfA3b,
         {},
         content_with({{kContentStrings, {in_form}}, {kContentStringsPdfa2, {other_form}}}),
         {{"PDFA1B-STRING-LENGTH-001", other_form.description, PdfObjectId{13, 0}}},
         1},
        {"object and content findings of one rule",
         ValidationProfile::PdfA1b,
         one_name,
         content_with({{kContentNames, {in_form, other_form}}}),
         {{"PDFA1B-NAME-LENGTH-001", kNameMessage, PdfObjectId{4, 0}},
          {"PDFA1B-NAME-LENGTH-001", in_form.description, std::nullopt}},
         3},
        {"underflow from content only",
         ValidationProfile::PdfA2a,
         {},
         content_with({{kContentUnderflows, {other_form, in_form}}}),
         {{"PDFA1B-REAL-MINIMUM-001", kMinimumMessage, PdfObjectId{13, 0}}},
         2},
        {"underflow from objects and content",
         ValidationProfile::PdfA2a,
         two_underflows,
         content_with({{kContentUnderflows, {in_form}}}),
         {{"PDFA1B-REAL-MINIMUM-001", kMinimumMessage, std::nullopt}},
         3},
        {"underflow ignored under PDF/A-1",
         ValidationProfile::PdfA1a,
         two_underflows,
         content_with({{kContentUnderflows, {in_form}}}),
         {},
         0},
        {"nothing under PDF/UA-1",
         ValidationProfile::PdfUa1,
         one_name,
         content_with({{kContentIntegers, {on_page}}}),
         {},
         0},
    };
    for (const auto& c : cases) {
        const auto failures = run_rules(c.profile, c.objects, c.content);
        EXPECT_EQ(reported(failures), c.expected) << c.name;
        EXPECT_EQ(failures.failed_checks, c.checks) << c.name;
    }
}

// ---------------------------------------------------------------------------
// File-structure rules

const std::string kEncryptionMessage = "PDF/A-1b does not permit encryption";
const std::string kPermissionMessage =
    "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set";
const std::string kTrailerIdMessage = "the applicable document trailer does not contain an ID entry";
const std::string kLinearizedMessage = "the first-page and last trailer ID values differ in a linearized PDF";
const std::string kCatalogMessage = "document trailer does not resolve to a Catalog dictionary";

// Under every PDF/A profile an encrypted document fails whatever /P holds, reported without an
// object. The other profiles require bit 10 of /P (value 512) and name the encryption dictionary
// when /P is missing or the bit is clear.
TEST(FileStructureRules, Encryption) {
    const PdfObjectId dictionary{8, 0};
    struct Case {
        const char* name;
        bool encrypted;
        // A negative /P arrives sign-extended: -4 has every bit set except the lowest two, so 512
        // is set, while -516 is -4 minus 512, which clears exactly that bit.
        std::optional<std::uint64_t> permissions;
        std::vector<Reported> pdfa;
        std::vector<Reported> pdfua;
    } cases[] = {
        {"not encrypted", false, std::nullopt, {}, {}},
        {"no /P", true, std::nullopt, {{"PDFA1B-ENCRYPTION-001", kEncryptionMessage, {}}},
         {{"PDFUA1-ENCRYPTION-P-001", kPermissionMessage, dictionary}}},
        {"bit 10 clear", true, 0xFFFFFFFFu & ~512u, {{"PDFA1B-ENCRYPTION-001", kEncryptionMessage, {}}},
         {{"PDFUA1-ENCRYPTION-P-001", kPermissionMessage, dictionary}}},
        {"only bit 10 set", true, 512u, {{"PDFA1B-ENCRYPTION-001", kEncryptionMessage, {}}}, {}},
        // /P is negative in real files; it arrives sign-extended.
        {"negative /P with bit 10", true, static_cast<std::uint64_t>(std::int64_t{-4}),
         {{"PDFA1B-ENCRYPTION-001", kEncryptionMessage, {}}}, {}},
        {"negative /P without bit 10", true, static_cast<std::uint64_t>(std::int64_t{-516}),
         {{"PDFA1B-ENCRYPTION-001", kEncryptionMessage, {}}},
         {{"PDFUA1-ENCRYPTION-P-001", kPermissionMessage, dictionary}}},
    };
    for (const auto& c : cases) {
        PdfDocument document;
        document.encrypted = c.encrypted;
        document.encryption_permissions = c.permissions;
        document.encryption_dictionary_object = dictionary;
        for (const auto profile : all_validation_profiles) {
            ValidationFailures failures;
            validate_encryption(profile, document, failures);
            // Profiles without a PDF/A part are checked against the pdfua column.
            EXPECT_EQ(reported(failures), pdfa_part(profile) ? c.pdfa : c.pdfua) << c.name << " " << display(profile);
        }
    }
}

TEST(FileStructureRules, TrailerIdentifier) {
    const std::optional<std::string> none;
    const std::optional<std::string> empty = std::string();
    const std::optional<std::string> id_a = std::string("AAAAaaaa");
    const std::optional<std::string> id_b = std::string("BBBBbbbb");
    const Reported missing{"PDFA1B-TRAILER-ID-001", kTrailerIdMessage, {}};
    const Reported differs{"PDFA1B-LINEARIZED-TRAILER-ID-001", kLinearizedMessage, {}};
    // Under PDF/A-1 an ID in the loaded document covers a plain file whose last trailer has none,
    // and an empty last-trailer ID is accepted; a linearized file also fails when its first-page
    // ID differs from the last. Later parts need a non-empty ID in the header summary, and in a
    // linearized file that means the first-page one.
    struct Case {
        const char* name;
        bool linearized;
        std::optional<std::string> first;
        std::optional<std::string> last;
        bool document_id;
        std::vector<Reported> pdfa1;
        std::vector<Reported> pdfa23;
    } cases[] = {
        {"plain file with an ID", false, none, id_a, true, {}, {}},
        {"plain file, ID only in the loaded trailer", false, none, none, true, {}, {missing}},
        {"plain file without an ID", false, none, none, false, {missing}, {missing}},
        {"plain file with an empty ID", false, none, empty, false, {}, {missing}},
        {"linearized, IDs agree", true, id_a, id_a, true, {}, {}},
        {"linearized, IDs differ", true, id_a, id_b, true, {differs}, {}},
        {"linearized, no first-page ID", true, none, id_a, true, {missing, differs}, {missing}},
        {"linearized, only the first-page ID", true, id_a, none, false, {}, {}},
        {"linearized, empty first-page ID", true, empty, id_a, true, {differs}, {missing}},
    };
    for (const auto& c : cases) {
        HeaderSummary header;
        header.is_linearized = c.linearized;
        header.has_first_linearized_trailer_id = c.first.has_value();
        header.first_linearized_trailer_id = c.first;
        header.last_trailer_id = c.last;
        PdfDocument document;
        // The loaded document gets a trailer ID only in rows that ask for one, so those rows show
        // what the header summary alone decides.
        if (c.document_id) document.trailer_id = std::vector<std::string>{"x", "y"};
        for (const auto profile : all_validation_profiles) {
            ValidationFailures failures;
            validate_trailer_id(profile, header, document, failures);
            const auto part = pdfa_part(profile);
            const auto expected = !part ? std::vector<Reported>{} : *part == 1 ? c.pdfa1 : c.pdfa23;
            EXPECT_EQ(reported(failures), expected) << c.name << " " << display(profile);
        }
    }
}

// PDF/A profiles report a root that does not resolve to a catalog, naming the root reference when
// there is one and no object when there is none; other profiles report nothing.
TEST(FileStructureRules, Catalog) {
    struct Case {
        const char* name;
        bool present;
        std::optional<PdfObjectId> reference;
        std::vector<Reported> pdfa;
    } cases[] = {
        {"catalog present", true, PdfObjectId{1, 0}, {}},
        {"root is not a catalog",
         false,
         PdfObjectId{1, 0},
         {{"PDFA1B-CATALOG-001", kCatalogMessage, PdfObjectId{1, 0}}}},
        {"no root reference", false, std::nullopt, {{"PDFA1B-CATALOG-001", kCatalogMessage, std::nullopt}}},
    };
    for (const auto& c : cases) {
        PdfDocument document;
        document.catalog_present = c.present;
        document.catalog_reference = c.reference;
        for (const auto profile : all_validation_profiles) {
            ValidationFailures failures;
            validate_catalog(profile, document, failures);
            EXPECT_EQ(reported(failures), pdfa_part(profile) ? c.pdfa : std::vector<Reported>{})
                << c.name << " " << display(profile);
        }
    }
}

}  // namespace
}  // namespace tarn
