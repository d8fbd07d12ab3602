/*
 * Tests normalize, which turns a parsed pdf::Document into the PdfDocument facts the rules read:
 * trailer facts, the information dictionary as text, catalog metadata and XMP, output intents,
 * fonts and encryption state. Each test writes a small PDF with RawPdf and loads it strictly
 * through load, and normalized then calls normalize with default limits and parse_xmp. Only the
 * XMP limit test calls normalize directly, to pass its own SafetyLimits. document() supplies a
 * fixed catalog, page tree and two pages, so a case varies just the catalog, the trailer and any
 * extra objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/qpdf.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/document/normalize.hpp"
#include "tarn/xmp/parser.hpp"

namespace tarn {
namespace {

using tarn::testing::RawPdf;

// Loads in strict mode, so a malformed test file shows up here as a failed expectation instead of
// being parsed leniently.
pdf::Document load(const std::string& bytes) {
    auto doc = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{pdf::ParseMode::Strict, 1 << 20});
    EXPECT_TRUE(doc) << doc.error().message;
    return std::move(*doc);
}

// fonts is passed on to normalize; with false the font summary stays empty, as the output intent
// test shows.
PdfDocument normalized(const std::string& bytes, bool fonts = true) {
    auto model = load(bytes);
    auto doc = normalize(model, SafetyLimits{}, std::nullopt, fonts, parse_xmp);
    EXPECT_TRUE(doc) << doc.error().display();
    return *doc;
}

// A one-page document whose catalog and trailer are filled in by the case.
using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

// The four fixed objects account for the object count of 4 and page count of 2 seen in
// TrailerFacts. Extra objects are written after them under the numbers given and are not part of
// the page tree.
std::string document(const std::string& catalog_extra, const std::string& trailer_extra,
                     const Objects& extra = {}) {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .object(4, "<< /Type /Page /Parent 2 0 R >>");
    for (const auto& [number, body] : extra) pdf.object(number, body);
    // RawPdf's xref step writes /Size itself, which is why Size comes first in trailer_keys, ahead
    // of the /Root passed here.
    pdf.xref("/Root 1 0 R " + trailer_extra).startxref();
    return pdf.str();
}

// Object 9 is named by /Info but never written. info_object still records the reference, while
// info.values stays empty.
TEST(Normalize, TrailerFacts) {
    auto doc = normalized(document("", "/ID [<0102> (ab)] /Info 9 0 R"));
    EXPECT_EQ(doc.version, "1.4");
    EXPECT_EQ(doc.trailer_keys, (std::vector<std::string>{"Size", "Root", "ID", "Info"}));
    ASSERT_TRUE(doc.trailer_id);
    // The hex string <0102> is turned into its two raw bytes and the literal (ab) is kept as it
    // is, so both ID parts are byte strings.
    EXPECT_EQ(*doc.trailer_id, (std::vector<std::string>{"\x01\x02", "ab"}));
    EXPECT_EQ(doc.catalog_reference, (PdfObjectId{1, 0}));
    EXPECT_TRUE(doc.catalog_present);
    EXPECT_EQ(doc.page_count, 2u);
    EXPECT_EQ(doc.object_count, 4u);
    EXPECT_EQ(doc.info_object, (PdfObjectId{9, 0}));
    EXPECT_TRUE(doc.info.values.empty());
    EXPECT_FALSE(doc.encrypted);

    // trailer_id is set only for an array of exactly two strings. One element, a non-string second
    // element, three elements or a bare string all leave it unset.
    for (const char* id : {"/ID [(one)]", "/ID [(one) 2]", "/ID [(a) (b) (c)]", "/ID (x)"})
        EXPECT_FALSE(normalized(document("", id)).trailer_id) << id;
}

// Only the known info keys are kept, each turned into text. A hex string starting FEFF is read as
// UTF-16, the octal byte in Author is mapped to a Unicode character, references are followed,
// names keep their slash, and arrays print as bracketed, comma-separated lists.
TEST(Normalize, InformationDictionaryAsText) {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(5, "<< /Title <FEFF00480069> /Author (A\\222B) /Subject 7 0 R /Trapped /False "
                   "/Keywords [1 2.5] /Custom (ignored) /Producer 99 0 R /Creator 8 0 R /ModDate null >>")
        .object(7, "(from a reference)")
        .object(8, "null")
        .xref("/Root 1 0 R /Info 5 0 R")
        .startxref();
    auto doc = normalized(pdf.str());
    EXPECT_EQ(doc.info.values.at("Title"), "Hi");
    EXPECT_EQ(doc.info.values.at("Author"), "A\u2122B");
    EXPECT_EQ(doc.info.values.at("Subject"), "from a reference");
    EXPECT_EQ(doc.info.values.at("Trapped"), "/False");
    EXPECT_EQ(doc.info.values.at("Keywords"), "[1, 2.5]");
    EXPECT_FALSE(doc.info.values.count("Custom"));
    EXPECT_FALSE(doc.info.values.count("Producer"));  // a missing object
    // A null value, direct or through a reference, is no entry.
    EXPECT_FALSE(doc.info.values.count("Creator"));
    EXPECT_FALSE(doc.info.values.count("ModDate"));
    EXPECT_EQ(doc.page_count, 0u);
}

// Expected flags are, in order, present, is_stream, type_is_metadata, subtype_is_xml and
// has_filter. The undecodable stream still reports presence and a filter, but its type and subtype
// flags are false because its dictionary lacks both keys. A non-stream object or a dangling
// reference stops at present. The /AHx-filtered packet is decoded before parsing and so parses
// like the plain one.
TEST(Normalize, MetadataStreamFacts) {
    struct Case {
        const char* name;
        std::string catalog;
        Objects objects;
        CatalogMetadataStream expected;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"absent", "", {}, {}, std::nullopt},
        {"valid", "/Metadata 10 0 R",
         {{10, "<< /Type /Metadata /Subtype /XML /Length 4 >>\nstream\n<x/>\nendstream"}},
         {true, true, true, true, false}, std::nullopt},
        {"filtered", "/Metadata 10 0 R",
         {{10, "<< /Type /Metadata /Subtype /XML /Filter /AHx /Length 9 >>\nstream\n3C782F3E>\nendstream"}},
         {true, true, true, true, true}, std::nullopt},
        {"not XML", "/Metadata 10 0 R",
         {{10, "<< /Type /Metadata /Subtype /XML /Length 3 >>\nstream\nabc\nendstream"}},
         {true, true, true, true, false}, "syntax error at line 1, column 1"},
        {"undecodable", "/Metadata 10 0 R",
         {{10, "<< /Filter /DCTDecode /Length 3 >>\nstream\nabc\nendstream"}},
         {true, true, false, false, true}, "could not decode XMP stream: filter /DCTDecode is not decoded"},
        {"not a stream", "/Metadata 10 0 R", {{10, "<< /Type /Metadata >>"}}, {true, false, false, false, false},
         "required object has an unexpected type: Metadata is not a stream"},
        {"dangling", "/Metadata 11 0 R", {}, {true, false, false, false, false},
         "required object has an unexpected type: Metadata reference does not resolve to an object"},
        // A null value, direct or through a reference, is no entry at all.
        {"direct null", "/Metadata null", {}, {}, std::nullopt},
        {"null object", "/Metadata 12 0 R", {{12, "null"}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto doc = normalized(document(c.catalog, "", c.objects));
        EXPECT_EQ(doc.catalog_metadata.present, c.expected.present) << c.name;
        EXPECT_EQ(doc.catalog_metadata.is_stream, c.expected.is_stream) << c.name;
        EXPECT_EQ(doc.catalog_metadata.type_is_metadata, c.expected.type_is_metadata) << c.name;
        EXPECT_EQ(doc.catalog_metadata.subtype_is_xml, c.expected.subtype_is_xml) << c.name;
        EXPECT_EQ(doc.catalog_metadata.has_filter, c.expected.has_filter) << c.name;
        EXPECT_EQ(doc.xmp_parse_error, c.error) << c.name;
        // A packet is either parsed or has an error text, never both.
        EXPECT_EQ(doc.xmp.has_value(), c.expected.is_stream && !c.error) << c.name;
        // xmp_object follows present alone, so even a dangling reference records the id it named.
        EXPECT_EQ(doc.xmp_object.has_value(), c.expected.present) << c.name;
    }
}

// With the decoded-stream cap below the packet's 8 bytes, normalize fails with an error that
// counts as a safety limit, instead of recording an xmp_parse_error and going on.
TEST(Normalize, XmpOverTheCapEndsTheRun) {
    auto bytes = document("/Metadata 10 0 R", "",
                          {{10, "<< /Type /Metadata /Subtype /XML /Length 8 >>\nstream\n12345678\nendstream"}});
    auto model = load(bytes);
    SafetyLimits limits;
    limits.max_decoded_stream_size = 4;
    auto doc = normalize(model, limits, std::nullopt, false, parse_xmp);
    ASSERT_FALSE(doc);
    EXPECT_TRUE(doc.error().is<PdfError::XmpDecodeLimit>());
    EXPECT_TRUE(doc.error().is_safety_limit());
}

TEST(Normalize, OutputIntentsAndFonts) {
    // A 128-byte zero buffer with a few header bytes set. Bytes 12 to 19 hold the device class and
    // colour space that dest_output_profile_header reads back as mntr and RGB with a trailing
    // space.
    std::string icc(128, '\0');
    icc[8] = 2;
    icc[9] = 0x10;
    icc.replace(12, 8, "mntrRGB ");
    Objects objects = {
        {10, "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 11 0 R >>"},
        {11, "<< /N 3 /Length " + std::to_string(icc.size()) + " >>\nstream\n" + icc + "\nendstream"},
        {12, "<< /Type /Font /Subtype /Type1 /FontDescriptor 13 0 R >>"},
        {13, "<< /Type /FontDescriptor /FontFile 14 0 R >>"},
        {15, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    // The array mixes a reference, a direct dictionary that uses DestOutputProfileRef, and the
    // integer 7, giving three entries. Only the first has an object id, and the integer entry is
    // recorded as not dictionary-based.
    auto bytes = document("/OutputIntents [10 0 R << /S /GTS_PDFX /DestOutputProfileRef << >> >> 7]", "", objects);
    auto doc = normalized(bytes);
    const auto& oi = doc.output_intents_summary;
    EXPECT_TRUE(oi.present);
    EXPECT_TRUE(oi.is_array);
    ASSERT_EQ(oi.entries.size(), 3u);
    EXPECT_EQ(oi.entries[0].object_id, (PdfObjectId{10, 0}));
    EXPECT_EQ(oi.entries[0].subtype, "GTS_PDFA1");
    EXPECT_EQ(oi.entries[0].dest_output_profile_id, (PdfObjectId{11, 0}));
    EXPECT_TRUE(oi.entries[0].dest_output_profile_is_stream);
    ASSERT_TRUE(oi.entries[0].dest_output_profile_header);
    EXPECT_EQ(oi.entries[0].dest_output_profile_header->device_class, "mntr");
    EXPECT_EQ(oi.entries[0].dest_output_profile_header->color_space, "RGB ");
    EXPECT_FALSE(oi.entries[1].object_id);
    EXPECT_TRUE(oi.entries[1].dest_output_profile_ref_present);
    EXPECT_FALSE(oi.entries[1].dest_output_profile_present);
    EXPECT_FALSE(oi.entries[2].is_dictionary_based);
    // Font 12 reaches a /FontFile through its descriptor and counts as embedded, while font 15 has
    // no descriptor. Neither is referenced from a page, yet both are counted.
    EXPECT_EQ(doc.fonts.total, 2u);
    EXPECT_EQ(doc.fonts.embedded, 1u);
    EXPECT_EQ(normalized(bytes, false).fonts.total, 0u);
}

// Needs the qpdf command-line tool to write encrypted copies. The first copy has an empty user
// password, so its content is decrypted and the catalog and pages are read. The second needs a
// user password, so content stays unavailable, no catalog is found and no pages are counted. The
// encryption dictionary and its permissions are still read in both copies.
TEST(Normalize, EncryptedDocuments) {
    if (!tarn::testing::qpdf_available()) GTEST_SKIP() << "qpdf not installed";
    const std::string plain = document("", "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    // Opened with the empty password: decrypted, facts read normally.
    auto open = tarn::testing::qpdf_convert(plain, "--encrypt '' owner 256 --print=none --");
    ASSERT_TRUE(open);
    auto doc = normalized(*open);
    EXPECT_TRUE(doc.encrypted);
    EXPECT_FALSE(doc.encrypted_content_unavailable);
    EXPECT_TRUE(doc.encryption_dictionary_object);
    ASSERT_TRUE(doc.encryption_permissions);
    EXPECT_EQ(*doc.encryption_permissions & 0x4, 0u);  // printing refused
    EXPECT_EQ(doc.page_count, 2u);
    EXPECT_TRUE(doc.catalog_present);
    // A user password keeps everything as stored.
    auto locked = tarn::testing::qpdf_convert(plain, "--encrypt user owner 256 --");
    ASSERT_TRUE(locked);
    auto closed = normalized(*locked);
    EXPECT_TRUE(closed.encrypted);
    EXPECT_TRUE(closed.encrypted_content_unavailable);
    EXPECT_EQ(closed.page_count, 0u);
    EXPECT_FALSE(closed.catalog_present);
    EXPECT_TRUE(closed.encryption_dictionary_object);
    EXPECT_TRUE(closed.encryption_permissions);
}

}  // namespace
}  // namespace tarn
