/*
 * Exercises Document::load on PDF bytes built by hand with RawPdf or rewritten by qpdf. It covers
 * classic and incrementally updated cross-reference tables, hybrid and stream cross-references,
 * object streams and the decoding of stream data. Many cases load the same bytes twice to pin down
 * the split between Strict mode, which refuses broken structure with a specific ErrorKind, and
 * Lenient mode, which recovers by scanning for objects. Every load goes through the local load
 * helper, so each fixture can also be dumped to disk before parsing. The assertions then inspect
 * the resulting trailer, xref entries and objects.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "pdf/document.hpp"
#include "support/qpdf.hpp"
#include "support/raw_pdf.hpp"

namespace tarn::pdf {
namespace {

using tarn::testing::minimal_pdf;
using tarn::testing::RawPdf;

// Wraps Document::load with Strict mode and no decode cap as defaults. When TARN_DUMP_FIXTURES is
// set, the exact bytes are first written to that directory under a name taken from their hash, so
// loading the same fixture twice rewrites one file instead of adding another.
Result<Document> load(const std::string& bytes, ParseMode mode = ParseMode::Strict,
                      std::size_t cap = kNoDecodeCap) {
    // `make fuzz-seeds` collects every fixture loaded here as a fuzzing seed.
    if (const char* dir = std::getenv("TARN_DUMP_FIXTURES")) {
        char name[32];
        // A 64-bit hash prints as at most 16 hex digits, so together with ".pdf" and the
        // terminator the name needs 21 of the 32 bytes reserved.
        std::snprintf(name, sizeof name, "%016zx.pdf", std::hash<std::string>{}(bytes));
        tarn::testing::write_file(std::filesystem::path(dir) / name, bytes);
    }
    return Document::load(std::string_view(bytes), LoadOptions{mode, cap});
}

// Joins the keys in the order entries() yields them, each prefixed with a slash, so one string
// comparison checks both which keys are present and their order; an empty dictionary gives "".
std::string keys_of(const Dictionary& d) {
    std::string out;
    for (const auto& e : d.entries()) out += "/" + e.key;
    return out;
}

std::string deflate(const std::string& data) {
    // compressBound gives the worst-case output size; compress2 writes the actual size back into
    // size, and the resize keeps only that much.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

TEST(Document, LoadsAClassicFile) {
    // The minimal file holds four objects, so its single table has five entries: entry 0 heads the
    // free list with generation 65535, and entries 1 to 4 are in use.
    auto doc = load(minimal_pdf().str());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->version(), "1.4");
    EXPECT_EQ(keys_of(doc->trailer()), "/Size/Root");
    EXPECT_EQ(doc->object_count(), 4u);
    EXPECT_EQ(doc->xref_section_count(), 1u);
    ASSERT_EQ(doc->xref_entries().size(), 5u);
    EXPECT_EQ(doc->xref_entries()[0].type, XrefEntryType::Free);
    EXPECT_EQ(doc->xref_entries()[0].generation, 65535);
    EXPECT_EQ(doc->xref_entries()[4].type, XrefEntryType::InUse);
    // The trailer's /Root is an indirect reference; resolve follows it to the catalog object.
    const Object* catalog = doc->resolve(*doc->trailer().get("Root"));
    ASSERT_TRUE(catalog && catalog->is_dictionary());
    EXPECT_TRUE(catalog->as_dictionary()->get("Type")->is_name("Catalog"));
    const Object* content = doc->find({4, 0});
    ASSERT_TRUE(content && content->is_stream());
    EXPECT_EQ(content->as_stream()->data, "0 0 m 10 10 l S");
    EXPECT_FALSE(doc->decrypted());
    EXPECT_FALSE(doc->reconstructed());
}

TEST(Document, NewestRevisionWinsAndTrailerKeysKeepTheirOrder) {
    RawPdf pdf = minimal_pdf();
    // The new table's /Prev must name this offset so that both sections are read.
    std::size_t first_xref = pdf.xref_offset();
    // An incremental update redefining object 4 and adding object 5.
    std::string update;
    // Offsets of the appended objects are absolute: the original file size plus whatever the
    // update already holds, taken before each object's text is added.
    std::size_t off4 = pdf.size();
    update += "4 0 obj\n<< /Length 3 >>\nstream\nnew\nendstream\nendobj\n";
    std::size_t off5 = pdf.size() + update.size();
    update += "5 0 obj\n(info)\nendobj\n";
    std::size_t xref2 = pdf.size() + update.size();
    char buf[64];
    update += "xref\n4 2\n";
    // Each row is exactly 20 bytes: a 10-digit offset, a 5-digit generation, the type letter and a
    // two-byte space-newline ending. That is why the offsets are zero-padded.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off4);
    update += buf;
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off5);
    update += buf;
    // The keys are written as Root, Prev, Size, Info, which is neither sorted nor the first
    // trailer's Size, Root order, so the later check shows the newest trailer is kept as written.
    update += "trailer\n<< /Root 1 0 R /Prev " + std::to_string(first_xref) + " /Size 6 /Info 5 0 R >>\n";
    update += "startxref\n" + std::to_string(xref2) + "\n%%EOF\n";
    pdf.raw(update);

    auto doc = load(pdf.str());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->xref_section_count(), 2u);
    EXPECT_EQ(doc->find({4, 0})->as_stream()->data, "new");
    EXPECT_EQ(doc->find({5, 0})->as_string()->bytes, "info");
    EXPECT_EQ(keys_of(doc->trailer()), "/Root/Prev/Size/Info");
    // Object 4 is counted once although both revisions define it: the four original objects plus
    // the new object 5.
    EXPECT_EQ(doc->object_count(), 5u);
}

TEST(Document, BrokenCrossReferenceDataStrictRefusesLenientRebuilds) {
    struct Case {
        const char* name;
        std::string bytes;
        ErrorKind strict_kind;
    };
    RawPdf base = minimal_pdf();
    const std::string good = base.str();
    const std::string body = good.substr(0, base.xref_offset());

    // A /Prev equal to the table's own offset sends the chain of previous tables back to the same
    // table, which the loader has to detect instead of following forever.
    std::string prev_loop = good;
    {
        std::size_t at = prev_loop.find("/Root 1 0 R");
        // 11 is the length of "/Root 1 0 R", so that key stays and /Prev is appended after it.
        prev_loop.replace(at, 11, "/Root 1 0 R /Prev " + std::to_string(base.xref_offset()));
        // The offset after startxref still points at the same table.
    }
    // The real table is replaced by one that declares five entries but lists none, and startxref
    // names offset 9, near the start of the file, instead of the table.
    std::string wrong_startxref = body + "xref\n0 5\ntrailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n";
    std::string no_startxref = body + "trailer\n<< /Root 1 0 R /Size 5 >>\n%%EOF\n";
    std::string huge_subsection = good;
    // The 8 replaced characters are "xref\n0 5", so the subsection now claims 2147483647 rows of
    // 20 bytes each, far beyond the file's size.
    huge_subsection.replace(huge_subsection.find("xref\n0 5"), 8, "xref\n0 2147483647");

    const Case cases[] = {
        {"prev loop", prev_loop, ErrorKind::Structure},
        {"startxref into the header", wrong_startxref, ErrorKind::Structure},
        {"no startxref", no_startxref, ErrorKind::Structure},
        {"subsection count beyond the file", huge_subsection, ErrorKind::Structure},
    };
    // Each broken file must fail in Strict mode with the listed kind, yet still load in Lenient
    // mode with all four objects and a catalog reachable from the trailer's /Root.
    for (const auto& c : cases) {
        auto strict = load(c.bytes, ParseMode::Strict);
        ASSERT_FALSE(strict) << c.name;
        EXPECT_EQ(strict.error().kind, c.strict_kind) << c.name << ": " << strict.error().message;
        auto lenient = load(c.bytes, ParseMode::Lenient);
        ASSERT_TRUE(lenient) << c.name << ": " << lenient.error().message;
        EXPECT_EQ(lenient->object_count(), 4u) << c.name;
        const Object* root = lenient->trailer().get("Root");
        ASSERT_TRUE(root) << c.name;
        const Object* catalog = lenient->resolve(*root);
        ASSERT_TRUE(catalog && catalog->is_dictionary()) << c.name;
    }
}

TEST(Document, LenientRebuildFindsTheCatalogWithoutAnyTrailer) {
    // With no table, trailer or startxref, Lenient mode has to rebuild: it marks the document
    // reconstructed and supplies a trailer whose /Root references object 1, the /Type /Catalog
    // dictionary.
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    auto doc = load(pdf.str(), ParseMode::Lenient);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_TRUE(doc->reconstructed());
    ASSERT_TRUE(doc->trailer().get("Root"));
    EXPECT_EQ(doc->trailer().get("Root")->as_reference()->number, 1u);
}

// Dense numbers are found through a table by number and sparse ones by a
// search; both must tell generations apart and miss what is not there.
TEST(Document, FindsObjectsByNumberAndGenerationWhateverTheNumbering) {
    // 7 keeps the numbering dense and 5000 makes it sparse, so both lookups described above run
    // over the same objects.
    for (const std::uint32_t high : {7u, 5000u}) {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .object(4, "(four zero)")
            .object(4, "(four two)", 2)
            .object(5, "(five one)", 1)
            .object(high, "(high)");
        // No table is written, so only Lenient mode can load these objects.
        auto doc = load(pdf.str(), ParseMode::Lenient);
        ASSERT_TRUE(doc) << doc.error().message;
        // Turns a lookup into a comparable string: "none" for a miss, the bytes for a string
        // object and "other" for anything else, such as the catalog.
        const auto text = [&](std::uint32_t number, std::uint16_t generation) -> std::string {
            const Object* found = doc->find({number, generation});
            if (found == nullptr) return "none";
            return found->is_string() ? found->as_string()->bytes : "other";
        };
        EXPECT_EQ(text(4, 0), "four zero") << high;
        EXPECT_EQ(text(4, 2), "four two") << high;
        // 4 1 and 5 0 probe wrong generations of object numbers that do exist.
        EXPECT_EQ(text(4, 1), "none") << high;
        EXPECT_EQ(text(5, 1), "five one") << high;
        EXPECT_EQ(text(5, 0), "none") << high;
        EXPECT_EQ(text(high, 0), "high") << high;
        // These numbers are never defined: 0, the gap at 3, the number after 5, one past the
        // highest and the largest 32-bit number.
        EXPECT_EQ(text(0, 0), "none") << high;
        EXPECT_EQ(text(3, 0), "none") << high;
        EXPECT_EQ(text(6, 0), "none") << high;
        EXPECT_EQ(text(high + 1, 0), "none") << high;
        EXPECT_EQ(text(0xFFFFFFFFu, 0), "none") << high;
        EXPECT_EQ(text(1, 0), "other") << high;
    }
}

TEST(Document, MalformedObjectsAreIndirectObjectErrorsInStrictMode) {
    struct Case {
        const char* name;
        std::string content;  // replaces object 3's body
    };
    // Each body is broken in a different way: a dictionary that is never closed, a bare word where
    // a value belongs, and 400 opening brackets with no closers.
    const Case cases[] = {
        {"unterminated dictionary", "<< /Type /Page /Parent 2 0 R"},
        {"junk keyword", "<< /Type /Page /X foo >>"},
        {"nested too deep", std::string(400, '[')},
    };
    for (const auto& c : cases) {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, c.content)
            .object(4, "(after)")
            .xref("/Root 1 0 R")
            .startxref();
        // Strict mode must name the damaged object in its IndirectObject error, and Lenient mode
        // must still read object 4, which follows it.
        auto strict = load(pdf.str(), ParseMode::Strict);
        ASSERT_FALSE(strict) << c.name;
        EXPECT_EQ(strict.error().kind, ErrorKind::IndirectObject) << c.name;
        EXPECT_NE(strict.error().message.find("object 3 0"), std::string::npos) << strict.error().message;
        auto lenient = load(pdf.str(), ParseMode::Lenient);
        ASSERT_TRUE(lenient) << c.name;
        // The next object is never swallowed by the broken one.
        ASSERT_TRUE(lenient->find({4, 0})) << c.name;
        EXPECT_EQ(lenient->find({4, 0})->as_string()->bytes, "after");
    }
}

TEST(Document, LenientFindsObjectsAtWrongOffsetsAndAfterHeaderGarbage) {
    RawPdf pdf = minimal_pdf();
    std::string bytes = pdf.str();
    // Object 3's entry points 5 bytes early (into the previous "endobj").
    char buf[16];
    // The new offset is also written zero-padded to 10 digits, so it fills the same slot in the
    // row.
    std::snprintf(buf, sizeof buf, "%010zu", pdf.offset_of(3) - 5);
    // Builds the stored 10-digit form of object 3's real offset, finds its first occurrence in the
    // file and overwrites those 10 characters with the shifted value.
    bytes.replace(bytes.find(std::to_string(pdf.offset_of(3)).insert(0, 10 - std::to_string(pdf.offset_of(3)).size(), '0')), 10, buf);
    // The entry no longer lands on "3 0 obj", so Strict mode refuses, while Lenient mode must
    // locate object 3 some other way.
    auto strict = load(bytes);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().kind, ErrorKind::IndirectObject);
    auto lenient = load(bytes, ParseMode::Lenient);
    ASSERT_TRUE(lenient) << lenient.error().message;
    ASSERT_TRUE(lenient->find({3, 0}));
    EXPECT_TRUE(lenient->find({3, 0})->as_dictionary()->get("Type")->is_name("Page"));

    // 100 bytes of garbage before the header: every stored offset is 100 short.
    std::string garbage = std::string(100, 'x') + pdf.str();
    // Lenient mode finds the header 100 bytes in and reads the existing tables with that shift, so
    // reconstructed() stays false and all four objects load; Strict mode refuses the same bytes.
    auto shifted = load(garbage, ParseMode::Lenient);
    ASSERT_TRUE(shifted) << shifted.error().message;
    EXPECT_EQ(shifted->header_offset(), 100u);
    EXPECT_EQ(shifted->version(), "1.4");
    EXPECT_FALSE(shifted->reconstructed());
    EXPECT_EQ(shifted->object_count(), 4u);
    EXPECT_FALSE(load(garbage, ParseMode::Strict));
}

TEST(Document, StreamLengthReferencesResolveAndLoopsDoNotHang) {
    RawPdf pdf;
    // Object 2's /Length refers to object 3, the integer 4, which matches "abcd"; object 4's
    // /Length points at object 4 itself.
    pdf.object(1, "<< /Type /Catalog >>")
        .object(2, "<< /Length 3 0 R >>\nstream\nabcd\nendstream")
        .object(3, "4")
        .object(4, "<< /Length 4 0 R >>\nstream\nxyz\nendstream")
        .xref("/Root 1 0 R")
        .startxref();
    auto strict = load(pdf.str());
    ASSERT_FALSE(strict);  // object 4's /Length refers to itself
    EXPECT_EQ(strict.error().kind, ErrorKind::IndirectObject);
    // Lenient mode must still read both streams, including the one whose length cannot be
    // resolved, without recursing through the self-reference.
    auto lenient = load(pdf.str(), ParseMode::Lenient);
    ASSERT_TRUE(lenient) << lenient.error().message;
    EXPECT_EQ(lenient->find({2, 0})->as_stream()->data, "abcd");
    EXPECT_EQ(lenient->find({4, 0})->as_stream()->data, "xyz");
}

TEST(Document, DecodesStreamsUnderACap) {
    // 4 << 20 is 4 MiB of zeros, which deflate shrinks to a small stream. The 1 MiB cap given at
    // load therefore stops its decoding, while an explicit 8 MiB cap on the call lets it through.
    const std::string zeros(4 << 20, '\0');
    const std::string packed = deflate(zeros);
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog >>")
        .stream(2, "/Filter /FlateDecode", packed)
        .stream(3, "/Filter [/AHx /Fl]", [&] {
            std::string hex;
            static const char* digits = "0123456789ABCDEF";
            for (unsigned char c : deflate("hello hello")) {
                // Each compressed byte becomes two uppercase hex digits, high nibble first.
                hex += digits[c >> 4];
                hex += digits[c & 15];
            }
            return hex + ">";
        }())
        .stream(4, "/Filter /DCTDecode", "\xFF\xD8\xFF")
        .stream(5, "/Filter /Fl /DecodeParms << /Predictor 12 /Columns 2 >>",
                deflate(std::string("\x02\x01\x02\x02\x03\x04", 6)))
        .xref("/Root 1 0 R")
        .startxref();
    // The 1 << 20 cap given at load applies to every decode_stream call that passes no cap of its
    // own.
    auto doc = load(pdf.str(), ParseMode::Strict, 1 << 20);
    ASSERT_TRUE(doc) << doc.error().message;
    const Stream& bomb = *doc->find({2, 0})->as_stream();
    auto capped = doc->decode_stream(bomb);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().kind, ErrorKind::DecodeLimit);
    auto full = doc->decode_stream(bomb, 8 << 20);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), zeros.size());

    auto chained = doc->decode_stream(*doc->find({3, 0})->as_stream());
    ASSERT_TRUE(chained) << chained.error().message;
    EXPECT_EQ(*chained, "hello hello");

    auto image = doc->decode_stream(*doc->find({4, 0})->as_stream());
    // The DCTDecode stream loads, but decode_stream refuses it with UnsupportedFilter.
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().kind, ErrorKind::UnsupportedFilter);

    auto predicted = doc->decode_stream(*doc->find({5, 0})->as_stream());
    ASSERT_TRUE(predicted) << predicted.error().message;
    EXPECT_EQ(*predicted, std::string("\x01\x02\x04\x06", 4));
}

// A hybrid file: the classic table covers the direct objects, the stream
// named by /XRefStm covers an object inside an (unfiltered) object stream.
TEST(Document, HybridFilesReadTheXRefStmEntries) {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 /Extra 6 0 R >>");
    // The header "6 0 " pairs object 6 with offset 0 and is 4 characters long, so /First 4 lands
    // on "(in stream)".
    const std::string objstm_data = "6 0 (in stream)";
    pdf.stream(5, "/Type /ObjStm /N 1 /First 4", objstm_data);
    // Cross-reference stream: W [1 2 1], entries for objects 5 (in use) and
    // 6 (compressed in 5, index 0).
    std::size_t off5 = pdf.offset_of(5);
    // Each 4-byte row follows /W [1 2 1]: a type byte, a 2-byte big-endian field and a 1-byte
    // field. Object 5's row is type 1 with its offset and generation 0; the second row is type 2,
    // object stream 5, index 0. Object 5's offset must fit in 16 bits for this layout.
    std::string rows;
    rows += '\x01';
    rows += static_cast<char>(off5 >> 8);
    rows += static_cast<char>(off5 & 0xff);
    rows += '\x00';
    rows += std::string("\x02\x00\x05\x00", 4);
    pdf.stream(7, "/Type /XRef /W [1 2 1] /Index [5 2] /Size 8", rows);
    std::size_t xrefstm = pdf.offset_of(7);
    // /XRefStm gives the loader the cross-reference stream's offset, and that stream holds object
    // 6's compressed entry.
    pdf.xref("/Root 1 0 R /XRefStm " + std::to_string(xrefstm)).startxref();
    auto doc = load(pdf.str());
    ASSERT_TRUE(doc) << doc.error().message;
    const Object* six = doc->find({6, 0});
    ASSERT_TRUE(six);
    EXPECT_EQ(six->as_string()->bytes, "in stream");
}

TEST(Document, CrossReferenceStreamCountsAreBoundedByTheData) {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog >>");
    std::size_t off1 = pdf.offset_of(1);
    std::string rows;
    rows += '\x01';
    rows += static_cast<char>(off1 >> 8);
    rows += static_cast<char>(off1 & 0xff);
    rows += '\x00';
    // The stream is appended next, so the current size is its offset, which startxref then names.
    std::size_t xref_at = pdf.size();
    // /Index claims 2147483647 entries starting at object 1 and /Size claims 2^31, but the data
    // holds one 4-byte row, so the count must be bounded by the data: one xref entry and one
    // object.
    pdf.stream(2, "/Type /XRef /W [1 2 1] /Index [1 2147483647] /Size 2147483648 /Root 1 0 R", rows);
    pdf.startxref(static_cast<long long>(xref_at));
    auto doc = load(pdf.str());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->xref_entries().size(), 1u);
    EXPECT_EQ(doc->object_count(), 1u);
    // There is no classic trailer, so the cross-reference stream's dictionary serves as the
    // trailer, and its /W key shows up there.
    EXPECT_TRUE(doc->trailer().get("W"));
}

// Object streams, cross-reference streams with predictors: files written by
// qpdf.
TEST(Document, ObjectStreamsFromARealProducer) {
    if (!tarn::testing::qpdf_available()) GTEST_SKIP() << "qpdf not installed";
    RawPdf source = minimal_pdf("BT /F1 12 Tf (Hi) Tj ET");
    auto converted = tarn::testing::qpdf_convert(source.str(), "--object-streams=generate");
    ASSERT_TRUE(converted);
    auto doc = load(*converted);
    ASSERT_TRUE(doc) << doc.error().message;
    bool any_compressed = false;
    // At least one compressed entry shows that the conversion actually moved objects into object
    // streams.
    for (const auto& e : doc->xref_entries()) any_compressed |= e.type == XrefEntryType::Compressed;
    EXPECT_TRUE(any_compressed);
    const Object* catalog = doc->resolve(*doc->trailer().get("Root"));
    ASSERT_TRUE(catalog && catalog->is_dictionary());
    // Walks the catalog, /Pages, the first /Kids entry and /Contents, each through resolve, then
    // decodes the content stream back to the source text.
    const Object* pages = doc->resolve(*catalog->as_dictionary()->get("Pages"));
    ASSERT_TRUE(pages && pages->is_dictionary());
    const Object* page = doc->resolve(pages->as_dictionary()->get("Kids")->as_array()->at(0));
    ASSERT_TRUE(page && page->is_dictionary());
    const Object* contents = doc->resolve(*page->as_dictionary()->get("Contents"));
    ASSERT_TRUE(contents && contents->is_stream());
    auto decoded = doc->decode_stream(*contents->as_stream());
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, "BT /F1 12 Tf (Hi) Tj ET");
}

TEST(Document, ObjectStreamOverTheCapFailsTheLoad) {
    if (!tarn::testing::qpdf_available()) GTEST_SKIP() << "qpdf not installed";
    RawPdf source;
    // The 200000-character string makes the object stream holding the catalog decode to far more
    // than the 1000-byte cap used below.
    source.object(1, "<< /Type /Catalog /Pages 2 0 R /Big (" + std::string(200000, 'a') + ") >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .xref("/Root 1 0 R")
        .startxref();
    auto converted = tarn::testing::qpdf_convert(source.str(), "--object-streams=generate");
    ASSERT_TRUE(converted);
    for (auto mode : {ParseMode::Strict, ParseMode::Lenient}) {
        // Objects inside object streams can only be reached by decoding the stream during load, so
        // both modes fail with DecodeLimit instead of skipping it; with a 1 MiB cap the same file
        // loads.
        auto doc = load(*converted, mode, 1000);
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().kind, ErrorKind::DecodeLimit) << doc.error().message;
    }
    EXPECT_TRUE(load(*converted, ParseMode::Strict, 1 << 20));
}

}  // namespace
}  // namespace tarn::pdf
