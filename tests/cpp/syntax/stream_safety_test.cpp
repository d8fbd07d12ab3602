/*
 * Checks the stream safety inspection and the rules built on it. The first tests build small PDFs,
 * with RawPdf or byte by byte, and pass them through the same pipeline a run uses: scan_raw_index,
 * a lenient pdf::Document::load, the syntax inspect, then the stream safety inspect, which takes
 * the document, limits, bytes, syntax summary and raw index. They then check which object ids land
 * in each StreamSafetySummary list. The rule tests feed hand-filled summaries to
 * validate_stream_safety and check profile gating, report order, messages and failed-check counts.
 * A last test runs the pipeline over a robustness corpus on disk.
 */
#include "tarn/validation/collection.hpp"
#include "tarn/syntax/stream_safety.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "support/der_writer.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/scan/raw_scanner.hpp"
#include "tarn/syntax/syntax_summary.hpp"

namespace tarn {
namespace {

using testing::RawPdf;

// Scans, loads and inspects `bytes` the way a run does.
// The inspection of `bytes`, loaded leniently, with its raw index and
// syntax facts.
std::expected<StreamSafetySummary, PdfError> inspect_result(const std::string& bytes) {
    // Default limits, shared by the scanner and both inspections so that all three stages judge
    // the bytes alike.
    const SafetyLimits limits;
    auto index = scan_raw_index(bytes, limits);
    EXPECT_TRUE(index);
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{pdf::ParseMode::Lenient});
    EXPECT_TRUE(document) << (document ? "" : document.error().message);
    // An empty summary converts to a successful expected, so callers compare against empty lists
    // instead of meeting an error they did not ask for.
    if (!index || !document) return StreamSafetySummary{};
    // The syntax facts must come first: the stream inspection takes them and copies some of their
    // flags.
    const SyntaxSummary syntax = inspect(std::string_view(bytes), *document, *index, limits);
    // This overload takes the document first and the bytes third, unlike the syntax inspect just
    // above.
    return inspect(*document, limits, std::string_view(bytes), syntax, *index);
}

// For inputs expected to inspect cleanly: an error is recorded here and replaced by an empty
// summary, so the EXPECT_EQs that follow still run without dereferencing an error.
StreamSafetySummary inspect_bytes(const std::string& bytes) {
    auto summary = inspect_result(bytes);
    EXPECT_TRUE(summary);
    return summary ? *summary : StreamSafetySummary{};
}

// A catalog and page tree, `body` objects from 3 on, and the table.
std::string document_with(const std::function<void(RawPdf&)>& body) {
    RawPdf pdf;
    // Objects 1 and 2 are always taken, so `body` must number its objects from 3 up.
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    body(pdf);
    // The table is written after `body`, so it covers every object the callback added.
    pdf.xref("/Root 1 0 R").startxref();
    return pdf.str();
}

// A linear search, so the order of a summary list does not matter to the tests.
bool contains(const std::vector<PdfObjectId>& ids, PdfObjectId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Object 3 generation 0, the first number free to `body`, so it names the object under test in
// most cases.
constexpr PdfObjectId kStream{3, 0};

// Object 4 writes its keys in the order FDecodeParms, FFilter, F but is reported as F, FFilter,
// FDecodeParms. Object 5's `/F null` counts as absent, and object 6 has none of the keys, so
// neither is listed.
TEST(StreamSafetyInspect, CollectsExternalDataKeysInCheckingOrder) {
    const auto summary = inspect_bytes(document_with([](RawPdf& pdf) {
        pdf.stream(3, "/F (data.bin)", "abc")
            .stream(4, "/FDecodeParms << >> /FFilter /FlateDecode /F (x.bin)", "abc")
            .stream(5, "/F null", "abc")
            .stream(6, "", "abc");
    }));
    // Each failure pairs the keys found with the stream's id.
    const std::vector<StreamFailure> expected = {
        {{"F"}, {3, 0}},
        {{"F", "FFilter", "FDecodeParms"}, {4, 0}},
    };
    EXPECT_EQ(summary.external_stream_entries, expected);
}

// One stream dictionary fragment and whether object 3 is expected in lzw_filters and in
// invalid_filters_pdfa2.
struct FilterCase {
    const char* entries;
    bool lzw;
    bool invalid_pdfa2;
};

// LZWDecode is both LZW and invalid for PDF/A-2; a truncated name such as /LZW is only invalid. A
// non-name array element, a string, and a reference that resolves to nothing are invalid, while 8
// 0 R resolves to /LZWDecode. Crypt passes only with an Identity name in its own parameters: a
// lone dictionary pairs with the first filter, so [/FlateDecode /Crypt] with a dictionary fails,
// and an array pairs by position.
TEST(StreamSafetyInspect, JudgesFiltersAndTheirDecodeParameters) {
    const std::vector<FilterCase> cases = {
        {"", false, false},
        {"/Filter null", false, false},
        {"/Filter /FlateDecode", false, false},
        {"/Filter [/ASCIIHexDecode /ASCII85Decode /FlateDecode /RunLengthDecode /CCITTFaxDecode /JBIG2Decode "
         "/DCTDecode /JPXDecode]",
         false, false},
        {"/Filter /LZWDecode", true, true},
        {"/Filter [/FlateDecode /LZWDecode]", true, true},
        {"/Filter /LZW", false, true},
        {"/Filter /Fl", false, true},
        {"/Filter /BrotliDecode", false, true},
        {"/Filter [/FlateDecode 5]", false, true},
        {"/Filter (FlateDecode)", false, true},
        {"/Filter 9 0 R", false, true},
        {"/Filter 8 0 R", true, true},
        {"/Filter /Crypt /DecodeParms << /Name /Identity >>", false, false},
        {"/Filter /Crypt /DecodeParms 7 0 R", false, false},
        {"/Filter /Crypt", false, true},
        {"/Filter /Crypt /DecodeParms << /Name /StdCF >>", false, true},
        {"/Filter [/Crypt /FlateDecode] /DecodeParms << /Name /Identity >>", false, false},
        {"/Filter [/FlateDecode /Crypt] /DecodeParms << /Name /Identity >>", false, true},
        {"/Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /Identity >>]", false, false},
        {"/Filter [/FlateDecode /Crypt] /DecodeParms [<< /Name /Identity >>]", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        const auto summary = inspect_bytes(document_with([&](RawPdf& pdf) {
            // Object 7 serves the indirect DecodeParms case and object 8 the indirect filter name.
            // Object 9 is never written, so `9 0 R` cannot be resolved.
            pdf.stream(3, c.entries, "abc").object(7, "<< /Name /Identity >>").object(8, "/LZWDecode");
        }));
        // Both flags are checked on every case, so a filter wrongly put into one list shows up.
        EXPECT_EQ(contains(summary.lzw_filters, kStream), c.lzw);
        EXPECT_EQ(contains(summary.invalid_filters_pdfa2, kStream), c.invalid_pdfa2);
    }
}

// A file whose only cross-reference section is an uncompressed stream.
std::string file_with_xref_stream() {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // The xref stream's own offset, taken before object 3 is written; it fills the stream's own
    // entry and the startxref value.
    const std::size_t xref_offset = pdf.size();
    std::string entries;
    // Packs one entry to match `/W [1 2 1]`: a type byte, a big-endian two-byte offset, and a
    // generation byte. An offset of 300 (0x012C) gives the bytes 0x01 and 0x2C. Only offsets below
    // 65536 survive the two-byte field.
    auto entry = [&](int type, std::size_t field2, int field3) {
        entries += static_cast<char>(type);
        entries += static_cast<char>((field2 >> 8) & 0xFF);
        entries += static_cast<char>(field2 & 0xFF);
        entries += static_cast<char>(field3);
    };
    // Entry 0 is the free head; with objects 1 to 3 this makes the four entries that /Size 4
    // declares.
    entry(0, 0, 0);
    entry(1, pdf.offset_of(1), 0);
    entry(1, pdf.offset_of(2), 0);
    // The stream lists itself as object 3 at the offset where it starts.
    entry(1, xref_offset, 0);
    pdf.stream(3, "/Type /XRef /Size 4 /W [1 2 1] /Root 1 0 R", entries);
    // startxref points at the stream, so the file has no classic table at all.
    pdf.startxref(static_cast<long long>(xref_offset));
    return pdf.str();
}

TEST(StreamSafetyInspect, FindsCrossReferenceStreams) {
    const auto with_stream = inspect_bytes(file_with_xref_stream());
    EXPECT_TRUE(with_stream.has_xref_stream);
    EXPECT_EQ(with_stream.xref_streams, std::vector<PdfObjectId>{kStream});

    // The same kind of file with a plain table lists no xref stream.
    const auto classic = inspect_bytes(document_with([](RawPdf& pdf) { pdf.stream(3, "", "abc"); }));
    EXPECT_FALSE(classic.has_xref_stream);
    EXPECT_TRUE(classic.xref_streams.empty());
}

// One raw object body with the expected membership of object 3 in invalid_lengths and
// invalid_eol_markers.
struct RawStreamCase {
    const char* name;
    // Written after "3 0 obj\n".
    std::string object;
    bool invalid_length;
    bool invalid_eol;
};

// Length counts the bytes between the EOL after "stream" and the final EOL before "endstream".
// With "\r\r\n" only the last CR LF is the marker, so the first CR is data and the stream holds
// 102 bytes. A lone CR, or a space before the LF, after "stream" is an EOL fault; a lone CR before
// "endstream" is not. An indirect Length is not compared.
TEST(StreamSafetyInspect, MeasuresLengthAndEndOfLineMarkersOnTheRawBytes) {
    // 101 bytes, so every Length mismatch in the table is off by one or more from a known count.
    const std::string data101(101, 'x');
    const std::vector<RawStreamCase> cases = {
        {"LF and LF", "<< /Length 101 >>\nstream\n" + data101 + "\nendstream", false, false},
        {"CR LF and CR LF", "<< /Length 101 >>\nstream\r\n" + data101 + "\r\nendstream", false, false},
        {"CR before endstream", "<< /Length 101 >>\nstream\n" + data101 + "\rendstream", false, false},
        {"Length 100 for 101 bytes", "<< /Length 100 >>\nstream\n" + data101 + "\nendstream", true, false},
        {"Length 102 for 101 bytes", "<< /Length 102 >>\nstream\n" + data101 + "\nendstream", true, false},
        {"indirect Length is not compared", "<< /Length 9 0 R >>\nstream\n" + data101 + "\nendstream", false,
         false},
        {"lone CR after stream", "<< /Length 101 >>\nstream\r" + data101 + "\nendstream", false, true},
        {"space before the LF after stream", "<< /Length 101 >>\nstream \n" + data101 + "\nendstream", false,
         true},
        {"no marker before endstream", "<< /Length 101 >>\nstream\n" + data101 + ")endstream", true, true},
        // Glued to the data, "endstream" is no keyword: the stream has none
        // of its own, so no declared Length can match it.
        {"data runs into the keyword", "<< /Length 101 >>\nstream\n" + data101 + "endstream", true, true},
        {"data ending in CR before the LF marker", "<< /Length 102 >>\nstream\n" + data101 + "\r" + "\nendstream",
         false, false},
        {"data ending in CR before a CR LF marker", "<< /Length 102 >>\nstream\n" + data101 + "\r\r\nendstream",
         false, false},
        {"CR and CR LF after the declared data", "<< /Length 101 >>\nstream\n" + data101 + "\r\r\nendstream", true,
         false},
        {"data ending in LF before the LF marker", "<< /Length 102 >>\nstream\n" + data101 + "\n\nendstream", false,
         false},
        {"LF LF after the declared data", "<< /Length 101 >>\nstream\n" + data101 + "\n\nendstream", true, false},
        {"stream followed by a space and data", "<< /Length 101 >>\nstream " + data101 + "\nendstream", false, true},
        {"stream followed directly by data", "<< /Length 101 >>\nstream<" + data101.substr(1) + "\nendstream",
         false, true},
        {"wrong Length and lone CR", "<< /Length 7 >>\nstream\r" + data101 + "\nendstream", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = inspect_bytes(document_with([&](RawPdf& pdf) {
            // Object 9 holds 50, so the indirect Length resolves to a number other than 101, and
            // that case still expects no length fault.
            pdf.object(3, c.object).object(9, "50");
        }));
        EXPECT_EQ(contains(summary.invalid_lengths, kStream), c.invalid_length);
        EXPECT_EQ(contains(summary.invalid_eol_markers, kStream), c.invalid_eol);
    }
}

// Objects 1, 2, ... written exactly as given, then a table over them.
std::string file_of(const std::vector<std::string>& objects) {
    // The second line is the binary comment that many PDF writers add after the header.
    std::string bytes = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Each offset is taken before its object, so the table entry points at the "N 0 obj" header.
    std::vector<std::size_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    const std::size_t xref = bytes.size();
    // One subsection from 0, counting the free entry 0 as well; five objects give "0 6".
    bytes += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (const std::size_t offset : offsets) {
        // A 20-byte classic entry: ten-digit offset, five-digit generation, "n", space and LF.
        // Thirty-two bytes leave room for the terminator.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        bytes += entry;
    }
    // /Size counts entry 0 too, matching the subsection count.
    return bytes + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// Object 3 is written verbatim, sometimes without "endstream" or "endobj", and is followed by
// object 4, which has two faults, and object 5, which is well formed. Without a Length there is
// nothing to compare, so that case flags only the EOL markers.
TEST(StreamSafetyInspect, AStreamWithoutItsOwnEndstreamLeavesTheNextObjectToItsChecks) {
    // Object 4 has a wrong Length and a lone CR after "stream"; object 5 is
    // well formed. Both must be judged on their own bytes, whatever object 3
    // looks like.
    const std::string fourth = "4 0 obj\n<< /Length 9 >>\nstream\rabc\nendstream\nendobj\n";
    // Length 3 matches "abc", and LF marks both sides, so object 5 must stay out of both lists.
    const std::string fifth = "5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n";
    const std::vector<RawStreamCase> cases = {
        {"own endstream", "<< /Length 4 >>\nstream\nDATA\nendstream\nendobj\n", false, false},
        {"endstream missing", "<< /Length 4 >>\nstream\nDATA\nendobj\n", true, true},
        {"endstream glued to the data", "<< /Length 4 >>\nstream\nDATAendstream\nendobj\n", true, true},
        {"endstream and endobj missing", "<< /Length 4 >>\nstream\nDATA\n", true, true},
        {"no Length, endstream missing", "<< >>\nstream\nDATA\nendobj\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // file_of writes no separator, so object 3's bytes run straight into object 4's header.
        const auto summary = inspect_bytes(file_of({"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
                                                    "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n",
                                                    "3 0 obj\n" + c.object, fourth, fifth}));
        EXPECT_EQ(contains(summary.invalid_lengths, kStream), c.invalid_length);
        EXPECT_EQ(contains(summary.invalid_eol_markers, kStream), c.invalid_eol);
        EXPECT_TRUE(contains(summary.invalid_lengths, {4, 0}));
        EXPECT_TRUE(contains(summary.invalid_eol_markers, {4, 0}));
        EXPECT_FALSE(contains(summary.invalid_lengths, {5, 0}));
        EXPECT_FALSE(contains(summary.invalid_eol_markers, {5, 0}));
        // Object 3 keeps its own "endobj" or has none: it never takes object 4's.
        EXPECT_EQ(summary.has_invalid_indirect_object_syntax, !c.object.ends_with("endobj\n"));
    }
}

// Whitespace before an object's header sets the indirect object syntax flag, and the PDF/A-1b rule
// is reported exactly when the flag is set.
TEST(StreamSafetyInspect, IndentedObjectHeaderFailsTheIndirectObjectSyntax) {
    struct Case {
        const char* name;
        std::string before;
        bool invalid;
    } cases[] = {
        {"header at the line start", "", false},
        {"header after spaces", "    ", true},
        {"header after a tab", "\t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = inspect_bytes(document_with([&](RawPdf& pdf) {
            // The raw prefix lands right before object 13's header, on the same line; the table
            // still lists object 13 at its header.
            pdf.raw(c.before).object(13, "<< /Kind /Indented >>");
        }));
        EXPECT_EQ(summary.has_invalid_indirect_object_syntax, c.invalid);
        ValidationFailures failures;
        // No inline image context and both content hex flags false, so only the summary can
        // produce a failure here.
        validate_stream_safety(summary, std::nullopt, false, false, ValidationProfile::PdfA1b, failures);
        const bool reported = std::any_of(failures.entries.begin(), failures.entries.end(), [](const auto& f) {
            return f.rule_id == "PDFA1B-INDIRECT-OBJECT-SYNTAX-001";
        });
        EXPECT_EQ(reported, c.invalid);
    }
}

TEST(StreamSafetyInspect, FindsAStreamByItsContentWhenItsHeaderIsNotAtALineStart) {
    // The raw object index only records headers at line starts; the stream
    // itself is still found through its bytes.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Two bytes placed before object 3's header on its line, so the header is not at a line start.
    pdf.raw("% ");
    // "unique data" is 11 bytes, matching the Length, so only the lone CR after "stream" is wrong;
    // the text occurs once in the file, so it can be found by content.
    pdf.object(3, "<< /Length 11 >>\nstream\runique data\nendstream");
    pdf.xref("/Root 1 0 R").startxref();
    const std::string bytes = pdf.str();

    const SafetyLimits limits;
    auto index = scan_raw_index(bytes, limits);
    ASSERT_TRUE(index);
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{pdf::ParseMode::Lenient});
    ASSERT_TRUE(document);
    const SyntaxSummary syntax = inspect(std::string_view(bytes), *document, *index, limits);
    // The syntax summary holds no location for the stream whose header is not at a line start.
    ASSERT_EQ(syntax.raw_stream_location(kStream), nullptr);
    const pdf::Object* stream = document->find({3, 0});
    ASSERT_TRUE(stream && stream->as_stream());
    // Searching with the loaded stream's data still finds its raw bytes.
    ASSERT_NE(find_raw_stream_location(syntax, *index, kStream, stream->as_stream()->data), nullptr);

    auto summary = inspect(*document, limits, std::string_view(bytes), syntax, *index);
    ASSERT_TRUE(summary);
    // The EOL fault is reported, so the inspection reaches the stream through this content search.
    EXPECT_EQ(summary->invalid_eol_markers, std::vector<PdfObjectId>{kStream});
}

// `<ABC>` has an odd digit count and `<AZ>` holds a non-hex character, so the syntax inspection
// sets both hex flags. The two flags set by hand can only come through by copying, and the xref
// EOL flag, left unset for this file, must stay false.
TEST(StreamSafetyInspect, CopiesTheSyntaxFlags) {
    std::string bytes = document_with([](RawPdf& pdf) { pdf.object(3, "<< /Odd <ABC> /Bad <AZ> >>"); });
    const SafetyLimits limits;
    auto index = scan_raw_index(bytes, limits);
    ASSERT_TRUE(index);
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{pdf::ParseMode::Lenient});
    ASSERT_TRUE(document);
    SyntaxSummary syntax = inspect(std::string_view(bytes), *document, *index, limits);
    // Set after the syntax inspection, so the stream inspection must copy them from `syntax`.
    syntax.has_invalid_xref_subsection_spacing = true;
    syntax.has_invalid_indirect_object_syntax = true;
    auto summary = inspect(*document, limits, std::string_view(bytes), syntax, *index);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->has_odd_hex_string);
    EXPECT_TRUE(summary->has_non_hex_character);
    EXPECT_TRUE(summary->has_invalid_xref_subsection_spacing);
    EXPECT_FALSE(summary->has_invalid_xref_eol);
    EXPECT_TRUE(summary->has_invalid_indirect_object_syntax);
}

// Writes each byte as two uppercase hex digits inside angle brackets: the bytes 0x01 and 0xAB give
// "<01AB>". The three-byte buffer holds two digits and the terminator.
std::string hex(const std::string& bytes) {
    std::string out = "<";
    char buffer[3];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", c);
        out += buffer;
    }
    return out + ">";
}

// A document with one signature dictionary (object 3) whose ByteRange is
// written by `byte_range` from the final file length; the array sits in a
// fixed-width slot so that filling it moves no offset.
std::string signed_document(const std::function<std::string(std::size_t)>& byte_range,
                            const std::string& contents = hex(testing::signed_data({}))) {
    constexpr std::size_t kSlot = 64;
    const std::string placeholder(kSlot, '#');
    std::string bytes = document_with([&](RawPdf& pdf) {
        // The placeholder stands where the ByteRange entry goes. Object 4 is an array that one
        // case reaches through a reference.
        pdf.object(3, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached " + placeholder +
                          " /Contents " + contents + " >>")
            .object(4, "[0 10 20 30]");
    });
    // The callback gets the final file length, which stays valid because the replacement keeps the
    // file size.
    std::string entry = byte_range(bytes.size());
    EXPECT_LE(entry.size(), kSlot);
    // Padding with spaces to exactly the slot width keeps every later offset, and so the table,
    // unchanged.
    entry.resize(kSlot, ' ');
    // The run of 64 '#' bytes occurs once, so the first match is the slot.
    bytes.replace(bytes.find(placeholder), kSlot, entry);
    return bytes;
}

std::string range_of(long long a, long long b, long long c, long long d) {
    return "/ByteRange [" + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
           std::to_string(d) + "]";
}

struct ByteRangeCase {
    const char* name;
    std::function<std::string(std::size_t)> byte_range;
    bool valid;
};

TEST(SignatureByteRange, MustCoverTheWholeFileFromItsStart) {
    // Casts to signed, so that L(n) - 21 and negative elements are written as plain numbers.
    const auto L = [](std::size_t size) { return static_cast<long long>(size); };
    // Valid when the range starts at 0, the third element is not below the second, and the third
    // plus fourth reaches at least the file length: [0 10 20 L-21] ends one byte short. A sum past
    // 64 bits saturates and counts as reaching the end. Any element count other than four, a real,
    // a non-array, a missing entry or an unresolvable reference fails.
    const std::vector<ByteRangeCase> cases = {
        {"[0 10 20 L-20]", [&](std::size_t n) { return range_of(0, 10, 20, L(n) - 20); }, true},
        {"[0 10 20 L] reaches past the end", [&](std::size_t n) { return range_of(0, 10, 20, L(n)); }, true},
        {"[0 10 10 L-10] empty gap", [&](std::size_t n) { return range_of(0, 10, 10, L(n) - 10); }, true},
        {"[0 10 20 L-21] one byte short", [&](std::size_t n) { return range_of(0, 10, 20, L(n) - 21); }, false},
        {"[0 20 10 L] third below second", [&](std::size_t n) { return range_of(0, 20, 10, L(n)); }, false},
        {"[1 10 20 L-20] not from the start", [&](std::size_t n) { return range_of(1, 10, 20, L(n) - 20); },
         false},
        {"negative element", [&](std::size_t n) { return range_of(0, -10, 20, L(n)); }, false},
        {"sum past 64 bits saturates",
         [&](std::size_t) { return std::string("/ByteRange [0 10 9223372036854775807 9223372036854775807]"); },
         true},
        {"three elements", [&](std::size_t n) { return "/ByteRange [0 10 " + std::to_string(L(n)) + "]"; }, false},
        {"real element", [&](std::size_t n) { return "/ByteRange [0 10 20.0 " + std::to_string(L(n)) + "]"; },
         false},
        {"not an array", [&](std::size_t) { return std::string("/ByteRange 12"); }, false},
        {"missing", [&](std::size_t) { return std::string(); }, false},
        {"unresolvable reference", [&](std::size_t) { return std::string("/ByteRange 99 0 R"); }, false},
        {"reference to a short array", [&](std::size_t) { return std::string("/ByteRange 4 0 R"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = inspect_bytes(signed_document(c.byte_range));
        // Here object 3 is the signature dictionary; the list is keyed by object id like the
        // stream lists.
        EXPECT_EQ(contains(summary.invalid_signature_byte_ranges, kStream), !c.valid);
        // The container is well formed in every case.
        EXPECT_TRUE(summary.invalid_signature_certificates.empty());
        EXPECT_TRUE(summary.invalid_signature_signer_counts.empty());
    }
}

struct ContainerCase {
    const char* name;
    std::string contents_entry;
    bool certificate_fails;
    bool signer_count_fails;
};

TEST(SignatureContainer, NeedsACertificateAndExactlyOneSigner) {
    using testing::signed_data;
    // Trailing zero bytes after the container are accepted. A missing certificate fails only the
    // certificate check, two signers fail only the signer count, and no signer, bad DER or a
    // non-string /Contents fail both.
    const std::vector<ContainerCase> cases = {
        {"certificate and one signer", hex(signed_data({})), false, false},
        {"zero padded as signers reserve space", hex(signed_data({}) + std::string(100, '\0')), false, false},
        {"no certificate", hex(signed_data({.certificates = std::nullopt})), true, false},
        {"two signers", hex(signed_data({.signers = 2})), false, true},
        {"no signer", hex(signed_data({.certificates = 0, .signers = 0})), true, true},
        {"unreadable DER", "<3082FFFF0000>", true, true},
        {"not a string", "42", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A ByteRange that is always valid, so only the two container checks vary between cases.
        const auto summary = inspect_bytes(signed_document(
            [](std::size_t n) { return range_of(0, 10, 20, static_cast<long long>(n) - 20); }, c.contents_entry));
        EXPECT_TRUE(summary.invalid_signature_byte_ranges.empty());
        EXPECT_EQ(contains(summary.invalid_signature_certificates, kStream), c.certificate_fails);
        EXPECT_EQ(contains(summary.invalid_signature_signer_counts, kStream), c.signer_count_fails);
    }
}

// A dictionary of another /Type, or with none, is not checked as a signature even with /Contents.
TEST(SignatureContainer, OnlyDictionariesOfTypeSigAreSignatures) {
    const auto summary = inspect_bytes(document_with([](RawPdf& pdf) {
        pdf.object(3, "<< /Type /DocTimeStamp /Contents <00> >>").object(4, "<< /Contents <00> >>");
    }));
    EXPECT_TRUE(summary.invalid_signature_byte_ranges.empty());
    EXPECT_TRUE(summary.invalid_signature_certificates.empty());
    EXPECT_TRUE(summary.invalid_signature_signer_counts.empty());
}

// The /Type is followed through a reference to /Sig, and a single zero byte of contents then fails
// both container checks.
TEST(SignatureContainer, TypeThroughAReference) {
    const auto summary = inspect_bytes(document_with([](RawPdf& pdf) {
        pdf.object(3, "<< /Type 5 0 R /Contents <00> >>").object(5, "/Sig");
    }));
    EXPECT_TRUE(contains(summary.invalid_signature_certificates, kStream));
    EXPECT_TRUE(contains(summary.invalid_signature_signer_counts, kStream));
}

// Objects 5 and 6 refer to each other, so resolving either entry goes round until the depth limit.
// inspect_result is used because inspect_bytes would record the expected error as a failure.
TEST(StreamSafetyInspect, PassesOnAReferenceCycle) {
    // In a stream's filter, and in the /Type of a dictionary that could be a
    // signature.
    for (const std::string& first : {std::string("stream"), std::string("dictionary")}) {
        SCOPED_TRACE(first);
        const auto summary = inspect_result(document_with([&](RawPdf& pdf) {
            if (first == "stream") pdf.stream(3, "/Filter 5 0 R", "abc");
            else pdf.object(3, "<< /Type 5 0 R >>");
            // Both cases share this cycle, so only the place where it is entered differs.
            pdf.object(5, "6 0 R").object(6, "5 0 R");
        }));
        ASSERT_FALSE(summary);
        EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>());
    }
}

// Every rule of the family, reduced to identifier and object.
struct Reported {
    std::string rule_id;
    std::optional<PdfObjectId> object_id;
    // The defaulted comparison orders by rule_id, then object_id, which lets Reported be a
    // std::set key; duplicates collapse.
    friend auto operator<=>(const Reported&, const Reported&) = default;
};

// Also checks that every entry is a conformance failure, so no rule of this family reports under
// another category.
std::set<Reported> reported(const ValidationFailures& failures) {
    std::set<Reported> out;
    for (const auto& f : failures.entries) {
        EXPECT_EQ(f.category, FailureCategory::Conformance);
        out.insert({f.rule_id, f.object_id});
    }
    return out;
}

// Sets every list and flag, with distinct ids so a reported object_id tells its list apart. Object
// 8 is in both filter lists, object 14 in all three signature lists, and only signer counts have a
// second id.
StreamSafetySummary every_finding() {
    StreamSafetySummary s;
    s.external_stream_entries = {{{"F"}, {7, 0}}};
    s.lzw_filters = {{8, 0}};
    s.invalid_filters_pdfa2 = {{8, 0}, {9, 0}};
    s.xref_streams = {{10, 0}};
    s.has_xref_stream = true;
    s.invalid_lengths = {{11, 0}};
    s.invalid_eol_markers = {{12, 0}, {13, 0}};
    s.has_odd_hex_string = true;
    s.has_non_hex_character = true;
    s.has_invalid_xref_subsection_spacing = true;
    s.has_invalid_xref_eol = true;
    s.has_invalid_indirect_object_syntax = true;
    s.invalid_signature_byte_ranges = {{14, 0}};
    s.invalid_signature_certificates = {{14, 0}};
    s.invalid_signature_signer_counts = {{14, 0}, {15, 0}};
    return s;
}

TEST(StreamSafetyRules, GateEachRuleByProfileFamily) {
    // A rule whose list holds one id carries it, and one with several carries none: STREAM-LENGTH
    // names object 11, while STREAM-EOL, with objects 12 and 13, names nothing. The flag rules
    // name no object.
    const std::set<Reported> all_levels = {
        {"PDFA1B-STREAM-EXTERNAL-DATA-001", PdfObjectId{7, 0}},
        {"PDFA1B-HEX-STRING-LENGTH-001", std::nullopt},
        {"PDFA1B-HEX-STRING-CHARACTERS-001", std::nullopt},
        {"PDFA1B-XREF-SUBSECTION-SPACING-001", std::nullopt},
        {"PDFA1B-XREF-EOL-001", std::nullopt},
        {"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", std::nullopt},
        {"PDFA1B-STREAM-LENGTH-001", PdfObjectId{11, 0}},
        {"PDFA1B-STREAM-EOL-001", std::nullopt},
    };
    std::set<Reported> pdfa1 = all_levels;
    // Only PDF/A-1 reports LZW and the xref stream.
    pdfa1.insert({{"PDFA1B-STREAM-LZW-001", PdfObjectId{8, 0}}, {"PDFA1B-XREF-STREAM-001", PdfObjectId{10, 0}}});
    std::set<Reported> pdfa23 = all_levels;
    // Only parts 2 and 3 report the filter, inline image and signature rules; signer counts has
    // two ids, so it names no object.
    pdfa23.insert({{"PDFA1B-STREAM-FILTER-001", std::nullopt},
                   {"PDFA1B-INLINE-IMAGE-FILTER-001", std::nullopt},
                   {"PDFA1B-SIGNATURE-BYTERANGE-001", PdfObjectId{14, 0}},
                   {"PDFA1B-SIGNATURE-CERTIFICATE-001", PdfObjectId{14, 0}},
                   {"PDFA1B-SIGNATURE-SIGNER-COUNT-001", std::nullopt}});

    // A present inline context is what triggers the inline image filter rule under parts 2 and 3.
    const std::optional<std::string> inline_context = "page 1/inline image 0";
    for (const auto profile : all_validation_profiles) {
        SCOPED_TRACE(std::string(as_str(profile)));
        ValidationFailures failures;
        validate_stream_safety(every_finding(), inline_context, false, false, profile, failures);
        const auto part = pdfa_part(profile);
        // Profiles outside PDF/A have no part and report nothing.
        if (!part)
            EXPECT_TRUE(failures.entries.empty());
        else
            EXPECT_EQ(reported(failures), *part == 1 ? pdfa1 : pdfa23);
    }
}

TEST(StreamSafetyRules, ReportsInTableOrderWithTheFixedTexts) {
    ValidationFailures failures;
    // Under PDF/A-2b the LZW and xref stream rules are absent, so the list reads in the reporting
    // order of the remaining rules. The inline context string is copied into the inline image
    // message.
    validate_stream_safety(every_finding(), "page 2/XObject /Fm1 inline image 0", false, false,
                           ValidationProfile::PdfA2b, failures);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : failures.entries) got.emplace_back(f.rule_id, f.message);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PDFA1B-STREAM-EXTERNAL-DATA-001", "stream object 7 0 contains F"},
        {"PDFA1B-STREAM-FILTER-001",
         "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode"},
        {"PDFA1B-INLINE-IMAGE-FILTER-001",
         "page 2/XObject /Fm1 inline image 0 declares a filter that PDF/A-2 and PDF/A-3 do not permit"},
        {"PDFA1B-HEX-STRING-LENGTH-001", "a hexadecimal string contains an odd number of non-whitespace characters"},
        {"PDFA1B-HEX-STRING-CHARACTERS-001", "a hexadecimal string contains a non-hexadecimal character"},
        {"PDFA1B-XREF-SUBSECTION-SPACING-001",
         "an xref subsection header does not separate its numbers with one SPACE character"},
        {"PDFA1B-XREF-EOL-001", "the xref keyword is not followed by exactly one EOL marker"},
        {"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", "an indirect object header or endobj keyword has invalid PDF/A-1 spacing"},
        {"PDFA1B-STREAM-LENGTH-001", "a stream /Length does not match its raw content length"},
        {"PDFA1B-STREAM-EOL-001", "a stream has invalid EOL markers around stream data"},
        {"PDFA1B-SIGNATURE-BYTERANGE-001",
         "a signature /ByteRange does not cover the complete PDF except for its signature contents"},
        {"PDFA1B-SIGNATURE-CERTIFICATE-001", "a parsed PKCS#7 signature does not contain a signing certificate"},
        {"PDFA1B-SIGNATURE-SIGNER-COUNT-001", "a parsed PKCS#7 signature does not contain exactly one signer"},
    };
    EXPECT_EQ(got, expected);
    // One check per listed object, one per flag.
    EXPECT_EQ(failures.failed_checks, 1u + 2 + 1 + 5 + 1 + 2 + 1 + 1 + 2);

    ValidationFailures pdfa1;
    // Under PDF/A-1 the LZW and xref stream rules follow the external data rule as entries 1 and
    // 2, with messages of their own.
    validate_stream_safety(every_finding(), std::nullopt, false, false, ValidationProfile::PdfA1a, pdfa1);
    ASSERT_GE(pdfa1.entries.size(), 3u);
    EXPECT_EQ(pdfa1.entries[1].message, "a parsed stream declares the forbidden LZWDecode filter");
    EXPECT_EQ(pdfa1.entries[2].message, "the document contains an xref stream");
}

// Entries are joined with "; " and keys with ", "; with two objects the failure names none, yet
// each entry still counts as one check.
TEST(StreamSafetyRules, JoinsExternalDataEntriesIntoOneFailure) {
    StreamSafetySummary summary;
    summary.external_stream_entries = {{{"F"}, {7, 0}}, {{"F", "FFilter"}, {9, 2}}};
    ValidationFailures failures;
    validate_stream_safety(summary, std::nullopt, false, false, ValidationProfile::PdfA1b, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].message, "stream object 7 0 contains F; stream object 9 2 contains F, FFilter");
    EXPECT_FALSE(failures.entries[0].object_id);
    EXPECT_EQ(failures.failed_checks, 2u);
}

// The two content flags alone raise the hex rules, even with an empty summary, so callers can
// merge content findings without touching the summary.
TEST(StreamSafetyRules, TakesHexFlagsFromTheContentToo) {
    struct Case {
        bool content_odd;
        bool content_non_hex;
        std::vector<std::string> rules;
    };
    const std::vector<Case> cases = {
        {false, false, {}},
        {true, false, {"PDFA1B-HEX-STRING-LENGTH-001"}},
        {false, true, {"PDFA1B-HEX-STRING-CHARACTERS-001"}},
    };
    for (const auto& c : cases) {
        ValidationFailures failures;
        validate_stream_safety(StreamSafetySummary{}, std::nullopt, c.content_odd, c.content_non_hex,
                               ValidationProfile::PdfA3u, failures);
        std::vector<std::string> rules;
        for (const auto& f : failures.entries) rules.push_back(f.rule_id);
        EXPECT_EQ(rules, c.rules);
    }
}

TEST(StreamSafetyRules, XrefStreamFailsUnderPdfa1AndNotUnderPdfa2ForTheSameFile) {
    // One inspection, judged under two profiles, isolates the profile as the only difference.
    const auto summary = inspect_bytes(file_with_xref_stream());
    auto rules_for = [&](ValidationProfile profile) {
        ValidationFailures failures;
        validate_stream_safety(summary, std::nullopt, false, false, profile, failures);
        std::set<std::string> rules;
        for (const auto& f : failures.entries) rules.insert(f.rule_id);
        return rules;
    };
    EXPECT_TRUE(rules_for(ValidationProfile::PdfA1b).contains("PDFA1B-XREF-STREAM-001"));
    EXPECT_FALSE(rules_for(ValidationProfile::PdfA2b).contains("PDFA1B-XREF-STREAM-001"));
}

// The build can set the directory through TARN_CORPUS_DIR; otherwise it is found relative to this
// source file.
std::filesystem::path corpus_dir() {
#ifdef TARN_CORPUS_DIR
    return TARN_CORPUS_DIR;
#else
    return std::filesystem::path(__FILE__).parent_path() / "../../../../shared/corpora/robustness";
#endif
}

// Damaged and hostile files inspect to a summary (or stop at a reference
// chain), and every listed identifier names an object of the loaded model.
TEST(StreamSafetyCorpus, EveryLoadableFileInspects) {
    const auto dir = corpus_dir();
    std::error_code ec;
    // A missing corpus skips the test rather than failing it.
    if (!std::filesystem::is_directory(dir, ec)) GTEST_SKIP() << "no corpus at " << dir;
    const SafetyLimits limits;
    std::size_t inspected = 0;
    // The error_code form of the constructor reports a directory that cannot be opened through
    // `ec` instead of throwing.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".pdf") continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto index = scan_raw_index(bytes, limits);
        // Files the scanner or the lenient loader rejects are skipped, since only loadable files
        // are under test.
        if (!index) continue;
        pdf::LoadOptions options{pdf::ParseMode::Lenient};
        // The loader gets the same decoded stream cap as the limits passed to the inspections.
        options.max_decoded_stream_size = limits.max_decoded_stream_size;
        auto document = pdf::Document::load(std::string_view(bytes), options);
        if (!document) continue;
        const SyntaxSummary syntax = inspect(std::string_view(bytes), *document, *index, limits);
        const auto summary = inspect(*document, limits, std::string_view(bytes), syntax, *index);
        if (!summary) {
            // A reference depth error is the only failure accepted from the inspection.
            EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>()) << e.path();
            continue;
        }
        ++inspected;
        const auto in_model = [&](PdfObjectId id) {
            return document->find({id.object_number, id.generation}) != nullptr;
        };
        // Each listed id must resolve in the loaded model, so the inspection never invents an
        // object.
        for (const auto* list : {&summary->lzw_filters, &summary->invalid_filters_pdfa2, &summary->xref_streams,
                                 &summary->invalid_lengths, &summary->invalid_eol_markers,
                                 &summary->invalid_signature_byte_ranges})
            for (const auto id : *list) EXPECT_TRUE(in_model(id)) << e.path();
    }
    // At least one file must inspect, so a corpus of only unloadable files does not pass
    // unnoticed.
    EXPECT_GT(inspected, 0u);
}

}  // namespace
}  // namespace tarn
