/*
 * Declares the three font validators and, after each one, a constexpr table of DeclaredRule
 * entries that pairs every rule identifier belonging to that validator with the profile set it
 * applies to. The summary's lists feed these rules, and the tables let a rule's profiles be looked
 * up without running a validator. validate_font_dictionaries and validate_pdfa_font_mappings take
 * the active profile, while validate_pdfua_fonts takes none and its table names only PDF/UA-1
 * rules.
 */
#pragma once
/// The font rules: which list of the font summary feeds which rule under
/// each profile.

#include <span>

#include "tarn/core/declared_rules.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/fonts/summary.hpp"

namespace tarn {

/// The dictionary-level rules of every PDF/A profile.
void validate_font_dictionaries(const FontEmbeddingSummary& summary, ValidationProfile profile,
                                ValidationFailures& failures);
// All entries apply under every PDF/A profile except CMAP-REFERENCE and TRUETYPE-NONSYMBOLIC-CMAP,
// which are limited to kPdfA23Profiles. The graphics-state nesting rule is listed here too, since
// its findings travel in the font summary alongside the dictionary findings.
inline constexpr DeclaredRule kFontDictionaryRules[] = {
    {"PDFA1B-FONT-TYPE-001", kPdfAProfiles},
    {"PDFA1B-FONT-BASEFONT-001", kPdfAProfiles},
    {"PDFA1B-FONT-FIRSTCHAR-001", kPdfAProfiles},
    {"PDFA1B-FONT-LASTCHAR-001", kPdfAProfiles},
    {"PDFA1B-FONT-WIDTHS-001", kPdfAProfiles},
    {"PDFA1B-FONT-FILE-SUBTYPE-001", kPdfAProfiles},
    {"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", kPdfAProfiles},
    {"PDFA1B-CIDTOGIDMAP-001", kPdfAProfiles},
    {"PDFA1B-CMAP-EMBEDDING-001", kPdfAProfiles},
    {"PDFA1B-CMAP-WMODE-001", kPdfAProfiles},
    {"PDFA1B-CMAP-CID-RANGE-001", kPdfAProfiles},
    {"PDFA1B-CMAP-REFERENCE-001", kPdfA23Profiles},
    {"PDFA1B-CMAP-MAX-CID-001", kPdfAProfiles},
    {"PDFA1B-TYPE1-SUBSET-CHARSET-001", kPdfAProfiles},
    {"PDFA1B-CID-SUBSET-CIDSET-001", kPdfAProfiles},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kPdfAProfiles},
    {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", kPdfAProfiles},
    {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", kPdfAProfiles},
    {"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", kPdfAProfiles},
    {"PDFA1B-TYPE1-GLYPH-PRESENCE-001", kPdfAProfiles},
    {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", kPdfAProfiles},
    {"PDFA1B-GRAPHICS-STATE-NESTING-001", kPdfAProfiles},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", kPdfA23Profiles},
};
/// "PDFA1B-FONT-EMBEDDING-001" when fonts are rendered without a program.
void validate_font_embedding(std::span<const RuleFailure> not_embedded, ValidationFailures& failures);
/// The Unicode, .notdef and embedding rules that follow the dictionary rules
/// under PDF/A.
void validate_pdfa_font_mappings(const FontEmbeddingSummary& summary, ValidationProfile profile,
                                 ValidationFailures& failures);
// PDFA1B-FONT-EMBEDDING-001 is declared in this table, not the dictionary one, and
// validate_font_embedding is what turns not-embedded fonts into its failure. Two entries combine
// profile sets with &, so the Unicode-value and PUA ActualText rules are tied to both sets at once
// rather than to either alone.
inline constexpr DeclaredRule kPdfAFontMappingRules[] = {
    {"PDFA1A-UNICODE-MAPPING-001", kPdfAUnicodeProfiles},
    {"PDFA1B-UNICODE-VALUE-001", kPdfAUnicodeProfiles & kPdfA23Profiles},
    {"PDFA1A-UNICODE-PUA-ACTUALTEXT-001", kPdfAAccessibleProfiles & kPdfA23Profiles},
    {"PDFA1B-NOTDEF-GLYPH-001", kPdfA23Profiles},
    {"PDFA1B-FONT-EMBEDDING-001", kPdfAProfiles},
};
/// The font rules of PDF/UA-1.
void validate_pdfua_fonts(const FontEmbeddingSummary& summary, ValidationFailures& failures);
// Every entry uses kPdfUa1Profiles, matching validate_pdfua_fonts, which receives no profile to
// choose by.
inline constexpr DeclaredRule kPdfUaFontRules[] = {
    {"PDFUA1-TYPE0-CID-SYSTEM-INFO-001", kPdfUa1Profiles},
    {"PDFUA1-FONT-EMBEDDING-001", kPdfUa1Profiles},
    {"PDFUA1-FONT-TYPE1-CHARSET-001", kPdfUa1Profiles},
    {"PDFUA1-CID-SUBSET-CIDSET-001", kPdfUa1Profiles},
    {"PDFUA1-FONT-GLYPH-PRESENCE-001", kPdfUa1Profiles},
    {"PDFUA1-FONT-GLYPH-WIDTH-001", kPdfUa1Profiles},
    {"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", kPdfUa1Profiles},
    {"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", kPdfUa1Profiles},
    {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", kPdfUa1Profiles},
    {"PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", kPdfUa1Profiles},
    {"PDFUA1-FONT-UNICODE-MAPPING-001", kPdfUa1Profiles},
    {"PDFUA1-FONT-UNICODE-VALUE-001", kPdfUa1Profiles},
    {"PDFUA1-NOTDEF-GLYPH-001", kPdfUa1Profiles},
    {"PDFUA1-CIDTOGIDMAP-001", kPdfUa1Profiles},
    {"PDFUA1-CMAP-EMBEDDING-001", kPdfUa1Profiles},
    {"PDFUA1-CMAP-WMODE-001", kPdfUa1Profiles},
    {"PDFUA1-CMAP-REFERENCE-001", kPdfUa1Profiles},
};

}  // namespace tarn
