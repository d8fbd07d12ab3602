#pragma once
/// The colour rules of PDF/A: output intents, ICC-based and DeviceN
/// spaces, Separation consistency and device colour spaces.

#include <optional>
#include <span>
#include <string>

#include "tarn/color/icc_based.hpp"
#include "tarn/core/declared_rules.hpp"
#include "tarn/core/model.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/validation_failures.hpp"

namespace tarn {

/// "PDFA1B-OUTPUTINTENT-001", "PDFA1B-OUTPUTINTENT-IDENTITY-001" and, under
/// PDF/A-2 and 3, "PDFA1B-OUTPUTINTENT-PROFILE-REF-001".
void validate_output_intents(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures);
inline constexpr DeclaredRule kOutputIntentRules[] = {
    {"PDFA1B-OUTPUTINTENT-001", kPdfAProfiles},
    {"PDFA1B-OUTPUTINTENT-IDENTITY-001", kPdfAProfiles},
    {"PDFA1B-OUTPUTINTENT-PROFILE-REF-001", kPdfA23Profiles},
};

/// The header colour space of the last GTS_PDFA1/2/3 output intent with a
/// profile stream; nothing without one, or when its profile has no header.
std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries);

/// The ICC-based, DeviceN and Separation rows.
void validate_icc_based(const IccBasedSummary& summary, ValidationProfile profile, ValidationFailures& failures);
inline constexpr DeclaredRule kIccBasedRules[] = {
    {"PDFA1B-ICCBASED-001", kPdfAProfiles},
    {"PDFA1B-ICCBASED-COMPONENTS-001", kPdfAProfiles},
    {"PDFA1B-DEVICEN-COMPONENTS-001", kPdfAProfiles},
    {"PDFA1B-DEVICEN-COLORANTS-001", kPdfA23Profiles},
    {"PDFA1B-SEPARATION-CONSISTENCY-001", kPdfA23Profiles},
};

/// DeviceRGB, DeviceCMYK and DeviceGray used without a matching output
/// colour space.
void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationFailures& failures);
inline constexpr DeclaredRule kDeviceColorSpaceRules[] = {
    {"PDFA1B-DEVICE-RGB-001", kPdfAProfiles},
    {"PDFA1B-DEVICE-CMYK-001", kPdfAProfiles},
    {"PDFA1B-DEVICE-GRAY-001", kPdfAProfiles},
};

}  // namespace tarn
