/*
 * Top-level entry points that read a file within a size limit, prepare it, settle which profile
 * applies, run the inspections, and turn the collected failures into a report or a yes/no answer.
 * The exhaustive path runs validate_bytes_with_mode, then collect_validation_failures, then
 * finish_report, which renames part-1 rule identifiers for the profile, sorts the failures and
 * counts the distinct failed rules. The lazy path first runs a cheap preflight of header, trailer,
 * encryption and XMP identification. If that finds nothing, it lets the inspections report each
 * stage to an observer that can stop the run at the first failing stage. A requested profile
 * always takes precedence over the declared one.
 */
#include "tarn/validation/driver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>

#include "tarn/syntax/header.hpp"
#include "tarn/syntax/structure_rules.hpp"
#include "tarn/validation/declared_profile.hpp"
#include "tarn/validation/preparation.hpp"
#include "tarn/validation/runner.hpp"
#include "tarn/xmp/metadata_rules.hpp"
#include "tarn/xmp/predefined.hpp"

namespace tarn {

namespace {

// Closes the descriptor on every path.
struct FileDescriptor {
    // -1 marks that no descriptor is held yet, so the destructor closes only a descriptor that
    // open returned.
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The order a report lists failures in: by rule identifier, as bytes.
bool in_report_order(std::string_view a, std::string_view b) { return a < b; }

// A requested profile wins without the XMP being consulted. Only when none is given can a missing
// or invalid declaration end the run.
ValidationResult<ValidationProfile> settle_profile(std::optional<ValidationProfile> requested,
                                                   const PdfDocument& document) {
    if (requested) return *requested;
    return declared_profile(document);
}

}  // namespace

ValidationResult<std::string> read_file(const std::string& path, const SafetyLimits& limits) {
    FileDescriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return std::unexpected(ValidationError::input_io(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(ValidationError::input_io(errno));
    const auto length = static_cast<std::uint64_t>(st.st_size);
    // The measured length is checked before anything is allocated, so an oversized file is
    // rejected without being read.
    if (length > limits.max_input_size)
        return std::unexpected(ValidationError(PdfError(PdfError::InputTooLarge{length, limits.max_input_size})));
    // The budget is one byte past the limit, so that growth beyond the limit can be detected. When
    // the limit is already the largest uint64, adding one would wrap to zero, so the budget stays
    // at the limit.
    const std::uint64_t budget = limits.max_input_size == std::numeric_limits<std::uint64_t>::max()
                                     ? limits.max_input_size
                                     : limits.max_input_size + 1;
    std::string bytes;
    // Sized from the file's own length, never from the limit, and read in
    // place: one byte more than the length shows the end of the file.
    const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(length + 1, budget));
    int read_error = 0;
    // Reads until the expected bytes are in, end of file is reached, or an error occurs, retrying
    // interrupted reads. The returned count becomes the string's size. Example: a 100-byte file
    // under a large limit gives expected 101; reading stops at 100 on end of file.
    bytes.resize_and_overwrite(expected, [&](char* data, std::size_t) {
        std::size_t filled = 0;
        while (filled < expected) {
            const ssize_t got = ::read(file.fd, data + filled, expected - filled);
            if (got < 0) {
                if (errno == EINTR) continue;
                read_error = errno;
                break;
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        return filled;
    });
    // On a read error the partial data is dropped and only the errno is reported.
    if (read_error != 0) return std::unexpected(ValidationError::input_io(read_error));
    // A file that grew since it was measured is read on, as far as the
    // budget allows.
    char buffer[1 << 16];
    // The buffer was filled completely only if a byte beyond the measured length was read. In the
    // 100-byte example the size is 100 against 101 expected, so grew is false and this loop never
    // runs.
    const bool grew = bytes.size() == expected;
    while (grew && bytes.size() < budget) {
        // The request is capped by both the buffer size and the remaining budget, so the total
        // never passes the budget.
        const std::uint64_t want = std::min<std::uint64_t>(sizeof buffer, budget - bytes.size());
        ssize_t got = ::read(file.fd, buffer, static_cast<std::size_t>(want));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(ValidationError::input_io(errno));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // A file that grew past the limit stops at exactly limit + 1 bytes, and it is reported with
    // that count, not with its full size.
    if (bytes.size() > limits.max_input_size)
        return std::unexpected(ValidationError(PdfError(PdfError::InputTooLarge{bytes.size(), limits.max_input_size})));
    return bytes;
}

// Identifiers written for part 1 (prefix PDFA1A- or PDFA1B-) get the prefix of a part 2 or part 3
// profile. substr(7) drops the seven-character prefix, so "PDFA1B-x" under PdfA2u becomes
// "PDFA2U-x". Part-1 profiles, non-PDF/A profiles and other identifiers come back unchanged.
std::string remap_local_rule_id(ValidationProfile profile, std::string_view rule_id) {
    const auto part = pdfa_part(profile);
    if (!part || *part == 1) return std::string(rule_id);
    if (!(rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-"))) return std::string(rule_id);
    std::string prefix;
    switch (profile) {
    case ValidationProfile::PdfA2b: prefix = "PDFA2B"; break;
    case ValidationProfile::PdfA2a: prefix = "PDFA2A"; break;
    case ValidationProfile::PdfA2u: prefix = "PDFA2U"; break;
    case ValidationProfile::PdfA3b: prefix = "PDFA3B"; break;
    case ValidationProfile::PdfA3a: prefix = "PDFA3A"; break;
    case ValidationProfile::PdfA3u: prefix = "PDFA3U"; break;
    default: return std::string(rule_id);
    }
    return prefix + "-" + std::string(rule_id.substr(7));
}

// Renaming happens before sorting and removing duplicates. As a result, an identifier that two
// families declare, or the pair "PDFA1A-x" and "PDFA1B-x" that both become "PDFA3B-x" under
// PdfA3b, is listed once.
std::vector<std::string> rule_identifiers(ValidationProfile profile) {
    std::vector<std::string> ids;
    for (std::string_view id : declared_rule_ids(profile)) ids.push_back(remap_local_rule_id(profile, id));
    std::sort(ids.begin(), ids.end(), in_report_order);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               std::vector<ValidationFailure> failures, std::size_t failed_checks,
                               std::size_t total_rules) {
    // Renaming comes first so that the sort and the rule count below follow the reported names.
    for (auto& f : failures) f.rule_id = remap_local_rule_id(profile, f.rule_id);
    // The stable sort keeps the failures of one rule in the order the collection produced them.
    if (failures.size() >= 2)
        std::stable_sort(failures.begin(), failures.end(), [](const ValidationFailure& a, const ValidationFailure& b) {
            return in_report_order(a.rule_id, b.rule_id);
        });
    // Counts distinct identifiers, which relies on the sort having made equal identifiers
    // adjacent. Example: A, A, B gives failed = 2.
    std::size_t failed = 0;
    for (std::size_t i = 0; i < failures.size(); ++i)
        if (i == 0 || failures[i].rule_id != failures[i - 1].rule_id) ++failed;
    ValidationReport report;
    report.profile = profile;
    report.is_compliant = failures.empty();
    report.rules.total = total_rules;
    report.rules.failed = failed;
    // Clamped at zero so passed cannot wrap when more distinct rules failed than total_rules
    // counts.
    report.rules.passed = total_rules > failed ? total_rules - failed : 0;
    report.checks.failed = failed_checks;
    report.document = std::move(document);
    report.failures = std::move(failures);
    return report;
}

ValidationResult<ValidationReport> validate_bytes_with_mode(std::string_view bytes,
                                                            std::optional<ValidationProfile> profile,
                                                            const SafetyLimits& limits, ValidationMode mode) {
    auto prepared = prepare_for_validation(bytes, limits);
    if (!prepared) return std::unexpected(ValidationError(std::move(prepared).error()));
    // The profile is settled only after preparation, because a declared profile is read from the
    // normalized document's XMP.
    auto settled = settle_profile(profile, prepared->normalized);
    if (!settled) return std::unexpected(settled.error());
    SyntaxSummary syntax = with_syntax(*prepared, bytes, limits);
    InspectionSummary inspections;
    if (auto r = into_inspections_with_syntax(*prepared, bytes, limits, std::move(syntax),
                                              InspectionPlan::for_profile(*settled), inspections);
        !r)
        return std::unexpected(ValidationError(std::move(r).error()));
    // No stage is passed here, so every family of the profile runs over the complete inspections.
    ValidationFailures failures = collect_validation_failures(prepared->normalized, inspections, *settled, mode);
    return finish_report(std::move(prepared->normalized), *settled, std::move(failures.entries), failures.failed_checks,
                         implemented_check_count(*settled));
}

// True means cheap checks already show the document fails under the profile. False only means the
// answer is not known yet, and profiles that are neither PDF/UA-1 nor a PDF/A part and conformance
// always get false.
bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header, ValidationProfile profile) {
    const std::optional<XmpMetadata>& xmp = document.xmp;
    const CatalogMetadataStream& stream = document.catalog_metadata;
    const bool stream_well_formed = stream.present && stream.is_stream && stream.type_is_metadata && stream.subtype_is_xml;
    // Builds a predicate that holds when the value parses to the expected integer; a value that
    // does not parse never matches.
    const auto is_integer = [](std::int32_t expected) {
        return [expected](const std::string& value) { return xmp_integer_value(value) == expected; };
    };

    if (profile == ValidationProfile::PdfUa1) {
        if (!xmp || !xmp->pdfua_identification_present) return true;
        if (!require_single_declared_value(xmp->pdfua_parts, is_integer(1))) return true;
        // Only these three failed-test codes of the PDF/UA identification prefix count here.
        for (std::uint8_t code : {3, 4, 5})
            if (xmp->pdfua_identification_prefix_failed_tests.contains(code)) return true;
        if (document.encrypted) {
            // The encryption rules write into a scratch list, and any entry in it decides the
            // answer.
            ValidationFailures encryption;
            validate_encryption(profile, document, encryption);
            if (!encryption.entries.empty()) return true;
        }
        if (!header.has_valid_pdfa23_header) return true;
        if (!stream_well_formed) return true;
        return !xmp->dc_title_present;
    }

    const auto part = pdfa_part(profile);
    const auto conformance = pdfa_conformance(profile);
    if (!part || !conformance) return false;
    // The header and trailer-ID rules write into a scratch list whose contents are only tested for
    // emptiness.
    ValidationFailures scratch;
    validate_header(profile, header, scratch);
    validate_trailer_id(profile, header, document, scratch);
    if (!scratch.entries.empty()) return true;
    if (document.encrypted || !document.catalog_present) return true;
    if (!stream_well_formed || stream.has_filter) return true;
    if (document.xmp_parse_error || !xmp) return true;
    if (xmp->packet_header_has_bytes || xmp->packet_header_has_encoding || !xmp->pdfa_identification_present)
        return true;
    // UTF-8 encoding is required only for parts 2 and 3.
    if (*part != 1 && !xmp->actual_encoding_is_utf8) return true;
    if (!xmp->invalid_predefined_xmp_properties.empty() || !xmp->invalid_predefined_xmp_value_types.empty() ||
        !xmp->undefined_extension_xmp_properties.empty() || !xmp->invalid_extension_xmp_value_types.empty() ||
        !xmp->extension_schema_failed_tests.empty())
        return true;
    // Every failed identification-prefix test counts, except code 7 under part 1.
    for (std::uint8_t code : xmp->identification_prefix_failed_tests)
        if (!(*part == 1 && code == 7)) return true;
    if (!require_single_declared_value(xmp->pdfa_parts, is_integer(*part))) return true;
    const auto conformance_accepted = [&](const std::string& value) {
        // Under PDF/A-1b a declared A is accepted as well as B; every other profile needs exactly
        // its own letter.
        if (profile == ValidationProfile::PdfA1b) return value == "A" || value == "B";
        return value.size() == 1 && value[0] == static_cast<char>(*conformance);
    };
    return !require_single_declared_value(xmp->pdfa_conformances, conformance_accepted);
}

ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view bytes,
                                                       std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits) {
    // The font counts are not part of the answer, but resolving them can end
    // a full run with a limit error; the lazy run meets the same error
    // rather than answer True where the full run fails.
    auto prepared = prepare_for_validation(bytes, limits);
    if (!prepared) return std::unexpected(ValidationError(std::move(prepared).error()));
    auto settled = settle_profile(profile, prepared->normalized);
    if (!settled) return std::unexpected(settled.error());
    SyntaxSummary syntax = with_syntax(*prepared, bytes, limits);
    // The preflight reads the normalized document and the header from the syntax summary before
    // that summary is moved into the inspections.
    if (has_preflight_failure(prepared->normalized, syntax.header, *settled)) {
        // The answer is known, but oversized content still ends the run
        // with the limit error a full run would raise.
        if (auto r = check_content_limits(*prepared, limits); !r)
            return std::unexpected(ValidationError(std::move(r).error()));
        return ComplianceResult{false, *settled};
    }
    // Stage by stage, stopping at the first stage whose families fail.
    const ValidationProfile used = *settled;
    bool failed = false;
    StageObserver observer = [&](const PdfDocument& document, const InspectionSummary& inspections,
                                 InspectionStage stage) -> PdfResult<StageAnswer> {
        using S = InspectionStage;
        // For PDF/UA-1 only the listed stages are evaluated, and for PDF/A every stage except
        // DocumentFeatures. The stage is passed on, so the collection stops at that stage's
        // cut-off.
        const bool evaluate = used == ValidationProfile::PdfUa1
                                  ? (stage == S::DocumentFeatures || stage == S::Content || stage == S::Annotations ||
                                     stage == S::Actions || stage == S::Forms || stage == S::Complete)
                                  : stage != S::DocumentFeatures;
        if (!evaluate) return StageAnswer::Continue;
        // The flag is overwritten at each evaluated stage, and once it is true the observer
        // answers Stop. The flag therefore holds the result of the last evaluated stage.
        failed = !collect_validation_failures(document, inspections, used, ValidationMode::Lazy, stage).entries.empty();
        return failed ? StageAnswer::Stop : StageAnswer::Continue;
    };
    InspectionSummary inspections;
    if (auto r = into_inspections_with_syntax(*prepared, bytes, limits, std::move(syntax),
                                              InspectionPlan::for_profile(used), inspections, observer);
        !r)
        return std::unexpected(ValidationError(std::move(r).error()));
    return ComplianceResult{!failed, used};
}

// The source path is attached only to a successful report; an error is returned unchanged.
ValidationResult<ValidationReport> validate_pdf(const std::string& path, const ValidationOptions& options) {
    auto bytes = read_file(path, options.limits);
    if (!bytes) return std::unexpected(bytes.error());
    auto report = validate_bytes_with_mode(*bytes, options.profile, options.limits, ValidationMode::Exhaustive);
    if (!report) return report;
    return ValidationReport::with_source(std::move(*report), path);
}

ValidationResult<ValidationReport> validate_pdf_bytes(std::string_view bytes, const ValidationOptions& options) {
    return validate_bytes_with_mode(bytes, options.profile, options.limits, ValidationMode::Exhaustive);
}

ValidationResult<ComplianceResult> validate_pdf_lazy(const std::string& path, const ValidationOptions& options) {
    auto bytes = read_file(path, options.limits);
    if (!bytes) return std::unexpected(bytes.error());
    return validate_bytes_lazy(*bytes, options.profile, options.limits);
}

// Uses the lazy path, so no report is built and only the verdict is kept.
ValidationResult<bool> is_pdf_compliant(const std::string& path, const ValidationOptions& options) {
    auto r = validate_pdf_lazy(path, options);
    if (!r) return std::unexpected(r.error());
    return r->is_compliant;
}

ValidationResult<std::vector<ValidationProfile>> declared_profiles_of_file(const std::string& path,
                                                                           const SafetyLimits& limits) {
    auto bytes = read_file(path, limits);
    if (!bytes) return std::unexpected(bytes.error());
    auto prepared = prepare_for_validation(*bytes, limits);
    if (!prepared) return std::unexpected(ValidationError(std::move(prepared).error()));
    // No inspections run and no profile is requested here; the profiles come from the normalized
    // document's XMP alone.
    return declared_profiles(prepared->normalized);
}

ValidationResult<bool> is_pdf_compliant_bytes(std::string_view bytes, const ValidationOptions& options) {
    auto r = validate_bytes_lazy(bytes, options.profile, options.limits);
    if (!r) return std::unexpected(r.error());
    return r->is_compliant;
}

}  // namespace tarn
