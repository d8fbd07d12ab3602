/*
 * Walks the structure tree below the catalog's /StructTreeRoot and returns the (page,
 * marked-content identifier) pairs reached through an element that, itself or through an ancestor,
 * has /ActualText. It is an iterative depth-first walk over a stack of `Pending` entries. Each
 * entry carries the coverage flag and the /Pg page inherited from its ancestors, so a leaf needs
 * no parent pointers. A missing catalog or root, or a root that is not a dictionary, gives an
 * empty set. Every resolution error is returned at once.
 */
#include "tarn/structure/actual_text.hpp"

#include <vector>

#include "tarn/document/resolution.hpp"

namespace tarn {

PdfResult<std::set<std::pair<PdfObjectId, std::int64_t>>> actual_text_mcid_coverage(const pdf::Document& document,
                                                                                   const SafetyLimits& limits) {
    const std::size_t depth = limits.max_reference_depth;
    std::set<std::pair<PdfObjectId, std::int64_t>> covered;
    auto catalog = resolve_catalog(document, depth);
    if (!catalog) return std::unexpected(catalog.error());
    // A document without a catalog is not an error here: nothing is covered.
    if (!*catalog) return covered;
    const pdf::Object* root_entry = (*catalog)->dictionary->get("StructTreeRoot");
    if (!root_entry) return covered;
    auto root = resolve_optional(document, *root_entry, depth);
    if (!root) return std::unexpected(root.error());
    if (!*root || !(*root)->as_dictionary()) return covered;

    // A kid as met: the object (possibly a reference), whether an ancestor
    // carries /ActualText, and the page an ancestor names.
    struct Pending {
        const pdf::Object* object;
        bool covered;
        std::optional<PdfObjectId> page;
    };
    std::vector<Pending> pending;
    if (const pdf::Object* kids = (*root)->as_dictionary()->get("K")) pending.push_back({kids, false, std::nullopt});
    std::set<PdfObjectId> visited;
    std::size_t steps = 0;
    // Reaching the step limit ends the walk without an error, and the pairs collected so far are
    // returned.
    while (!pending.empty() && steps < limits.max_object_count) {
        ++steps;
        const Pending item = pending.back();
        pending.pop_back();
        const pdf::Object* object = item.object;
        if (const pdf::Reference* r = object->as_reference()) {
            // A reference reached a second time is skipped. A kid shared by two parents is
            // therefore handled only with the coverage and page of the path that popped it first.
            if (!visited.insert(PdfObjectId::from(*r)).second) continue;
        }
        auto resolved = resolve_optional(document, *object, depth);
        if (!resolved) return std::unexpected(resolved.error());
        if (!*resolved) continue;
        // A bare integer kid is an MCID on the page inherited from its element, counted only when
        // that element is covered and some ancestor named a page.
        if (const std::int64_t* mcid = (*resolved)->as_integer()) {
            if (item.covered && item.page) covered.insert({*item.page, *mcid});
            continue;
        }
        if (const pdf::Array* list = (*resolved)->as_array()) {
            // Pushed in reverse so that pops take the kids in array order.
            for (auto it = list->rbegin(); it != list->rend(); ++it) pending.push_back({&*it, item.covered, item.page});
            continue;
        }
        const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
        if (!dictionary) continue;
        std::optional<PdfObjectId> page = item.page;
        // Only a reference /Pg replaces the inherited page; a direct or missing /Pg keeps it.
        if (const pdf::Object* pg = dictionary->get("Pg"); pg && pg->as_reference())
            page = PdfObjectId::from(*pg->as_reference());
        if (const pdf::Object* mcid = dictionary->get("MCID")) {
            // A marked-content reference.
            auto value = resolve_optional(document, *mcid, depth);
            if (!value) return std::unexpected(value.error());
            if (item.covered && page && *value && (*value)->as_integer())
                covered.insert({*page, *(*value)->as_integer()});
            continue;
        }
        // Object references (/Obj) point at annotations or XObjects, not marked content, so they
        // contribute no pair.
        if (dictionary->get("Obj")) continue;  // an object reference
        // Coverage only widens going down: once an ancestor has /ActualText, every MCID below it
        // counts, whatever its own entries.
        const bool element_covered = item.covered || dictionary->get("ActualText") != nullptr;
        if (const pdf::Object* kids = dictionary->get("K")) pending.push_back({kids, element_covered, page});
    }
    return covered;
}

}  // namespace tarn
