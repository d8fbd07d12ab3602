#pragma once
/// The image and form XObjects content execution met: their dictionaries,
/// the JPEG 2000 data of images and the PostScript XObjects, judged for
/// PDF/A (and the form reference rule of PDF/UA).

#include <array>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/content/summary.hpp"
#include "tarn/core/declared_rules.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/validation_failures.hpp"

namespace tarn {

/// Findings per rule. Each names the XObject's object (none for a direct
/// one) and reads "XObject object 12 0 <text>", or "XObject at <location>
/// <text>" for a direct XObject.
struct XObjectSummary {
    std::vector<RuleFailure> image_alternates;
    std::vector<RuleFailure> image_opi;
    std::vector<RuleFailure> image_interpolate;
    /// Depths other than 1, 2, 4 and 8.
    std::vector<RuleFailure> image_bits_per_component;
    /// Depths other than 1, 2, 4, 8 and 16.
    std::vector<RuleFailure> image_bits_per_component_pdfa2;
    std::vector<RuleFailure> mask_bits_per_component;
    std::vector<RuleFailure> form_opi;
    std::vector<RuleFailure> form_postscript;
    std::vector<RuleFailure> form_reference;
    std::vector<RuleFailure> postscript_xobject;
    /// Indexed by `jpeg2000::Jpeg2000Rule`. Data that cannot be decoded as
    /// far as its JPXDecode filter is reported with the channels.
    std::array<std::vector<RuleFailure>, 5> jpeg2000_failures;
};

namespace xobject {

/// Examines every XObject of `content.xobjects` once, in key order.
/// Errors: `ReferenceDepth`; `ContentDecodeLimit` when JPEG 2000 data, or
/// the decoding of the filters before JPXDecode, exceeds
/// `limits.max_decoded_stream_size`.
PdfResult<XObjectSummary> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                  const SafetyLimits& limits);

}  // namespace xobject

/// The PDF/A rules of XObjects and images under `profile`.
void validate_xobjects(const XObjectSummary& summary, ValidationProfile profile, ValidationFailures& failures);
inline constexpr DeclaredRule kXObjectRules[] = {
    {"PDFA1B-XOBJECT-OPI-001", kPdfAProfiles},
    {"PDFA1B-FORM-POSTSCRIPT-001", kPdfAProfiles},
    {"PDFA1B-IMAGE-ALTERNATES-001", kPdfAProfiles},
    {"PDFA1B-IMAGE-INTERPOLATE-001", kPdfAProfiles},
    {"PDFA1B-IMAGE-BPC-001", kPdfAProfiles},
    {"PDFA1B-IMAGE-MASK-BPC-001", kPdfAProfiles},
    {"PDFA1B-FORM-REFERENCE-001", kPdfAProfiles},
    {"PDFA1B-XOBJECT-POSTSCRIPT-001", kPdfAProfiles},
    {"PDFA1B-JPEG2000-CHANNELS-001", kPdfA23Profiles},
    {"PDFA1B-JPEG2000-COLOR-SPECS-001", kPdfA23Profiles},
    {"PDFA1B-JPEG2000-COLOR-METHOD-001", kPdfA23Profiles},
    {"PDFA1B-JPEG2000-COLOR-SPACE-001", kPdfA23Profiles},
    {"PDFA1B-JPEG2000-BIT-DEPTH-001", kPdfA23Profiles},
};

/// PDF/UA-1: forms must not be reference XObjects.
void validate_pdfua_form_reference(const XObjectSummary& summary, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfUaFormReferenceRules[] = {
    {"PDFUA1-FORM-REFERENCE-001", kPdfUa1Profiles},
};

}  // namespace tarn
