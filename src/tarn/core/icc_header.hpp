#pragma once
/// The part of an ICC profile header the conformance rules look at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

/// The first 20 bytes of an ICC profile, as far as they matter here.
struct IccHeader {
    /// Profile/device class signature, bytes 12 to 15 ("mntr", "prtr"...).
    /// Each byte becomes the character of the same code, so odd bytes stay
    /// visible in messages.
    std::string device_class;
    /// Data colour space signature, bytes 16 to 19 ("RGB ", "CMYK"...),
    /// trailing blanks kept.
    std::string color_space;
    /// Byte 8.
    std::uint8_t version_major = 0;
    /// The high four bits of byte 9 (the low four are the bug-fix level).
    std::uint8_t version_minor = 0;

    /// Reads the header from the start of a profile; none when fewer than 20
    /// bytes are given. Nothing else of the profile is looked at.
    static std::optional<IccHeader> parse(std::string_view bytes);

    /// Usable as the profile of an ICC-based colour space under PDF/A-1: an
    /// input, display, output or colour-space class, a GRAY, RGB, CMYK or
    /// Lab data space, and a version below 3 (ICC v2).
    bool conforms_to_pdfa_1_input_profile() const;
    /// The same with versions below 5 (ICC v4 allowed).
    bool conforms_to_pdfa_2_input_profile() const;

    friend bool operator==(const IccHeader&, const IccHeader&) = default;
};

}  // namespace tarn
