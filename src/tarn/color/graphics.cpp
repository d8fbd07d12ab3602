/*
 * Checks the graphics state a PDF's content actually uses, and every ExtGState and halftone
 * dictionary found anywhere in the file, then turns the findings into conformance failures for the
 * PDF/A part of the chosen profile. `inspect` drives an Inspection through its passes in a fixed
 * order: used ExtGStates, content rendering intents, page groups, invoked XObjects, transparent
 * pages and finally a walk over all indirect objects. Each pass appends RuleFailure entries to
 * lists in a caller-owned GraphicsSummary. `validate_graphics` later reads those lists through the
 * kGraphicsRows table, choosing one column per part, so `inspect` must have filled the summary
 * first.
 */
#include "tarn/color/graphics.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <variant>

#include "tarn/core/pdf_text.hpp"

namespace tarn {

namespace graphics {

namespace {

// Only these two names pass at part 1. Any other name goes to blend_modes, and also to
// blend_modes_pdfa2 if it is missing from kBlendModes as well.
constexpr std::array<std::string_view, 2> kPdfA1BlendModes{"Normal", "Compatible"};
// The wider set checked for parts 2 and 3. The size 17 in the type must match the count of
// initialisers, or the array is zero-padded with empty views.
constexpr std::array<std::string_view, 17> kBlendModes{
    "Normal",  "Compatible", "Multiply",   "Screen",    "Overlay",    "Darken",
    "Lighten", "ColorDodge", "ColorBurn",  "HardLight", "SoftLight",  "Difference",
    "Exclusion", "Hue",      "Saturation", "Color",     "Luminosity",
};
// Checked only for /RI in used ExtGStates; intents met in content streams arrive already judged in
// invalid_rendering_intents.
constexpr std::array<std::string_view, 4> kRenderingIntents{"Perceptual", "Saturation", "RelativeColorimetric",
                                                            "AbsoluteColorimetric"};
// Process colourants take their transfer function from the device.
constexpr std::array<std::string_view, 4> kProcessColorants{"Cyan", "Magenta", "Yellow", "Black"};
// Entries of a type 5 halftone that name no colourant.
constexpr std::array<std::string_view, 4> kHalftoneKeys{"Type", "HalftoneType", "HalftoneName", "TransferFunction"};

// A linear scan is enough here: no list holds more than 17 names.
template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The error carries the configured limit, not the depth that was actually reached.
PdfError depth_error(std::size_t limit) { return PdfError(PdfError::ReferenceDepth{limit}); }

// Integers as written; reals in the shortest form that reads back as the
// same value (0.999 stays "0.999", not its widened double).
std::string number_text(const pdf::Object& number) {
    // Callers pass only numbers (inspect_alpha checks is_number first), so when the value is not
    // an integer, as_real is non-null. For example, integer 2 gives "2".
    if (const std::int64_t* integer = number.as_integer()) return std::to_string(*integer);
    char buffer[64];
    // to_chars with no format or precision writes the shortest text that round-trips; 64 bytes
    // holds any double written that way.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, *number.as_real());
    return std::string(buffer, written.ptr);
}

bool is_one(const pdf::Object& number) {
    if (const std::int64_t* integer = number.as_integer()) return *integer == 1;
    // The float literal is promoted to double; 1.0 is exact in both types, so only a real equal to
    // one passes. For example, 0.999 returns false and is reported.
    return *number.as_real() == 1.0F;
}

// A value read through references, with the indirect object that holds it:
// the last object of the chain, or the holder of the value itself.
struct Located {
    // Null when the value resolves to nothing; `holder` is then the holder the search started
    // with.
    const pdf::Object* object = nullptr;
    PdfObjectId holder;
};

// Holds references to the document and the summary, both of which must outlive it. The depth limit
// is copied once from the limits. The de-duplication sets cover only the whole-document walk, so a
// used ExtGState can still produce both an "a used" and an "an" HTP finding.
class Inspection {
public:
    Inspection(const pdf::Document& document, const SafetyLimits& limits, GraphicsSummary& summary)
        : document_(document), depth_(limits.max_reference_depth), summary_(summary) {}

    // Any resolution error returns at once, so the checks after it are skipped for this
    // dictionary. The id is nullopt when the use's key names no object.
    PdfResult<void> used_extgstate(const ExtGStateUse& use) {
        const pdf::Dictionary& dictionary = use.dictionary;
        const std::optional<PdfObjectId> id = use.key.object_id();
        auto add = [&](std::vector<RuleFailure>& list, std::string text) { list.push_back({id, std::move(text)}); };

        TARN_TRY(const pdf::Object* tr, entry(dictionary, "TR"));
        // Any non-null /TR is reported, whatever its value.
        if (tr) add(summary_.transfer_functions, "used ExtGState dictionary contains /TR");
        TARN_TRY(const pdf::Object* tr2, entry(dictionary, "TR2"));
        // /TR2 is accepted only as the name /Default; any other value, including a function, is
        // reported.
        if (tr2 && !tr2->is_name("Default"))
            add(summary_.transfer_functions_2, "used ExtGState dictionary has /TR2 other than /Default");
        TARN_TRY(const pdf::Object* smask, entry(dictionary, "SMask"));
        if (smask && !smask->is_name("None"))
            add(summary_.extgstate_soft_masks, "used ExtGState dictionary has /SMask other than /None");
        TARN_TRY_VOID(inspect_blend_modes(dictionary, id));
        TARN_TRY_VOID(inspect_alpha(dictionary, "CA", "stroke", id, summary_.stroke_alpha));
        TARN_TRY_VOID(inspect_alpha(dictionary, "ca", "fill", id, summary_.fill_alpha));
        TARN_TRY(const pdf::Object* htp, entry(dictionary, "HTP"));
        if (htp) add(summary_.extgstate_htp, "a used ExtGState dictionary contains /HTP");
        // utf8_lossy keeps the message readable when the name's bytes are not valid UTF-8.
        TARN_TRY(const std::optional<std::string> intent, resolved_name(document_, dictionary, "RI", depth_));
        if (intent && !one_of(*intent, kRenderingIntents))
            add(summary_.rendering_intents, "used ExtGState dictionary uses rendering intent /" + utf8_lossy(*intent));
        return {};
    }

    // These findings carry no object id, because only the content context is known.
    void content_rendering_intents(const ContentExecutionSummary& content) {
        for (const auto& [name, context] : content.invalid_rendering_intents)
            summary_.rendering_intents.push_back(
                {std::nullopt, "content in " + context + " uses rendering intent /" + utf8_lossy(name)});
    }

    // A page that does not resolve to a dictionary is skipped without a finding.
    PdfResult<void> page_group(const PageEntry& page) {
        const pdf::Dictionary* dictionary = page.resolve(document_);
        if (dictionary == nullptr) return {};
        return inspect_group(*dictionary, "page", page.object_id());
    }

    // An XObject that resolves to nothing, or to neither a dictionary nor a stream, is skipped.
    PdfResult<void> invoked_xobject(const XObjectUse& use) {
        TARN_TRY(const pdf::Object* object, resolve_optional(document_, use.object, depth_));
        const pdf::Dictionary* dictionary = object ? object->dictionary_based() : nullptr;
        if (dictionary == nullptr) return {};
        const std::optional<PdfObjectId> id = use.key.object_id();
        TARN_TRY(const pdf::Object* smask, entry(*dictionary, "SMask"));
        if (smask) summary_.xobject_soft_masks.push_back({id, "invoked XObject dictionary contains /SMask"});
        TARN_TRY(const std::optional<std::string> subtype, resolved_name(document_, *dictionary, "Subtype", depth_));
        // Comparing the optional with "Form" is false when /Subtype is absent, so an XObject with
        // no subtype is labelled an image.
        return inspect_group(*dictionary, subtype == "Form" ? "invoked Form" : "invoked image", id);
    }

    // `pages_with_transparency` holds 1-based page numbers.
    PdfResult<void> pages_with_transparency(const ContentExecutionSummary& content,
                                            std::span<const PageEntry> pages) {
        // Numbers outside 1..pages.size() are skipped. For example, with two pages, number 3 is
        // ignored and number 1 maps to pages[0].
        for (const std::size_t number : content.pages_with_transparency) {
            if (number == 0 || number > pages.size()) continue;
            const PageEntry& page = pages[number - 1];
            const pdf::Dictionary* dictionary = page.resolve(document_);
            if (dictionary == nullptr) continue;
            TARN_TRY(const pdf::Object* group, entry(*dictionary, "Group"));
            bool blending_space = false;
            // A /Group that is not a dictionary counts the same as a missing one: no blending
            // space.
            if (group && group->as_dictionary()) {
                TARN_TRY(blending_space, has_blending_space(*group->as_dictionary()));
            }
            if (!blending_space)
                summary_.pages_with_transparency_missing_cs.push_back(
                    {page.object_id(), "page contains transparency without a /Group /CS blending colour space"});
        }
        return {};
    }

    /// Every indirect object once; inside it, every dictionary (a stream's
    /// included) and array, with a stack of our own bounded by the depth
    /// limit.
    PdfResult<void> inspect_all_halftones_and_extgstates(const DocumentDigest& digest) {
        // Counted before the walk, so that only the HTP entries the walk appends get sorted.
        const std::size_t used_htp = summary_.extgstate_htp.size();
        // An ExtGState is found by its /Type (read through a reference) or
        // as a resource; the walk also fails on nesting beyond the depth.
        const DigestQuery query{.keys = DigestQuery::bit("ExtGState"),
                                .type_names = DigestQuery::bit("ExtGState"),
                                .indirect_type = true,
                                .deeper_than = depth_};
        // Each entry pairs a container with its nesting level; the indirect object itself is level
        // 0.
        std::vector<std::pair<const pdf::Object*, std::size_t>> stack;
        const auto& objects = document_.objects();
        for (std::size_t index = 0; index < objects.size(); ++index) {
            // The digest can rule out objects cheaply. Skipped objects are never walked, so their
            // nesting is never checked against the depth limit either.
            if (!digest.may_match(index, query)) continue;
            const auto& [object_id, object] = objects[index];
            const PdfObjectId holder = PdfObjectId::from(object_id);
            // Resets the stack for each object; a failed walk returns before any reuse.
            stack.assign(1, {&object, 0});
            while (!stack.empty()) {
                const pdf::Object* current = stack.back().first;
                const std::size_t level = stack.back().second;
                stack.pop_back();
                // Scalars and references are not pushed, so the walk stays inside this one
                // indirect object; referenced objects are visited under their own index. Example
                // with depth_ 2: levels 0, 1 and 2 are walked, and a container at level 3 fails
                // the whole inspection.
                auto push = [&](const pdf::Object& child) -> PdfResult<void> {
                    if (!child.is_dictionary() && !child.is_stream() && !child.is_array()) return {};
                    if (level + 1 > depth_) return std::unexpected(depth_error(depth_));
                    stack.emplace_back(&child, level + 1);
                    return {};
                };
                // dictionary_based also yields a stream's dictionary, so stream dictionaries are
                // inspected and walked.
                if (const pdf::Dictionary* dictionary = current->dictionary_based()) {
                    TARN_TRY_VOID(inspect_dictionary(*dictionary, holder));
                    for (const pdf::DictEntry& child : dictionary->entries()) TARN_TRY_VOID(push(child.value));
                } else if (const pdf::Array* array = current->as_array()) {
                    for (const pdf::Object& child : *array) TARN_TRY_VOID(push(child));
                }
            }
        }
        // The walk's order within an object is the stack's; sorting keeps
        // reports stable. The used ExtGStates keep their recorded order.
        std::sort(summary_.extgstate_htp.begin() + static_cast<std::ptrdiff_t>(used_htp), summary_.extgstate_htp.end());
        // Each halftone list is filled only by this walk, so it is sorted whole; RuleFailure must
        // therefore be ordered.
        std::sort(summary_.halftone_types.begin(), summary_.halftone_types.end());
        std::sort(summary_.halftone_names.begin(), summary_.halftone_names.end());
        std::sort(summary_.halftone_transfer_functions.begin(), summary_.halftone_transfer_functions.end());
        return {};
    }


private:
    // Present, not null, resolved.
    PdfResult<const pdf::Object*> entry(const pdf::Dictionary& dictionary, std::string_view key) const {
        // Delegates to present_entry with this inspection's document and depth limit.
        return present_entry(document_, dictionary, key, depth_);
    }

    // Resolves first, so that the second walk below can follow references without checks. Example:
    // a reference to 5 0 that points to 7 0, which holds a dictionary, gives that dictionary with
    // holder 7 0.
    PdfResult<Located> locate(const pdf::Object& value, PdfObjectId holder) const {
        TARN_TRY(const pdf::Object* resolved, resolve_optional(document_, value, depth_));
        if (resolved == nullptr) return Located{nullptr, holder};
        // The chain resolved, so it is finite and every link exists.
        for (const pdf::Object* link = &value; link != nullptr && link->is_reference();) {
            const pdf::Reference& reference = *link->as_reference();
            holder = PdfObjectId::from(reference);
            link = document_.find(reference.id());
        }
        return Located{resolved, holder};
    }

    // Example: /Multiply lands only in blend_modes, which is the part 1 list; an unknown /Foo
    // lands in both lists.
    void blend_mode(const pdf::Name& name, std::optional<PdfObjectId> id) {
        if (one_of(name.bytes, kPdfA1BlendModes)) return;
        const std::string text = utf8_lossy(name.bytes);
        summary_.blend_modes.push_back({id, "used ExtGState dictionary has /BM /" + text + " outside PDF/A-1's allowed set"});
        if (!one_of(name.bytes, kBlendModes))
            summary_.blend_modes_pdfa2.push_back({id, "used ExtGState dictionary has unsupported blend mode /" + text});
    }

    // A name, or an array of names of which a viewer takes the first it
    // knows: every name must be acceptable.
    PdfResult<void> inspect_blend_modes(const pdf::Dictionary& dictionary, std::optional<PdfObjectId> id) {
        // A /BM that is neither a name nor an array records nothing; array elements that do not
        // resolve to names are skipped.
        TARN_TRY(const pdf::Object* bm, entry(dictionary, "BM"));
        if (bm == nullptr) return {};
        if (const pdf::Name* name = bm->as_name()) {
            blend_mode(*name, id);
        } else if (const pdf::Array* names = bm->as_array()) {
            for (const pdf::Object& element : *names) {
                TARN_TRY(const pdf::Object* value, resolve_optional(document_, element, depth_));
                if (value && value->as_name()) blend_mode(*value->as_name(), id);
            }
        }
        return {};
    }

    PdfResult<void> inspect_alpha(const pdf::Dictionary& dictionary, std::string_view key, std::string_view kind,
                                  std::optional<PdfObjectId> id, std::vector<RuleFailure>& list) {
        TARN_TRY(const pdf::Object* value, entry(dictionary, key));
        // Absent and non-numeric values are ignored, and 1 or 1.0 passes. For example, /CA 0.5
        // gives "stroke alpha 0.5 instead of 1".
        if (value == nullptr || !value->is_number() || is_one(*value)) return {};
        list.push_back({id, "used ExtGState dictionary has " + std::string(kind) + " alpha " + number_text(*value) +
                                " instead of 1"});
        return {};
    }

    // Blending spaces are names or arrays; anything else reads as absent.
    PdfResult<bool> has_blending_space(const pdf::Dictionary& group) const {
        // A /CS that is present but is neither a name nor an array yields false, the same as an
        // absent one.
        TARN_TRY(const pdf::Object* space, entry(group, "CS"));
        return space != nullptr && (space->is_name() || space->is_array());
    }

    // Every group with /S /Transparency is recorded; one that lacks a blending space is recorded a
    // second time, in the missing-CS list.
    PdfResult<void> inspect_group(const pdf::Dictionary& owner, std::string_view context,
                                  std::optional<PdfObjectId> id) {
        TARN_TRY(const pdf::Object* value, entry(owner, "Group"));
        const pdf::Dictionary* group = value ? value->as_dictionary() : nullptr;
        if (group == nullptr) return {};
        TARN_TRY(const std::optional<std::string> kind, resolved_name(document_, *group, "S", depth_));
        if (kind != "Transparency") return {};
        summary_.transparency_groups.push_back({id, std::string(context) + " contains a transparency group"});
        TARN_TRY(const bool blending_space, has_blending_space(*group));
        if (!blending_space)
            summary_.transparency_groups_missing_cs.push_back(
                {id, std::string(context) + " contains a transparency group without a /CS blending colour space"});
        return {};
    }

    // ExtGStates often lack /Type: a value of an /ExtGState resource
    // dictionary is one as well.
    PdfResult<void> inspect_dictionary(const pdf::Dictionary& dictionary, PdfObjectId holder) {
        // Two routes lead to an ExtGState: the dictionary's own /Type, and the values of its
        // /ExtGState resource entry. Both may reach the same dictionary; inspect_extgstate checks
        // it only once.
        TARN_TRY(const std::optional<std::string> type, resolved_name(document_, dictionary, "Type", depth_));
        if (type == "ExtGState") TARN_TRY_VOID(inspect_extgstate(dictionary, holder));
        // Read raw so that locate can follow the references and track the holder; entry() would
        // lose the holder.
        const pdf::Object* resources = dictionary.get("ExtGState");
        if (resources == nullptr) return {};
        TARN_TRY(const Located states, locate(*resources, holder));
        const pdf::Dictionary* named = states.object ? states.object->as_dictionary() : nullptr;
        if (named == nullptr) return {};
        for (const pdf::DictEntry& state : named->entries()) {
            TARN_TRY(const Located found, locate(state.value, states.holder));
            if (found.object && found.object->as_dictionary())
                TARN_TRY_VOID(inspect_extgstate(*found.object->as_dictionary(), found.holder));
        }
        return {};
    }

    PdfResult<void> inspect_extgstate(const pdf::Dictionary& dictionary, PdfObjectId holder) {
        // Found by its /Type and again as a resource: checked once.
        if (!extgstates_.insert(&dictionary).second) return {};
        TARN_TRY(const pdf::Object* htp, entry(dictionary, "HTP"));
        if (htp) summary_.extgstate_htp.push_back({holder, "an ExtGState dictionary contains /HTP"});
        // Read raw, like /ExtGState above, so the halftone's holder follows the reference chain.
        const pdf::Object* ht = dictionary.get("HT");
        if (ht == nullptr) return {};
        TARN_TRY(const Located halftone, locate(*ht, holder));
        // A halftone may be a dictionary or a stream; dictionary_based accepts both.
        const pdf::Dictionary* top = halftone.object ? halftone.object->dictionary_based() : nullptr;
        if (top == nullptr) return {};
        return inspect_halftones(*top, halftone.holder);
    }

    // One halftone waiting in the work list; level counts the type 5 nesting from the top
    // halftone.
    struct PendingHalftone {
        const pdf::Dictionary* dictionary;
        // The colourant it screens, for the entries of a type 5 halftone.
        std::optional<std::string> colorant;
        PdfObjectId holder;
        std::size_t level;
    };

    // The halftone and, for type 5, its colourants. A halftone shared by
    // several ExtGStates, or met again through a colourant, is checked once
    // per colourant role, which also ends loops between type 5 halftones.
    PdfResult<void> inspect_halftones(const pdf::Dictionary& top, PdfObjectId holder) {
        // The top halftone has no colourant, so it must not carry a transfer function.
        std::vector<PendingHalftone> pending{{&top, std::nullopt, holder, 0}};
        while (!pending.empty()) {
            PendingHalftone halftone = std::move(pending.back());
            pending.pop_back();
            // Keyed by dictionary and colourant together: the same dictionary seen under /Cyan and
            // under a spot colourant is checked twice, because the transfer-function rule differs
            // between those roles.
            if (!halftones_.insert({halftone.dictionary, halftone.colorant}).second) continue;
            const pdf::Dictionary& dictionary = *halftone.dictionary;
            TARN_TRY(const std::optional<std::int64_t> type,
                     resolved_integer(document_, dictionary, "HalftoneType", depth_));
            // An absent type records nothing here. For example, type 6 gives "/HalftoneType 6
            // instead of 1 or 5".
            if (type && *type != 1 && *type != 5)
                summary_.halftone_types.push_back(
                    {halftone.holder,
                     "a halftone dictionary has /HalftoneType " + std::to_string(*type) + " instead of 1 or 5"});
            TARN_TRY(const pdf::Object* name, entry(dictionary, "HalftoneName"));
            if (name) summary_.halftone_names.push_back({halftone.holder, "a halftone dictionary contains /HalftoneName"});
            TARN_TRY_VOID(inspect_transfer_function(halftone));
            // Also true when the type is absent, so only an explicit type 5 has its colourants
            // followed.
            if (type != 5) continue;
            for (const pdf::DictEntry& colorant : dictionary.entries()) {
                // Every other key is taken to name a colourant; values that do not resolve to a
                // dictionary or stream are skipped.
                if (one_of(colorant.key, kHalftoneKeys)) continue;
                TARN_TRY(const Located found, locate(colorant.value, halftone.holder));
                const pdf::Dictionary* screen = found.object ? found.object->dictionary_based() : nullptr;
                if (screen == nullptr) continue;
                // A type 5 chain nested deeper than the limit fails the whole inspection rather
                // than being cut short.
                if (halftone.level + 1 > depth_) return std::unexpected(depth_error(depth_));
                pending.push_back({screen, colorant.key, found.holder, halftone.level + 1});
            }
        }
        return {};
    }

    // Process colourants and halftones for no colourant must not carry a
    // transfer function; any other colourant (bar Default) must.
    PdfResult<void> inspect_transfer_function(const PendingHalftone& halftone) {
        // No colourant: must be absent. /Default: no check. A process colourant: must be absent.
        // Any other colourant: must be present. Examples: /Spot1 with no /TransferFunction gives
        // "a /Spot1 halftone has…", and a top halftone that has one gives "a halftone has…".
        TARN_TRY(const pdf::Object* function, entry(*halftone.dictionary, "TransferFunction"));
        const bool present = function != nullptr;
        bool invalid = false;
        if (!halftone.colorant) {
            invalid = present;
        } else if (*halftone.colorant == "Default") {
            return {};
        } else if (one_of(*halftone.colorant, kProcessColorants)) {
            invalid = present;
        } else {
            invalid = !present;
        }
        if (!invalid) return {};
        const std::string colorant = halftone.colorant ? " /" + utf8_lossy(*halftone.colorant) : std::string();
        summary_.halftone_transfer_functions.push_back(
            {halftone.holder, "a" + colorant + " halftone has an invalid /TransferFunction entry"});
        return {};
    }

    // depth_ bounds reference chains, container nesting and type 5 nesting alike.
    const pdf::Document& document_;
    std::size_t depth_;
    GraphicsSummary& summary_;
    // Dictionaries of the object model, which outlives the inspection.
    std::set<const pdf::Dictionary*> extgstates_;
    // Keyed by address plus colourant role; see inspect_halftones.
    std::set<std::pair<const pdf::Dictionary*, std::optional<std::string>>> halftones_;
};

}  // namespace

// The passes run in a fixed order, and the used-ExtGState HTP findings must come before the
// walk's, because the walk sorts only what it appends. The first error stops all later passes, and
// the summary keeps whatever was already appended.
PdfResult<void> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                        std::span<const PageEntry> pages, const SafetyLimits& limits, const DocumentDigest* digest,
                        GraphicsSummary& summary) {
    Inspection inspection(document, limits, summary);
    for (const ExtGStateUse& use : content.extgstates) TARN_TRY_VOID(inspection.used_extgstate(use));
    inspection.content_rendering_intents(content);
    for (const PageEntry& page : pages) TARN_TRY_VOID(inspection.page_group(page));
    for (const auto& [key, use] : content.xobjects) TARN_TRY_VOID(inspection.invoked_xobject(use));
    TARN_TRY_VOID(inspection.pages_with_transparency(content, pages));
    std::optional<DocumentDigest> own;
    // Builds a digest only when the caller gave none; the optional keeps it alive until the walk
    // below has finished.
    if (digest == nullptr) digest = &own.emplace(document);
    TARN_TRY_VOID(inspection.inspect_all_halftones_and_extgstates(*digest));
    return {};
}

}  // namespace graphics

namespace {

using GraphicsList = std::vector<RuleFailure> GraphicsSummary::*;
using ContentList = std::vector<RuleFailure> ContentExecutionSummary::*;
// Where a rule's findings come from at one level; monostate: not checked.
using Source = std::variant<std::monostate, GraphicsList, ContentList>;

// pdfa1 is read for part 1 and pdfa23 for every other part; a monostate column means the rule is
// not checked at that part.
struct GraphicsRule {
    std::string_view rule_id;
    Source pdfa1;
    Source pdfa23;
    // An output intent supplies the blending space these rows ask for.
    bool only_without_output_colour_space = false;
};

// Rule identifiers are taken from the declared table.
consteval std::string_view graphics_rule(std::string_view id) { return declared_rule(kGraphicsRules, id); }

using G = GraphicsSummary;
using C = ContentExecutionSummary;

// Rows are reported in table order. The CS rule appears twice so that group findings come before
// page findings, and both rows are skipped when an output intent supplies a colour space.
const GraphicsRule kGraphicsRows[] = {
    {graphics_rule("PDFA1B-EXTGSTATE-TR-001"), &G::transfer_functions, &G::transfer_functions},
    {graphics_rule("PDFA1B-EXTGSTATE-TR2-001"), &G::transfer_functions_2, &G::transfer_functions_2},
    {graphics_rule("PDFA1B-RENDERING-INTENT-001"), &G::rendering_intents, &G::rendering_intents},
    {graphics_rule("PDFA1B-EXTGSTATE-SMASK-001"), &G::extgstate_soft_masks, {}},
    {graphics_rule("PDFA1B-XOBJECT-SMASK-001"), &G::xobject_soft_masks, {}},
    {graphics_rule("PDFA1B-TRANSPARENCY-GROUP-001"), &G::transparency_groups, {}},
    {graphics_rule("PDFA1B-EXTGSTATE-BLEND-MODE-001"), &G::blend_modes, &G::blend_modes_pdfa2},
    {graphics_rule("PDFA1B-EXTGSTATE-STROKE-ALPHA-001"), &G::stroke_alpha, {}},
    {graphics_rule("PDFA1B-EXTGSTATE-FILL-ALPHA-001"), &G::fill_alpha, {}},
    // Groups first, then pages: two failures of one rule at most.
    {graphics_rule("PDFA1B-TRANSPARENCY-GROUP-CS-001"), {}, &G::transparency_groups_missing_cs, true},
    {graphics_rule("PDFA1B-TRANSPARENCY-GROUP-CS-001"), {}, &G::pages_with_transparency_missing_cs, true},
    {graphics_rule("PDFA1B-EXTGSTATE-HTP-001"), {}, &G::extgstate_htp},
    {graphics_rule("PDFA1B-HALFTONE-TYPE-001"), {}, &G::halftone_types},
    {graphics_rule("PDFA1B-HALFTONE-NAME-001"), {}, &G::halftone_names},
    {graphics_rule("PDFA1B-ICCBased-CMYK-OVERPRINT-001"), {}, &C::icc_cmyk_overprint},
    {graphics_rule("PDFA1B-CONTENT-RESOURCES-001"), {}, &C::inherited_resources},
    {graphics_rule("PDFA1B-HALFTONE-TRANSFER-FUNCTION-001"), {}, &G::halftone_transfer_functions},
};

// Returns null for monostate, and the caller then skips the row.
const std::vector<RuleFailure>* findings(const Source& source, const GraphicsSummary& summary,
                                         const ContentExecutionSummary& content) {
    if (const GraphicsList* list = std::get_if<GraphicsList>(&source)) return &(summary.**list);
    if (const ContentList* list = std::get_if<ContentList>(&source)) return &(content.**list);
    return nullptr;
}

// A single failure with no location, for findings that are not kept as lists.
void push_single(std::string_view rule_id, std::string message, ValidationFailures& failures) {
    failures.push(failure(rule_id, std::move(message), std::nullopt, FailureCategory::Conformance));
}

}  // namespace

// Does nothing when the profile maps to no PDF/A part. Part 1 reads the pdfa1 column, and any
// other part reads pdfa23.
void validate_graphics(const GraphicsSummary& summary, ValidationProfile profile,
                       const ContentExecutionSummary& content, const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures) {
    const std::optional<std::uint8_t> part = pdfa_part(profile);
    if (!part) return;
    // An empty string counts as no output colour space, so the CS rows still run for it.
    const bool has_output_colour_space = output_color_space && !output_color_space->empty();
    for (const GraphicsRule& rule : kGraphicsRows) {
        if (rule.only_without_output_colour_space && has_output_colour_space) continue;
        const std::vector<RuleFailure>* list = findings(*part == 1 ? rule.pdfa1 : rule.pdfa23, summary, content);
        if (list) aggregate_failures_with_location(*list, rule.rule_id, std::nullopt, failures);
    }

    if (!content.undefined_operators.empty()) {
        // The map's order is the byte order of the operator names.
        std::string listed;
        // Joined in the map's order, e.g. "op1: context1; op2: context2".
        for (const auto& [op, context] : content.undefined_operators) {
            if (!listed.empty()) listed += "; ";
            listed += utf8_lossy(op) + ": " + context;
        }
        push_single(graphics_rule("PDFA1B-CONTENT-OPERATOR-001"),
                    "content uses operators not defined by PDF 1.4: " + listed, failures);
    }
    // These contexts are single optional strings, so each rule yields at most one failure.
    if (content.inline_image_lzw_context)
        push_single(graphics_rule("PDFA1B-INLINE-IMAGE-LZW-001"),
                    *content.inline_image_lzw_context + " declares the forbidden LZW inline-image filter", failures);
    if (content.inline_image_interpolate_context)
        push_single(graphics_rule("PDFA1B-IMAGE-INTERPOLATE-001"),
                    *content.inline_image_interpolate_context +
                        " sets the forbidden true inline-image interpolation flag",
                    failures);
}

}  // namespace tarn
