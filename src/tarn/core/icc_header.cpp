/*
 * Reads the device class, data space and version from the start of an ICC profile and checks them
 * for PDF/A-1 and PDF/A-2, whose rules differ only in the highest major version.
 */
#include "tarn/core/icc_header.hpp"

#include <algorithm>

#include "tarn/core/pdf_text.hpp"

namespace tarn {

namespace {

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Signatures match byte for byte, trailing blank included; a major version of 4 passes with bound
// 5 but not with bound 3.
bool conforms_with_major_below(const IccHeader& header, std::uint8_t bound) {
    return is_one_of(header.device_class, {"prtr", "mntr", "scnr", "spac"}) &&
           is_one_of(header.color_space, {"RGB ", "CMYK", "GRAY", "Lab "}) &&
           header.version_major < bound;
}

}  // namespace

std::optional<IccHeader> IccHeader::parse(std::string_view bytes) {
    if (bytes.size() < 20) return std::nullopt;
    IccHeader header;
    header.device_class = signature(bytes.substr(12, 4));
    header.color_space = signature(bytes.substr(16, 4));
    header.version_major = static_cast<std::uint8_t>(bytes[8]);
    // Widened to unsigned first, so byte 0x42 gives minor 4.
    header.version_minor = static_cast<std::uint8_t>(static_cast<unsigned char>(bytes[9]) >> 4);
    return header;
}

bool IccHeader::conforms_to_pdfa_1_input_profile() const {
    return conforms_with_major_below(*this, 3);
}

bool IccHeader::conforms_to_pdfa_2_input_profile() const {
    return conforms_with_major_below(*this, 5);
}

}  // namespace tarn
