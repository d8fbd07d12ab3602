/*
 * Implements the three document-level structure rules. Each reads only facts already gathered in
 * the document or header summary and pushes at most two fixed failures into the collector.
 * Encryption splits by profile: any PDF/A part rejects encryption outright, and every other
 * profile checks the /P permission word instead. The trailer-ID rule picks which trailer counts
 * from the PDF/A part and from whether the file is linearized. The catalog rule only asks whether
 * the trailer's root resolved.
 */
#include "tarn/syntax/structure_rules.hpp"

#include <cstdint>
#include <optional>

#include "tarn/core/validation_failures.hpp"

namespace tarn {

namespace {

// The permission bit (bit 10, counting from 1) that lets assistive
// technology extract text.
constexpr std::uint64_t kAccessibilityPermission = 512;

// An ID counts only when it exists and holds at least one character, so an empty ID fails just as
// a missing one does.
bool present_and_nonempty(const std::optional<std::string>& id) { return id && !id->empty(); }

}  // namespace

void validate_encryption(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures) {
    // Unencrypted documents produce nothing under any profile.
    if (!document.encrypted) return;
    if (pdfa_part(profile)) {
        failures.push(failure(declared_rule(kPdfAEncryptionRules, "PDFA1B-ENCRYPTION-001"),
                              "PDF/A-1b does not permit encryption", std::nullopt, FailureCategory::Conformance));
        // Returning here keeps PDF/A away from the permission check, so a PDF/A document gets the
        // single encryption failure only.
        return;
    }
    const auto& permissions = document.encryption_permissions;
    // A missing /P fails just as a /P with that bit clear does; e.g. P = 516 (512 + 4) passes,
    // while P = 4 fails.
    if (!permissions || (*permissions & kAccessibilityPermission) == 0)
        failures.push(failure(declared_rule(kPdfUaEncryptionRules, "PDFUA1-ENCRYPTION-P-001"),
                              "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
                              document.encryption_dictionary_object, FailureCategory::Conformance));
}

void validate_trailer_id(ValidationProfile profile, const HeaderSummary& header, const PdfDocument& document,
                         ValidationFailures& failures) {
    const auto part = pdfa_part(profile);
    // Profiles that are not PDF/A have no trailer-ID rule.
    if (!part) return;
    bool missing = false;
    bool linearized_mismatch = false;
    // Under PDF/A-1 a non-linearized file passes when either the header's last trailer or the
    // document's own trailer has an ID, empty or not; a linearized file needs the first-page
    // trailer ID.
    if (*part == 1) {
        if (header.is_linearized) {
            missing = !header.has_first_linearized_trailer_id;
            // Without a last trailer ID there is nothing to compare, so no mismatch is reported;
            // with one and no first-page ID, the empty optional differs from it and both failures
            // follow.
            linearized_mismatch =
                header.last_trailer_id && header.first_linearized_trailer_id != header.last_trailer_id;
        } else {
            missing = !header.last_trailer_id && !document.trailer_id;
        }
    } else {
        // From PDF/A-2 on, only the header trailer matching the linearization state counts, the
        // document's trailer is not consulted, and an empty ID is treated as missing.
        missing = header.is_linearized ? !present_and_nonempty(header.first_linearized_trailer_id)
                                       : !present_and_nonempty(header.last_trailer_id);
    }
    // Both failures can come out of one call, because missing and mismatch are computed
    // independently.
    if (missing)
        failures.push(failure(declared_rule(kTrailerIdRules, "PDFA1B-TRAILER-ID-001"),
                              "the applicable document trailer does not contain an ID entry", std::nullopt,
                              FailureCategory::Conformance));
    if (linearized_mismatch)
        failures.push(failure(declared_rule(kTrailerIdRules, "PDFA1B-LINEARIZED-TRAILER-ID-001"),
                              "the first-page and last trailer ID values differ in a linearized PDF", std::nullopt,
                              FailureCategory::Conformance));
}

void validate_catalog(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures) {
    // Fires only for PDF/A profiles, and names the root reference, which may itself be absent.
    if (!pdfa_part(profile) || document.catalog_present) return;
    failures.push(failure(declared_rule(kCatalogRules, "PDFA1B-CATALOG-001"),
                          "document trailer does not resolve to a Catalog dictionary", document.catalog_reference,
                          FailureCategory::Conformance));
}

}  // namespace tarn
