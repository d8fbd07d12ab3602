#pragma once
/// Names that must be valid UTF-8: the `/BaseFont` of every font dictionary
/// and the colourant names of every `Separation` and `DeviceN` colour space,
/// wherever they sit in the document.

#include <span>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/core/declared_rules.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/document/object_digest.hpp"

namespace tarn {

/// One finding per name that is not valid UTF-8, with the indirect object
/// that holds the dictionary or array it sits in; sorted.
struct UnicodeNameSummary {
    std::vector<RuleFailure> failures;
};

namespace unicode_names {

inline constexpr std::string_view kBaseFontText = "a font /BaseFont name is not valid UTF-8";
inline constexpr std::string_view kSeparationText = "a Separation colourant name is not valid UTF-8";
inline constexpr std::string_view kDeviceNText = "a DeviceN colourant name is not valid UTF-8";

/// Visits every indirect object once, and inside it every dictionary (a
/// stream's included) and array however deeply nested, without following
/// references into other objects (each is visited on its own). Checked: the
/// `/BaseFont` of a dictionary whose `/Type` is `/Font`; the second element
/// of an array whose first is `/Separation`; the elements of the second
/// element of an array whose first is `/DeviceN`. These few values (and the
/// `/Type` and first element) are read through references, so a name
/// stored as an object of its own still counts for the object holding the
/// reference; values that are no names are not this check's concern.
/// Error: `ReferenceDepth` from those reads. `digest` lets the walk pass
/// over objects holding none of that; without one, it makes its own.
PdfResult<UnicodeNameSummary> inspect(const pdf::Document& document, const SafetyLimits& limits,
                                      const DocumentDigest* digest = nullptr);

}  // namespace unicode_names

/// "PDFA1B-UNICODE-NAME-001": the findings, then the structure-type names
/// of the same kind, aggregated into one failure.
void validate_unicode_names(const UnicodeNameSummary& summary, std::span<const RuleFailure> structure_types,
                            ValidationFailures& failures);
inline constexpr DeclaredRule kUnicodeNameRules[] = {
    {"PDFA1B-UNICODE-NAME-001", kPdfA23Profiles},
};

}  // namespace tarn
