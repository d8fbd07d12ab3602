#pragma once
/// Colour spaces the content paints with: ICC profiles behind ICCBased
/// spaces, device spaces and where they are first used, DeviceN limits and
/// colorants, and the consistency of Separation spaces sharing a name.

#include <optional>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/content/summary.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/report.hpp"
#include "tarn/document/object_digest.hpp"

namespace tarn {

struct IccBasedSummary {
    /// ICC profiles that do not conform to PDF/A-1, and to PDF/A-2 and 3.
    std::vector<RuleFailure> failures;
    std::vector<RuleFailure> failures_pdfa2;
    /// Profiles whose /N disagrees with their colour space, or unreadable.
    std::vector<RuleFailure> component_failures;
    /// DeviceN spaces with more than 8, and more than 32, components.
    std::vector<RuleFailure> invalid_devicen_components;
    std::vector<RuleFailure> invalid_devicen_components_pdfa2;
    /// DeviceN spot colorants missing from /Colorants.
    std::vector<RuleFailure> invalid_devicen_colorants;
    /// Separation spaces of one name with different definitions.
    std::vector<RuleFailure> inconsistent_separations;
    /// Where each device colour space was first used.
    std::optional<std::string> device_gray_context;
    std::optional<std::string> device_rgb_context;
    std::optional<std::string> device_cmyk_context;
};

namespace icc_based {

/// Inspects every colour space the content painted with, once per profile
/// stream, and searches the whole document for DeviceN spaces. Errors:
/// `IccDecodeLimit` for a profile over the decoded-size bound,
/// `ReferenceDepth` for nesting or reference chains beyond the bound.
/// `digest` lets the search pass over objects with no DeviceN array; without
/// one, the inspection makes its own. The findings go into `summary`, which
/// starts empty (filled in place, as it is large).
PdfResult<void> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                        const SafetyLimits& limits, const DocumentDigest* digest, IccBasedSummary& summary);

}  // namespace icc_based

/// Objects that mean the same: references resolved, arrays element by
/// element, dictionaries key by key, streams by their dictionaries without
/// /Filter, /DecodeParms and /Length and by their decoded data (a stream
/// that cannot be decoded equals nothing).
PdfResult<bool> equivalent_pdf_objects(const pdf::Document& document, const pdf::Object& a, const pdf::Object& b,
                                       const SafetyLimits& limits);

}  // namespace tarn
