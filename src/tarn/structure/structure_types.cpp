/*
 * Maps structure type names to StructureType and reads the element entries that the structure walk
 * needs. A name is standard when it appears in a fixed table whose positions are the enum values.
 * Other names reach a standard type by following the role map, with a step bound and a repeat
 * check, and StructureTypeResolver caches those results per name. inspect_role_map reads /RoleMap
 * once into a name-to-name map and flags cycles and remapped standard names. direct_structure_kids
 * lists an element's structure-element kids with their resolved types.
 */
#include "tarn/structure/structure_types.hpp"

#include <array>
#include <set>
#include <vector>

#include "tarn/document/resolution.hpp"

namespace tarn {

namespace {

// Index i must name the StructureType enumerator whose value is i, because both lookups convert by
// position and heading_level needs H1 to H6 to be adjacent.
constexpr std::array<std::string_view, 49> kStandardTypes = {
    "Document", "Part",    "Art",   "Sect",      "Div",   "BlockQuote", "Caption", "TOC",      "TOCI",
    "Index",    "NonStruct", "Private", "P",      "H",     "H1",         "H2",      "H3",       "H4",
    "H5",       "H6",      "L",     "LI",        "Lbl",   "LBody",      "Table",   "TR",       "TH",
    "TD",       "THead",   "TBody", "TFoot",     "Span",  "Quote",      "Note",    "Reference", "BibEntry",
    "Code",     "Link",    "Annot", "Ruby",      "RB",    "RT",         "RP",      "Warichu",  "WT",
    "WP",       "Figure",  "Formula", "Form",
};

}  // namespace

// Linear search over the 49 names with exact, case-sensitive comparison.
std::optional<StructureType> standard_structure_type(std::string_view name) {
    for (std::size_t i = 0; i < kStandardTypes.size(); ++i)
        if (kStandardTypes[i] == name) return static_cast<StructureType>(i);
    return std::nullopt;
}

bool is_standard_structure_type(std::string_view name) { return standard_structure_type(name).has_value(); }

std::string_view structure_type_name(StructureType type) { return kStandardTypes[static_cast<std::size_t>(type)]; }

// Example: H3 gives 3; plain H and every type outside H1 to H6 give nothing.
std::optional<unsigned> heading_level(StructureType type) {
    const auto index = static_cast<unsigned>(type);
    const auto h1 = static_cast<unsigned>(StructureType::H1);
    if (index >= h1 && index <= static_cast<unsigned>(StructureType::H6)) return index - h1 + 1;
    return std::nullopt;
}

PdfResult<RoleMapSummary> inspect_role_map(const pdf::Document& document, const pdf::Object& value,
                                           const SafetyLimits& limits) {
    RoleMapSummary summary;
    auto resolved = resolve_optional(document, value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved || !(*resolved)->as_dictionary()) return summary;
    // Entries whose value does not resolve to a name are dropped. A standard key mapped to a
    // different name sets has_standard_remap, but a standard name mapped to itself does not.
    // emplace keeps the first value for a repeated key.
    for (const pdf::DictEntry& entry : (*resolved)->as_dictionary()->entries()) {
        auto target = resolve_optional(document, entry.value, limits.max_reference_depth);
        if (!target) return std::unexpected(target.error());
        if (!*target || !(*target)->as_name()) continue;
        const std::string& name = (*target)->as_name()->bytes;
        if (is_standard_structure_type(entry.key) && name != entry.key) summary.has_standard_remap = true;
        summary.mappings.emplace(entry.key, name);
    }
    // The mappings form a functional graph: a chain that meets a name of the
    // chain being followed is a cycle; names finished by an earlier chain
    // lead to no new cycle.
    enum : std::uint8_t { OnChain = 1, Done = 2 };
    // The views point into the keys and values of summary.mappings, which does not change from
    // here on.
    std::map<std::string_view, std::uint8_t> state;
    std::vector<std::string_view> chain;
    // Example: with A→B and B→A, the chain from A puts A and B on the chain, then meets A while it
    // is still on the chain, which is a cycle. With A→B and C→A, the chain from A ends at B, which
    // maps nowhere, and both are marked done; the chain from C then stops at A, which is done, so
    // there is no cycle. X→X is a cycle at once.
    for (const auto& [key, ignored] : summary.mappings) {
        chain.clear();
        std::string_view name = key;
        for (;;) {
            auto [it, fresh] = state.try_emplace(name, OnChain);
            if (!fresh) {
                if (it->second == OnChain) summary.has_cycle = true;
                break;
            }
            chain.push_back(name);
            auto next = summary.mappings.find(std::string(name));
            if (next == summary.mappings.end()) break;
            name = next->second;
        }
        for (std::string_view n : chain) state[n] = Done;
        // The search stops at the first cycle.
        if (summary.has_cycle) break;
    }
    return summary;
}

// A standard name is returned at any step before its own mapping is consulted, so a remapped
// standard name still resolves to itself. Example: Para→P resolves to P after one lookup; with
// max_steps 0, only a standard source resolves.
std::optional<StructureType> resolved_standard_type(std::string_view source,
                                                    const std::map<std::string, std::string>& mappings,
                                                    std::size_t max_steps) {
    std::string_view name = source;
    // A name met twice can only lead round the same loop again: no result,
    // as after the step bound, without spending the bound.
    std::set<std::string_view> seen;
    for (std::size_t steps = 0;; ++steps) {
        if (auto type = standard_structure_type(name)) return type;
        if (steps >= max_steps || !seen.insert(name).second) return std::nullopt;
        auto next = mappings.find(std::string(name));
        if (next == mappings.end()) return std::nullopt;
        name = next->second;
    }
}

// Standard names bypass the cache; every other name, including one that resolves to nothing, is
// resolved once and cached.
std::optional<StructureType> StructureTypeResolver::resolve(std::string_view name) {
    if (auto type = standard_structure_type(name)) return type;
    auto it = cache_.find(std::string(name));
    if (it != cache_.end()) return it->second;
    auto type = resolved_standard_type(name, mappings_, max_steps_);
    cache_.emplace(std::string(name), type);
    return type;
}

// Returns a pointer into the resolved /S name's bytes, or nullptr when /S is missing, resolves to
// nothing or is not a name.
PdfResult<const std::string*> structure_type_name_of(const pdf::Document& document, const pdf::Dictionary& element,
                                                     const SafetyLimits& limits) {
    const pdf::Object* s = element.get("S");
    if (!s) return nullptr;
    auto resolved = resolve_optional(document, *s, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved || !(*resolved)->as_name()) return nullptr;
    return &(*resolved)->as_name()->bytes;
}

// A direct name is compared without resolving. Anything else is resolved first, and a value that
// resolves to nothing or to a non-name gives false.
PdfResult<bool> has_type(const pdf::Document& document, const pdf::Dictionary& dictionary, std::string_view type,
                         const SafetyLimits& limits) {
    const pdf::Object* value = dictionary.get("Type");
    if (!value) return false;
    if (value->is_name()) return value->as_name()->bytes == type;
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    return *resolved && (*resolved)->is_name(type);
}

PdfResult<std::vector<StructureKid>> direct_structure_kids(const pdf::Document& document,
                                                           const pdf::Dictionary& element,
                                                           StructureTypeResolver& resolver,
                                                           const SafetyLimits& limits) {
    std::vector<StructureKid> kids;
    const pdf::Object* k = element.get("K");
    if (!k) return kids;
    auto value = resolve_optional(document, *k, limits.max_reference_depth);
    if (!value) return std::unexpected(value.error());
    if (!*value) return kids;
    // Non-dictionaries and marked-content or object references are skipped, and a kid without /S
    // is kept with no type. The object id is set only when the member is a reference; for a single
    // non-array /K it comes from the /K entry itself.
    auto add = [&](const pdf::Object& member, const pdf::Object& resolved) -> PdfResult<void> {
        const pdf::Dictionary* dictionary = resolved.as_dictionary();
        if (!dictionary) return {};
        for (std::string_view other : {"MCR", "OBJR"}) {
            auto is_other = has_type(document, *dictionary, other, limits);
            if (!is_other) return std::unexpected(is_other.error());
            if (*is_other) return {};
        }
        StructureKid kid;
        if (const pdf::Reference* r = member.as_reference()) kid.object_id = PdfObjectId::from(*r);
        kid.dictionary = dictionary;
        auto name = structure_type_name_of(document, *dictionary, limits);
        if (!name) return std::unexpected(name.error());
        if (*name) kid.standard_type = resolver.resolve(**name);
        kids.push_back(kid);
        return {};
    };
    // An array member that resolves to nothing is skipped; a /K that is one dictionary yields at
    // most one kid.
    if (const pdf::Array* members = (*value)->as_array()) {
        for (const pdf::Object& member : *members) {
            auto resolved = resolve_optional(document, member, limits.max_reference_depth);
            if (!resolved) return std::unexpected(resolved.error());
            if (!*resolved) continue;
            if (auto r = add(member, **resolved); !r) return std::unexpected(r.error());
        }
    } else if (auto r = add(*k, **value); !r) {
        return std::unexpected(r.error());
    }
    return kids;
}

}  // namespace tarn
