/*
 * Tests the byte-level repairs made before parsing and the loader that uses them.
 * repair_for_parser returns a repaired copy, or nothing for a file it leaves as it is. The single
 * repairs, each editing a string in place and returning whether it changed anything, are also
 * tested on their own. load runs scan_raw_index and then load_document with the same limits. Test
 * files come from RawPdf, often minimal_pdf, and are then damaged by string edits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/raw_pdf.hpp"
#include "tarn/document/loading.hpp"
#include "tarn/document/repair.hpp"
#include "tarn/scan/raw_scanner.hpp"

namespace tarn {
namespace {

using tarn::testing::minimal_pdf;
using tarn::testing::RawPdf;

// The raw scan runs first because load_document takes its index; only load_document's result is
// returned.
std::expected<pdf::Document, PdfError> load(const std::string& bytes, const SafetyLimits& limits = {}) {
    auto index = scan_raw_index(bytes, limits);
    EXPECT_TRUE(index);
    return load_document(bytes, limits, *index);
}

// Formats an in-use entry at generation 0 with a ten-digit zero-padded offset, so entry(17) gives
// 0000000017 00000 n. That is 18 bytes without the line end, which is why the replacements below
// span 18 bytes.
std::string entry(std::size_t offset) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n", offset);
    return buf;
}

TEST(Repair, HeaderGarbageShiftsStoredOffsets) {
    // Offsets are stored counting the 100 leading bytes.
    RawPdf pdf(std::string(100, '#') + "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .stream(4, "", "0 0 m 10 10 l S")
        .xref("/Root 1 0 R")
        .startxref();
    const std::string bytes = pdf.str();
    auto repaired = repair_for_parser(bytes);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(*repaired, minimal_pdf().str());  // the same file written without the garbage
    // Loading the original bytes, with their shifted offsets, still yields all four objects.
    auto doc = load(bytes);
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(doc->object_count(), 4u);
}

// Both header repairs keep the file length. The non-digit major version is overwritten with 1, and
// the first trailing blank becomes a line end, so the header ends at the version and no offset
// moves. A correct header with its binary comment line reports no change.
TEST(Repair, HeaderVersionAndTrailingBlanks) {
    struct Case {
        std::string header;
        std::string repaired_header;
    };
    const Case cases[] = {
        {"%PDF-A.4\n", "%PDF-1.4\n"},
        {"%PDF-1.4  \n", "%PDF-1.4\n \n"},
    };
    for (const auto& c : cases) {
        std::string copy = c.header + "rest";
        EXPECT_TRUE(repair_header_syntax(copy)) << c.header;
        EXPECT_EQ(copy, c.repaired_header + "rest") << c.header;
    }
    std::string fine = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    EXPECT_FALSE(repair_header_syntax(fine));

    RawPdf pdf("%PDF-A.4\n%\xE2\xE3\xCF\xD3\n");
    pdf.object(1, "<< /Type /Catalog >>").xref("/Root 1 0 R").startxref();
    auto doc = load(pdf.str());
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(doc->version(), "1.4");
}

// Each case damages one aspect of minimal_pdf's cross-reference table. Each must trigger a repair
// and still load to four objects with object 3 a dictionary.
TEST(Repair, CrossReferenceLayoutDefects) {
    RawPdf base = minimal_pdf();
    const std::string good = base.str();
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string nineteen = good;  // entries "0000000017 00000 n\n"
    // Only in-use entries are shortened; free entries keep their space-and-newline ending, which
    // the later checks rely on.
    for (std::size_t p = nineteen.find(" n \n"); p != std::string::npos; p = nineteen.find(" n \n", p))
        nineteen.replace(p, 4, " n\n");
    std::size_t shrink = good.size() - nineteen.size();
    nineteen.replace(nineteen.rfind(std::to_string(base.xref_offset())), std::to_string(base.xref_offset()).size(),
                     std::to_string(base.xref_offset()));
    (void)shrink;
    std::string double_space = good;
    // The repair later rewrites this header as 0 05, padding the count with a zero so the header
    // keeps its byte length.
    double_space.replace(double_space.find("xref\n0 5"), 8, "xref\n0  5");
    std::string early_entry = good;
    // Object 3's entry is moved three bytes before its real header; the entry width is unchanged,
    // so only the offset is wrong.
    early_entry.replace(early_entry.find(entry(base.offset_of(3))), 18, entry(base.offset_of(3) - 3));
    std::string blank_after_xref = good;
    blank_after_xref.replace(blank_after_xref.find("xref\n0 5"), 8, "xref\n\n0 5");
    std::string startxref_ws = good;
    {
        // startxref pointing at the blank line before "xref".
        std::size_t x = base.xref_offset();
        // Inserting a newline at the old xref offset moves the table one byte later, so the
        // unchanged startxref value now points at that blank line.
        startxref_ws.insert(x, "\n");
        std::string old = "startxref\n" + std::to_string(x);
        startxref_ws.replace(startxref_ws.rfind(old), old.size(), "startxref\n" + std::to_string(x));
    }
    const Case cases[] = {
        {"19-byte entries", nineteen},
        {"two spaces in a subsection header", double_space},
        {"entry three bytes before its object", early_entry},
        {"blank line after xref", blank_after_xref},
        {"startxref before white-space", startxref_ws},
    };
    for (const auto& c : cases) {
        auto repaired = repair_for_parser(c.bytes);
        EXPECT_TRUE(repaired) << c.name;
        auto doc = load(c.bytes);
        ASSERT_TRUE(doc) << c.name << ": " << doc.error().display();
        EXPECT_EQ(doc->object_count(), 4u) << c.name;
        EXPECT_TRUE(doc->find({3, 0}) && doc->find({3, 0})->is_dictionary()) << c.name;
    }

    std::string copy = double_space;
    // On the same damaged copies, the syntax repair pads the count and the offsets repair restores
    // object 3's true offset.
    EXPECT_TRUE(repair_xref_syntax(copy));
    EXPECT_NE(copy.find("xref\n0 05\n"), std::string::npos);
    copy = early_entry;
    EXPECT_TRUE(repair_xref_offsets(copy));
    EXPECT_NE(copy.find(entry(base.offset_of(3))), std::string::npos);

    // Entries of 19 bytes get their space back; those of 20, ended by a
    // space or by CR LF, are left alone.
    copy = nineteen;
    EXPECT_TRUE(repair_xref_entry_eols(copy));
    EXPECT_EQ(copy.find(" n\n"), std::string::npos);
    EXPECT_NE(copy.find(" n \n"), std::string::npos);
    EXPECT_NE(copy.find(" f \n"), std::string::npos);
    copy = good;
    EXPECT_FALSE(repair_xref_entry_eols(copy));
    std::string crlf = good;
    for (std::size_t p = crlf.find(" n \n"); p != std::string::npos; p = crlf.find(" n \n", p)) crlf.replace(p, 4, " n\r\n");
    copy = crlf;
    EXPECT_FALSE(repair_xref_entry_eols(copy));
    // The CR LF copy is compared byte for byte, so the repair must leave it untouched, not just
    // report no change.
    EXPECT_EQ(copy, crlf);
}

// The syntax repair reaches an older table through the newest trailer's
// last /Prev entry when that is an integer inside the file, and only then.
TEST(Repair, OlderTablesAreReachedThroughTheTrailersPrev) {
    // Each case adds a newer table whose trailer carries the given /Prev entries, then damages
    // only the older table's header. Whether that header gets rewritten shows whether the older
    // table was reached.
    struct Case {
        const char* name;
        std::string prev_entries;  // "%" stands for the older table's offset
        bool reached;
    };
    const Case cases[] = {
        {"an integer", "/Prev %", true},
        {"the last of two", "/Prev 99999999 /Prev %", true},
        {"a later entry of another type", "/Prev % /Prev (x)", false},
        {"a reference", "/Prev 7 0 R", false},
        {"only inside a nested dictionary", "/Info << /Prev % >>", false},
        {"past the end of the file", "/Prev 99999999", false},
    };
    for (const Case& c : cases) {
        RawPdf pdf = minimal_pdf();
        const std::size_t older = pdf.xref_offset();
        std::string entries = c.prev_entries;
        if (const auto at = entries.find('%'); at != std::string::npos) entries.replace(at, 1, std::to_string(older));
        // The newest trailer is written by this call, so the older table, which holds the damaged
        // header, is reachable only through its /Prev entries.
        pdf.object(3, "<< /Type /Page /Parent 2 0 R >>").xref("/Root 1 0 R " + entries).startxref();
        std::string bytes = pdf.str();
        // Two spaces in the older table's subsection header.
        bytes.replace(bytes.find("xref\n0 5"), 8, "xref\n0  5");
        EXPECT_TRUE(repair_xref_syntax(bytes) == c.reached) << c.name;
        EXPECT_EQ(bytes.find("xref\n0  5") == std::string::npos, c.reached) << c.name;
    }
}

// Offsets are rewritten to the last object header at a line start, stream
// data skipped. A table that is already right is recognised without that
// scan, so every case where the quick check cannot vouch for the table must
// still reach it.
TEST(Repair, CrossReferenceOffsetsFollowTheLastHeader) {
    // Written into object 4's stream, which comes before the real object 3, so the rewritten entry
    // must still name the real header's offset.
    const std::string fake_header = "junk\n3 0 obj\n<< >>\nendobj\n";
    struct Case {
        const char* name;
        bool duplicate;        // object 3 written twice, the table naming the first
        bool header_in_stream;  // stream data holding a line "3 0 obj"
        long shift;             // added to object 3's entry
        bool changed;
    };
    const Case cases[] = {
        {"right table", false, false, 0, false},
        {"right table, a header line inside stream data", false, true, 0, false},
        {"entry three bytes early, a header line inside stream data", false, true, -3, true},
        {"object written twice, the table naming the first", true, false, 0, true},
        {"entry past its object", false, false, 5, true},
    };
    for (const auto& c : cases) {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        std::size_t first_three = 0;
        // The old copy goes before the stream, and the table names the last copy by default, so
        // the entry is pointed at this one by hand below.
        if (c.duplicate) {
            first_three = pdf.size();
            pdf.object(3, "<< /Old true >>");
        }
        pdf.stream(4, "", c.header_in_stream ? fake_header : std::string("data"));
        pdf.object(3, "<< /New true >>");
        const std::size_t last_three = pdf.offset_of(3);
        pdf.xref("/Root 1 0 R").startxref();
        std::string bytes = pdf.str();
        const std::size_t named = c.duplicate ? first_three : last_three + c.shift;
        // For the right-table cases named equals last_three and the file stays as written.
        // Otherwise object 3's entry is overwritten in place at the same 18-byte width.
        if (named != last_three) bytes.replace(bytes.find(entry(last_three)), 18, entry(named));

        std::string copy = bytes;
        EXPECT_EQ(repair_xref_offsets(copy), c.changed) << c.name;
        // In every case the copy ends up naming the last header, whether it was rewritten or
        // already right.
        EXPECT_NE(copy.find(entry(last_three)), std::string::npos) << c.name;
        auto doc = load(bytes);
        ASSERT_TRUE(doc) << c.name;
        const pdf::Object* three = doc->find({3, 0});
        ASSERT_TRUE(three && three->is_dictionary()) << c.name;
        // Even when the table names the old copy, the loaded object 3 is the newer one holding
        // /New.
        EXPECT_TRUE(three->as_dictionary()->get("New")) << c.name;
    }
}

// Each non-hex character inside a hex string becomes 0, and whitespace inside one is kept.
// Look-alikes inside literal strings, after a % up to the line end, and in stream data are left
// alone, as is the dictionary opener. A backslash outside a string escapes nothing, so the <zz>
// after it is repaired.
TEST(Repair, NonHexCharactersInHexStrings) {
    std::string copy = "<< /A <48656C6Cxx> /B (not <hex>) /C <<>> >> % <zz>\nstream\n<zz>\nendstream <4 1>";
    EXPECT_TRUE(repair_hex_strings(copy));
    EXPECT_EQ(copy, "<< /A <48656C6C00> /B (not <hex>) /C <<>> >> % <zz>\nstream\n<zz>\nendstream <4 1>");
    std::string clean = "<41> (a\\) <zz>)";
    EXPECT_FALSE(repair_hex_strings(clean));

    // The scan skips sixteen bytes at a time: every kind of stop at every
    // offset of a block, and strings and streams that span blocks.
    const std::string body = "<< /A <48656C6Cxx> /B (not <hex> (nested ) <zz>) \\) <zz>) % <zz>\n"
                             "/S (a long string with a backslash \\( that spans blocks <zz>) /Resources <41>\n"
                             "stream\n<zz> padding padding padding\nendstream <4 1> <<>> <G>";
    const std::string repaired = "<< /A <48656C6C00> /B (not <hex> (nested ) <zz>) \\) <00>) % <zz>\n"
                                 "/S (a long string with a backslash \\( that spans blocks <zz>) /Resources <41>\n"
                                 "stream\n<zz> padding padding padding\nendstream <4 1> <<>> <0>";
    // Prefixing 0 to 39 spaces moves every stop across all sixteen positions of a block at least
    // twice.
    for (std::size_t shift = 0; shift < 40; ++shift) {
        std::string shifted = std::string(shift, ' ') + body;
        EXPECT_TRUE(repair_hex_strings(shifted)) << shift;
        EXPECT_EQ(shifted, std::string(shift, ' ') + repaired) << shift;
    }
}

// With 100 leading bytes the header repair shifts the copy, so positions taken from the original
// bytes no longer match it. The results with and without them must still agree: the stream's <zz>
// is kept and the dictionary's <41zz> becomes <4100>.
TEST(Repair, TheInputsKeywordPositionsServeOnlyAnUnchangedCopy) {
    // Stream data that looks like a bad hex string, then a real one after
    // the stream: skipping the data needs the right "endstream" position.
    for (const std::string& garbage : {std::string(), std::string(100, '#')}) {
        RawPdf pdf(garbage + "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .stream(3, "", "<zz>")
            .object(4, "<< /H <41zz> >>")
            .xref("/Root 1 0 R")
            .startxref();
        const std::string bytes = pdf.str();
        const RawKeywordPositions keywords = index_keyword_positions(bytes);
        auto with = repair_for_parser(bytes, &keywords);
        auto without = repair_for_parser(bytes);
        ASSERT_TRUE(with && without) << garbage.size();
        EXPECT_EQ(*with, *without) << garbage.size();
        EXPECT_NE(with->find("<4100>"), std::string::npos) << garbage.size();
        EXPECT_NE(with->find("<zz>"), std::string::npos) << garbage.size();
    }
}

// Over every file of the robustness corpus: the repairs given the raw
// scan's keyword positions and headers write what they write without them.
TEST(Repair, TheRawScansFactsChangeNoRepairOnTheCorpus) {
    // The corpus is found relative to this source file unless TARN_CORPUS_DIR names another
    // directory; without one the test is skipped.
    std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "../../../../shared/corpora/robustness";
    if (const char* env = std::getenv("TARN_CORPUS_DIR")) dir = env;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) GTEST_SKIP() << "no corpus at " << dir;
    std::size_t repaired = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".pdf") continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto index = scan_raw_index(bytes, SafetyLimits{});
        // Files the raw scan rejects are skipped, since the facts under comparison come from that
        // scan.
        if (!index) continue;
        const auto with = repair_for_parser(bytes, &index->keyword_positions, &index->object_headers);
        // Comparing the optionals compares presence as well as content, so both calls must agree
        // on whether to repair and on the bytes written.
        EXPECT_EQ(with, repair_for_parser(bytes)) << e.path();
        if (with) ++repaired;
    }
    // Some files of the corpus need the offsets repair, so both ways ran.
    EXPECT_GT(repaired, 0u);
}

// An intact file gets no copy: the result is empty rather than an unchanged string.
TEST(Repair, UntouchedFilesAreNotCopied) { EXPECT_FALSE(repair_for_parser(minimal_pdf().str())); }

// The object-count error shows the limit applies to the four objects of an otherwise good file.
// The unclosed array in object 2 makes strict parsing fail, so the loader ends in lenient mode and
// still finds object 3. Bytes with no objects fail as a parse error that is not a safety limit.
TEST(LoadDocument, LimitsComeFirstThenStrictThenLenient) {
    SafetyLimits small;
    small.max_object_count = 3;
    auto many = load(minimal_pdf().str(), small);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().display(), "PDF contains 4 objects, exceeding the 3-object limit");

    // A malformed object body: strict refuses it, lenient loads the rest.
    RawPdf broken;
    broken.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 /X [1 2 >>")
        .object(3, "(ok)")
        .xref("/Root 1 0 R")
        .startxref();
    auto doc = load(broken.str());
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(doc->mode(), pdf::ParseMode::Lenient);
    EXPECT_TRUE(doc->find({3, 0}));

    auto junk = load("%PDF-1.4\nnothing else");
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().is<PdfError::Parse>());
    EXPECT_FALSE(junk.error().is_safety_limit());
}

}  // namespace
}  // namespace tarn
