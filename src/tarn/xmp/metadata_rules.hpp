#pragma once
/// The metadata rule families: the catalog's metadata stream, the XMP
/// packet, predefined and extension schemas, and the PDF/A and PDF/UA
/// identification schemas.

#include "tarn/core/profile.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// Metadata stream shape and filter, parse failure, packet-header
/// attributes and UTF-8 encoding (PDF/A).
void validate_metadata_packet(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures);
/// Predefined-schema properties and value shapes, then the extension-schema
/// rules (PDF/A).
void validate_metadata_schemas(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures);
/// Identification prefixes, schema, part and conformance (PDF/A).
void validate_pdfa_identification(ValidationProfile profile, const PdfDocument& document,
                                  ValidationFailures& failures);
/// Identification schema, part and prefixes (PDF/UA-1).
void validate_pdfua_identification(const PdfDocument& document, ValidationFailures& failures);
/// Metadata stream shape, dc:title and the metadata language (PDF/UA-1).
void validate_pdfua_metadata(const PdfDocument& document, bool catalog_contains_lang, ValidationFailures& failures);

/// The declared value list holds exactly one value and `accepts` it.
template <typename Accepts>
bool require_single_declared_value(const std::vector<std::string>& values, Accepts accepts) {
    return values.size() == 1 && accepts(values.front());
}

}  // namespace tarn
