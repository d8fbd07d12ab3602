#pragma once
// A small DER writer for signature fixtures: just enough of a PKCS#7
// SignedData for the container checks, with the parts tests vary.

#include <cstdint>
#include <optional>
#include <string>

namespace tarn::testing {

/// One element with a definite length in the shortest form.
inline std::string der(std::uint8_t identifier, const std::string& contents) {
    std::string out(1, static_cast<char>(identifier));
    const std::size_t n = contents.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else {
        std::string octets;
        for (std::size_t v = n; v > 0; v >>= 8) octets.insert(octets.begin(), static_cast<char>(v & 0xFF));
        out += static_cast<char>(0x80 | octets.size());
        out += octets;
    }
    return out + contents;
}

struct SignedDataShape {
    /// X.509 certificates in the [0] set; nothing omits the set.
    std::optional<int> certificates = 1;
    /// Attribute certificates ([1] choices) in the same set.
    int attribute_certificates = 0;
    bool with_crls = false;
    int signers = 1;
    bool content_type_is_signed_data = true;
    bool omit_signer_set = false;
};

/// A ContentInfo wrapping a SignedData of the given shape.
inline std::string signed_data(const SignedDataShape& shape) {
    const std::string signed_data_oid("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9);
    const std::string data_oid("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 9);
    const std::string sha256_oid("\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9);
    const std::string algorithm = der(0x30, der(0x06, sha256_oid) + der(0x05, ""));
    // A stand-in certificate: a SEQUENCE holding a TBS SEQUENCE, enough for
    // a reader that only counts them.
    const std::string certificate = der(0x30, der(0x30, der(0x02, "\x01")) + algorithm + der(0x03, std::string(9, '\x00')));
    const std::string signer = der(0x30, der(0x02, "\x01") + der(0x30, der(0x30, "") + der(0x02, "\x2A")) + algorithm +
                                             algorithm + der(0x04, std::string(32, 'S')));

    std::string fields = der(0x02, "\x01") + der(0x31, algorithm) + der(0x30, der(0x06, data_oid));
    if (shape.certificates) {
        std::string set;
        for (int i = 0; i < *shape.certificates; ++i) set += certificate;
        for (int i = 0; i < shape.attribute_certificates; ++i) set += der(0xA1, der(0x30, ""));
        fields += der(0xA0, set);
    }
    if (shape.with_crls) fields += der(0xA1, der(0x30, der(0x30, "")));
    if (!shape.omit_signer_set) {
        std::string signers;
        for (int i = 0; i < shape.signers; ++i) signers += signer;
        fields += der(0x31, signers);
    }
    return der(0x30, der(0x06, shape.content_type_is_signed_data ? signed_data_oid : data_oid) +
                         der(0xA0, der(0x30, fields)));
}

}  // namespace tarn::testing
