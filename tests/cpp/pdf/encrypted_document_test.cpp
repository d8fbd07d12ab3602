/*
 * Loads files that qpdf encrypted with the standard security handler and checks what
 * Document::load does with them. With an empty user password, each listed revision, RC4 or AES,
 * with or without object streams, is decrypted during load. Strings, hex strings and streams come
 * back plain, /Encrypt leaves the trailer, and the encryption dictionary stays reachable by its
 * id. With a non-empty user password the file is loaded as stored. All inputs come from
 * plain_document, and the helpers read its Info dictionary, a stream found by /Type and the first
 * page's contents.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/document.hpp"
#include "support/qpdf.hpp"
#include "support/raw_pdf.hpp"

namespace tarn::pdf {
namespace {

using tarn::testing::RawPdf;

// A document with a text string, a hex string, a content stream and a
// metadata stream whose plain values the tests compare after decryption.
std::string plain_document() {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .stream(4, "", "BT (secret text) Tj ET")
        .stream(5, "/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
        .object(6, "<< /Title (A title) /Subject <48656C6C6F> >>")
        .xref("/Root 1 0 R /Info 6 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]")
        .startxref();
    return pdf.str();
}

// Returns null when the trailer has no /Info or the reference does not resolve.
const Dictionary* info_of(const Document& doc) {
    const Object* info = doc.trailer().get("Info");
    if (!info) return nullptr;
    const Object* resolved = doc.resolve(*info);
    return resolved ? resolved->as_dictionary() : nullptr;
}

// Scans objects() in its iteration order and returns the first stream whose dictionary has /Type
// equal to type, or null if there is none.
const Stream* stream_with_type(const Document& doc, std::string_view type) {
    for (const auto& [id, object] : doc.objects())
        if (const Stream* s = object.as_stream())
            if (const Object* t = s->dict.get("Type"); t && t->is_name(type)) return s;
    return nullptr;
}

// Walks Root, Pages, the first Kid and Contents with no null checks, so it relies on the page tree
// of plain_document surviving the load intact.
const Stream* content_stream(const Document& doc) {
    const Object* root = doc.resolve(*doc.trailer().get("Root"));
    const Object* pages = doc.resolve(*root->as_dictionary()->get("Pages"));
    const Object* page = doc.resolve(pages->as_dictionary()->get("Kids")->as_array()->at(0));
    return doc.resolve(*page->as_dictionary()->get("Contents"))->as_stream();
}

struct EncryptionCase {
    const char* name;
    // The text of qpdf's --encrypt option that follows the two passwords: the key length and
    // algorithm flags.
    const char* qpdf_args;
    bool metadata_in_clear;
};

TEST(EncryptedDocument, OpensEveryRevisionWithTheEmptyPassword) {
    if (!tarn::testing::qpdf_available()) GTEST_SKIP() << "qpdf not installed";
    const EncryptionCase cases[] = {
        {"R2 RC4 40", "40", false},
        {"R3 RC4 128", "128 --use-aes=n", false},
        {"R4 RC4 128", "128 --use-aes=n --force-V4", false},
        {"R4 AESV2", "128 --use-aes=y", false},
        {"R4 AESV2 clear metadata", "128 --use-aes=y --cleartext-metadata", true},
        {"R5 AESV3", "256 --force-R5", false},
        {"R6 AESV3", "256", false},
        {"R6 AESV3 clear metadata", "256 --cleartext-metadata", true},
    };
    for (const auto& c : cases) {
        for (const char* layout : {"--object-streams=disable", "--object-streams=generate"}) {
            // Each revision is tried with direct objects and with object streams; in the second
            // layout the containing stream is encrypted as a whole.
            SCOPED_TRACE(std::string(c.name) + " " + layout);
            auto encrypted = tarn::testing::qpdf_convert(
                plain_document(), std::string("--allow-weak-crypto ") + layout + " --encrypt '' owner " +
                                      c.qpdf_args + " --");
            ASSERT_TRUE(encrypted);
            // The plain text must be absent from the encrypted file, otherwise the checks below
            // would not exercise decryption at all.
            ASSERT_EQ(encrypted->find("secret text"), std::string::npos);
            auto doc = Document::load(std::string_view(*encrypted), LoadOptions{});
            ASSERT_TRUE(doc) << doc.error().message;
            EXPECT_TRUE(doc->decrypted());
            // Once the file is decrypted, /Encrypt is dropped from the trailer, and
            // encryption_dictionary_id is the only way left to reach that dictionary.
            EXPECT_FALSE(doc->trailer().contains("Encrypt"));
            ASSERT_TRUE(doc->encryption_dictionary_id());
            const Object* enc = doc->find(*doc->encryption_dictionary_id());
            ASSERT_TRUE(enc && enc->is_dictionary());
            EXPECT_TRUE(enc->as_dictionary()->get("Filter")->is_name("Standard"));

            const Dictionary* info = info_of(*doc);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->get("Title")->as_string()->bytes, "A title");
            EXPECT_EQ(info->get("Subject")->as_string()->bytes, "Hello");

            auto content = doc->decode_stream(*content_stream(*doc));
            ASSERT_TRUE(content) << content.error().message;
            EXPECT_EQ(*content, "BT (secret text) Tj ET");

            const Stream* metadata = stream_with_type(*doc, "Metadata");
            ASSERT_TRUE(metadata);
            auto xmp = doc->decode_stream(*metadata);
            ASSERT_TRUE(xmp) << xmp.error().message;
            // The metadata decodes to the same text whether or not it was stored in the clear.
            EXPECT_EQ(*xmp, "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
        }
    }
}

TEST(EncryptedDocument, AUserPasswordLeavesTheDocumentAsStored) {
    if (!tarn::testing::qpdf_available()) GTEST_SKIP() << "qpdf not installed";
    for (const char* args : {"128 --use-aes=y", "256"}) {
      for (const char* layout : {"--object-streams=disable", "--object-streams=generate"}) {
        SCOPED_TRACE(std::string(args) + " " + layout);
        auto encrypted = tarn::testing::qpdf_convert(
            plain_document(), std::string(layout) + " --encrypt user owner " + args + " --");
        ASSERT_TRUE(encrypted);
        auto doc = Document::load(std::string_view(*encrypted), LoadOptions{});
        ASSERT_TRUE(doc) << doc.error().message;
        // With "user" as the user password the loader does not decrypt: /Encrypt stays in the
        // trailer and no encryption dictionary id is exposed.
        EXPECT_FALSE(doc->decrypted());
        EXPECT_FALSE(doc->encryption_dictionary_id());
        EXPECT_TRUE(doc->trailer().contains("Encrypt"));
        // Objects inside object streams are unavailable; direct ones keep
        // their stored (encrypted) bytes.
        for (const auto& [id, object] : doc->objects()) {
            if (const Stream* s = object.as_stream()) {
                EXPECT_EQ(s->data.find("secret text"), std::string_view::npos);
            }
            if (const Dictionary* d = object.as_dictionary(); d && d->get("Title")) {
                EXPECT_NE(d->get("Title")->as_string()->bytes, "A title");
            }
        }
        EXPECT_GT(doc->object_count(), 0u);
      }
    }
}

}  // namespace
}  // namespace tarn::pdf
