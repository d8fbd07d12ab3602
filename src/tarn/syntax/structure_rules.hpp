#pragma once
/// The file-structure rules: those that read only document-level facts
/// (encryption, the trailer's file identifier, the presence of a catalog).
/// Each writes into the collector and does nothing for profiles it does not
/// concern.

#include "tarn/core/declared_rules.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/model.hpp"
#include "tarn/syntax/header.hpp"

namespace tarn {

struct ValidationFailures;

/// PDF/A: PDFA1B-ENCRYPTION-001 when the document is encrypted. PDF/UA-1:
/// PDFUA1-ENCRYPTION-P-001 when it is encrypted and its /P is missing or has
/// the bit of value 512 clear (naming the encryption dictionary). Whether
/// the collection may go on after an undecryptable document is the
/// collector's decision (`encrypted_content_unavailable`).
void validate_encryption(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfAEncryptionRules[] = {{"PDFA1B-ENCRYPTION-001", kPdfAProfiles}};
inline constexpr DeclaredRule kPdfUaEncryptionRules[] = {{"PDFUA1-ENCRYPTION-P-001", kPdfUa1Profiles}};

/// PDF/A: PDFA1B-TRAILER-ID-001 when the applicable trailer has no usable
/// `ID`, and under PDF/A-1 PDFA1B-LINEARIZED-TRAILER-ID-001 when a linearized
/// file's first-page and last trailer IDs differ.
void validate_trailer_id(ValidationProfile profile, const HeaderSummary& header, const PdfDocument& document,
                         ValidationFailures& failures);
inline constexpr DeclaredRule kTrailerIdRules[] = {
    {"PDFA1B-TRAILER-ID-001", kPdfAProfiles},
    {"PDFA1B-LINEARIZED-TRAILER-ID-001", kPdfA1Profiles},
};

/// PDF/A: PDFA1B-CATALOG-001 when the trailer's root is not a catalog
/// dictionary (naming the root reference, when there is one).
void validate_catalog(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures);
inline constexpr DeclaredRule kCatalogRules[] = {{"PDFA1B-CATALOG-001", kPdfAProfiles}};

}  // namespace tarn
