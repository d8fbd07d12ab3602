/*
 * Declares the metadata validators, each followed by its family's table pairing every rule
 * identifier with the set of profiles it applies to. The implementation takes each identifier it
 * reports from these tables by compile-time lookup, so the tables and the reporting code must name
 * the same rules. require_single_declared_value is the shared test for identification properties
 * that must hold exactly one acceptable value.
 */
#pragma once
/// The metadata rule families: the catalog's metadata stream, the XMP
/// packet, predefined and extension schemas, and the PDF/A and PDF/UA
/// identification schemas.

#include "tarn/core/declared_rules.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// Metadata stream shape and filter, parse failure, packet-header
/// attributes and UTF-8 encoding (PDF/A).
void validate_metadata_packet(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures);
// Only the UTF-8 encoding rule is limited to parts 2 and 3, and the implementation checks it only
// for those parts as well.
inline constexpr DeclaredRule kMetadataPacketRules[] = {
    {"PDFA1B-METADATA-STRUCTURE-001", kPdfAProfiles},
    {"PDFA1B-METADATA-FILTER-001", kPdfAProfiles},
    {"PDFA1B-XMP-001", kPdfAProfiles},
    {"PDFA1B-XMP-PACKET-BYTES-001", kPdfAProfiles},
    {"PDFA1B-XMP-PACKET-ENCODING-001", kPdfAProfiles},
    {"PDFA1B-XMP-ENCODING-001", kPdfA23Profiles},
};
/// Predefined-schema properties and value shapes, then the extension-schema
/// rules (PDF/A).
void validate_metadata_schemas(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures);
// The extension entries from FIELDS to FIELD-DESCRIPTION appear in the same order as test codes 1
// to 19 in kExtensionCodes. The combined PROPERTY-DEFINITION rule is declared for parts 2 and 3
// only, like its gate in the implementation.
inline constexpr DeclaredRule kMetadataSchemaRules[] = {
    {"PDFA1B-XMP-PREDEFINED-PROPERTY-001", kPdfAProfiles},
    {"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001", kPdfAProfiles},
    {"PDFA1B-XMP-PROPERTY-DEFINITION-001", kPdfA23Profiles},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-FIELDS-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-CONTAINER-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", kPdfAProfiles},
    {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", kPdfAProfiles},
};
/// Identification prefixes, schema, part and conformance (PDF/A).
void validate_pdfa_identification(ValidationProfile profile, const PdfDocument& document,
                                  ValidationFailures& failures);
// The two conformance rules divide the PDF/A profiles: accessible profiles take the A rule, and
// the remaining ones, obtained by subtracting that set, take the B rule.
inline constexpr DeclaredRule kPdfAIdentificationRules[] = {
    {"PDFA1B-ID-PART-PREFIX-001", kPdfAProfiles},
    {"PDFA1B-ID-CONFORMANCE-PREFIX-001", kPdfAProfiles},
    {"PDFA1B-ID-AMD-PREFIX-001", kPdfAProfiles},
    {"PDFA1B-ID-CORR-PREFIX-001", kPdfA23Profiles},
    {"PDFA1B-ID-SCHEMA-001", kPdfAProfiles},
    {"PDFA1B-ID-PART-001", kPdfAProfiles},
    {"PDFA1A-ID-CONFORMANCE-001", kPdfAAccessibleProfiles},
    {"PDFA1B-ID-CONFORMANCE-001", kPdfAProfiles - kPdfAAccessibleProfiles},
};
/// Identification schema, part and prefixes (PDF/UA-1).
void validate_pdfua_identification(const PdfDocument& document, ValidationFailures& failures);
// All five rules share the PDF/UA-1 profile set; the prefix rules map to test codes 3 to 5.
inline constexpr DeclaredRule kPdfUaIdentificationRules[] = {
    {"PDFUA1-ID-SCHEMA-001", kPdfUa1Profiles},
    {"PDFUA1-ID-PART-001", kPdfUa1Profiles},
    {"PDFUA1-ID-PART-PREFIX-001", kPdfUa1Profiles},
    {"PDFUA1-ID-AMD-PREFIX-001", kPdfUa1Profiles},
    {"PDFUA1-ID-CORR-PREFIX-001", kPdfUa1Profiles},
};
/// Metadata stream shape, dc:title and the metadata language (PDF/UA-1).
void validate_pdfua_metadata(const PdfDocument& document, bool catalog_contains_lang, ValidationFailures& failures);
// validate_pdfua_metadata reports each of these at most once per document.
inline constexpr DeclaredRule kPdfUaMetadataRules[] = {
    {"PDFUA1-METADATA-STRUCTURE-001", kPdfUa1Profiles},
    {"PDFUA1-METADATA-TITLE-001", kPdfUa1Profiles},
    {"PDFUA1-METADATA-LANGUAGE-001", kPdfUa1Profiles},
};

/// The declared value list holds exactly one value and `accepts` it.
template <typename Accepts>
bool require_single_declared_value(const std::vector<std::string>& values, Accepts accepts) {
    // The size test comes first, so accepts is never called for an empty or repeated list: {"1",
    // "1"} fails even though each value alone would be accepted.
    return values.size() == 1 && accepts(values.front());
}

}  // namespace tarn
