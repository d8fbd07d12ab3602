#pragma once
/// The standards and levels a document can be validated against.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

/// One byte; the discriminants are stable (the binding and the JSON rely on
/// the order).
enum class ValidationProfile : std::uint8_t {
    PdfA1b = 0,
    PdfA1a = 1,
    PdfA2b = 2,
    PdfA2a = 3,
    PdfA2u = 4,
    PdfA3b = 5,
    PdfA3a = 6,
    PdfA3u = 7,
    PdfUa1 = 8,
};

/// Every profile in discriminant order.
inline constexpr std::array<ValidationProfile, 9> all_validation_profiles{
    ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b,
    ValidationProfile::PdfA2a, ValidationProfile::PdfA2u, ValidationProfile::PdfA3b,
    ValidationProfile::PdfA3a, ValidationProfile::PdfA3u, ValidationProfile::PdfUa1,
};

/// PDF/A conformance level; the value is the letter used in XMP.
enum class PdfaConformance : char {
    A = 'A',
    B = 'B',
    U = 'U',
};

/// Short form: "1b" ... "3u", "ua1". Used in JSON and as the value of the
/// Python enumeration members.
std::string_view as_str(ValidationProfile profile);

/// Human form: "PDF/A-2b", "PDF/UA-1".
std::string_view display(ValidationProfile profile);

/// 1, 2 or 3 for the PDF/A profiles; none for PDF/UA-1. Rules written for
/// "PDF/A-2 and PDF/A-3" test this rather than listing profiles.
std::optional<std::uint8_t> pdfa_part(ValidationProfile profile);

/// The conformance level of a PDF/A profile; none for PDF/UA-1.
std::optional<PdfaConformance> pdfa_conformance(ValidationProfile profile);

/// Number of rules implemented for the profile: the `rules.total` of its
/// reports.
std::size_t implemented_check_count(ValidationProfile profile);

/// A caller's profile name that matches no profile.
struct ParseValidationProfileError {
    /// Exactly the text that was passed, untrimmed.
    std::string input;

    std::string display() const;
    friend bool operator==(const ParseValidationProfileError&,
                           const ParseValidationProfileError&) = default;
};

/// Reads a caller's profile name leniently: surrounding white space, case
/// and the separators "-", "/", "_" do not matter, and a "pdfa"/"pdfua"
/// prefix is optional ("PDF/A-1b", " 2u ", "pdf_ua_1", "UA1"). Anything
/// else, including look-alike non-ASCII punctuation, is refused.
std::expected<ValidationProfile, ParseValidationProfileError> validation_profile_from_str(
    std::string_view text);

}  // namespace tarn
