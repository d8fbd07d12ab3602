/*
 * Table-driven tests for the DER reader. der_tlv must read one identifier, length and contents
 * element from the front of its input and report its contents and the bytes it used. der_children
 * must split a contents buffer into elements that fill it exactly. read_signed_data must count
 * certificates and signers in containers built by the der and signed_data helpers. Each row is
 * named through SCOPED_TRACE, so a failure points at its row, and a row with no expectation must
 * be refused.
 */
#include "tarn/syntax/der.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/der_writer.hpp"

namespace tarn {
namespace {

using testing::der;
using testing::signed_data;
using testing::SignedDataShape;

// One row of the der_tlv table; encoded_size is how many bytes the element takes from the front of
// input, header included, and is only compared when contents is set.
struct TlvCase {
    const char* name;
    std::string input;
    // Nothing when the element must be refused.
    std::optional<std::string> contents;
    std::size_t encoded_size = 0;
};

TEST(DerTlv, ReadsDefiniteLengthsAndRefusesWhatIsNotPlainDer) {
    // 200 is more than a short-form length octet can hold, so that row gives its length in one
    // octet after the long-form marker: 3 header bytes plus 200 contents make the expected 203.
    const std::string long_contents(200, 'x');
    // The first five rows must be read, a non-minimal long form and bytes left after the element
    // among them. Every row from empty input on must be refused: truncated input, indefinite
    // length, nine length octets, lengths larger than the input, a high tag number and the
    // end-of-contents identifier.
    const std::vector<TlvCase> cases = {
        {"short form", std::string("\x04\x03" "abc" "tail", 9), "abc", 5},
        {"empty contents", std::string("\x05\x00", 2), "", 2},
        {"one length octet", std::string("\x04\x81\xC8", 3) + long_contents, long_contents, 203},
        {"non-minimal two length octets", std::string("\x04\x82\x00\x02" "ab", 6), "ab", 6},
        {"zero padding after the element is not read", std::string("\x30\x00\x00\x00\x00", 5), "", 2},
        {"empty input", "", std::nullopt},
        {"identifier only", std::string("\x30", 1), std::nullopt},
        {"contents run past the end", std::string("\x04\x05" "abc", 5), std::nullopt},
        {"length octets run past the end", std::string("\x04\x84\x00\x00", 4), std::nullopt},
        {"indefinite length", std::string("\x30\x80\x00\x00", 4), std::nullopt},
        {"nine length octets", std::string("\x04\x89", 2) + std::string(9, '\x00'), std::nullopt},
        {"eight length octets larger than the input",
         std::string("\x04\x88\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), std::nullopt},
        {"all-ones eight length octets", std::string("\x04\x88", 2) + std::string(8, '\xFF'), std::nullopt},
        {"high tag number", std::string("\x1F\x01\x00", 3), std::nullopt},
        {"end-of-contents identifier", std::string("\x00\x00", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto element = der_tlv(c.input);
        // ASSERT rather than EXPECT, so a read-versus-refused mismatch leaves the test before
        // *c.contents is read from an empty optional.
        ASSERT_EQ(element.has_value(), c.contents.has_value());
        if (!element) continue;
        // The identifier must equal the first input byte, so the element has to start at offset 0;
        // the cast keeps a byte above 0x7F from comparing as a negative char.
        EXPECT_EQ(element->identifier, static_cast<std::uint8_t>(c.input[0]));
        EXPECT_EQ(element->contents, *c.contents);
        // For "short form", 2 header bytes plus "abc" give 5, so the four "tail" bytes after the
        // element are not counted.
        EXPECT_EQ(element->encoded_size, c.encoded_size);
    }
}

TEST(DerChildren, SplitsContentsThatAreExactlyFilled) {
    // The second child is constructed and wraps a zero-length element, so its contents are exactly
    // that inner element's two header bytes.
    const std::string two = der(0x02, "\x01") + der(0x30, der(0x05, ""));
    const auto children = der_children(two);
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ((*children)[0].identifier, 0x02);
    EXPECT_EQ((*children)[0].contents, "\x01");
    EXPECT_TRUE((*children)[1].constructed());
    EXPECT_EQ((*children)[1].contents, std::string("\x05\x00", 2));

    // An empty buffer is a successful split into zero elements, not a refusal.
    ASSERT_TRUE(der_children(""));
    EXPECT_TRUE(der_children("")->empty());
    // A trailing byte that starts no complete element spoils the whole list.
    EXPECT_FALSE(der_children(two + "\x02"));
    // A trailing header whose length claims more bytes than follow spoils the list in the same
    // way.
    EXPECT_FALSE(der_children(two + std::string("\x02\x05" "ab", 4)));
}

struct SignedDataCase {
    const char* name;
    std::string bytes;
    // Holds both counts when read_signed_data must succeed, and nothing when it must refuse the
    // bytes.
    std::optional<SignedDataFacts> expected;
};

TEST(DerSignedData, CountsCertificatesAndSigners) {
    // signed_data({}) is the baseline shape, and each row changes one field of SignedDataShape. An
    // absent and an empty certificate set both count 0, an attribute certificate is not counted,
    // and trailing zero padding is accepted while losing one byte is not.
    const std::string valid = signed_data({});
    const std::vector<SignedDataCase> cases = {
        {"one certificate and one signer", valid, SignedDataFacts{1, 1}},
        {"zero padding after the container", valid + std::string(64, '\x00'), SignedDataFacts{1, 1}},
        {"revocation set after the certificates", signed_data({.with_crls = true}), SignedDataFacts{1, 1}},
        {"no certificate set", signed_data({.certificates = std::nullopt}), SignedDataFacts{0, 1}},
        {"empty certificate set", signed_data({.certificates = 0}), SignedDataFacts{0, 1}},
        {"attribute certificate only", signed_data({.certificates = 0, .attribute_certificates = 1}),
         SignedDataFacts{0, 1}},
        {"two certificates", signed_data({.certificates = 2}), SignedDataFacts{2, 1}},
        {"no signer", signed_data({.signers = 0}), SignedDataFacts{1, 0}},
        {"two signers", signed_data({.signers = 2}), SignedDataFacts{1, 2}},
        {"content type is not signedData", signed_data({.content_type_is_signed_data = false}), std::nullopt},
        {"signer set missing", signed_data({.omit_signer_set = true}), std::nullopt},
        {"truncated by one byte", valid.substr(0, valid.size() - 1), std::nullopt},
        {"only the outer header", valid.substr(0, 4), std::nullopt},
        {"not DER at all", "garbage", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = read_signed_data(c.bytes);
        // As above, the presence check is an ASSERT so c.expected is never dereferenced when it is
        // empty.
        ASSERT_EQ(facts.has_value(), c.expected.has_value());
        if (!facts) continue;
        EXPECT_EQ(facts->certificate_count, c.expected->certificate_count);
        EXPECT_EQ(facts->signer_count, c.expected->signer_count);
    }
}

}  // namespace
}  // namespace tarn
