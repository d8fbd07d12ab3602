/*
 * Walks a tagged PDF's structure tree from the catalog's /StructTreeRoot and fills a
 * StructureTreeSummary with the facts and rule failures that the tagged-PDF checks read.
 * inspect_structure_tree checks the root, reads its role map, then runs one StructureWalk over the
 * root's /K. The walk uses an explicit stack of frames instead of recursion. Arrays push their
 * members, and elements push a leaving marker and then their /K. A TraversalContext carries the
 * page, the language flags, the parent's type and the parent's /Alt down to the kids. Checks that
 * depend on an element alone run once per dictionary and are cached; checks that depend on the
 * path run on every visit but record each finding once.
 */
#include "tarn/structure/structure_tree.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarn/core/pdf_text.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/structure/language.hpp"
#include "tarn/structure/structure_types.hpp"
#include "tarn/structure/tables.hpp"

namespace tarn {

namespace {

using T = StructureType;

// True only when the type is set and is among the accepted ones, so an unset (unmapped) type never
// matches.
bool is_one_of(const std::optional<StructureType>& type, std::initializer_list<StructureType> accepted) {
    return type && std::find(accepted.begin(), accepted.end(), *type) != accepted.end();
}

// What an element hands down to its kids.
struct TraversalContext {
    /// The nearest /Pg above.
    std::optional<PdfObjectId> parent_page_id;
    // The standard type the parent resolves to. It is unset at the root and under an element whose
    // /S is missing or maps to no standard type, so such an element's kids fail every parent rule
    // that asks for a specific parent.
    std::optional<StructureType> parent_standard_type;
    /// An ancestor element or the catalog supplies a language.
    bool parent_has_lang = false;
    /// An ancestor element supplies a language (the catalog aside: the
    /// content executor knows the catalog's own).
    bool element_has_lang = false;
    /// The parent element, and whether it has a non-empty /Alt.
    std::optional<PdfObjectId> parent_element_id;
    bool parent_has_alt = false;
};

// Holds the state that all visits of one walk share: the frame stack, the ancestor path, the step
// count, heading order, Note IDs and the per-dictionary fact cache.
class StructureWalk {
public:
    // pdfua_ is fixed once from the demand and gates every PDF/UA-only rule below; the type
    // resolver's chain bound is the object count limit.
    StructureWalk(const pdf::Document& document, const SafetyLimits& limits, FeatureDemand demand,
                  StructureTreeSummary& summary, const std::map<std::string, std::string>& mappings)
        : document_(document),
          limits_(limits),
          demand_(demand),
          pdfua_(demand.has(FeatureDemand::PdfUaStructure)),
          summary_(summary),
          resolver_(mappings, limits.max_object_count) {}

    // Pops frames until the stack is empty. A marker frame only removes its element from the
    // ancestor path, and this happens after all of that element's descendants, because the marker
    // sits beneath the element's /K frame. The first error stops the walk, and the summary keeps
    // whatever was recorded up to then.
    PdfResult<void> walk(const pdf::Object& kids, bool catalog_has_lang) {
        TraversalContext root;
        // The root context has no parent element, page or type; only the catalog's language is
        // passed in.
        root.parent_has_lang = catalog_has_lang;
        stack_.push_back(Frame{&kids, 0, root, std::nullopt});
        while (!stack_.empty()) {
            Frame frame = std::move(stack_.back());
            stack_.pop_back();
            if (frame.leaving) {
                ancestors_.erase(*frame.leaving);
                continue;
            }
            if (auto r = visit(frame); !r) return r;
        }
        // H elements are reported only when some H1-H6 heading was seen anywhere in the walk; a
        // tree that uses plain H alone records nothing here.
        if (has_numbered_headings_) summary_.h_with_numbered_headings = std::move(h_elements_);
        return {};
    }

private:
    // One pending unit of work: an object still to visit, with its /K nesting depth and inherited
    // context, or, when leaving is set, a marker whose other fields are unused.
    struct Frame {
        const pdf::Object* value;
        std::size_t depth;
        TraversalContext context;
        /// Set on the marker that takes an element off the ancestor path.
        std::optional<PdfObjectId> leaving;
    };

    // Both bounds are checked before resolving, so a frame counts toward max_object_count even
    // when it resolves to nothing; markers never reach visit and do not count. Example: a kid
    // array of three integers costs four steps, one for the array and one per integer.
    PdfResult<void> visit(const Frame& frame) {
        if (frame.depth > limits_.max_reference_depth)
            return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
        if (++steps_ > limits_.max_object_count)
            return std::unexpected(PdfError(PdfError::TooManyObjects{steps_, limits_.max_object_count}));
        // A kid that resolves to nothing is skipped without error.
        auto resolved = resolve_optional(document_, *frame.value, limits_.max_reference_depth);
        if (!resolved) return std::unexpected(resolved.error());
        if (!*resolved) return {};
        const pdf::Object& value = **resolved;
        const TraversalContext& context = frame.context;

        if (const pdf::Array* members = value.as_array()) {
            // Members are pushed last to first so the first member pops first, which keeps
            // document order; each is one level deeper than the array.
            for (auto it = members->rbegin(); it != members->rend(); ++it)
                stack_.push_back(Frame{&*it, frame.depth + 1, context, std::nullopt});
            return {};
        }
        // A bare integer is an MCID on the page named by the nearest /Pg above; with no such page
        // it is dropped.
        if (const std::int64_t* mcid = value.as_integer()) {
            if (context.parent_page_id) cover(*context.parent_page_id, *mcid, context);
            return {};
        }
        const pdf::Dictionary* dictionary = value.as_dictionary();
        if (!dictionary) return {};
        auto mcr = has_type(document_, *dictionary, "MCR", limits_);
        if (!mcr) return std::unexpected(mcr.error());
        if (*mcr) return marked_content_reference(*dictionary, context);
        auto objr = has_type(document_, *dictionary, "OBJR", limits_);
        if (!objr) return std::unexpected(objr.error());
        if (*objr) {
            // Only a reference in /Obj is recorded, and try_emplace keeps the enclosing element
            // met first when several paths reach the same target.
            if (const pdf::Object* target = dictionary->get("Obj"); pdfua_ && target && target->as_reference()) {
                const EnclosingElement parent{context.parent_element_id, context.parent_standard_type,
                                              context.parent_has_alt, context.element_has_lang};
                summary_.object_reference_parents.try_emplace(PdfObjectId::from(*target->as_reference()), parent);
            }
            return {};
        }

        std::optional<PdfObjectId> id;
        // The id comes from the unresolved frame value, so only an element reached through an
        // indirect reference is tracked on the ancestor path; a direct dictionary has no id.
        if (const pdf::Reference* r = frame.value->as_reference()) id = PdfObjectId::from(*r);
        // An element already on the path from the root is skipped silently, with no finding. A
        // shared element reached again by a different, non-cyclic path is visited again.
        if (id && ancestors_.contains(*id)) return {};
        auto kid_context = element(*dictionary, id, context);
        if (!kid_context) return std::unexpected(kid_context.error());
        if (const pdf::Object* kids = dictionary->get("K")) {
            // The marker goes under the kids frame so that it pops only after the whole subtree.
            // An element without /K is never put on the path.
            if (id) {
                ancestors_.insert(*id);
                stack_.push_back(Frame{nullptr, 0, {}, id});
            }
            stack_.push_back(Frame{kids, frame.depth + 1, std::move(*kid_context), std::nullopt});
        }
        return {};
    }

    // Records (page, MCID) as carrying a language only when some ancestor element has /Lang; the
    // catalog's language does not count here.
    void cover(PdfObjectId page, std::int64_t mcid, const TraversalContext& context) {
        if (pdfua_ && context.element_has_lang) summary_.tagged_text_language.insert({page, mcid});
    }

    // A marked-content reference without /Pg lies on the page of the nearest
    // element above that names one, as for a bare MCID.
    PdfResult<void> marked_content_reference(const pdf::Dictionary& reference, const TraversalContext& context) {
        std::optional<PdfObjectId> page = context.parent_page_id;
        // A /Pg that is a reference overrides the inherited page; any other /Pg value is ignored.
        if (const pdf::Object* pg = reference.get("Pg"); pg && pg->as_reference()) page = PdfObjectId::from(*pg->as_reference());
        auto mcid = resolved_integer(document_, reference, "MCID", limits_.max_reference_depth);
        if (!mcid) return std::unexpected(mcid.error());
        // Nothing is recorded when /MCID is absent or not an integer, or when no page is known.
        if (*mcid && page) cover(*page, **mcid, context);
        return {};
    }

    // True when the entry resolves to a string; with non_empty set, an empty string counts as
    // absent. A missing key gives false, and a resolution failure is returned as an error.
    PdfResult<bool> has_string(const pdf::Dictionary& element, std::string_view key, bool non_empty = false) {
        auto value = present_entry(document_, element, key, limits_.max_reference_depth);
        if (!value) return std::unexpected(value.error());
        return *value && (*value)->as_string() && (!non_empty || !(*value)->as_string()->bytes.empty());
    }

    // What a visit needs to know of an element, read on its first visit.
    struct ElementFacts {
        std::optional<StructureType> type;
        bool own_lang = false;
        bool has_alt = false;
    };

    // An element reached again through shared kids is judged once: only
    // what depends on the path to it (its parent's type, an inherited
    // language, the page and language its kids inherit) is looked at again,
    // so a tree of shared kids costs a constant per visit.
    PdfResult<TraversalContext> element(const pdf::Dictionary& element, std::optional<PdfObjectId> id,
                                        const TraversalContext& context) {
        ElementFacts facts;
        // Keyed by the address of the resolved dictionary, so the element-only checks and their
        // findings happen once per distinct dictionary address.
        if (auto known = seen_.find(&element); known != seen_.end()) {
            facts = known->second;
        } else {
            auto read = first_visit(element, id);
            if (!read) return std::unexpected(read.error());
            facts = *read;
            seen_.emplace(&element, facts);
        }

        // The kids' context is rebuilt on each visit: page and language flags come from this
        // path's context, and the type and /Alt flag come from the cached facts.
        TraversalContext kids_context;
        kids_context.parent_standard_type = facts.type;
        kids_context.parent_page_id = context.parent_page_id;
        if (const pdf::Object* pg = element.get("Pg"); pg && pg->as_reference())
            kids_context.parent_page_id = PdfObjectId::from(*pg->as_reference());
        // The root context seeds parent_has_lang with the catalog's language while
        // element_has_lang starts false, so the two differ exactly when only the catalog supplies
        // a language.
        kids_context.parent_has_lang = context.parent_has_lang || facts.own_lang;
        kids_context.element_has_lang = context.element_has_lang || facts.own_lang;
        // Without PDF/UA, no parent or text-alternative rule runs, and kids get no parent id or
        // /Alt flag.
        if (!pdfua_) return kids_context;
        kids_context.parent_element_id = id;
        kids_context.parent_has_alt = facts.has_alt;
        // The incoming context's parent type is this element's parent, which is what the parent
        // rules check.
        parent_rules(element, id, facts.type, context.parent_standard_type);
        // A visit with no language on its path reports the element even if another path to it does
        // supply a language.
        if (auto r = text_alternative_languages(element, id, context.parent_has_lang || facts.own_lang); !r)
            return std::unexpected(r.error());
        return kids_context;
    }

    // Everything that depends on the element alone.
    PdfResult<ElementFacts> first_visit(const pdf::Dictionary& element, std::optional<PdfObjectId> id) {
        // Runs every check that depends on the element alone and appends its failures to the
        // summary; the returned facts are cached by the caller.
        ElementFacts facts;
        // Language of the element itself: only a text string is one.
        auto own_lang = has_string(element, "Lang");
        if (!own_lang) return std::unexpected(own_lang.error());
        facts.own_lang = *own_lang;
        constexpr std::string_view kContext = "structure element";
        // Each profile's language check runs only when it is demanded and writes to its own
        // failure list.
        if (demand_.has(FeatureDemand::LanguagePdfA1))
            if (auto r = inspect_dictionary(document_, limits_, element, id, kContext, summary_.language_failures); !r)
                return std::unexpected(r.error());
        if (demand_.has(FeatureDemand::LanguagePdfA23))
            if (auto r = inspect_dictionary_pdfa23(document_, limits_, element, id, kContext,
                                                   summary_.language_failures_pdfa23);
                !r)
                return std::unexpected(r.error());
        if (demand_.has(FeatureDemand::LanguagePdfUa1))
            if (auto r = inspect_dictionary_pdfua1(document_, limits_, element, id, kContext,
                                                   summary_.language_failures_pdfua1);
                !r)
                return std::unexpected(r.error());

        auto name = structure_type_name_of(document_, element, limits_);
        if (!name) return std::unexpected(name.error());
        // Every /S name read is added to structure_types whether or not it maps to a standard
        // type; the UTF-8 check reads the raw name bytes.
        if (*name) {
            summary_.structure_types.insert(**name);
            if (demand_.has(FeatureDemand::StructureNames) && !is_valid_utf8(**name))
                summary_.invalid_unicode_structure_types.push_back({id, "a structure element /S name is not valid UTF-8"});
            facts.type = resolver_.resolve(**name);
        }
        // Set for a missing or non-name /S as well as for a name the role map cannot bring to a
        // standard type.
        if (!facts.type) summary_.struct_tree_has_unmapped_type = true;
        if (!pdfua_) return facts;

        // Only a non-empty /Alt string counts toward the kids' parent_has_alt.
        auto alt = has_string(element, "Alt", true);
        if (!alt) return std::unexpected(alt.error());
        facts.has_alt = *alt;
        // Only the presence of the key is checked, not what /P refers to.
        if (!contains_key(element, "P"))
            summary_.elements_without_parent.push_back(
                {id, "a structure element dictionary does not contain the /P parent entry"});
        if (auto r = pdfua_rules(element, id, facts.type); !r) return std::unexpected(r.error());
        return facts;
    }

    // The parent rules: one finding per element and rule however many paths
    // lead to it.
    void parent_rules(const pdf::Dictionary& element, std::optional<PdfObjectId> id,
                      std::optional<StructureType> type, const std::optional<StructureType>& parent) {
        auto require_parent = [&](StructureType child, std::initializer_list<StructureType> parents,
                                  std::vector<RuleFailure>& list, const char* text) {
            if (type == child && !is_one_of(parent, parents) && recorded_.insert({&element, &list}).second)
                list.push_back({id, text});
        };
        require_parent(T::TOCI, {T::TOC}, summary_.toci_elements_without_toc,
                       "a TOCI structure element is not contained in a TOC structure element");
        require_parent(T::LI, {T::L}, summary_.li_elements_without_l,
                       "an LI structure element is not contained in an L structure element");
        require_parent(T::LBody, {T::LI}, summary_.lbody_elements_without_li,
                       "an LBody structure element is not contained in an LI structure element");
        require_parent(T::THead, {T::Table}, summary_.thead_elements_without_table,
                       "a THead structure element is not contained in a Table structure element");
        require_parent(T::TBody, {T::Table}, summary_.tbody_elements_without_table,
                       "a TBody structure element is not contained in a Table structure element");
        require_parent(T::TFoot, {T::Table}, summary_.tfoot_elements_without_table,
                       "a TFoot structure element is not contained in a Table structure element");
        require_parent(T::TR, {T::Table, T::THead, T::TBody, T::TFoot}, summary_.tr_elements_without_table,
                       "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure element");
        require_parent(T::TH, {T::TR}, summary_.th_elements_without_tr,
                       "a TH structure element is not contained in a TR structure element");
        require_parent(T::TD, {T::TR}, summary_.td_elements_without_tr,
                       "a TD structure element is not contained in a TR structure element");
    }

    PdfResult<void> pdfua_rules(const pdf::Dictionary& element, std::optional<PdfObjectId> id,
                                std::optional<StructureType> type) {
        // The kid list holds structure elements only; MCIDs, marked-content and object references
        // and non-dictionaries are left out, so the indices below count structure kids alone.
        auto kids = direct_structure_kids(document_, element, resolver_, limits_);
        if (!kids) return std::unexpected(kids.error());
        auto any_kid = [&](auto predicate) {
            for (std::size_t i = 0; i < kids->size(); ++i)
                if (predicate((*kids)[i].standard_type, i)) return true;
            return false;
        };
        auto record_if = [&](bool failed, std::vector<RuleFailure>& list, std::string text) {
            if (failed) list.push_back({id, std::move(text)});
        };
        auto other_than = [&](std::initializer_list<StructureType> accepted) {
            return any_kid([&](const std::optional<StructureType>& t, std::size_t) { return !is_one_of(t, accepted); });
        };
        // Example: kids [P, Caption] put the Caption at index 1, which is a failure, while
        // [Caption, LI] passes. An MCID before the Caption does not shift its index.
        auto caption_after_first = [&] {
            return any_kid([](const std::optional<StructureType>& t, std::size_t i) { return t == T::Caption && i > 0; });
        };
        if (type == T::TR)
            record_if(other_than({T::TH, T::TD}), summary_.tr_elements_with_invalid_children,
                      "a TR structure element contains a child other than TH or TD");
        if (type == T::TOC) {
            record_if(other_than({T::TOC, T::TOCI, T::Caption}), summary_.toc_elements_with_invalid_children,
                      "a TOC structure element contains a child other than TOC, TOCI, or Caption");
            record_if(caption_after_first(), summary_.toc_elements_with_caption_not_first,
                      "a TOC structure element contains a Caption child after its first child");
        }
        if (type == T::L) {
            record_if(caption_after_first(), summary_.l_elements_with_caption_not_first,
                      "an L structure element contains a Caption child after its first child");
            record_if(other_than({T::L, T::LI, T::Caption}), summary_.l_elements_with_invalid_children,
                      "an L structure element contains a child other than L, LI, or Caption");
        }
        if (type == T::LI)
            record_if(other_than({T::Lbl, T::LBody}), summary_.li_elements_with_invalid_children,
                      "an LI structure element contains a child other than Lbl or LBody");
        if (type == T::THead)
            record_if(other_than({T::TR}), summary_.thead_elements_with_invalid_children,
                      "a THead structure element contains a child other than TR");
        if (type == T::TBody)
            record_if(other_than({T::TR}), summary_.tbody_elements_with_invalid_children,
                      "a TBody structure element contains a child other than TR");
        if (type == T::TFoot)
            record_if(other_than({T::TR}), summary_.tfoot_elements_with_invalid_children,
                      "a TFoot structure element contains a child other than TR");
        // H kids are counted whatever this element's own type is, including an unmapped type.
        const auto h_kids = std::count_if(kids->begin(), kids->end(),
                                          [](const StructureKid& kid) { return kid.standard_type == T::H; });
        record_if(h_kids > 1, summary_.elements_with_multiple_h_children,
                  "a structure element contains more than one H child");
        // A table's findings depend on its own subtree only, so a table
        // reached again through a shared kid is laid out once: otherwise
        // every path to it would pay for its whole grid again.
        if (type == T::Table)
            if (auto r = inspect_table(document_, id, *kids, resolver_, limits_, summary_); !r) return r;

        if (type == T::Form) {
            auto valid = form_is_valid(element);
            if (!valid) return std::unexpected(valid.error());
            record_if(!*valid, summary_.invalid_form_elements,
                      "a Form structure element without a /Role attribute does not have exactly one OBJR child "
                      "identifying a Widget annotation");
        }

        // Heading order follows first visits in walk order across the whole tree, not per section.
        // The first numbered heading must be H1, and each later one may go at most one level
        // deeper than the last. Example: H1 then H3 fails since 3 > 1 + 1; H2 then H3 passes, as
        // does any shallower level such as H3 then H1.
        if (type) {
            if (auto level = heading_level(*type)) {
                has_numbered_headings_ = true;
                const bool in_order = last_heading_level_ ? *level <= *last_heading_level_ + 1 : *level == 1;
                record_if(!in_order, summary_.heading_nesting_failures,
                          "heading level H" + std::to_string(*level) + " skips an intervening heading level");
                // The last level is updated even after a failure, so H1, H3, H4 records only the
                // H3.
                last_heading_level_ = *level;
            }
        }
        if (type == T::H)
            h_elements_.push_back({id, "an H structure element is present together with H1-H6 structure elements"});

        // For Figure and Formula, /Alt must be non-empty, but any /ActualText string is enough,
        // even an empty one.
        if (type == T::Figure || type == T::Formula) {
            auto alt = has_string(element, "Alt", true);
            if (!alt) return std::unexpected(alt.error());
            auto actual = has_string(element, "ActualText");
            if (!actual) return std::unexpected(actual.error());
            if (!*alt && !*actual) {
                if (type == T::Figure)
                    summary_.figures_without_alternative_text.push_back(
                        {id, "a Figure structure element has neither a non-empty /Alt nor an /ActualText string"});
                else
                    summary_.formulas_without_alternative_text.push_back(
                        {id, "a Formula structure element has neither a non-empty /Alt nor an /ActualText string"});
            }
        }

        // A Note needs a non-empty /ID string. IDs are compared by raw bytes across all Notes in
        // the walk, so the second Note with a given ID is the one reported.
        if (type == T::Note) {
            auto note_id = present_entry(document_, element, "ID", limits_.max_reference_depth);
            if (!note_id) return std::unexpected(note_id.error());
            const pdf::String* text = *note_id ? (*note_id)->as_string() : nullptr;
            if (!text || text->bytes.empty())
                summary_.notes_without_id.push_back({id, "a Note structure element does not contain a non-empty /ID string"});
            else if (!note_ids_.insert(text->bytes).second)
                summary_.notes_with_duplicate_id.push_back({id, "a Note structure element has an ID shared with another Note"});
        }
        return {};
    }

    // A Form without a PrintField /Role must hold exactly one kid: an object
    // reference to a Widget annotation.
    PdfResult<bool> form_is_valid(const pdf::Dictionary& element) {
        const std::size_t depth = limits_.max_reference_depth;
        auto attributes = present_entry(document_, element, "A", depth);
        if (!attributes) return std::unexpected(attributes.error());
        // /A may be one attribute object or an array of them, and members that do not resolve to
        // dictionaries are skipped. Any PrintField attribute with a /Role key makes the Form valid
        // whatever its kids are.
        if (*attributes) {
            std::vector<const pdf::Object*> members;
            if (const pdf::Array* list = (*attributes)->as_array())
                for (const pdf::Object& m : *list) members.push_back(&m);
            else
                members.push_back(*attributes);
            for (const pdf::Object* member : members) {
                auto resolved = resolve_optional(document_, *member, depth);
                if (!resolved) return std::unexpected(resolved.error());
                if (!*resolved || !(*resolved)->as_dictionary()) continue;
                const pdf::Dictionary& attribute = *(*resolved)->as_dictionary();
                auto owner = resolved_name(document_, attribute, "O", depth);
                if (!owner) return std::unexpected(owner.error());
                if (*owner && **owner == "PrintField" && contains_key(attribute, "Role")) return true;
            }
        }
        // Otherwise /K must hold one kid: either the value itself or an array with exactly one
        // member. Example: K = [OBJR] is checked further, while K = [OBJR, 0] fails on size.
        auto kids = present_entry(document_, element, "K", depth);
        if (!kids) return std::unexpected(kids.error());
        if (!*kids) return false;
        const pdf::Object* kid = *kids;
        if (const pdf::Array* list = kid->as_array()) {
            if (list->size() != 1) return false;
            auto only = resolve_optional(document_, list->front(), depth);
            if (!only) return std::unexpected(only.error());
            if (!*only) return false;
            kid = *only;
        }
        const pdf::Dictionary* reference = kid->as_dictionary();
        if (!reference) return false;
        auto objr = has_type(document_, *reference, "OBJR", limits_);
        if (!objr) return std::unexpected(objr.error());
        if (!*objr) return false;
        auto target = present_entry(document_, *reference, "Obj", depth);
        if (!target) return std::unexpected(target.error());
        // /Obj must resolve to a dictionary whose /Subtype is the name Widget; a missing or
        // non-name /Subtype fails.
        if (!*target || !(*target)->as_dictionary()) return false;
        auto subtype = resolved_name(document_, *(*target)->as_dictionary(), "Subtype", depth);
        if (!subtype) return std::unexpected(subtype.error());
        return *subtype && **subtype == "Widget";
    }

    PdfResult<void> text_alternative_languages(const pdf::Dictionary& element, std::optional<PdfObjectId> id,
                                               bool has_language) {
        // Any language clears all three checks: one inherited from an ancestor, the catalog's, or
        // the element's own /Lang.
        if (has_language) return {};
        struct Alternative {
            std::string_view key;
            std::vector<RuleFailure>& list;
        };
        const Alternative alternatives[] = {
            {"ActualText", summary_.actual_text_language_failures},
            {"Alt", summary_.alt_text_language_failures},
            {"E", summary_.expansion_text_language_failures},
        };
        for (const Alternative& alternative : alternatives) {
            auto present = has_string(element, alternative.key);
            if (!present) return std::unexpected(present.error());
            // Any string counts here, empty ones included; recorded_ keeps each list to one
            // finding per element across paths.
            if (*present && recorded_.insert({&element, &alternative.list}).second)
                alternative.list.push_back({id, "a structure element /" + std::string(alternative.key) +
                                                    " string has no local, inherited, or catalog /Lang"});
        }
        return {};
    }

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    FeatureDemand demand_;
    bool pdfua_;
    StructureTreeSummary& summary_;
    StructureTypeResolver resolver_;
    // Pending frames; the back is the next object in document order.
    std::vector<Frame> stack_;
    // Ids of referenced elements on the current root-to-node path, added when their /K is pushed
    // and removed when their marker pops.
    std::set<PdfObjectId> ancestors_;
    // Visits so far, counting each repeat visit of a shared kid.
    std::size_t steps_ = 0;
    // Level of the last H1-H6 met in walk order; unset until the first one.
    std::optional<unsigned> last_heading_level_;
    bool has_numbered_headings_ = false;
    // Plain H elements held back until the end of the walk.
    std::vector<RuleFailure> h_elements_;
    // /ID bytes of every Note seen so far, used to detect duplicates.
    std::set<std::string> note_ids_;
    std::unordered_map<const pdf::Dictionary*, ElementFacts> seen_;
    // Pairs of element and failure list already reported by the path-dependent rules; the list's
    // address tells the rules apart.
    std::set<std::pair<const void*, const void*>> recorded_;
};

}  // namespace

// A missing or null /StructTreeRoot leaves the summary untouched. A root that is present but does
// not resolve to a dictionary is marked present but not valid, and nothing more is read. The tree
// is walked only when the demand asks for it.
PdfResult<void> inspect_structure_tree(const pdf::Document& document, const pdf::Dictionary& catalog,
                                       const SafetyLimits& limits, FeatureDemand demand, bool catalog_has_lang,
                                       StructureTreeSummary& summary) {
    const pdf::Object* entry = catalog.get("StructTreeRoot");
    if (!entry || entry->is_null()) return {};
    summary.struct_tree_root_present = true;
    // The object id is kept only when the root is given by reference.
    if (const pdf::Reference* r = entry->as_reference()) summary.struct_tree_root_object_id = PdfObjectId::from(*r);
    auto root = resolve_optional(document, *entry, limits.max_reference_depth);
    if (!root) return std::unexpected(root.error());
    if (!*root || !(*root)->as_dictionary()) return {};
    summary.struct_tree_root_valid = true;
    if (!demand.walks_tree()) return {};
    const pdf::Dictionary& root_dictionary = *(*root)->as_dictionary();

    // Without /RoleMap the mappings are empty, so only standard names resolve; the cycle and remap
    // flags are copied either way.
    RoleMapSummary role_map;
    if (const pdf::Object* map = root_dictionary.get("RoleMap")) {
        auto read = inspect_role_map(document, *map, limits);
        if (!read) return std::unexpected(read.error());
        role_map = std::move(*read);
    }
    summary.struct_tree_role_map_has_cycle = role_map.has_cycle;
    summary.struct_tree_role_map_has_standard_remap = role_map.has_standard_remap;

    // A root without /K is not walked.
    if (const pdf::Object* kids = root_dictionary.get("K")) {
        StructureWalk walk(document, limits, demand, summary, role_map.mappings);
        if (auto r = walk.walk(*kids, catalog_has_lang); !r) return std::unexpected(r.error());
    }
    return {};
}

}  // namespace tarn
