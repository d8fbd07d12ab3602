#pragma once
/// Agreement between the document information dictionary and the XMP
/// metadata: each Info entry must have its XMP counterpart with the same
/// value (dates as the same instant).

#include "tarn/core/declared_rules.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// Reports every Info entry whose XMP counterpart is missing or differs, in
/// the order Title, Author, Subject, Keywords, Creator, Producer,
/// CreationDate, ModDate. Absent Info entries are never reported; the dates
/// are compared only when the XMP holds a well-formed value for them.
void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures);
inline constexpr DeclaredRule kInfoConsistencyRules[] = {
    {"PDFA1B-INFO-TITLE-001", kPdfA1Profiles},
    {"PDFA1B-INFO-AUTHOR-001", kPdfA1Profiles},
    {"PDFA1B-INFO-SUBJECT-001", kPdfA1Profiles},
    {"PDFA1B-INFO-KEYWORDS-001", kPdfA1Profiles},
    {"PDFA1B-INFO-CREATOR-001", kPdfA1Profiles},
    {"PDFA1B-INFO-PRODUCER-001", kPdfA1Profiles},
    {"PDFA1B-INFO-CREATIONDATE-001", kPdfA1Profiles},
    {"PDFA1B-INFO-MODDATE-001", kPdfA1Profiles},
};

}  // namespace tarn
