#pragma once
/// The font rules: which list of the font summary feeds which rule under
/// each profile.

#include <span>

#include "tarn/core/profile.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/fonts/summary.hpp"

namespace tarn {

/// The dictionary-level rules of every PDF/A profile.
void validate_font_dictionaries(const FontEmbeddingSummary& summary, ValidationProfile profile,
                                ValidationFailures& failures);
/// "PDFA1B-FONT-EMBEDDING-001" when fonts are rendered without a program.
void validate_font_embedding(std::span<const RuleFailure> not_embedded, ValidationFailures& failures);
/// The Unicode, .notdef and embedding rules that follow the dictionary rules
/// under PDF/A.
void validate_pdfa_font_mappings(const FontEmbeddingSummary& summary, ValidationProfile profile,
                                 ValidationFailures& failures);
/// The font rules of PDF/UA-1.
void validate_pdfua_fonts(const FontEmbeddingSummary& summary, ValidationFailures& failures);

}  // namespace tarn
