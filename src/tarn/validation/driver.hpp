#pragma once
/// The library's front door: reading input under the size limit and running
/// a validation in exhaustive or lazy mode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/report.hpp"
#include "tarn/validation/collection.hpp"

namespace tarn {

struct ValidationOptions {
    SafetyLimits limits;
    /// Absent: the document's own declaration decides.
    std::optional<ValidationProfile> profile;
};

struct ComplianceResult {
    bool is_compliant = false;
    /// The profile actually used (explicit or declared).
    ValidationProfile profile = ValidationProfile::PdfA1b;
};

/// Reads a file (path as bytes in the file-system encoding) under
/// `max_input_size`: an oversized file fails from its metadata length before
/// any content is read, and never more than the limit plus one byte is read.
ValidationResult<std::string> read_file(const std::string& path, const SafetyLimits& limits);

/// One validation run over bytes the caller keeps alive for the call.
ValidationResult<ValidationReport> validate_bytes_with_mode(std::string_view bytes,
                                                            std::optional<ValidationProfile> profile,
                                                            const SafetyLimits& limits, ValidationMode mode);

/// The lazy run: a cheap preflight, then the inspections stage by stage up
/// to the first failure.
ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view bytes,
                                                       std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits);

struct PdfDocument;
struct HeaderSummary;

/// True when the document fails one of the cheap necessary conditions of
/// the profile (header, trailer ID, encryption, catalog, metadata stream,
/// XMP identification): each is the cheap form of a rule the full run
/// reports, so the compliance-only path can answer from these facts alone.
bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header, ValidationProfile profile);

/// Convenience entry points over the three above.
ValidationResult<ValidationReport> validate_pdf(const std::string& path, const ValidationOptions& options);
ValidationResult<ValidationReport> validate_pdf_bytes(std::string_view bytes, const ValidationOptions& options);
ValidationResult<ComplianceResult> validate_pdf_lazy(const std::string& path, const ValidationOptions& options);
ValidationResult<bool> is_pdf_compliant(const std::string& path, const ValidationOptions& options);
/// The profiles a file declares (both when it carries a PDF/A and the PDF/UA
/// identification), for callers that validate once per declaration.
ValidationResult<std::vector<ValidationProfile>> declared_profiles_of_file(const std::string& path,
                                                                           const SafetyLimits& limits);
ValidationResult<bool> is_pdf_compliant_bytes(std::string_view bytes, const ValidationOptions& options);

/// Rewrites rule prefixes for the profile, sorts, counts and builds the
/// report.
ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               std::vector<ValidationFailure> failures, std::size_t failed_checks,
                               std::size_t total_rules);

/// "PDFA1B-..." and "PDFA1A-..." become the PDF/A-2 and PDF/A-3 profiles'
/// own prefixes; everything else stays.
std::string remap_local_rule_id(ValidationProfile profile, std::string_view rule_id);

/// The identifiers of the rules the profile checks, as its reports name them,
/// each once, in the order a report lists failures: taken from the
/// declarations of the profile's rule families.
std::vector<std::string> rule_identifiers(ValidationProfile profile);

}  // namespace tarn
