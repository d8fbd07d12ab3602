/*
 * Checks every annotation on every page against PDF/A and PDF/UA-1 rules in two stages:
 * `annotations::inspect` drives one `Walk` over the pages, which sorts each offending annotation
 * into a named failure list of an `AnnotationSummary`, and the `validate_*` functions later turn
 * those lists into rule failures. A single `Walk` lives for the whole document, so its set of
 * visited object ids spans all pages, and an annotation shared by several pages is judged once, on
 * the first page that lists it. Page geometry (crop or media box, inherited through /Parent)
 * decides whether an annotation counts as shown for the PDF/UA tests.
 */
#include "tarn/interactive/annotations.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>

namespace tarn {

namespace {

// The PDF/A-1 subtypes; a PDF/A-2/3 file may also use those in the next table.
constexpr std::string_view kPdfA1Subtypes[] = {
    "Text",      "Link", "FreeText", "Line",  "Square", "Circle", "Highlight",   "Underline",
    "Squiggly", "StrikeOut", "Stamp", "Ink", "Popup",  "Widget", "PrinterMark", "TrapNet",
};
constexpr std::string_view kPdfA2Subtypes[] = {"Polygon", "PolyLine", "Caret", "FileAttachment", "Watermark", "Redact"};

// The Hidden bit of /F; it feeds only the PDF/UA "shown" test, while the PDF/A flag rule uses the
// mask below.
constexpr std::int64_t kHidden = 2;
// Invisible, Hidden, Print and NoView: only Print may be set.
constexpr std::int64_t kFlagMask = 0x27;
constexpr std::int64_t kPrint = 4;
constexpr double kSingleEpsilon = 1.1920929e-7;

// Linear search; the tables are short, so no sorted structure is needed.
bool in(std::string_view name, std::span<const std::string_view> set) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

using Box = std::array<double, 4>;

// Four numbers, normalised so that the first corner is the lower left.
PdfResult<std::optional<Box>> read_box(const pdf::Document& document, const pdf::Object* value,
                                       const SafetyLimits& limits) {
    // An absent key, a non-array, a wrong length or a non-number element all give an empty
    // optional rather than an error; only resolution failures propagate.
    if (!value) return std::optional<Box>();
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved || !(*resolved)->as_array() || (*resolved)->as_array()->size() != 4) return std::optional<Box>();
    Box box{};
    const pdf::Array& array = *(*resolved)->as_array();
    for (std::size_t i = 0; i < 4; ++i) {
        auto number = resolve_optional(document, array[i], limits.max_reference_depth);
        if (!number) return std::unexpected(number.error());
        if (!*number || !(*number)->number()) return std::optional<Box>();
        box[i] = *(*number)->number();
    }
    // Swapping per axis accepts boxes written with any two opposite corners, e.g. [10 20 0 5]
    // becomes {0, 5, 10, 20}.
    return std::optional<Box>(Box{std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
                                  std::max(box[1], box[3])});
}

// An attribute a page inherits from its ancestors in the page tree.
PdfResult<const pdf::Object*> inherited(const pdf::Document& document, const pdf::Dictionary& page,
                                        std::string_view key, const SafetyLimits& limits) {
    // Starts at the page itself, so its own entry wins over any ancestor's; the returned pointer
    // is the raw, unresolved entry, which read_box resolves.
    const pdf::Dictionary* node = &page;
    std::set<const pdf::Dictionary*> seen;
    // Stops at a null or non-dictionary parent, after max_reference_depth + 1 nodes, or on
    // revisiting a node, so a /Parent cycle ends with nullptr instead of looping.
    for (std::size_t depth = 0; node && depth <= limits.max_reference_depth && seen.insert(node).second; ++depth) {
        if (const pdf::Object* value = node->get(key)) return value;
        auto parent = present_entry(document, *node, "Parent", limits.max_reference_depth);
        if (!parent) return std::unexpected(parent.error());
        node = *parent ? (*parent)->as_dictionary() : nullptr;
    }
    return nullptr;
}

// Holds references to the document, the enclosing-element map and the limits, so it must not
// outlive them; call page() for each page, then take() once.
class Walk {
public:
    Walk(const pdf::Document& document, bool catalog_contains_lang,
         const std::map<PdfObjectId, EnclosingElement>& enclosing, const SafetyLimits& limits)
        : document_(document), catalog_lang_(catalog_contains_lang), enclosing_(enclosing), limits_(limits) {}

    // A page that does not resolve, or has no /Annots array, contributes nothing and is not an
    // error.
    PdfResult<void> page(const PageEntry& entry, std::size_t number) {
        const pdf::Dictionary* page = entry.resolve(document_);
        if (!page) return {};
        auto annots = present_entry(document_, *page, "Annots", depth());
        if (!annots) return std::unexpected(annots.error());
        if (!*annots || !(*annots)->as_array()) return {};
        auto crop = inherited(document_, *page, "CropBox", limits_);
        if (!crop) return std::unexpected(crop.error());
        // Falls back to MediaBox only when no CropBox exists anywhere up the tree; if neither
        // gives a valid box, crop_box is empty and outside() treats every annotation as inside.
        if (!*crop) {
            crop = inherited(document_, *page, "MediaBox", limits_);
            if (!crop) return std::unexpected(crop.error());
        }
        auto crop_box = read_box(document_, *crop, limits_);
        if (!crop_box) return std::unexpected(crop_box.error());

        bool any = false;
        const pdf::Array& list = *(*annots)->as_array();
        // The index i in the context counts every array entry, including ones that are not
        // dictionaries, so it matches the position in /Annots.
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto resolved = resolve_optional(document_, list[i], depth());
            if (!resolved) return std::unexpected(resolved.error());
            const pdf::Dictionary* annotation = *resolved ? (*resolved)->as_dictionary() : nullptr;
            if (!annotation) continue;
            // Set before the visited check, so a page whose annotations were all already seen on
            // an earlier page still needs /Tabs /S.
            any = true;
            std::optional<PdfObjectId> id;
            if (const pdf::Reference* r = list[i].as_reference()) id = PdfObjectId::from(*r);
            // Only indirect annotations can be deduplicated; a direct dictionary has no id and is
            // inspected each time it appears.
            if (id && !visited_.insert(*id).second) continue;
            const std::string context = "annotation " + std::to_string(i) + " on page " + std::to_string(number);
            if (auto r = inspect_annotation(*annotation, id, context, *crop_box); !r) return r;
        }
        if (any) {
            auto tabs = present_entry(document_, *page, "Tabs", depth());
            if (!tabs) return std::unexpected(tabs.error());
            if (!*tabs || !(*tabs)->is_name("S"))
                summary_.pages_missing_tabs.push_back(
                    {entry.object_id(), "page " + std::to_string(number) + " has annotations but no /Tabs /S"});
        }
        return {};
    }

    // Moves the summary out, leaving the walk's summary in a moved-from state; call it only after
    // the last page.
    AnnotationSummary take() { return std::move(summary_); }

private:
    std::size_t depth() const { return limits_.max_reference_depth; }

    static void record(std::vector<RuleFailure>& list, std::optional<PdfObjectId> id, const std::string& context,
                       std::string_view detail) {
        list.push_back({id, context + " " + std::string(detail)});
    }

    PdfResult<bool> non_empty_string(const pdf::Dictionary& dictionary, std::string_view key) {
        auto value = present_entry(document_, dictionary, key, depth());
        if (!value) return std::unexpected(value.error());
        // False for an absent key, a non-string value or an empty string.
        return *value && (*value)->as_string() && !(*value)->as_string()->bytes.empty();
    }

    // A missing crop box or an unreadable /Rect counts as inside; comparisons are strict, so a
    // rectangle touching the crop edge, e.g. Rect [0 0 10 10] against crop [10 0 20 10], is still
    // inside.
    PdfResult<bool> outside(const pdf::Dictionary& annotation, const std::optional<Box>& crop) {
        if (!crop) return false;
        auto rect = read_box(document_, annotation.get("Rect"), limits_);
        if (!rect) return std::unexpected(rect.error());
        if (!*rect) return false;
        const Box& r = **rect;
        const Box& c = *crop;
        return r[2] < c[0] || r[0] > c[2] || r[3] < c[1] || r[1] > c[3];
    }

    // The field type of a widget, inherited through its field parents.
    PdfResult<std::optional<std::string>> field_type(const pdf::Dictionary& widget) {
        // Begins at the widget itself, which may be merged with its field, then climbs /Parent
        // with the same depth and cycle guards as inherited(); no /FT anywhere gives an empty
        // optional.
        const pdf::Dictionary* node = &widget;
        std::set<const pdf::Dictionary*> seen;
        for (std::size_t level = 0; node && level <= depth() && seen.insert(node).second; ++level) {
            auto type = resolved_name(document_, *node, "FT", depth());
            if (!type) return std::unexpected(type.error());
            if (*type) return *type;
            auto parent = present_entry(document_, *node, "Parent", depth());
            if (!parent) return std::unexpected(parent.error());
            node = *parent ? (*parent)->as_dictionary() : nullptr;
        }
        return std::optional<std::string>();
    }

    PdfResult<void> inspect_annotation(const pdf::Dictionary& annotation, std::optional<PdfObjectId> id,
                                       const std::string& context, const std::optional<Box>& crop) {
        auto subtype = resolved_name(document_, annotation, "Subtype", depth());
        if (!subtype) return std::unexpected(subtype.error());
        // A missing /Subtype becomes the empty name, which is in neither table, so it lands in
        // both invalid lists.
        const std::string name = subtype->value_or("");
        const bool pdfa1_subtype = subtype->has_value() && in(name, kPdfA1Subtypes);
        if (!pdfa1_subtype) record(summary_.invalid_subtypes, id, context, "has a missing or forbidden /Subtype");
        // The PDF/A-2/3 list gets only subtypes outside both tables, e.g. Polygon fails PDF/A-1
        // but passes PDF/A-2.
        if (!pdfa1_subtype && !(subtype->has_value() && in(name, kPdfA2Subtypes)))
            record(summary_.invalid_subtypes_pdfa2, id, context, "has a missing or forbidden /Subtype");

        auto flags_entry = present_entry(document_, annotation, "F", depth());
        if (!flags_entry) return std::unexpected(flags_entry.error());
        // A value that is no integer sets no flag.
        const bool has_flags = *flags_entry != nullptr;
        // A present but non-integer /F still sets has_flags, so with flags 0 it fails the mask
        // test below.
        const std::int64_t flags =
            has_flags && (*flags_entry)->as_integer() ? *(*flags_entry)->as_integer() : std::int64_t{0};
        const bool hidden = (flags & kHidden) != 0;

        if (auto r = pdfua_tests(annotation, id, context, name, hidden, crop); !r) return r;

        auto opacity = present_entry(document_, annotation, "CA", depth());
        if (!opacity) return std::unexpected(opacity.error());
        // A /CA that is not a number compares unequal to 1.0 and is recorded too.
        if (*opacity && (*opacity)->number() != 1.0) record(summary_.invalid_opacities, id, context, "has /CA other than 1");

        // Only the Print bit may be set among the masked bits; e.g. /F 4 passes, /F 6 (Print and
        // Hidden) fails, and /F 132 passes because the Locked bit lies outside the mask.
        if (has_flags && (flags & kFlagMask) != kPrint) {
            record(summary_.invalid_flags, id, context, "is not printable or is hidden, invisible, or not viewable");
            record(summary_.invalid_flags_pdfa2, id, context, "has invalid PDF/A-2/3 annotation flags");
        }
        // Popup annotations are exempt; a missing /F is recorded in the PDF/A-1 invalid list as
        // well as the PDF/A-2/3 missing list.
        if (!has_flags && name != "Popup") {
            record(summary_.missing_flags_pdfa2, id, context, "has no required /F annotation flags");
            record(summary_.invalid_flags, id, context, "has no required /F annotation flags");
        }
        if (contains_key(annotation, "C") || contains_key(annotation, "IC"))
            record(summary_.color_uses, id, context, "contains /C or /IC");
        return appearance(annotation, id, context, name);
    }

    PdfResult<void> appearance(const pdf::Dictionary& annotation, std::optional<PdfObjectId> id,
                               const std::string& context, const std::string& subtype) {
        auto ap = present_entry(document_, annotation, "AP", depth());
        if (!ap) return std::unexpected(ap.error());
        if (!*ap) {
            // A rectangle of zero width and height, within the tolerance, needs no /AP under
            // PDF/A-2/3; e.g. Rect [5 5 5 5] is not recorded.
            auto zero = annotations::zero_annotation_rect(document_, annotation, kSingleEpsilon, limits_);
            if (!zero) return std::unexpected(zero.error());
            if (!*zero) record(summary_.missing_appearances_pdfa2, id, context, "has no required /AP appearance dictionary");
            // Without /AP there is no normal appearance to judge.
            return {};
        }
        // An /AP that is not a dictionary leaves normal null, so it fails whichever
        // normal-appearance test applies below.
        const pdf::Dictionary* dictionary = (*ap)->as_dictionary();
        if (dictionary && std::any_of(dictionary->entries().begin(), dictionary->entries().end(),
                                      [](const pdf::DictEntry& e) { return e.key != "N"; }))
            record(summary_.invalid_appearance_entries, id, context, "has an /AP dictionary with entries other than only /N");
        const pdf::Object* normal = nullptr;
        if (dictionary) {
            auto n = present_entry(document_, *dictionary, "N", depth());
            if (!n) return std::unexpected(n.error());
            normal = *n;
        }
        bool button = false;
        if (subtype == "Widget") {
            auto type = field_type(annotation);
            if (!type) return std::unexpected(type.error());
            // An unknown field type compares unequal to "Btn", so such a widget gets the stream
            // test for other annotations.
            button = *type == "Btn";
        }
        if (button) {
            // A button needs /N to be a nonempty dictionary of appearance states, each resolving
            // to a stream; the loop stops at the first state that does not.
            const pdf::Dictionary* states = normal ? normal->as_dictionary() : nullptr;
            bool valid = states && !states->empty();
            for (std::size_t i = 0; valid && i < states->entries().size(); ++i) {
                auto state = resolve_optional(document_, states->entries()[i].value, depth());
                if (!state) return std::unexpected(state.error());
                valid = *state && (*state)->is_stream();
            }
            if (!valid)
                record(summary_.invalid_button_appearances, id, context,
                       "is a button Widget whose normal appearance is not a nonempty subdictionary");
        } else if (!normal || !normal->is_stream()) {
            record(summary_.invalid_other_appearances, id, context, "has a normal appearance that is not a stream");
        }
        return {};
    }

    PdfResult<void> pdfua_tests(const pdf::Dictionary& annotation, std::optional<PdfObjectId> id,
                                const std::string& context, const std::string& subtype, bool hidden,
                                const std::optional<Box>& crop) {
        // Only indirect annotations can be found in the enclosing-element map, so a direct
        // annotation always counts as untagged.
        const EnclosingElement* element = nullptr;
        if (id)
            if (auto it = enclosing_.find(*id); it != enclosing_.end()) element = &it->second;
        auto is_outside = outside(annotation, crop);
        if (!is_outside) return std::unexpected(is_outside.error());
        // Shown means not Hidden and overlapping the crop box; the Invisible and NoView bits are
        // not considered here.
        const bool shown = !hidden && !*is_outside;
        auto contents = non_empty_string(annotation, "Contents");
        if (!contents) return std::unexpected(contents.error());

        if (subtype == "PrinterMark") {
            // A PrinterMark is recorded only when it is both shown and part of the logical
            // structure; no further tests apply to it.
            if (shown && element)
                record(summary_.printer_mark_annotations, id, context,
                       "is a visible, in-crop-box PrinterMark annotation included in logical structure");
            return {};
        }
        if (subtype == "Link") {
            // Link tests run whether or not the link is shown, and Link annotations skip the
            // generic Annot tests below.
            if (!element || element->standard_type != StructureType::Link)
                record(summary_.links_not_nested_in_link, id, context, "is not nested within a Link structure element");
            if (!*contents)
                record(summary_.links_missing_contents, id, context,
                       "does not include a non-empty /Contents alternate description");
            return {};
        }
        // Widgets are left to the form rules and get none of the tests below.
        if (subtype == "Widget") return {};
        // A shown TrapNet is recorded and then falls through to the generic tagging and
        // description tests.
        if (subtype == "TrapNet" && shown)
            record(summary_.trapnet_annotations, id, context, "is a visible, in-crop-box TrapNet annotation");
        if (!shown) return {};
        if (!element || element->standard_type != StructureType::Annot)
            record(summary_.annotations_not_nested_in_annot, id, context, "is not nested within an Annot structure element");
        // A non-empty /Contents on the annotation, or an /Alt on its enclosing element, satisfies
        // the rule.
        if (!(element && element->has_alt) && !*contents)
            record(summary_.annotations_missing_contents_or_alt, id, context,
                   "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its enclosing structure "
                   "element");
        // Runs only when the catalog has no /Lang and the annotation has a /Contents key, even an
        // empty one; a string /Lang on the annotation or a /Lang on its structure element
        // suffices.
        if (contains_key(annotation, "Contents") && !catalog_lang_) {
            auto own = present_entry(document_, annotation, "Lang", depth());
            if (!own) return std::unexpected(own.error());
            const bool language = (*own && (*own)->as_string()) || (element && element->has_lang);
            if (!language)
                record(summary_.contents_language_failures, id, context,
                       "has /Contents without a tagged-structure or catalog /Lang");
        }
        return {};
    }

    const pdf::Document& document_;
    bool catalog_lang_;
    const std::map<PdfObjectId, EnclosingElement>& enclosing_;
    const SafetyLimits& limits_;
    AnnotationSummary summary_;
    // Object ids already inspected, across all pages of the walk.
    std::set<PdfObjectId> visited_;
};

using A = AnnotationSummary;
using List = std::vector<RuleFailure> AnnotationSummary::*;

}  // namespace

namespace annotations {

// A /Rect that cannot be read counts as not zero, so such an annotation still needs /AP.
PdfResult<bool> zero_annotation_rect(const pdf::Document& document, const pdf::Dictionary& annotation,
                                     double epsilon, const SafetyLimits& limits) {
    auto rect = read_box(document, annotation.get("Rect"), limits);
    if (!rect) return std::unexpected(rect.error());
    if (!*rect) return false;
    const Box& r = **rect;
    return std::fabs(r[2] - r[0]) <= epsilon && std::fabs(r[3] - r[1]) <= epsilon;
}

PdfResult<AnnotationSummary> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                     bool catalog_contains_lang,
                                     const std::map<PdfObjectId, EnclosingElement>& enclosing,
                                     const SafetyLimits& limits) {
    // Pages are numbered from 1 in messages; the first error aborts the whole inspection and
    // discards partial results.
    Walk walk(document, catalog_contains_lang, enclosing, limits);
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (auto r = walk.page(pages[i], i + 1); !r) return std::unexpected(r.error());
    return walk.take();
}

}  // namespace annotations

namespace {

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view annotation_rule(std::string_view id) { return declared_rule(kAnnotationRules, id); }
// Evaluated at compile time against the declared table, so each identifier used below is looked up
// in its table during compilation.
consteval std::string_view ua_rule(std::string_view id) { return declared_rule(kPdfUaAnnotationRules, id); }

}  // namespace

void validate_annotations(const AnnotationSummary& summary, ValidationProfile profile,
                          const std::optional<std::string>& output_color_space, ValidationFailures& failures) {
    // Profiles without a PDF/A part check none of these rules.
    const auto part = pdfa_part(profile);
    if (!part) return;
    const bool pdfa1 = *part == 1;
    // Each row names one rule and the summary list it reads at PDF/A-1 and at PDF/A-2/3; a null
    // member pointer means the rule does not apply at that level.
    struct Row {
        std::string_view rule_id;
        List pdfa1;
        List pdfa23;
    };
    const Row rows[] = {
        {annotation_rule("PDFA1B-ANNOTATION-SUBTYPE-001"), &A::invalid_subtypes, &A::invalid_subtypes_pdfa2},
        {annotation_rule("PDFA1B-ANNOTATION-OPACITY-001"), &A::invalid_opacities, nullptr},
        {annotation_rule("PDFA1B-ANNOTATION-FLAGS-001"), &A::invalid_flags, &A::invalid_flags_pdfa2},
        {annotation_rule("PDFA1B-ANNOTATION-FLAGS-PRESENT-001"), nullptr, &A::missing_flags_pdfa2},
        {annotation_rule("PDFA1B-ANNOTATION-AP-REQUIRED-001"), nullptr, &A::missing_appearances_pdfa2},
        {annotation_rule("PDFA1B-ANNOTATION-AP-ENTRIES-001"), &A::invalid_appearance_entries,
         &A::invalid_appearance_entries},
        {annotation_rule("PDFA1B-WIDGET-BUTTON-APPEARANCE-001"), &A::invalid_button_appearances,
         &A::invalid_button_appearances},
        {annotation_rule("PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001"), &A::invalid_other_appearances,
         &A::invalid_other_appearances},
    };
    // E.g. under PDF/A-2 the opacity row is skipped and the flags-present row reads
    // missing_flags_pdfa2, while under PDF/A-1 the reverse holds.
    for (const Row& row : rows)
        if (List list = pdfa1 ? row.pdfa1 : row.pdfa23) aggregate_failures(summary.*list, row.rule_id, failures);
    // The colour rule is PDF/A-1 only and is skipped only when the output colour space is exactly
    // "RGB "; an absent colour space also triggers it.
    if (pdfa1 && output_color_space != "RGB ")
        aggregate_failures(summary.color_uses, annotation_rule("PDFA1B-ANNOTATION-COLOR-001"), failures);
}

// Applies the PDF/UA-1 annotation rules in the table's order, each without a location.
void validate_pdfua_annotations(const AnnotationSummary& summary, ValidationFailures& failures) {
    const std::pair<std::string_view, List> rules[] = {
        {ua_rule("PDFUA1-ANNOTATION-ANNOT-TAG-001"), &A::annotations_not_nested_in_annot},
        {ua_rule("PDFUA1-LINK-LINK-TAG-001"), &A::links_not_nested_in_link},
        {ua_rule("PDFUA1-LINK-CONTENTS-001"), &A::links_missing_contents},
        {ua_rule("PDFUA1-ANNOTATION-CONTENTS-ALT-001"), &A::annotations_missing_contents_or_alt},
        {ua_rule("PDFUA1-TRAPNET-ANNOTATION-001"), &A::trapnet_annotations},
        {ua_rule("PDFUA1-PRINTER-MARK-ARTIFACT-001"), &A::printer_mark_annotations},
        {ua_rule("PDFUA1-PAGE-TABS-001"), &A::pages_missing_tabs},
    };
    for (const auto& [rule_id, list] : rules) aggregate_failures_with_location(summary.*list, rule_id, std::nullopt, failures);
}

}  // namespace tarn
