#pragma once
/// The rules a rule family declares: every identifier it can report, each
/// with the profiles under which it reports it. The collection lists a
/// profile's rules from these tables and, when asked, checks each failure
/// against the table of the family that reported it.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "tarn/core/profile.hpp"

namespace tarn {

/// A set of validation profiles, one bit per discriminant.
struct ProfileSet {
    std::uint16_t bits = 0;

    constexpr ProfileSet() = default;
    constexpr ProfileSet(std::initializer_list<ValidationProfile> profiles) {
        for (ValidationProfile p : profiles) bits |= bit(p);
    }

    constexpr bool contains(ValidationProfile profile) const { return (bits & bit(profile)) != 0; }
    constexpr bool empty() const { return bits == 0; }

    friend constexpr ProfileSet operator&(ProfileSet a, ProfileSet b) { return from_bits(a.bits & b.bits); }
    /// The profiles of `a` that are not in `b`.
    friend constexpr ProfileSet operator-(ProfileSet a, ProfileSet b) { return from_bits(a.bits & ~b.bits); }
    friend constexpr bool operator==(const ProfileSet&, const ProfileSet&) = default;

private:
    static constexpr std::uint16_t bit(ValidationProfile profile) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(profile));
    }
    static constexpr ProfileSet from_bits(unsigned bits) {
        ProfileSet set;
        set.bits = static_cast<std::uint16_t>(bits);
        return set;
    }
};

inline constexpr ProfileSet kPdfUa1Profiles{ValidationProfile::PdfUa1};
inline constexpr ProfileSet kPdfAProfiles{ValidationProfile::PdfA1b, ValidationProfile::PdfA1a,
                                          ValidationProfile::PdfA2b, ValidationProfile::PdfA2a,
                                          ValidationProfile::PdfA2u, ValidationProfile::PdfA3b,
                                          ValidationProfile::PdfA3a, ValidationProfile::PdfA3u};
inline constexpr ProfileSet kPdfA1Profiles{ValidationProfile::PdfA1b, ValidationProfile::PdfA1a};
inline constexpr ProfileSet kPdfA2Profiles{ValidationProfile::PdfA2b, ValidationProfile::PdfA2a,
                                           ValidationProfile::PdfA2u};
inline constexpr ProfileSet kPdfA3Profiles{ValidationProfile::PdfA3b, ValidationProfile::PdfA3a,
                                           ValidationProfile::PdfA3u};
inline constexpr ProfileSet kPdfA23Profiles = kPdfAProfiles - kPdfA1Profiles;
/// The 'a' levels: tagged structure and language.
inline constexpr ProfileSet kPdfAAccessibleProfiles{ValidationProfile::PdfA1a, ValidationProfile::PdfA2a,
                                                    ValidationProfile::PdfA3a};
/// The 'a' and 'u' levels: text must map to Unicode.
inline constexpr ProfileSet kPdfAUnicodeProfiles{ValidationProfile::PdfA1a, ValidationProfile::PdfA2a,
                                                 ValidationProfile::PdfA2u, ValidationProfile::PdfA3a,
                                                 ValidationProfile::PdfA3u};

/// One rule a family can report, and the profiles under which it does.
/// `id` is written as the code reports it ("PDFA1B-..." and "PDFA1A-..."
/// also for the PDF/A-2 and PDF/A-3 profiles); the report renames it.
struct DeclaredRule {
    std::string_view id;
    ProfileSet profiles;
};

/// Whether `rules` declare `id` for `profile`.
constexpr bool declares(std::span<const DeclaredRule> rules, std::string_view id, ValidationProfile profile) {
    for (const DeclaredRule& rule : rules)
        if (rule.id == id && rule.profiles.contains(profile)) return true;
    return false;
}

/// `id`, taken from `rules`. An identifier the table does not hold makes the
/// call no constant expression, so the build fails: a family names the
/// rules it reports through this, and cannot report one it does not declare.
consteval std::string_view declared_rule(std::span<const DeclaredRule> rules, std::string_view id) {
    for (const DeclaredRule& rule : rules)
        if (rule.id == id) return rule.id;
    throw "the rule identifier is not in the family's table";
}

}  // namespace tarn
