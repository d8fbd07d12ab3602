#pragma once
/// What the font inspection finds: one list of findings per kind of defect.
/// Lists with a `_pdfa2` or `_pdfua1` suffix hold the same kind of finding
/// under that profile family's stricter or looser condition; the rule tables
/// decide which list feeds which rule.

#include <vector>

#include "tarn/core/report.hpp"

namespace tarn {

struct FontEmbeddingSummary {
    /// Visible fonts rendered without an embedded program.
    std::vector<RuleFailure> failures;
    std::vector<RuleFailure> invalid_types;
    std::vector<RuleFailure> invalid_base_fonts;
    std::vector<RuleFailure> invalid_first_chars;
    std::vector<RuleFailure> invalid_last_chars;
    std::vector<RuleFailure> invalid_widths;
    std::vector<RuleFailure> invalid_font_file_subtypes;
    std::vector<RuleFailure> invalid_font_file_subtypes_pdfa2;
    std::vector<RuleFailure> incompatible_type0_system_info;
    std::vector<RuleFailure> incompatible_type0_system_info_pdfa2;
    std::vector<RuleFailure> incompatible_type0_system_info_pdfua1;
    std::vector<RuleFailure> invalid_cid_to_gid_maps;
    std::vector<RuleFailure> invalid_cid_to_gid_maps_pdfa2;
    /// CMaps neither embedded nor predefined.
    std::vector<RuleFailure> unembedded_cmaps;
    /// Predefined CMaps named without an embedded stream.
    std::vector<RuleFailure> unembedded_predefined_cmaps;
    std::vector<RuleFailure> invalid_cmap_wmodes;
    std::vector<RuleFailure> invalid_cmap_cids;
    std::vector<RuleFailure> invalid_cmap_references;
    /// Every embedded CMap stream of the document, used or not.
    std::vector<RuleFailure> oversized_cmap_cids;
    std::vector<RuleFailure> invalid_type1_subset_charsets;
    std::vector<RuleFailure> invalid_type1_charsets_pdfua1;
    std::vector<RuleFailure> invalid_cid_subset_cidsets;
    std::vector<RuleFailure> invalid_cid_subset_cidsets_pdfua1;
    std::vector<RuleFailure> missing_cid_subset_cidsets;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfa2;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfua1;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps_pdfa2;
    std::vector<RuleFailure> invalid_unicode_mappings;
    std::vector<RuleFailure> unicode_mapping_type3_exemptions;
    std::vector<RuleFailure> invalid_unicode_values;
    std::vector<RuleFailure> invalid_unicode_values_pdfua1;
    std::vector<RuleFailure> unicode_pua_without_actual_text;
    std::vector<RuleFailure> notdef_glyphs;
    std::vector<RuleFailure> notdef_glyphs_pdfua1;
    std::vector<RuleFailure> missing_truetype_glyphs;
    std::vector<RuleFailure> missing_type1_glyphs;
    std::vector<RuleFailure> inconsistent_truetype_widths;
    /// Copied from the content summary: the graphics-state nesting rule
    /// reports with the font rules.
    std::vector<RuleFailure> excessive_graphics_state_nesting;
};

}  // namespace tarn
