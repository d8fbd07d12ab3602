/*
 * Follows indirect references with two guards, a Visited set that catches a revisit and a counter
 * capped at the caller's depth, and builds every other reader on top of that. resolve_optional
 * turns a reference to a missing object into nullptr but keeps ReferenceDepth as an error. The
 * typed readers use it too, and read a value of the wrong type as absent. resolve_catalog accepts
 * /Root only as a reference to a /Catalog dictionary. collect_pages walks the page tree
 * depth-first with an explicit stack, and a set of ancestor identifiers lets it reject a kid that
 * points back up its own branch.
 */
#include "tarn/document/resolution.hpp"

#include <algorithm>
#include <set>

namespace tarn {

// The first eight identifiers are checked by a linear scan of the inline array. The ninth distinct
// one spills all eight into the vector, and from then on every check is a linear search of that
// vector.
bool Visited::insert(std::uint32_t number, std::uint16_t generation) {
    const std::pair<std::uint32_t, std::uint16_t> id{number, generation};
    if (!use_list_) {
        for (std::size_t i = 0; i < count_; ++i)
            if (inline_[i] == id) return false;
        if (count_ < inline_.size()) {
            inline_[count_++] = id;
            return true;
        }
        // All eight inline entries are copied so that the search just below still sees them;
        // inline_ is never read again after this.
        spilled_.assign(inline_.begin(), inline_.end());
        use_list_ = true;
    }
    if (std::find(spilled_.begin(), spilled_.end(), id) != spilled_.end()) return false;
    spilled_.push_back(id);
    return true;
}

std::optional<PdfObjectId> ResourceKey::object_id() const {
    if (auto i = std::get_if<Indirect>(&value)) return PdfObjectId{i->object_number, i->generation};
    return std::nullopt;
}

std::expected<const pdf::Object*, PdfError> resolve(const pdf::Document& model, const pdf::Object& object,
                                                    std::size_t max_depth) {
    Visited visited;
    std::size_t followed = 0;
    const pdf::Object* current = &object;
    // The loop stops at the first object that is not a reference. A revisit such as 1 0 R -> 2 0 R
    // -> 1 0 R fails on the second 1 0 and is reported as ReferenceDepth, the same error as a
    // chain that is too long.
    while (const pdf::Reference* ref = current->as_reference()) {
        if (!visited.insert(ref->number, ref->generation))
            return std::unexpected(PdfError(PdfError::ReferenceDepth{max_depth}));
        const pdf::Object* found = model.find(ref->id());
        // A missing object ends the walk before the depth check, so this error comes out even on
        // the step that would exceed the limit.
        if (!found) return std::unexpected(PdfError(PdfError::UnexpectedObject{"missing indirect object"}));
        current = found;
        // The count is checked after each step, so max_depth 0 accepts a non-reference but rejects
        // even one reference, and max_depth 2 allows exactly two hops.
        if (++followed > max_depth) return std::unexpected(PdfError(PdfError::ReferenceDepth{max_depth}));
    }
    return current;
}

std::expected<const pdf::Object*, PdfError> resolve_optional(const pdf::Document& model,
                                                             const pdf::Object& object,
                                                             std::size_t max_depth) {
    auto r = resolve(model, object, max_depth);
    if (r) return r;
    // resolve only fails with these two kinds, so every other error here is a missing object and
    // reads as nullptr.
    if (r.error().is<PdfError::ReferenceDepth>()) return r;
    return nullptr;
}

bool contains_key(const pdf::Dictionary& dictionary, std::string_view key) {
    // The value is not resolved, so a reference that leads to null or to nothing still counts as
    // present.
    const pdf::Object* v = dictionary.get(key);
    return v && !v->is_null();
}

std::expected<const pdf::Object*, PdfError> present_entry(const pdf::Document& model,
                                                          const pdf::Dictionary& dictionary, std::string_view key,
                                                          std::size_t max_depth) {
    const pdf::Object* value = dictionary.get(key);
    if (value == nullptr) return nullptr;
    auto resolved = resolve_optional(model, *value, max_depth);
    if (!resolved) return resolved;
    // Unlike entry below, a value that resolves to null is also folded into nullptr.
    if (*resolved != nullptr && (*resolved)->is_null()) return nullptr;
    return resolved;
}

const pdf::Dictionary* dictionary_based(const pdf::Object& object) { return object.dictionary_based(); }

std::optional<double> object_number(const pdf::Object& object) { return object.number(); }

namespace {

// The entry resolved, nullptr when absent or missing; only ReferenceDepth
// escapes.
std::expected<const pdf::Object*, PdfError> entry(const pdf::Document& model, const pdf::Dictionary& dictionary,
                                                  std::string_view key, std::size_t max_depth) {
    const pdf::Object* v = dictionary.get(key);
    if (!v) return nullptr;
    return resolve_optional(model, *v, max_depth);
}

}  // namespace

std::expected<std::optional<bool>, PdfError> resolved_bool(const pdf::Document& model,
                                                           const pdf::Dictionary& dictionary,
                                                           std::string_view key, std::size_t max_depth) {
    auto v = entry(model, dictionary, key, max_depth);
    if (!v) return std::unexpected(v.error());
    // A present value of another type reads as nullopt, not as an error. The name and integer
    // readers below follow the same rule.
    if (*v && (*v)->as_bool()) return *(*v)->as_bool();
    return std::nullopt;
}

std::expected<std::optional<std::string>, PdfError> resolved_name(const pdf::Document& model,
                                                                  const pdf::Dictionary& dictionary,
                                                                  std::string_view key, std::size_t max_depth) {
    auto v = entry(model, dictionary, key, max_depth);
    if (!v) return std::unexpected(v.error());
    if (*v && (*v)->as_name()) return (*v)->as_name()->bytes;
    return std::nullopt;
}

std::expected<std::optional<std::int64_t>, PdfError> resolved_integer(const pdf::Document& model,
                                                                      const pdf::Dictionary& dictionary,
                                                                      std::string_view key,
                                                                      std::size_t max_depth) {
    auto v = entry(model, dictionary, key, max_depth);
    if (!v) return std::unexpected(v.error());
    if (*v && (*v)->as_integer()) return *(*v)->as_integer();
    return std::nullopt;
}

bool has_non_empty_string_entry(const pdf::Document& model, const pdf::Dictionary& dictionary,
                                std::string_view key, std::size_t max_depth) {
    auto v = entry(model, dictionary, key, max_depth);
    // A ReferenceDepth error is swallowed here and gives false.
    return v && *v && (*v)->as_string() && !(*v)->as_string()->bytes.empty();
}

std::optional<PdfObjectId> root_reference_id(const pdf::Dictionary& trailer) {
    const pdf::Object* root = trailer.get("Root");
    // A /Root written as a direct dictionary gives nullopt.
    if (!root || !root->as_reference()) return std::nullopt;
    return PdfObjectId::from(*root->as_reference());
}

std::expected<std::optional<Catalog>, PdfError> resolve_catalog(const pdf::Document& model,
                                                                std::size_t max_depth) {
    const pdf::Object* root = model.trailer().get("Root");
    // A direct /Root, a missing object, a non-dictionary or a wrong /Type all give nullopt; only
    // ReferenceDepth is returned as an error.
    if (!root || !root->as_reference()) return std::nullopt;
    auto resolved = resolve_optional(model, *root, max_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved) return std::nullopt;
    const pdf::Dictionary* d = (*resolved)->as_dictionary();
    if (!d) return std::nullopt;
    const pdf::Object* type = d->get("Type");
    if (!type || !type->is_name("Catalog")) return std::nullopt;
    return Catalog{d, PdfObjectId::from(*root->as_reference())};
}

std::optional<PdfObjectId> PageEntry::object_id() const {
    if (auto i = std::get_if<Indirect>(&value)) return PdfObjectId{i->object_number, i->generation};
    return std::nullopt;
}

const pdf::Dictionary* PageEntry::resolve(const pdf::Document& model) const {
    // For a direct page the pointer points into this entry, so it is valid only as long as the
    // entry is.
    if (auto d = std::get_if<Direct>(&value)) return &d->dictionary;
    const auto& i = std::get<Indirect>(value);
    const pdf::Object* o = model.find(pdf::ObjectId{i.object_number, i.generation});
    return o ? o->as_dictionary() : nullptr;
}

std::expected<std::vector<PageEntry>, PdfError> collect_pages(const pdf::Document& model,
                                                              const pdf::Dictionary& catalog,
                                                              const SafetyLimits& limits) {
    std::vector<PageEntry> pages;
    const pdf::Object* root = catalog.get("Pages");
    // A catalog without /Pages gives an empty list, not an error.
    if (!root) return pages;

    // An explicit stack instead of recursion: a hostile tree cannot exhaust
    // the call stack even when the depth limit is lifted.
    struct Frame {
        // Borrowed from the model; it must outlive the walk.
        const pdf::Array* kids;
        // The index of the next kid to visit.
        std::size_t next;
        // The depth of the /Pages node that owns this frame; its kids are visited at depth + 1.
        std::size_t depth;
        // Set only when the node was reached through a reference, so that it can be taken off the
        // path when the frame pops.
        std::optional<pdf::ObjectId> path_id;
    };
    std::vector<Frame> stack;
    // The identifiers of the /Pages nodes whose frames are still on the stack, which are the
    // current node's ancestors. The same page reached from two separate branches is not a cycle
    // and is listed twice.
    std::set<pdf::ObjectId> path;
    // Counts every node visited, including kids that resolve to nothing or are skipped.
    std::size_t counter = 0;

    // Visits one node; a /Pages node with kids leaves a frame on the stack
    // (and its identifier on the path) until its kids are done.
    auto visit = [&](const pdf::Object& value, std::size_t depth) -> std::expected<void, PdfError> {
        // The root is at depth 0, so a limit of 3 admits depths 0, 1 and 2 and rejects a fourth
        // level.
        if (depth >= limits.max_reference_depth)
            return std::unexpected(PdfError(PdfError::ReferenceDepth{limits.max_reference_depth}));
        if (++counter > limits.max_object_count)
            return std::unexpected(PdfError(PdfError::TooManyObjects{counter, limits.max_object_count}));
        std::optional<pdf::ObjectId> id;
        if (const pdf::Reference* r = value.as_reference()) {
            // A kid naming one of its ancestors is a cycle, and it is reported as ReferenceDepth.
            if (path.count(r->id()))
                return std::unexpected(PdfError(PdfError::ReferenceDepth{limits.max_reference_depth}));
            id = r->id();
        }
        auto resolved = resolve_optional(model, value, limits.max_reference_depth);
        if (!resolved) return std::unexpected(resolved.error());
        // A kid whose reference names no object is skipped without an error.
        if (!*resolved) return {};
        const pdf::Dictionary* node = (*resolved)->as_dictionary();
        if (!node) return {};
        const pdf::Object* type = node->get("Type");
        if (type && type->is_name("Pages")) {
            const pdf::Object* kids = node->get("Kids");
            // A /Pages node with no /Kids, or whose /Kids is not an array, pushes no frame and
            // adds no pages.
            if (!kids) return {};
            auto kids_resolved = resolve_optional(model, *kids, limits.max_reference_depth);
            if (!kids_resolved) return std::unexpected(kids_resolved.error());
            if (!*kids_resolved || !(*kids_resolved)->as_array()) return {};
            // Only a node that pushes a frame joins the path, which keeps the erase on pop
            // balanced.
            if (id) path.insert(*id);
            stack.push_back(Frame{(*kids_resolved)->as_array(), 0, depth, id});
            return {};
        }
        if (type && type->is_name("Page")) {
            if (id) {
                // A page reached by reference is kept as its identifier; an inline page is copied
                // whole.
                pages.push_back(PageEntry{PageEntry::Indirect{id->number, id->generation}});
            } else {
                pages.push_back(PageEntry{PageEntry::Direct{*node}});
            }
            return {};
        }
        // Any dictionary typed neither /Pages nor /Page, leaf or not, aborts the whole collection.
        return std::unexpected(
            PdfError(PdfError::UnexpectedObject{"page tree node has a missing or unrecognized /Type"}));
    };

    // The root may itself be a /Page, and then the list holds that single page.
    if (auto r = visit(*root, 0); !r) return std::unexpected(r.error());
    while (!stack.empty()) {
        // visit may push a frame and reallocate the vector, which leaves top dangling. That is why
        // next is advanced and depth is read before the call.
        Frame& top = stack.back();
        // Popping removes the node from the path, so a later, separate branch may still reference
        // it.
        if (top.next >= top.kids->size()) {
            if (top.path_id) path.erase(*top.path_id);
            stack.pop_back();
            continue;
        }
        // The top frame is finished before its parent resumes, so [A, Pages[B], C] yields A, B, C
        // in document order.
        const pdf::Object& kid = (*top.kids)[top.next++];
        const std::size_t depth = top.depth + 1;
        if (auto r = visit(kid, depth); !r) return std::unexpected(r.error());
    }
    return pages;
}

}  // namespace tarn
