/*
 * Reads DER tag-length-value elements one level at a time and uses them to check the outer shape
 * of a PKCS#7 SignedData. der_tlv decodes one element header and returns a view of its contents,
 * and der_children splits a contents view into consecutive elements. read_signed_data walks the
 * ContentInfo, its [0] wrapper and the SignedData fields, counting certificates and signers. Every
 * returned element points into the caller's bytes.
 */
#include "tarn/syntax/der.hpp"

namespace tarn {

namespace {

// 1.2.840.113549.1.7.2, the content type of a PKCS#7 SignedData.
constexpr std::string_view kSignedDataOid{"\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9};

// Eight length octets already describe more than any input we accept.
constexpr std::size_t kMaxLengthOctets = 8;

// Returns the child only when the list holds exactly one element with the wanted identifier; an
// empty list, a second element or another tag gives null.
const DerElement* single_child_of(const std::vector<DerElement>& children, std::uint8_t identifier) {
    if (children.size() != 1 || children.front().identifier != identifier) return nullptr;
    return &children.front();
}

}  // namespace

std::optional<DerElement> der_tlv(std::string_view input) {
    if (input.size() < 2) return std::nullopt;
    const auto identifier = static_cast<std::uint8_t>(input[0]);
    // Rejecting both cases keeps the identifier to a single octet, so the length always starts at
    // index 1.
    if (identifier == 0x00 || (identifier & 0x1F) == 0x1F) return std::nullopt;
    const auto first = static_cast<std::uint8_t>(input[1]);
    std::size_t header = 2;
    std::uint64_t length = first;
    // In short form the first length octet is the length itself, e.g. 0x05 means five contents
    // octets; in long form its low seven bits count the octets that follow, e.g. 0x82 0x01 0x00
    // gives 256 with a four-octet header.
    if (first & 0x80) {
        const std::size_t octets = first & 0x7F;
        // 0x80 is the indefinite form, which DER does not allow.
        if (octets == 0 || octets > kMaxLengthOctets) return std::nullopt;
        // The header is still 2 here and the input has at least two bytes, so the subtraction
        // cannot wrap.
        if (input.size() - header < octets) return std::nullopt;
        length = 0;
        // Big-endian accumulation; eight octets at most always fit in 64 bits.
        for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | static_cast<std::uint8_t>(input[header + i]);
        header += octets;
    }
    // Comparing against the bytes left, rather than adding to header, lets no declared length
    // overflow, so the cast below is exact.
    if (length > input.size() - header) return std::nullopt;
    const auto size = static_cast<std::size_t>(length);
    return DerElement{identifier, input.substr(header, size), header + size};
}

std::optional<std::vector<DerElement>> der_children(std::string_view contents) {
    std::vector<DerElement> children;
    std::size_t position = 0;
    // Each step consumes one element's encoded_size, at least two bytes, so the loop always
    // advances; one unreadable element fails the whole list.
    while (position < contents.size()) {
        const auto element = der_tlv(contents.substr(position));
        if (!element) return std::nullopt;
        children.push_back(*element);
        position += element->encoded_size;
    }
    return children;
}

std::optional<SignedDataFacts> read_signed_data(std::string_view der) {
    const auto content_info = der_tlv(der);
    if (!content_info || content_info->identifier != der_tag::sequence) return std::nullopt;
    const auto info_children = der_children(content_info->contents);
    if (!info_children || info_children->size() != 2) return std::nullopt;
    const DerElement& type = (*info_children)[0];
    const DerElement& explicit_content = (*info_children)[1];
    if (type.identifier != der_tag::object_identifier || type.contents != kSignedDataOid) return std::nullopt;
    if (explicit_content.identifier != der_tag::context_0) return std::nullopt;

    // The [0] content is explicit, so its contents must hold exactly one SEQUENCE, the SignedData
    // itself.
    const auto wrapped = der_children(explicit_content.contents);
    if (!wrapped) return std::nullopt;
    const DerElement* signed_data = single_child_of(*wrapped, der_tag::sequence);
    if (!signed_data) return std::nullopt;

    const auto fields = der_children(signed_data->contents);
    // Version, digest algorithms and encapsulated content come first with fixed tags; at least a
    // fourth field, the signer set, must follow.
    if (!fields || fields->size() < 4) return std::nullopt;
    if ((*fields)[0].identifier != der_tag::integer || (*fields)[1].identifier != der_tag::set ||
        (*fields)[2].identifier != der_tag::sequence)
        return std::nullopt;

    SignedDataFacts facts;
    std::size_t next = 3;
    if ((*fields)[next].identifier == der_tag::context_0) {
        const auto certificates = der_children((*fields)[next].contents);
        if (!certificates) return std::nullopt;
        // Other certificate choices are not counted but must still parse.
        for (const auto& certificate : *certificates)
            if (certificate.identifier == der_tag::sequence) ++facts.certificate_count;
        ++next;
    }
    // An optional [1] revocation set is skipped without looking inside.
    if (next < fields->size() && (*fields)[next].identifier == der_tag::context_1) ++next;
    // The signer information closes the structure; anything after it, or a
    // missing set, is not a SignedData.
    if (next + 1 != fields->size() || (*fields)[next].identifier != der_tag::set) return std::nullopt;
    const auto signers = der_children((*fields)[next].contents);
    if (!signers) return std::nullopt;
    // Signers are counted without checking each entry's tag.
    facts.signer_count = signers->size();
    return facts;
}

}  // namespace tarn
