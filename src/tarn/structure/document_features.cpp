/*
 * Gathers the catalog facts that PDF/A and PDF/UA rules check. for_profile turns a validation
 * profile into the flag set that decides which inspections run. inspect resolves the catalog and
 * walks the structure tree. It then puts the catalog's own /Lang failures in front of each
 * language list it was asked for, records MarkInfo and ViewerPreferences, and passes on to
 * inspect_catalog_features. Every fact goes into the caller's summary in place, and the first
 * error from any step ends the inspection.
 */
#include "tarn/structure/document_features.hpp"

#include <utility>

#include "tarn/structure/catalog_features.hpp"
#include "tarn/structure/language.hpp"
#include "tarn/structure/structure_tree.hpp"

namespace tarn {

namespace {

// An optional catalog dictionary entry: its identifier when indirect and its
// dictionary when it resolves to one.
struct CatalogEntry {
    std::optional<PdfObjectId> object_id;
    const pdf::Dictionary* dictionary = nullptr;
};

// A missing key yields an empty entry, not an error. An entry that resolves to null or to a
// non-dictionary keeps its identifier but has a null dictionary. Errors from resolve_optional are
// passed on unchanged.
PdfResult<CatalogEntry> catalog_entry(const pdf::Document& document, const pdf::Dictionary& catalog,
                                      std::string_view key, std::size_t depth) {
    CatalogEntry entry;
    const pdf::Object* value = catalog.get(key);
    if (!value) return entry;
    // The identifier is taken before resolving, so an indirect entry keeps its object id even when
    // it does not resolve to a dictionary.
    if (const pdf::Reference* r = value->as_reference()) entry.object_id = PdfObjectId::from(*r);
    auto resolved = resolve_optional(document, *value, depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved) entry.dictionary = (*resolved)->as_dictionary();
    return entry;
}

}  // namespace

// Each profile lists the inspections its rules need. PdfA1b sets no bits and returns the
// default-constructed demand unchanged.
FeatureDemand FeatureDemand::for_profile(ValidationProfile profile) {
    using P = ValidationProfile;
    FeatureDemand demand;
    switch (profile) {
        case P::PdfUa1:
            demand.bits = PdfUaStructure | TaggedStructure | LanguagePdfUa1 | EmbeddedFiles;
            break;
        case P::PdfA1a:
            demand.bits = TaggedStructure | LanguagePdfA1;
            break;
        case P::PdfA2a:
            demand.bits = StructureNames | TaggedStructure | LanguagePdfA23 | EmbeddedFiles | EmbeddedPdfa;
            break;
        case P::PdfA3a:
            demand.bits = StructureNames | TaggedStructure | LanguagePdfA23 | EmbeddedFiles | AssociatedFiles;
            break;
        case P::PdfA2b:
        case P::PdfA2u:
            demand.bits = StructureNames | EmbeddedFiles | EmbeddedPdfa;
            break;
        case P::PdfA3b:
        case P::PdfA3u:
            demand.bits = StructureNames | EmbeddedFiles | AssociatedFiles;
            break;
        case P::PdfA1b:
            break;
    }
    return demand;
}

namespace document_features {

PdfResult<void> inspect(const pdf::Document& document, std::span<const PageEntry> pages, const SafetyLimits& limits,
                        FeatureDemand demand, DocumentFeatureSummary& summary,
                        const EmbeddedPdfaCheck& embedded_pdfa) {
    const std::size_t depth = limits.max_reference_depth;
    auto catalog = resolve_catalog(document, depth);
    if (!catalog) return std::unexpected(catalog.error());
    // A document whose catalog does not resolve is a success with no facts, so the summary stays
    // as the caller passed it.
    if (!*catalog) return {};
    const pdf::Dictionary& dictionary = *(*catalog)->dictionary;
    const std::optional<PdfObjectId> catalog_id = (*catalog)->object_id;

    auto lang = present_entry(document, dictionary, "Lang", depth);
    if (!lang) return std::unexpected(lang.error());
    // Only a string counts: a /Lang that is a name or a number leaves this false, just as a
    // missing /Lang does.
    const bool catalog_has_lang = *lang && (*lang)->as_string();

    // An error here returns before catalog_id and the later fields are written, which leaves the
    // summary only partly filled.
    if (auto r = inspect_structure_tree(document, dictionary, limits, demand, catalog_has_lang, summary); !r)
        return r;
    summary.catalog_id = catalog_id;
    summary.catalog_contains_lang = catalog_has_lang;

    // The catalog's own /Lang, ahead of the elements' in each list.
    constexpr std::string_view kContext = "document catalog";
    auto check_lang = [&](FeatureDemand::Flag flag, LanguagePredicate predicate,
                          std::vector<RuleFailure>& list) -> PdfResult<void> {
        if (!demand.has(flag)) return {};
        // The catalog's failures are collected apart and then spliced in at the front, because the
        // structure-tree walk has already appended the elements' failures.
        std::vector<RuleFailure> catalog_failures;
        if (auto r = inspect_dictionary_with(document, limits, dictionary, catalog_id, kContext, predicate,
                                             catalog_failures);
            !r)
            return r;
        list.insert(list.begin(), catalog_failures.begin(), catalog_failures.end());
        return {};
    };
    // All three calls run while the initializer list is built, before any result is checked. A
    // later check therefore still runs even if an earlier one failed, and the first error in list
    // order is the one returned.
    for (auto r : {check_lang(FeatureDemand::LanguagePdfA1, is_language_tag, summary.language_failures),
                   check_lang(FeatureDemand::LanguagePdfA23, is_language_tag_pdfa23, summary.language_failures_pdfa23),
                   check_lang(FeatureDemand::LanguagePdfUa1, is_language_tag_pdfua1, summary.language_failures_pdfua1)})
        if (!r) return std::unexpected(r.error());

    auto mark_info = catalog_entry(document, dictionary, "MarkInfo", depth);
    if (!mark_info) return std::unexpected(mark_info.error());
    summary.mark_info_object_id = mark_info->object_id;
    summary.mark_info_is_dictionary = mark_info->dictionary != nullptr;
    if (mark_info->dictionary) {
        // Marked and Suspects are read only when MarkInfo resolves to a dictionary. Otherwise they
        // stay unset.
        auto marked = resolved_bool(document, *mark_info->dictionary, "Marked", depth);
        if (!marked) return std::unexpected(marked.error());
        summary.marked = *marked;
        auto suspects = resolved_bool(document, *mark_info->dictionary, "Suspects", depth);
        if (!suspects) return std::unexpected(suspects.error());
        summary.suspects = *suspects;
    }

    auto preferences = catalog_entry(document, dictionary, "ViewerPreferences", depth);
    if (!preferences) return std::unexpected(preferences.error());
    summary.viewer_preferences_object_id = preferences->object_id;
    summary.viewer_preferences_is_dictionary = preferences->dictionary != nullptr;
    if (preferences->dictionary) {
        auto title = resolved_bool(document, *preferences->dictionary, "DisplayDocTitle", depth);
        if (!title) return std::unexpected(title.error());
        summary.display_doc_title = *title;
    }
    // Catalog features are inspected last, and their result is the result of the whole inspection.
    return inspect_catalog_features(document, dictionary, catalog_id, pages, limits, demand, embedded_pdfa, summary);
}

}  // namespace document_features

}  // namespace tarn
