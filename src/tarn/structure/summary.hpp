#pragma once
/// What the structure-tree walk records: the tree's health, one list of
/// findings per structure and table rule, and the facts the language rules
/// and the content executor read.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tarn/core/model.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/report.hpp"
#include "tarn/structure/structure_types.hpp"

namespace tarn {

/// Which facts the document-feature inspection gathers: facts no rule of
/// the profile reads are not gathered.
struct FeatureDemand {
    enum Flag : std::uint16_t {
        /// The PDF/UA-1 structure facts: nesting, tables, headings, notes,
        /// alternate text, missing /P, and the language of text alternatives
        /// and of tagged content.
        PdfUaStructure = 1u << 0,
        /// /S names must be valid UTF-8 (PDF/A-2 and PDF/A-3).
        StructureNames = 1u << 1,
        /// The structure-tree root and role-map facts (the accessible
        /// levels of PDF/A, and PDF/UA-1).
        TaggedStructure = 1u << 2,
        /// /Lang values of the catalog and the structure elements, checked
        /// with the grammar of PDF/A-1, of PDF/A-2/3, or of PDF/UA-1.
        LanguagePdfA1 = 1u << 3,
        LanguagePdfA23 = 1u << 4,
        LanguagePdfUa1 = 1u << 5,
        /// Embedded-file specifications (PDF/A-2 and 3, PDF/UA-1).
        EmbeddedFiles = 1u << 6,
        /// Embedded files must be PDF/A themselves (PDF/A-2).
        EmbeddedPdfa = 1u << 7,
        /// Embedded files need a MIME type and an association (PDF/A-3).
        AssociatedFiles = 1u << 8,
    };
    std::uint16_t bits = 0;

    static FeatureDemand for_profile(ValidationProfile profile);
    constexpr bool has(Flag flag) const { return (bits & flag) != 0; }
    /// Some fact of the tree itself is read: the walk runs.
    constexpr bool walks_tree() const { return (bits & (PdfUaStructure | StructureNames | TaggedStructure)) != 0; }
};

/// The structure element that encloses an object through an object
/// reference (/OBJR), as the annotation and form rules read it.
struct EnclosingElement {
    std::optional<PdfObjectId> element_id;
    /// The element's type after role mapping, when it resolves.
    std::optional<StructureType> standard_type;
    /// The element has a non-empty /Alt string.
    bool has_alt = false;
    /// The element or an ancestor element has a /Lang string.
    bool has_lang = false;
};

/// The structure-tree facts; the document-feature summary carries them.
struct StructureTreeSummary {
    std::optional<PdfObjectId> struct_tree_root_object_id;
    /// The catalog has a /StructTreeRoot entry.
    bool struct_tree_root_present = false;
    /// It resolves to a dictionary.
    bool struct_tree_root_valid = false;
    bool struct_tree_role_map_has_cycle = false;
    /// Some element's type does not resolve to a standard type.
    bool struct_tree_has_unmapped_type = false;
    bool struct_tree_role_map_has_standard_remap = false;

    // Element rules, in report order.
    std::vector<RuleFailure> elements_without_parent;
    std::vector<RuleFailure> invalid_form_elements;
    std::vector<RuleFailure> toci_elements_without_toc;
    std::vector<RuleFailure> tr_elements_without_table;
    std::vector<RuleFailure> li_elements_without_l;
    std::vector<RuleFailure> lbody_elements_without_li;
    std::vector<RuleFailure> thead_elements_without_table;
    std::vector<RuleFailure> tbody_elements_without_table;
    std::vector<RuleFailure> tfoot_elements_without_table;
    std::vector<RuleFailure> th_elements_without_tr;
    std::vector<RuleFailure> td_elements_without_tr;
    std::vector<RuleFailure> tr_elements_with_invalid_children;
    std::vector<RuleFailure> toc_elements_with_invalid_children;
    std::vector<RuleFailure> toc_elements_with_caption_not_first;
    std::vector<RuleFailure> l_elements_with_caption_not_first;
    std::vector<RuleFailure> l_elements_with_invalid_children;
    std::vector<RuleFailure> li_elements_with_invalid_children;

    // Table rules, in report order.
    std::vector<RuleFailure> table_elements_with_invalid_children;
    std::vector<RuleFailure> thead_elements_with_invalid_children;
    std::vector<RuleFailure> tbody_elements_with_invalid_children;
    std::vector<RuleFailure> tfoot_elements_with_invalid_children;
    std::vector<RuleFailure> table_elements_with_multiple_captions;
    std::vector<RuleFailure> table_elements_with_caption_not_first_or_last;
    std::vector<RuleFailure> table_elements_with_multiple_theads;
    std::vector<RuleFailure> table_elements_with_multiple_tfoots;
    std::vector<RuleFailure> table_elements_with_tfoot_without_tbody;
    std::vector<RuleFailure> table_elements_with_thead_without_tbody;
    std::vector<RuleFailure> table_elements_with_unequal_column_row_spans;
    std::vector<RuleFailure> table_elements_with_unequal_row_column_spans;
    std::vector<RuleFailure> table_cells_with_intersections;
    std::vector<RuleFailure> table_cells_with_undetermined_headers;
    std::vector<RuleFailure> table_cells_with_undefined_headers;

    std::vector<RuleFailure> figures_without_alternative_text;
    std::vector<RuleFailure> formulas_without_alternative_text;
    std::vector<RuleFailure> notes_without_id;
    std::vector<RuleFailure> notes_with_duplicate_id;

    // Heading rules.
    std::vector<RuleFailure> heading_nesting_failures;
    std::vector<RuleFailure> elements_with_multiple_h_children;
    /// H elements, kept only when some H1 to H6 element appears.
    std::vector<RuleFailure> h_with_numbered_headings;

    /// /S names that are not valid UTF-8.
    std::vector<RuleFailure> invalid_unicode_structure_types;
    /// Every /S name met.
    std::set<std::string> structure_types;

    // Language facts: /Lang values rejected by each grammar, and text
    // alternatives without a language.
    std::vector<RuleFailure> language_failures;
    std::vector<RuleFailure> language_failures_pdfa23;
    std::vector<RuleFailure> language_failures_pdfua1;
    std::vector<RuleFailure> actual_text_language_failures;
    std::vector<RuleFailure> alt_text_language_failures;
    std::vector<RuleFailure> expansion_text_language_failures;
    /// Marked content covered by a structure element with a language.
    TaggedTextLanguage tagged_text_language;
    /// The objects that object references of the tree name (annotations,
    /// mostly), each with the first element met that encloses it.
    std::map<PdfObjectId, EnclosingElement> object_reference_parents;
};

}  // namespace tarn
