/*
 * Gathers the form findings of a document into a FormSummary, which the validate functions at the
 * end turn into failures under declared rule identifiers. FormInspector first checks the catalog
 * /AcroForm (its /NeedAppearances, its XFA, and each field's /TU against the language sources) and
 * then each page's Widget annotations (Form nesting, /TU or /Alt, appearance dictionary). Its
 * summary and its set of visited annotations live across all these calls, so forms::inspect runs
 * acro_form before the pages and calls take once at the end. Walking the field tree and reading
 * XFA are exposed separately in forms.
 */
#include "tarn/interactive/forms.hpp"

#include <limits>
#include <set>
#include <utility>

#include "tarn/core/pdf_text.hpp"
#include "tarn/interactive/annotations.hpp"
#include "tarn/syntax/xml_safety.hpp"
#include "tarn/xmp/xml_tree.hpp"

namespace tarn {

namespace {

// A widget drawn from nothing needs no appearance; only a rectangle that is
// zero in double precision counts as nothing here.
constexpr double kDoubleEpsilon = std::numeric_limits<double>::epsilon();

// True only when the key is present, resolves to a string, and that string has at least one byte.
// A missing key or a value of another type gives false; resolution errors are passed on.
PdfResult<bool> non_empty_string(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                 std::string_view key, const SafetyLimits& limits) {
    auto value = present_entry(document, dictionary, key, limits.max_reference_depth);
    if (!value) return std::unexpected(value.error());
    return *value && (*value)->as_string() && !(*value)->as_string()->bytes.empty();
}

// The character data an element holds directly, joined.
std::string element_text(const xml::Node& element) {
    // Only direct Text children count, so text inside nested elements is not included.
    std::string text;
    for (const xml::Node* child : element.children)
        if (child->kind == xml::NodeKind::Text) text += child->text;
    return text;
}

// Any packet that cannot be read is reported as not dynamic. This covers invalid UTF-8, a failed
// preflight, a failed parse and a tree that is too deep. Only an element named dynamicRender whose
// direct text is exactly "required" makes it dynamic, so " required" with a leading space does not
// match.
bool xfa_text_is_dynamic(std::string_view text) {
    if (!is_valid_utf8(text)) return false;
    // A refused packet (a DTD, a declaration out of place, too deep) is
    // refused before the parser could expand anything.
    if (preflight_xml_depth(text)) return false;
    auto parsed = xml::parse(text, bounded_parsing_options());
    if (!parsed) return false;
    const xml::Node& root = (*parsed)->root();
    if (validate_xml_depth(
            root, [](const xml::Node& n) -> const std::vector<const xml::Node*>& { return n.children; },
            [](const xml::Node& n) { return n.is_element(); }))
        return false;
    // An explicit stack visits every node without recursing, so depth is bounded by the check
    // above rather than by the call stack.
    std::vector<const xml::Node*> pending{&root};
    while (!pending.empty()) {
        const xml::Node* node = pending.back();
        pending.pop_back();
        if (node->is_element() && node->name == "dynamicRender" && element_text(*node) == "required") return true;
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
    return false;
}

// Shares one summary and one visited set across acro_form and every page call. It holds the
// document, map and limits by reference, so it must not outlive them.
class FormInspector {
public:
    FormInspector(const pdf::Document& document, bool catalog_contains_lang,
                  const std::map<PdfObjectId, EnclosingElement>& enclosing, const SafetyLimits& limits)
        : document_(document), catalog_lang_(catalog_contains_lang), enclosing_(enclosing), limits_(limits) {}

    // A missing catalog, or a missing or non-dictionary /AcroForm, records nothing. Findings carry
    // an object id only when /AcroForm is an indirect reference.
    PdfResult<void> acro_form() {
        auto catalog = resolve_catalog(document_, depth());
        if (!catalog) return std::unexpected(catalog.error());
        if (!*catalog) return {};
        const pdf::Object* entry = (*catalog)->dictionary->get("AcroForm");
        if (!entry) return {};
        auto resolved = resolve_optional(document_, *entry, depth());
        if (!resolved) return std::unexpected(resolved.error());
        const pdf::Dictionary* form = *resolved ? (*resolved)->dictionary_based() : nullptr;
        if (!form) return {};
        std::optional<PdfObjectId> id;
        if (const pdf::Reference* r = entry->as_reference()) id = PdfObjectId::from(*r);

        auto need = present_entry(document_, *form, "NeedAppearances", depth());
        if (!need) return std::unexpected(need.error());
        // Only an explicit boolean false passes. Both true and a non-boolean value such as the
        // integer 0 are recorded, while an absent entry records nothing.
        if (*need && !((*need)->as_bool() && !*(*need)->as_bool()))
            summary_.invalid_need_appearances.push_back(
                {id, "the catalog AcroForm has /NeedAppearances true or a non-boolean value"});

        if (const pdf::Object* xfa = form->get("XFA")) {
            auto dynamic = forms::xfa_is_dynamic(document_, *xfa, limits_);
            if (!dynamic) return std::unexpected(dynamic.error());
            if (*dynamic) summary_.dynamic_xfa_forms.push_back({id, "the catalog AcroForm contains dynamic XFA"});
        }

        // Every field the walk visits goes to field_language, and the first error from it ends the
        // walk.
        return forms::walk_fields(document_, *form, limits_,
                                  [this](const pdf::Dictionary& field, std::optional<PdfObjectId> field_id,
                                         const std::string& context) { return field_language(field, field_id, context); });
    }

    // `number` is the one-based page number used in messages, while `i` in the context stays the
    // zero-based index within /Annots. A page that does not resolve, or has no /Annots array, is
    // skipped. Entries that are not dictionaries are also skipped.
    PdfResult<void> page(const PageEntry& entry, std::size_t number) {
        const pdf::Dictionary* page = entry.resolve(document_);
        if (!page) return {};
        auto annots = present_entry(document_, *page, "Annots", depth());
        if (!annots) return std::unexpected(annots.error());
        if (!*annots || !(*annots)->as_array()) return {};
        const pdf::Array& list = *(*annots)->as_array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto resolved = resolve_optional(document_, list[i], depth());
            if (!resolved) return std::unexpected(resolved.error());
            const pdf::Dictionary* annotation = *resolved ? (*resolved)->as_dictionary() : nullptr;
            if (!annotation) continue;
            std::optional<PdfObjectId> id;
            if (const pdf::Reference* r = list[i].as_reference()) id = PdfObjectId::from(*r);
            // An annotation reached by reference from several pages is inspected under the first
            // page only. Direct annotations have no id, so they are never treated as repeats.
            if (id && !visited_annotations_.insert(*id).second) continue;
            auto subtype = resolved_name(document_, *annotation, "Subtype", depth());
            if (!subtype) return std::unexpected(subtype.error());
            if (*subtype != "Widget") continue;
            const std::string context = "Widget annotation " + std::to_string(i) + " on page " + std::to_string(number);
            if (auto r = widget(*annotation, id, context); !r) return r;
        }
        return {};
    }

    FormSummary take() { return std::move(summary_); }

private:
    std::size_t depth() const { return limits_.max_reference_depth; }

    // Only annotations reached by reference can be found in the enclosing map; direct ones always
    // give nullptr.
    const EnclosingElement* element_of(std::optional<PdfObjectId> id) const {
        if (!id) return nullptr;
        auto it = enclosing_.find(*id);
        return it == enclosing_.end() ? nullptr : &it->second;
    }

    // Nothing is recorded when /TU is absent or the catalog has /Lang. Otherwise the field needs
    // an enclosing element with its own language, so a field with no object id always fails.
    PdfResult<void> field_language(const pdf::Dictionary& field, std::optional<PdfObjectId> id,
                                   const std::string& context) {
        auto tu = present_entry(document_, field, "TU", depth());
        if (!tu) return std::unexpected(tu.error());
        if (!*tu || catalog_lang_) return {};
        const EnclosingElement* element = element_of(id);
        if (!(element && element->has_lang))
            summary_.tu_language_failures.push_back(
                {id, context + " has /TU without an associated structure or catalog /Lang"});
        return {};
    }

    // The widget's own /TU or the first one up its field ancestry. The
    // climb stops at the depth limit: many widgets under one long chain
    // would otherwise each pay for all of it.
    PdfResult<bool> has_non_empty_tu(const pdf::Dictionary& widget) {
        // The loop allows depth()+1 dictionaries: the widget plus depth() ancestors.
        const pdf::Dictionary* node = &widget;
        std::set<PdfObjectId> visited;
        for (std::size_t level = 0; node && level <= depth(); ++level) {
            auto tu = non_empty_string(document_, *node, "TU", limits_);
            if (!tu) return std::unexpected(tu.error());
            if (*tu) return true;
            const pdf::Object* parent = node->get("Parent");
            if (!parent) return false;
            // A /Parent reference seen before means a cycle, and the climb ends with no /TU found.
            // Direct parents are not tracked, but the level bound still stops the climb.
            if (const pdf::Reference* r = parent->as_reference(); r && !visited.insert(PdfObjectId::from(*r)).second)
                return false;
            auto resolved = resolve_optional(document_, *parent, depth());
            if (!resolved) return std::unexpected(resolved.error());
            node = *resolved ? (*resolved)->dictionary_based() : nullptr;
        }
        return false;
    }

    // The three checks are independent, so one widget can add to all three lists.
    PdfResult<void> widget(const pdf::Dictionary& annotation, std::optional<PdfObjectId> id,
                           const std::string& context) {
        const EnclosingElement* element = element_of(id);
        if (!element || element->standard_type != StructureType::Form)
            summary_.widgets_not_nested_in_form.push_back(
                {id, context + " is not nested within a Form structure element"});
        // An /Alt on the enclosing element is enough, and the /TU climb then never runs.
        if (!(element && element->has_alt)) {
            auto tu = has_non_empty_tu(annotation);
            if (!tu) return std::unexpected(tu.error());
            if (!*tu)
                summary_.widgets_missing_tu_or_alt.push_back(
                    {id, context + " has neither a non-empty inherited /TU entry nor a non-empty /Alt entry in its "
                                   "enclosing structure element"});
        }
        auto ap = present_entry(document_, annotation, "AP", depth());
        if (!ap) return std::unexpected(ap.error());
        // A missing /AP, or one that is not a dictionary, is forgiven only when /Rect has zero
        // width and height.
        if (!*ap || !(*ap)->as_dictionary()) {
            auto zero = annotations::zero_annotation_rect(document_, annotation, kDoubleEpsilon, limits_);
            if (!zero) return std::unexpected(zero.error());
            if (!*zero) summary_.widgets_without_appearances.push_back({id, context + " has no appearance dictionary"});
        }
        return {};
    }

    const pdf::Document& document_;
    bool catalog_lang_;
    const std::map<PdfObjectId, EnclosingElement>& enclosing_;
    const SafetyLimits& limits_;
    FormSummary summary_;
    // Kept across pages so that repeated references are inspected once.
    std::set<PdfObjectId> visited_annotations_;
};

}  // namespace

namespace forms {

// Form-level checks run first, then pages numbered from 1. The first error ends the inspection,
// and the partial summary is dropped.
PdfResult<FormSummary> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                               bool catalog_contains_lang,
                               const std::map<PdfObjectId, EnclosingElement>& enclosing,
                               const SafetyLimits& limits) {
    FormInspector inspector(document, catalog_contains_lang, enclosing, limits);
    if (auto r = inspector.acro_form(); !r) return std::unexpected(r.error());
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (auto r = inspector.page(pages[i], i + 1); !r) return std::unexpected(r.error());
    return inspector.take();
}

// Walks depth first and hands each field to `visit` with a context such as "AcroForm field 2 child
// 0". A missing or non-array /Fields is an empty walk.
PdfResult<void> walk_fields(const pdf::Document& document, const pdf::Dictionary& acro_form,
                            const SafetyLimits& limits, const FieldVisitor& visit) {
    const std::size_t max_depth = limits.max_reference_depth;
    auto fields = present_entry(document, acro_form, "Fields", max_depth);
    if (!fields) return std::unexpected(fields.error());
    if (!*fields || !(*fields)->as_array()) return {};

    // One frame per /Kids array being walked, so neither a deep tree nor a
    // wide one costs more than its path in memory.
    struct Frame {
        const pdf::Array* kids;
        std::size_t next;
        std::string prefix;
        std::size_t depth;
    };
    std::vector<Frame> stack;
    stack.push_back({(*fields)->as_array(), 0, "AcroForm field ", 0});
    std::set<PdfObjectId> visited;
    // Fields sharing one large /Kids array would otherwise cost the square
    // of its size.
    std::size_t steps = 0;
    while (!stack.empty()) {
        // Index, depth and context are copied out of the frame before anything is pushed, since
        // push_back may reallocate the stack and leave `top` dangling.
        Frame& top = stack.back();
        if (top.next >= top.kids->size()) {
            stack.pop_back();
            continue;
        }
        const std::size_t index = top.next++;
        const pdf::Object& value = (*top.kids)[index];
        const std::size_t depth = top.depth;
        std::string context = top.prefix + std::to_string(index);
        // Top-level entries are at depth 0, so the error comes from a kid max_depth+1 levels below
        // /Fields.
        if (depth > max_depth) return std::unexpected(PdfError(PdfError::ReferenceDepth{max_depth}));
        // Counts every kid entry examined, including repeats and non-dictionaries, against the
        // object-count limit.
        if (++steps > limits.max_object_count)
            return std::unexpected(PdfError(PdfError::TooManyObjects{steps, limits.max_object_count}));
        auto resolved = resolve_optional(document, value, max_depth);
        if (!resolved) return std::unexpected(resolved.error());
        const pdf::Dictionary* field = *resolved ? (*resolved)->dictionary_based() : nullptr;
        if (!field) continue;
        // Below the top level a kid without /T is not visited, and its own /Kids are not
        // descended.
        if (depth > 0) {
            auto name = present_entry(document, *field, "T", max_depth);
            if (!name) return std::unexpected(name.error());
            if (!*name) continue;
        }
        std::optional<PdfObjectId> id;
        if (const pdf::Reference* r = value.as_reference()) id = PdfObjectId::from(*r);
        // A field reached again by reference is skipped along with its subtree, which also stops
        // cycles.
        if (id && !visited.insert(*id).second) continue;
        if (auto r = visit(*field, id, context); !r) return r;
        auto kids = present_entry(document, *field, "Kids", max_depth);
        if (!kids) return std::unexpected(kids.error());
        if (*kids && (*kids)->as_array()) stack.push_back({(*kids)->as_array(), 0, context + " child ", depth + 1});
    }
    return {};
}

// /XFA may be a single stream or an array of name and stream pairs. A value of any other type, or
// a missing one, is not dynamic.
PdfResult<bool> xfa_is_dynamic(const pdf::Document& document, const pdf::Object& xfa, const SafetyLimits& limits) {
    auto resolved = resolve_optional(document, xfa, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved) return false;
    if (const pdf::Stream* stream = (*resolved)->as_stream()) return xfa_stream_is_dynamic(document, *stream, limits);
    const pdf::Array* packets = (*resolved)->as_array();
    if (!packets) return false;
    // Names at even positions, packet contents at odd ones.
    for (std::size_t i = 1; i < packets->size(); i += 2) {
        auto packet = resolve_optional(document, (*packets)[i], limits.max_reference_depth);
        if (!packet) return std::unexpected(packet.error());
        const pdf::Stream* stream = *packet ? (*packet)->as_stream() : nullptr;
        if (!stream) continue;
        auto dynamic = xfa_stream_is_dynamic(document, *stream, limits);
        // Returns at the first dynamic packet or the first error. Later packets are not read.
        if (!dynamic || *dynamic) return dynamic;
    }
    return false;
}

// Only hitting the decoded-size limit becomes an error. Any other decoding failure just means the
// stream is not dynamic.
PdfResult<bool> xfa_stream_is_dynamic(const pdf::Document& document, const pdf::Stream& stream,
                                      const SafetyLimits& limits) {
    auto decoded = document.decode_stream(stream, limits.max_decoded_stream_size);
    if (!decoded) {
        if (decoded.error().kind == pdf::ErrorKind::DecodeLimit)
            return std::unexpected(PdfError(PdfError::XfaDecodeLimit{limits.max_decoded_stream_size}));
        return false;
    }
    return xfa_text_is_dynamic(*decoded);
}

}  // namespace forms

namespace {

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view form_rule(std::string_view id) { return declared_rule(kFormRules, id); }
consteval std::string_view xfa_rule(std::string_view id) { return declared_rule(kPdfUaDynamicXfaRules, id); }
consteval std::string_view ua_form_rule(std::string_view id) { return declared_rule(kPdfUaFormRules, id); }

}  // namespace

// Applies only under PDF/A profiles. The two PDF/UA functions below do not check the profile, so
// the caller decides when they run.
void validate_forms(const FormSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    if (!pdfa_part(profile)) return;
    aggregate_failures(summary.invalid_need_appearances, form_rule("PDFA1B-ACROFORM-NEED-APPEARANCES-001"), failures);
    aggregate_failures(summary.widgets_without_appearances, form_rule("PDFA1B-WIDGET-APPEARANCE-001"), failures);
}

void validate_pdfua_dynamic_xfa(const FormSummary& summary, ValidationFailures& failures) {
    aggregate_failures(summary.dynamic_xfa_forms, xfa_rule("PDFUA1-DYNAMIC-XFA-001"), failures);
}

void validate_pdfua_forms(const FormSummary& summary, ValidationFailures& failures) {
    // Both lists are aggregated with no location; each failure carries its id and context message
    // from the inspection.
    aggregate_failures_with_location(summary.widgets_missing_tu_or_alt, ua_form_rule("PDFUA1-FORM-FIELD-TU-ALT-001"),
                                     std::nullopt, failures);
    aggregate_failures_with_location(summary.widgets_not_nested_in_form, ua_form_rule("PDFUA1-WIDGET-FORM-TAG-001"),
                                     std::nullopt, failures);
}

}  // namespace tarn
