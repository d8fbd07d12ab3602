/*
 * Collects the actions a document can trigger and the PDF/A and PDF/UA findings about them.
 * Inspector::run reaches actions, in order, from the catalog's /OpenAction and /AA, each page's
 * /AA, each page's annotations, the outline, the form fields and the JavaScript name tree. Every
 * action goes through inspect_action, which follows its /Next chain and files findings into one
 * ActionSummary. The seen_* sets and the step counter are shared by all these walks: an indirect
 * object already examined is skipped wherever it appears again, so its finding keeps the context
 * of its first visit, and one step limit covers every walk together. validate_actions and
 * validate_pdfua_media_clips turn the summary's lists into rule failures.
 */
#include "tarn/interactive/actions.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tarn/interactive/forms.hpp"

namespace tarn {

namespace {

// Action types PDF/A-1 allows; examine additionally lets GoToE through for later parts.
constexpr std::string_view kPdfA1Types[] = {"GoTo", "GoToR", "Thread", "URI", "Named", "SubmitForm"};
// The only /N values a Named action may take.
constexpr std::string_view kNamedActions[] = {"NextPage", "PrevPage", "FirstPage", "LastPage"};

// Additional-actions dictionaries are read at their owner's triggers only:
// other keys trigger nothing.
constexpr std::string_view kCatalogTriggers[] = {"WC", "WS", "DS", "WP", "DP"};
constexpr std::string_view kPageTriggers[] = {"O", "C"};
constexpr std::string_view kAnnotationTriggers[] = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"};
constexpr std::string_view kFieldTriggers[] = {"K", "F", "V", "C"};

// The context given to every action found in the JavaScript name tree; these actions are not
// numbered.
constexpr std::string_view kJavaScriptContext = "action in the JavaScript name tree";

// A missing name is never in the set.
bool in(const std::optional<std::string>& name, std::span<const std::string_view> set) {
    return name && std::find(set.begin(), set.end(), *name) != set.end();
}

// Only a value written as a reference has an id; inline dictionaries get none and are never
// deduplicated.
std::optional<PdfObjectId> reference_id(const pdf::Object& value) {
    if (const pdf::Reference* r = value.as_reference()) return PdfObjectId::from(*r);
    return std::nullopt;
}

class Inspector {
public:
    Inspector(const pdf::Document& document, std::span<const PageEntry> pages, const SafetyLimits& limits)
        : document_(document), pages_(pages), limits_(limits) {}

    PdfResult<void> run() {
        auto catalog = resolve_catalog(document_, depth_limit());
        if (!catalog) return std::unexpected(catalog.error());
        const pdf::Dictionary* root = *catalog ? (*catalog)->dictionary : nullptr;
        if (root) {
            // The raw /OpenAction value is passed unresolved, so a referenced action keeps its id
            // for deduplication.
            if (const pdf::Object* open = root->get("OpenAction"))
                if (auto r = inspect_action(*open, "catalog /OpenAction"); !r) return r;
            auto aa = present_entry(document_, *root, "AA", depth_limit());
            if (!aa) return std::unexpected(aa.error());
            if (*aa) {
                summary_.catalog_with_additional_actions.push_back(
                    {(*catalog)->object_id, "document catalog contains /AA"});
                if (auto r = inspect_additional_actions(**aa, kCatalogTriggers, "catalog /AA"); !r) return r;
            }
        }
        // All page /AA entries are read before any annotation, so an action shared between the two
        // is reported in its page context.
        for (std::size_t i = 0; i < pages_.size(); ++i)
            if (auto r = page_actions(pages_[i], i + 1); !r) return r;
        for (std::size_t i = 0; i < pages_.size(); ++i)
            if (auto r = page_annotations(pages_[i], i + 1); !r) return r;
        // Without a catalog dictionary there is no outline, form or name tree to walk.
        if (!root) return {};
        if (auto r = inspect_outline(*root); !r) return r;
        if (auto r = inspect_acro_form(*root); !r) return r;
        return inspect_javascript(*root);
    }

    // Moves the summary out; meant for a single call after run.
    ActionSummary take() { return std::move(summary_); }

private:
    std::size_t depth_limit() const { return limits_.max_reference_depth; }

    // depth counts /Next levels, outline child levels or name-tree kid levels, not reference hops.
    PdfResult<void> ensure_depth(std::size_t depth) const {
        if (depth > limits_.max_reference_depth)
            return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
        return {};
    }

    // One unit of work of the walks; shared /Next arrays, outline items or
    // name-tree nodes could otherwise multiply it without end.
    PdfResult<void> step() {
        // steps_ is never reset, so the limit bounds all walks of one inspection together, not
        // each walk separately.
        if (++steps_ > limits_.max_object_count)
            return std::unexpected(PdfError(PdfError::TooManyObjects{steps_, limits_.max_object_count}));
        return {};
    }

    PdfResult<bool> non_empty_string(const pdf::Dictionary& dictionary, std::string_view key) const {
        auto value = present_entry(document_, dictionary, key, depth_limit());
        if (!value) return std::unexpected(value.error());
        // A present value that is not a string counts as empty.
        return *value && (*value)->as_string() && !(*value)->as_string()->bytes.empty();
    }

    PdfResult<void> page_actions(const PageEntry& entry, std::size_t number) {
        const pdf::Dictionary* page = entry.resolve(document_);
        if (!page) return {};
        auto aa = present_entry(document_, *page, "AA", depth_limit());
        if (!aa) return std::unexpected(aa.error());
        if (!*aa) return {};
        // Contexts number pages from 1 and annotations from 0.
        const std::string name = "page " + std::to_string(number);
        summary_.pages_with_additional_actions.push_back({entry.object_id(), name + " contains /AA"});
        return inspect_additional_actions(**aa, kPageTriggers, name + " /AA");
    }

    PdfResult<void> page_annotations(const PageEntry& entry, std::size_t number) {
        const pdf::Dictionary* page = entry.resolve(document_);
        if (!page) return {};
        auto annots = present_entry(document_, *page, "Annots", depth_limit());
        if (!annots) return std::unexpected(annots.error());
        // An /Annots value that is not an array is passed over.
        if (!*annots || !(*annots)->as_array()) return {};
        const pdf::Array& list = *(*annots)->as_array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto resolved = resolve_optional(document_, list[i], depth_limit());
            if (!resolved) return std::unexpected(resolved.error());
            const pdf::Dictionary* annotation = *resolved ? (*resolved)->as_dictionary() : nullptr;
            if (!annotation) continue;
            const std::optional<PdfObjectId> id = reference_id(list[i]);
            // An annotation referenced from several pages is inspected once, under the first page
            // that lists it.
            if (id && !seen_annotations_.insert(*id).second) continue;
            const std::string context = "annotation " + std::to_string(i) + " on page " + std::to_string(number);
            if (auto r = inspect_annotation(*annotation, id, context); !r) return r;
        }
        return {};
    }

    PdfResult<void> inspect_annotation(const pdf::Dictionary& annotation, std::optional<PdfObjectId> id,
                                       const std::string& context) {
        // Both presence lookups run first, because /A also feeds the widget findings below.
        auto action = present_entry(document_, annotation, "A", depth_limit());
        if (!action) return std::unexpected(action.error());
        auto additional = present_entry(document_, annotation, "AA", depth_limit());
        if (!additional) return std::unexpected(additional.error());
        if (*action)
            if (auto r = inspect_action(*annotation.get("A"), context + " /A"); !r) return r;
        auto subtype = resolved_name(document_, annotation, "Subtype", depth_limit());
        if (!subtype) return std::unexpected(subtype.error());
        // A missing /Subtype compares unequal, so such an annotation is not treated as a widget.
        const bool widget = *subtype == "Widget";
        if (widget && *action) summary_.widgets_with_actions.push_back({id, context + " is a Widget containing /A"});
        if (widget && *additional)
            summary_.widgets_with_additional_actions.push_back({id, context + " is a Widget containing /AA"});
        if (!*additional) return {};
        return inspect_additional_actions(**additional, kAnnotationTriggers, context + " /AA");
    }

    PdfResult<void> inspect_additional_actions(const pdf::Object& additional, std::span<const std::string_view> triggers,
                                               const std::string& context) {
        // A value that is neither a dictionary nor a stream has no triggers to read.
        const pdf::Dictionary* dictionary = additional.dictionary_based();
        if (!dictionary) return {};
        for (std::string_view key : triggers)
            if (const pdf::Object* value = dictionary->get(key))
                if (auto r = inspect_action(*value, context + " /" + std::string(key)); !r) return r;
        return {};
    }

    // An action value and the chain hanging from it through /Next. A value
    // that is not a dictionary is no action: an /OpenAction destination
    // array is skipped here; only /Next may list several actions.
    PdfResult<void> inspect_action(const pdf::Object& value, std::string context) {
        // One frame per list of actions being walked: a long chain costs its
        // depth in frames, a shared /Next array is never copied.
        struct Frame {
            std::span<const pdf::Object> values;
            std::size_t next;
            std::string context;
            std::size_t depth;
        };
        std::vector<Frame> stack;
        // The starting value is wrapped as a one-element list so it goes through the same loop as
        // a /Next array.
        stack.push_back({std::span<const pdf::Object>(&value, 1), 0, std::move(context), 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next >= top.values.size()) {
                stack.pop_back();
                continue;
            }
            const pdf::Object& current = top.values[top.next++];
            // Copied because a push below may reallocate the stack; top is not used after a push.
            const std::size_t depth = top.depth;
            // With max_reference_depth 3, a chain of four actions is read (depths 0 to 3) and a
            // fifth fails.
            if (auto r = ensure_depth(depth); !r) return r;
            if (auto r = step(); !r) return r;
            auto resolved = resolve_optional(document_, current, depth_limit());
            if (!resolved) return std::unexpected(resolved.error());
            const pdf::Dictionary* action = *resolved ? (*resolved)->dictionary_based() : nullptr;
            if (!action) continue;
            const std::optional<PdfObjectId> id = reference_id(current);
            // Marked before its chain is followed, so a chain leading back
            // here ends at the repeat and the first visit keeps its findings.
            if (id && !seen_actions_.insert(*id).second) continue;
            if (auto r = examine(*action, id, top.context); !r) return r;
            const pdf::Object* next = action->get("Next");
            if (!next) continue;
            auto next_resolved = resolve_optional(document_, *next, depth_limit());
            if (!next_resolved) return std::unexpected(next_resolved.error());
            if (!*next_resolved) continue;
            std::string next_context = top.context + " /Next";
            // An array /Next is walked element by element; any other value is pushed unresolved,
            // so a referenced next action is deduplicated by its own id.
            if (const pdf::Array* list = (*next_resolved)->as_array())
                stack.push_back({std::span<const pdf::Object>(*list), 0, std::move(next_context), depth + 1});
            else
                stack.push_back({std::span<const pdf::Object>(next, 1), 0, std::move(next_context), depth + 1});
        }
        return {};
    }

    // Findings carry the action's id, when it had one, and the context it was reached by.
    PdfResult<void> examine(const pdf::Dictionary& action, std::optional<PdfObjectId> id, const std::string& context) {
        auto type = resolved_name(document_, action, "S", depth_limit());
        if (!type) return std::unexpected(type.error());
        // A Rendition still lands in both forbidden-type lists below; its media clip is also
        // checked for PDF/UA.
        if (*type == "Rendition")
            if (auto r = inspect_rendition_media_clip(action, context); !r) return r;
        // E.g. /S /GoToE lands only in the PDF/A-1 list, while a missing /S lands in both lists.
        const bool pdfa1_type = in(*type, kPdfA1Types);
        if (!pdfa1_type) summary_.invalid_action_types.push_back({id, context + " has a missing or forbidden /S"});
        if (!pdfa1_type && *type != "GoToE")
            summary_.invalid_action_types_pdfa2.push_back({id, context + " has a missing or forbidden /S"});
        if (*type == "Named") {
            auto named = resolved_name(document_, action, "N", depth_limit());
            if (!named) return std::unexpected(named.error());
            if (!in(*named, kNamedActions))
                summary_.invalid_named_actions.push_back({id, context + " has a missing or forbidden named action /N"});
        }
        if (*type == "GoToR" || *type == "GoToE") return inspect_file_spec(action, context);
        return {};
    }

    // The target file of a remote or embedded go-to. Only a specification
    // that embeds its file is held to the /F and /UF requirements of
    // embedded files.
    PdfResult<void> inspect_file_spec(const pdf::Dictionary& action, const std::string& context) {
        // The action's /F is the file specification; the id of that value, not of the action, keys
        // these findings.
        const pdf::Object* value = action.get("F");
        if (!value) return {};
        auto resolved = resolve_optional(document_, *value, depth_limit());
        if (!resolved) return std::unexpected(resolved.error());
        const pdf::Dictionary* filespec = *resolved ? (*resolved)->dictionary_based() : nullptr;
        if (!filespec) return {};
        auto embedded = present_entry(document_, *filespec, "EF", depth_limit());
        if (!embedded) return std::unexpected(embedded.error());
        // A specification without /EF embeds nothing and is not held to these requirements.
        if (!*embedded) return {};
        const std::optional<PdfObjectId> id = reference_id(*value);
        auto file = present_entry(document_, *filespec, "F", depth_limit());
        if (!file) return std::unexpected(file.error());
        auto unicode_file = present_entry(document_, *filespec, "UF", depth_limit());
        if (!unicode_file) return std::unexpected(unicode_file.error());
        // Presence of /F and /UF and their being non-empty strings are recorded as separate
        // findings.
        if (!*file || !*unicode_file)
            summary_.file_specs_missing_f_or_uf.push_back(
                {id, context + " /F embedded-file specification is missing /F or /UF"});
        auto file_text = non_empty_string(*filespec, "F");
        if (!file_text) return std::unexpected(file_text.error());
        auto unicode_text = non_empty_string(*filespec, "UF");
        if (!unicode_text) return std::unexpected(unicode_text.error());
        if (!*file_text || !*unicode_text)
            summary_.file_specs_missing_or_empty_f_or_uf.push_back(
                {id, context + " /F embedded-file specification is missing or has an empty /F or /UF"});
        // Every embedding specification is recorded, whether or not it passed the checks above.
        summary_.file_specs_with_embedded_files.push_back({id, context + " /F contains an EF entry"});
        return {};
    }

    PdfResult<void> inspect_rendition_media_clip(const pdf::Dictionary& action, const std::string& context) {
        auto rendition_value = present_entry(document_, action, "R", depth_limit());
        if (!rendition_value) return std::unexpected(rendition_value.error());
        const pdf::Dictionary* rendition = *rendition_value ? (*rendition_value)->dictionary_based() : nullptr;
        if (!rendition) return {};
        // Selector renditions only choose among media renditions; the clip
        // is judged where it is played.
        auto kind = resolved_name(document_, *rendition, "S", depth_limit());
        if (!kind) return std::unexpected(kind.error());
        // A missing /S also ends the check here.
        if (*kind != "MR") return {};
        const pdf::Object* value = rendition->get("C");
        if (!value) return {};
        auto resolved = resolve_optional(document_, *value, depth_limit());
        if (!resolved) return std::unexpected(resolved.error());
        const pdf::Dictionary* clip = *resolved ? (*resolved)->dictionary_based() : nullptr;
        if (!clip) return {};
        const std::optional<PdfObjectId> id = reference_id(*value);
        // A clip shared by several renditions is judged once.
        if (id && !seen_media_clips_.insert(*id).second) return {};
        auto content_type = present_entry(document_, *clip, "CT", depth_limit());
        if (!content_type) return std::unexpected(content_type.error());
        if (!*content_type) summary_.media_clips_missing_ct.push_back({id, context + " media clip is missing /CT"});
        auto alt = has_correct_media_clip_alt(*clip);
        if (!alt) return std::unexpected(alt.error());
        if (!*alt)
            summary_.media_clips_missing_alt.push_back(
                {id, context + " media clip is missing /Alt or /Alt has an incorrect value"});
        return {};
    }

    // /Alt holds language and text pairs; every text must say something.
    PdfResult<bool> has_correct_media_clip_alt(const pdf::Dictionary& clip) const {
        auto alt = present_entry(document_, clip, "Alt", depth_limit());
        if (!alt) return std::unexpected(alt.error());
        const pdf::Array* pairs = *alt ? (*alt)->as_array() : nullptr;
        // An odd count cannot form language and text pairs.
        if (!pairs || pairs->size() % 2 != 0) return false;
        // Texts sit at odd indices: for [(en) (Clip)] only (Clip) is read; an empty array passes.
        for (std::size_t i = 1; i < pairs->size(); i += 2) {
            auto text = resolve_optional(document_, (*pairs)[i], depth_limit());
            if (!text) return std::unexpected(text.error());
            if (!*text || !(*text)->as_string() || (*text)->as_string()->bytes.empty()) return false;
        }
        return true;
    }

    // Items are numbered along their sibling chain ("outline item 2 child
    // 0"): a context that named every step would grow with each sibling.
    PdfResult<void> inspect_outline(const pdf::Dictionary& catalog) {
        auto outlines = present_entry(document_, catalog, "Outlines", depth_limit());
        if (!outlines) return std::unexpected(outlines.error());
        const pdf::Dictionary* root = *outlines ? (*outlines)->dictionary_based() : nullptr;
        if (!root) return {};
        const pdf::Object* first = root->get("First");
        if (!first) return {};
        // One frame per sibling chain on the path from the top level.
        struct Chain {
            const pdf::Object* item;
            std::size_t index;
            std::string prefix;
            std::size_t depth;
        };
        std::vector<Chain> stack;
        stack.push_back({first, 0, "outline item ", 0});
        while (!stack.empty()) {
            Chain& chain = stack.back();
            if (!chain.item) {
                stack.pop_back();
                continue;
            }
            const pdf::Object& value = *chain.item;
            // The chain ends here unless this item leads on.
            chain.item = nullptr;
            // E.g. the third top-level item is "outline item 2" and its first child is "outline
            // item 2 child 0".
            const std::string context = chain.prefix + std::to_string(chain.index++);
            const std::size_t depth = chain.depth;
            // Only child levels add depth; siblings share their parent chain's depth and are
            // bounded by the step count.
            if (auto r = ensure_depth(depth); !r) return r;
            if (auto r = step(); !r) return r;
            auto resolved = resolve_optional(document_, value, depth_limit());
            if (!resolved) return std::unexpected(resolved.error());
            const pdf::Dictionary* item = *resolved ? (*resolved)->dictionary_based() : nullptr;
            if (!item) continue;
            const std::optional<PdfObjectId> id = reference_id(value);
            // An item met again through /Next or /First ends that path, which breaks cycles.
            if (id && !seen_outlines_.insert(*id).second) continue;
            summary_.outline_entries.push_back({id, context + " is an outline entry"});
            if (const pdf::Object* action = item->get("A"))
                if (auto r = inspect_action(*action, context + " /A"); !r) return r;
            // `chain` is still the top frame: nothing was pushed since.
            chain.item = item->get("Next");
            // Pushed after the /Next link is saved: the children are walked first, then this chain
            // resumes.
            if (const pdf::Object* child = item->get("First")) stack.push_back({child, 0, context + " child ", depth + 1});
        }
        return {};
    }

    PdfResult<void> inspect_acro_form(const pdf::Dictionary& catalog) {
        auto form = present_entry(document_, catalog, "AcroForm", depth_limit());
        if (!form) return std::unexpected(form.error());
        const pdf::Dictionary* acro_form = *form ? (*form)->dictionary_based() : nullptr;
        if (!acro_form) return {};
        // Each field the form walk reports is checked for /AA, and only the field triggers are
        // read.
        return forms::walk_fields(
            document_, *acro_form, limits_,
            [this](const pdf::Dictionary& field, std::optional<PdfObjectId> id, const std::string& context) -> PdfResult<void> {
                auto additional = present_entry(document_, field, "AA", depth_limit());
                if (!additional) return std::unexpected(additional.error());
                if (!*additional) return {};
                summary_.fields_with_additional_actions.push_back({id, context + " contains /AA"});
                return inspect_additional_actions(**additional, kFieldTriggers, context + " /AA");
            });
    }

    // Document-level JavaScript. Nodes on the current path are skipped
    // (cycles) and every node counts a step: a tree whose kids repeat the
    // same node is a DAG that unfolds exponentially.
    PdfResult<void> inspect_javascript(const pdf::Dictionary& catalog) {
        auto names = present_entry(document_, catalog, "Names", depth_limit());
        if (!names) return std::unexpected(names.error());
        const pdf::Dictionary* dictionary = *names ? (*names)->dictionary_based() : nullptr;
        if (!dictionary) return {};
        const pdf::Object* tree = dictionary->get("JavaScript");
        if (!tree) return {};
        struct Node {
            const pdf::Array* kids;
            std::size_t next;
            std::size_t depth;
            std::optional<PdfObjectId> id;
        };
        std::vector<Node> stack;
        std::set<PdfObjectId> ancestors;
        // A node met again through another parent has had its actions read.
        std::set<PdfObjectId> read;
        // Reads one node's /Names actions unless they were already read through another parent,
        // then queues its /Kids as a frame.
        auto enter = [&](const pdf::Object& value, std::size_t depth) -> PdfResult<void> {
            if (auto r = ensure_depth(depth); !r) return r;
            if (auto r = step(); !r) return r;
            const std::optional<PdfObjectId> id = reference_id(value);
            // A node already on the current path would loop, so it is skipped entirely.
            if (id && ancestors.count(*id)) return {};
            auto resolved = resolve_optional(document_, value, depth_limit());
            if (!resolved) return std::unexpected(resolved.error());
            const pdf::Dictionary* node = *resolved ? (*resolved)->dictionary_based() : nullptr;
            if (!node) return {};
            if (!id || read.insert(*id).second) {
                auto pairs = present_entry(document_, *node, "Names", depth_limit());
                if (!pairs) return std::unexpected(pairs.error());
                if (*pairs && (*pairs)->as_array()) {
                    const pdf::Array& list = *(*pairs)->as_array();
                    // /Names alternates keys and values; the values at odd indices are the
                    // actions.
                    for (std::size_t i = 1; i < list.size(); i += 2)
                        if (auto r = inspect_action(list[i], std::string(kJavaScriptContext)); !r) return r;
                }
            }
            auto kids = present_entry(document_, *node, "Kids", depth_limit());
            if (!kids) return std::unexpected(kids.error());
            if (!*kids || !(*kids)->as_array()) return {};
            // Only a node with kids joins the path, and it leaves when its frame is popped.
            if (id) ancestors.insert(*id);
            stack.push_back({(*kids)->as_array(), 0, depth, id});
            return {};
        };
        if (auto r = enter(*tree, 0); !r) return r;
        while (!stack.empty()) {
            Node& top = stack.back();
            if (top.next >= top.kids->size()) {
                if (top.id) ancestors.erase(*top.id);
                stack.pop_back();
                continue;
            }
            const pdf::Object& kid = (*top.kids)[top.next++];
            // Kids sit one level deeper than their parent.
            if (auto r = enter(kid, top.depth + 1); !r) return r;
        }
        return {};
    }

    const pdf::Document& document_;
    std::span<const PageEntry> pages_;
    const SafetyLimits& limits_;
    ActionSummary summary_;
    std::set<PdfObjectId> seen_actions_;
    std::set<PdfObjectId> seen_annotations_;
    std::set<PdfObjectId> seen_outlines_;
    std::set<PdfObjectId> seen_media_clips_;
    std::size_t steps_ = 0;
};

using A = ActionSummary;
using List = std::vector<RuleFailure> ActionSummary::*;

}  // namespace

namespace actions {

PdfResult<ActionSummary> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                 const SafetyLimits& limits) {
    // Returns the first error any walk met, or else the whole summary.
    Inspector inspector(document, pages, limits);
    if (auto r = inspector.run(); !r) return std::unexpected(r.error());
    return inspector.take();
}

}  // namespace actions

namespace {

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view action_rule(std::string_view id) { return declared_rule(kActionRules, id); }
consteval std::string_view media_clip_rule(std::string_view id) { return declared_rule(kPdfUaMediaClipRules, id); }

}  // namespace

void validate_actions(const ActionSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    const auto part = pdfa_part(profile);
    // A profile with no PDF/A part gets no action findings.
    if (!part) return;
    const bool pdfa1 = *part == 1;
    if (pdfa1) {
        // PDF/A-1 reports widget /A and widget /AA under separate rules.
        aggregate_failures(summary.widgets_with_actions, action_rule("PDFA1B-WIDGET-ACTION-001"), failures);
        aggregate_failures(summary.widgets_with_additional_actions, action_rule("PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001"),
                           failures);
    } else {
        // From PDF/A-2 on, a widget's additional actions are actions of the
        // widget like any other.
        std::vector<RuleFailure> widgets = summary.widgets_with_actions;
        widgets.insert(widgets.end(), summary.widgets_with_additional_actions.begin(),
                       summary.widgets_with_additional_actions.end());
        aggregate_failures(widgets, action_rule("PDFA1B-WIDGET-ACTION-001"), failures);
    }
    struct Row {
        std::string_view rule_id;
        // Member pointers to the list each PDF/A generation reads; null means the rule does not
        // apply to that generation.
        List pdfa1;
        List pdfa23;
    };
    // Rows whose two lists differ: action types allow GoToE after part 1, and page /AA is checked
    // only after part 1.
    const Row rows[] = {
        {action_rule("PDFA1B-ACTION-TYPE-001"), &A::invalid_action_types, &A::invalid_action_types_pdfa2},
        {action_rule("PDFA1B-NAMED-ACTION-001"), &A::invalid_named_actions, &A::invalid_named_actions},
        {action_rule("PDFA1B-FIELD-ADDITIONAL-ACTIONS-001"), &A::fields_with_additional_actions,
         &A::fields_with_additional_actions},
        {action_rule("PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001"), &A::catalog_with_additional_actions,
         &A::catalog_with_additional_actions},
        {action_rule("PDFA1B-PAGE-ADDITIONAL-ACTIONS-001"), nullptr, &A::pages_with_additional_actions},
    };
    for (const Row& row : rows)
        if (List list = pdfa1 ? row.pdfa1 : row.pdfa23) aggregate_failures(summary.*list, row.rule_id, failures);
}

void validate_pdfua_media_clips(const ActionSummary& summary, ValidationFailures& failures) {
    // Media clip findings are aggregated with no location attached.
    aggregate_failures_with_location(summary.media_clips_missing_ct, media_clip_rule("PDFUA1-MEDIA-CLIP-CT-001"),
                                     std::nullopt, failures);
    aggregate_failures_with_location(summary.media_clips_missing_alt, media_clip_rule("PDFUA1-MEDIA-CLIP-ALT-001"),
                                     std::nullopt, failures);
}

}  // namespace tarn
