#pragma once
/// A small reader for DER tag-length-value elements, enough to look inside
/// the PKCS#7 container of a signature dictionary's /Contents.
///
/// It never recurses and never reads outside the input: callers walk nested
/// elements one level at a time with `der_children`. Every element is a view
/// into the bytes it was read from; keep those alive while it is used.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarn {

/// Identifier octets of the elements the signature checks look for.
namespace der_tag {
inline constexpr std::uint8_t integer = 0x02;
inline constexpr std::uint8_t object_identifier = 0x06;
inline constexpr std::uint8_t sequence = 0x30;
inline constexpr std::uint8_t set = 0x31;
/// Context-specific, constructed, [0] and [1].
inline constexpr std::uint8_t context_0 = 0xA0;
inline constexpr std::uint8_t context_1 = 0xA1;
}  // namespace der_tag

/// One element: its identifier octet and its contents.
struct DerElement {
    /// The whole identifier octet (class, constructed bit, tag number).
    std::uint8_t identifier = 0;
    /// The contents octets, a view into the input.
    std::string_view contents;
    /// Identifier, length octets and contents together.
    std::size_t encoded_size = 0;

    bool constructed() const { return (identifier & 0x20) != 0; }
};

/// The element at the start of `input`. Bytes after it are not looked at
/// (a signature's /Contents is padded with zeros after the container).
///
/// Nothing when the input is empty or the element is not plain DER: the
/// identifier 0 (end-of-contents), a high tag number (low five bits all
/// set), an indefinite length, a length written with more than eight octets,
/// or contents running past the end of the input.
std::optional<DerElement> der_tlv(std::string_view input);

/// The elements that exactly fill `contents`, in order. Nothing when one of
/// them is unreadable or the last one does not end where `contents` ends.
/// The list is at most half as long as `contents`, since every element takes
/// at least two bytes.
std::optional<std::vector<DerElement>> der_children(std::string_view contents);

/// What the signature checks need from a PKCS#7 (CMS) SignedData container.
struct SignedDataFacts {
    /// X.509 certificates (SEQUENCE elements) in the optional certificates
    /// set; other certificate choices are not signing certificates.
    std::size_t certificate_count = 0;
    /// Elements of the signer-information set.
    std::size_t signer_count = 0;
};

/// Reads a ContentInfo whose content type is signedData and whose content is
/// a SignedData: version, digest algorithms, encapsulated content, an
/// optional [0] certificate set, an optional [1] revocation set and the
/// signer-information set as its last element. Nothing when the bytes do not
/// have that shape.
std::optional<SignedDataFacts> read_signed_data(std::string_view der);

}  // namespace tarn
