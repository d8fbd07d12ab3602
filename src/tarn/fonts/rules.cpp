/*
 * Turns the per-font finding lists collected in a FontEmbeddingSummary into reported failures for
 * PDF/A and PDF/UA validation. Each rule identifier is resolved at compile time through consteval
 * calls to declared_rule, and is paired in a table with a pointer-to-member that names the summary
 * list it reads. The validators walk these tables and pass each selected list to
 * aggregate_failures under its rule id, in table order. For PDF/A, the profile's part decides
 * which list column is read and which extra rules are reported afterwards.
 */
#include "tarn/fonts/rules.hpp"

#include <algorithm>
#include <vector>

namespace tarn {

namespace {

using List = std::vector<RuleFailure> FontEmbeddingSummary::*;

// A rule and the list it reads under PDF/A-1 and under PDF/A-2/3 (none: the
// rule is not checked there).
struct DictionaryRule {
    std::string_view rule_id;
    // A null pointer in either column skips the rule for that profile, because
    // validate_font_dictionaries tests the pointer before dereferencing it.
    List pdfa1;
    List pdfa23;
};

using F = FontEmbeddingSummary;

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view dictionary_rule(std::string_view id) { return declared_rule(kFontDictionaryRules, id); }
consteval std::string_view mapping_rule(std::string_view id) { return declared_rule(kPdfAFontMappingRules, id); }
consteval std::string_view ua_rule(std::string_view id) { return declared_rule(kPdfUaFontRules, id); }

// Several rules read a separate _pdfa2 list under parts 2 and 3 but keep their PDFA1B identifier,
// so the id alone does not tell which list produced a failure.
constexpr DictionaryRule kDictionaryRules[] = {
    {dictionary_rule("PDFA1B-FONT-TYPE-001"), &F::invalid_types, &F::invalid_types},
    {dictionary_rule("PDFA1B-FONT-BASEFONT-001"), &F::invalid_base_fonts, &F::invalid_base_fonts},
    {dictionary_rule("PDFA1B-FONT-FIRSTCHAR-001"), &F::invalid_first_chars, &F::invalid_first_chars},
    {dictionary_rule("PDFA1B-FONT-LASTCHAR-001"), &F::invalid_last_chars, &F::invalid_last_chars},
    {dictionary_rule("PDFA1B-FONT-WIDTHS-001"), &F::invalid_widths, &F::invalid_widths},
    {dictionary_rule("PDFA1B-FONT-FILE-SUBTYPE-001"),
     &F::invalid_font_file_subtypes, &F::invalid_font_file_subtypes_pdfa2},
    {dictionary_rule("PDFA1B-TYPE0-CID-SYSTEM-INFO-001"), &F::incompatible_type0_system_info,
     &F::incompatible_type0_system_info_pdfa2},
    {dictionary_rule("PDFA1B-CIDTOGIDMAP-001"), &F::invalid_cid_to_gid_maps, &F::invalid_cid_to_gid_maps_pdfa2},
    // Under PDF/A-1 this rule is reported after the table (below).
    {dictionary_rule("PDFA1B-CMAP-EMBEDDING-001"), nullptr, &F::unembedded_cmaps},
    {dictionary_rule("PDFA1B-CMAP-WMODE-001"), &F::invalid_cmap_wmodes, &F::invalid_cmap_wmodes},
    {dictionary_rule("PDFA1B-CMAP-CID-RANGE-001"), &F::invalid_cmap_cids, &F::invalid_cmap_cids},
    {dictionary_rule("PDFA1B-CMAP-REFERENCE-001"), nullptr, &F::invalid_cmap_references},
    {dictionary_rule("PDFA1B-CMAP-MAX-CID-001"), &F::oversized_cmap_cids, &F::oversized_cmap_cids},
    {dictionary_rule("PDFA1B-TYPE1-SUBSET-CHARSET-001"),
     &F::invalid_type1_subset_charsets, &F::invalid_type1_subset_charsets},
    {dictionary_rule("PDFA1B-CID-SUBSET-CIDSET-001"), &F::invalid_cid_subset_cidsets, &F::invalid_cid_subset_cidsets},
    {dictionary_rule("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"), &F::invalid_nonsymbolic_truetype_encodings,
     &F::invalid_nonsymbolic_truetype_encodings_pdfa2},
    {dictionary_rule("PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001"), &F::invalid_symbolic_truetype_encodings,
     &F::invalid_symbolic_truetype_encodings},
    {dictionary_rule("PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001"), &F::invalid_symbolic_truetype_cmaps,
     &F::invalid_symbolic_truetype_cmaps_pdfa2},
    {dictionary_rule("PDFA1B-TRUETYPE-GLYPH-PRESENCE-001"), &F::missing_truetype_glyphs, &F::missing_truetype_glyphs},
    {dictionary_rule("PDFA1B-TYPE1-GLYPH-PRESENCE-001"), &F::missing_type1_glyphs, &F::missing_type1_glyphs},
    {dictionary_rule("PDFA1B-TRUETYPE-GLYPH-WIDTH-001"),
     &F::inconsistent_truetype_widths, &F::inconsistent_truetype_widths},
    {dictionary_rule("PDFA1B-GRAPHICS-STATE-NESTING-001"), &F::excessive_graphics_state_nesting,
     &F::excessive_graphics_state_nesting},
};

// PDF/A-1 reads two lists a second time, then reports the CMap embedding
// rule: from the CMaps that are neither embedded nor predefined, since the
// predefined ones are exactly those that need no embedding.
constexpr std::pair<std::string_view, List> kPdfA1Trailer[] = {
    {dictionary_rule("PDFA1B-CID-SUBSET-CIDSET-001"), &F::missing_cid_subset_cidsets},
    {dictionary_rule("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"), &F::invalid_nonsymbolic_truetype_cmaps},
    {dictionary_rule("PDFA1B-CMAP-EMBEDDING-001"), &F::unembedded_cmaps},
};

// A null list marks the glyph-presence entry, whose findings validate_pdfua_fonts builds itself.
// Some entries reuse PDF/A-2 variant lists, such as the symbolic CMap and CIDToGIDMap ones.
constexpr std::pair<std::string_view, List> kPdfUa1Rules[] = {
    {ua_rule("PDFUA1-TYPE0-CID-SYSTEM-INFO-001"), &F::incompatible_type0_system_info_pdfua1},
    {ua_rule("PDFUA1-FONT-EMBEDDING-001"), &F::failures},
    {ua_rule("PDFUA1-FONT-TYPE1-CHARSET-001"), &F::invalid_type1_charsets_pdfua1},
    {ua_rule("PDFUA1-CID-SUBSET-CIDSET-001"), &F::invalid_cid_subset_cidsets_pdfua1},
    // The glyph-presence rule joins two lists; it is reported here.
    {ua_rule("PDFUA1-FONT-GLYPH-PRESENCE-001"), nullptr},
    {ua_rule("PDFUA1-FONT-GLYPH-WIDTH-001"), &F::inconsistent_truetype_widths},
    {ua_rule("PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001"), &F::invalid_nonsymbolic_truetype_cmaps},
    {ua_rule("PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001"), &F::invalid_nonsymbolic_truetype_encodings_pdfua1},
    {ua_rule("PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001"), &F::invalid_symbolic_truetype_encodings},
    {ua_rule("PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001"), &F::invalid_symbolic_truetype_cmaps_pdfa2},
    {ua_rule("PDFUA1-FONT-UNICODE-MAPPING-001"), &F::invalid_unicode_mappings},
    {ua_rule("PDFUA1-FONT-UNICODE-VALUE-001"), &F::invalid_unicode_values_pdfua1},
    {ua_rule("PDFUA1-NOTDEF-GLYPH-001"), &F::notdef_glyphs_pdfua1},
    {ua_rule("PDFUA1-CIDTOGIDMAP-001"), &F::invalid_cid_to_gid_maps_pdfa2},
    {ua_rule("PDFUA1-CMAP-EMBEDDING-001"), &F::unembedded_cmaps},
    {ua_rule("PDFUA1-CMAP-WMODE-001"), &F::invalid_cmap_wmodes},
    {ua_rule("PDFUA1-CMAP-REFERENCE-001"), &F::invalid_cmap_references},
};

// True only when pdfa_part reports part 1; every other part takes the PDF/A-2/3 column.
bool is_pdfa1(ValidationProfile profile) { return pdfa_part(profile) == 1; }

}  // namespace

void validate_font_dictionaries(const FontEmbeddingSummary& summary, ValidationProfile profile,
                                ValidationFailures& failures) {
    const bool pdfa1 = is_pdfa1(profile);
    for (const DictionaryRule& rule : kDictionaryRules) {
        // Selects the column for this profile, e.g. FILE-SUBTYPE reads invalid_font_file_subtypes
        // under part 1 but invalid_font_file_subtypes_pdfa2 otherwise.
        const List list = pdfa1 ? rule.pdfa1 : rule.pdfa23;
        // Under part 1 this skips the CMap embedding and CMap reference rules, which have null
        // pointers in that column.
        if (list) aggregate_failures(summary.*list, rule.rule_id, failures);
    }
    if (pdfa1) {
        // Under part 1 the CIDSet rule is reported a second time, from missing_cid_subset_cidsets,
        // and the non-symbolic encoding rule also reads the CMap list. The CMap embedding rule
        // therefore comes after every table rule.
        for (const auto& [rule_id, list] : kPdfA1Trailer) aggregate_failures(summary.*list, rule_id, failures);
    } else {
        // Parts 2 and 3 report the non-symbolic TrueType CMap findings under their own CMap rule
        // instead of the encoding rule.
        aggregate_failures(summary.invalid_nonsymbolic_truetype_cmaps,
                           dictionary_rule("PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001"), failures);
    }
}

void validate_font_embedding(std::span<const RuleFailure> not_embedded, ValidationFailures& failures) {
    // No findings means no failure is pushed, not even one with a zero check count.
    if (not_embedded.empty()) return;
    // All findings are folded into one failure: joined_failure supplies a single object id and a
    // combined message.
    auto [object_id, message] = joined_failure(not_embedded);
    // The check count keeps the number of findings, so three unembedded fonts give one failure
    // counted as 3.
    failures.push_with_check_count(failure(mapping_rule("PDFA1B-FONT-EMBEDDING-001"),
                                   "font program is not embedded for " + message,
                                           object_id, FailureCategory::Conformance),
                                   not_embedded.size());
}

void validate_pdfa_font_mappings(const FontEmbeddingSummary& summary, ValidationProfile profile,
                                 ValidationFailures& failures) {
    using P = ValidationProfile;
    // The Unicode-mapping rules apply to level a of parts 1 to 3 and to level u of parts 2 and 3
    // only.
    const bool unicode_level = profile == P::PdfA1a || profile == P::PdfA2a || profile == P::PdfA2u ||
                               profile == P::PdfA3a || profile == P::PdfA3u;
    if (unicode_level) {
        if (profile == P::PdfA1a) {
            // PDF/A-1a reports every mapping finding, with no Type 3 exemption and no
            // Unicode-value rule.
            aggregate_failures(summary.invalid_unicode_mappings, mapping_rule("PDFA1A-UNICODE-MAPPING-001"), failures);
        } else {
            // Type 3 fonts exempt at these levels are left out.
            std::vector<RuleFailure> mappings;
            // Each finding is compared with operator== against every exemption, a linear search
            // per finding. Non-exempt duplicates are all kept.
            for (const RuleFailure& finding : summary.invalid_unicode_mappings)
                if (std::find(summary.unicode_mapping_type3_exemptions.begin(),
                              summary.unicode_mapping_type3_exemptions.end(),
                              finding) == summary.unicode_mapping_type3_exemptions.end())
                    mappings.push_back(finding);
            aggregate_failures(mappings, mapping_rule("PDFA1A-UNICODE-MAPPING-001"), failures);
            // The Unicode-value rule is checked only at the part 2 and 3 Unicode levels.
            aggregate_failures(summary.invalid_unicode_values, mapping_rule("PDFA1B-UNICODE-VALUE-001"), failures);
        }
    }
    // The private-use ActualText rule applies only to level a of parts 2 and 3.
    if (profile == P::PdfA2a || profile == P::PdfA3a)
        aggregate_failures(summary.unicode_pua_without_actual_text, mapping_rule("PDFA1A-UNICODE-PUA-ACTUALTEXT-001"),
                           failures);
    // Any profile other than part 1 gets the .notdef rule, including level b.
    if (!is_pdfa1(profile))
        aggregate_failures(summary.notdef_glyphs, mapping_rule("PDFA1B-NOTDEF-GLYPH-001"), failures);
    // Embedding is checked for every profile, reading the summary's general failures list.
    validate_font_embedding(summary.failures, failures);
}

void validate_pdfua_fonts(const FontEmbeddingSummary& summary, ValidationFailures& failures) {
    for (const auto& [rule_id, list] : kPdfUa1Rules) {
        // Every entry except the null glyph-presence sentinel reports its list directly.
        if (list) {
            aggregate_failures(summary.*list, rule_id, failures);
            continue;
        }
        // Copies are taken so the summary stays unchanged. The TrueType and Type 1 findings are
        // concatenated into one list.
        std::vector<RuleFailure> missing = summary.missing_truetype_glyphs;
        missing.insert(missing.end(), summary.missing_type1_glyphs.begin(), summary.missing_type1_glyphs.end());
        // Sorting with RuleFailure's ordering interleaves the two font kinds rather than keeping
        // TrueType first. Duplicates are not removed.
        std::sort(missing.begin(), missing.end());
        aggregate_failures(missing, rule_id, failures);
    }
}

}  // namespace tarn
