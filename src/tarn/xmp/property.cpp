/*
 * Builds an XMP property view over a parsed XML tree. An XmpProperty pairs a node pointer with an
 * optional attribute pointer, so the same methods serve element-form and attribute-form
 * properties. The value, array and simplicity queries first look for an rdf:value qualified value
 * and, when one exists, recurse into it. The free functions walk from rdf:RDF to its top-level
 * rdf:Description elements and then to their properties, and the namespace, name and
 * localized-text lookups are built on that walk. Language tags and white space are read code point
 * by code point, and a malformed UTF-8 byte reads as one character.
 */
#include "tarn/xmp/property.hpp"

#include "tarn/core/pdf_text.hpp"
#include "tarn/xmp/namespaces.hpp"
#include "tarn/xmp/unicode.hpp"

namespace tarn {

namespace {

using xml::Node;

bool in_rdf(const Node& node, std::string_view name) { return node.is_element(xmp_ns::kRdf, name); }

// Gives nullopt for any element that is not rdf:Bag, rdf:Seq or rdf:Alt, so first_container can
// use it as a plain test.
std::optional<ArrayKind> container_kind(const Node& node) {
    if (in_rdf(node, "Bag")) return ArrayKind::Bag;
    if (in_rdf(node, "Seq")) return ArrayKind::Seq;
    if (in_rdf(node, "Alt")) return ArrayKind::Alt;
    return std::nullopt;
}

// Only the first container counts, so array_kind and array_items ignore a second Bag/Seq/Alt
// sibling; text and other elements before it are skipped.
const Node* first_container(const Node& element) {
    for (const Node* child : element.children)
        if (child->is_element() && container_kind(*child)) return child;
    return nullptr;
}

// Unqualified "about" and "ID" on an element of the RDF namespace belong to
// RDF, as the RDF syntax allows.
bool attribute_in_rdf(const Node& owner, const xml::Attribute& attribute) {
    // A namespaced attribute counts as RDF only by its own namespace, whatever namespace its owner
    // element has.
    if (attribute.ns) return *attribute.ns == xmp_ns::kRdf;
    // Example: an unprefixed about="" on rdf:Description belongs to RDF, so child_properties does
    // not list it; the same attribute on an element outside RDF would be listed as a property.
    return owner.ns && *owner.ns == xmp_ns::kRdf && (attribute.name == "about" || attribute.name == "ID");
}

bool is_property_attribute(const Node& owner, const xml::Attribute& attribute) {
    if (attribute_in_rdf(owner, attribute)) return false;
    // Attributes in the xml namespace, such as xml:lang, are qualifiers rather than properties;
    // every other non-RDF attribute counts, unprefixed ones included.
    return !(attribute.ns && *attribute.ns == xmp_ns::kXml);
}

// One code point; a byte that starts no well-formed sequence reads as
// itself.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    // Keeps `i` moving on any input: decode_utf8 leaves `i` unchanged on failure, so this fallback
    // consumes exactly one byte. A lone 0xE9 byte yields U+00E9.
    if (auto c = decode_utf8(text, i)) return *c;
    return static_cast<unsigned char>(text[i++]);
}

}  // namespace

std::string_view normalized_xmp_namespace(std::string_view namespace_uri) {
    // Only the exact legacy string is mapped; every other URI passes through, and the result views
    // either the constant or the caller's text.
    return namespace_uri == xmp_ns::kDublinCoreLegacy ? xmp_ns::kDublinCore : namespace_uri;
}

std::optional<std::string_view> XmpProperty::namespace_uri() const {
    // An attribute-form property takes the attribute's own namespace, not its owner element's.
    const std::optional<std::string>& ns = attribute_ ? attribute_->ns : node_->ns;
    if (!ns) return std::nullopt;
    return normalized_xmp_namespace(*ns);
}

std::string_view XmpProperty::name() const { return attribute_ ? attribute_->name : node_->name; }

std::optional<std::string_view> XmpProperty::prefix(std::string_view xml) const {
    // For an element the range starts at the '<' of its start tag, and for an attribute it starts
    // at the attribute name. For example, "<dc:title>" gives "dc".
    const xml::SourceRange range = attribute_ ? attribute_->source : node_->source;
    // Guards the substr call below, which would throw if `begin` exceeded the size of `xml`.
    if (range.begin >= xml.size()) return std::nullopt;
    std::string_view text = xml.substr(range.begin);
    if (!attribute_) {
        if (!text.starts_with('<')) return std::nullopt;
        text.remove_prefix(1);
    }
    const auto end = text.find_first_of("\t\n\f\r />=");
    const std::string_view qualified = text.substr(0, end);
    const auto colon = qualified.find(':');
    // An unprefixed name gives no prefix, even when a default namespace applies.
    if (colon == std::string_view::npos) return std::nullopt;
    return qualified.substr(0, colon);
}

std::optional<XmpProperty> XmpProperty::qualified_value() const {
    if (attribute_) return std::nullopt;
    // A direct rdf:value child wins over one nested in an rdf:Description, and the first one in
    // document order is taken.
    for (const Node* child : node_->children)
        if (in_rdf(*child, "value")) return XmpProperty::element(*child);
    for (const Node* child : node_->children) {
        if (!in_rdf(*child, "Description")) continue;
        for (const Node* grandchild : child->children)
            if (in_rdf(*grandchild, "value")) return XmpProperty::element(*grandchild);
    }
    return std::nullopt;
}

std::optional<std::string> XmpProperty::value() const {
    if (attribute_) return attribute_->value;
    // A qualified value takes precedence over rdf:value, rdf:resource and text. The recursion goes
    // down one element at each step, so it ends within the depth of the tree.
    if (auto qualified = qualified_value()) return qualified->value();
    if (const xml::Attribute* a = node_->attribute(xmp_ns::kRdf, "value")) return a->value;
    if (const xml::Attribute* a = node_->attribute(xmp_ns::kRdf, "resource")) return a->value;
    // Only the first child is examined. Text that follows a leading element or comment is not
    // seen, and white-space text before an element is still returned as the value.
    if (!node_->children.empty() && node_->children.front()->kind == xml::NodeKind::Text)
        return node_->children.front()->text;
    return std::nullopt;
}

std::optional<ArrayKind> XmpProperty::array_kind() const {
    if (attribute_) return std::nullopt;
    // When the array is wrapped in rdf:value, it is reported through that value, so qualifiers on
    // the outer element do not hide it.
    if (auto qualified = qualified_value()) return qualified->array_kind();
    const Node* container = first_container(*node_);
    return container ? container_kind(*container) : std::nullopt;
}

std::vector<XmpProperty> XmpProperty::array_items() const {
    std::vector<XmpProperty> items;
    if (attribute_) return items;
    if (auto qualified = qualified_value()) return qualified->array_items();
    const Node* container = first_container(*node_);
    if (!container) return items;
    // Only rdf:li children become items; any other element inside the container is dropped.
    for (const Node* child : container->children)
        if (in_rdf(*child, "li")) items.push_back(XmpProperty::element(*child));
    return items;
}

bool XmpProperty::is_simple() const {
    if (attribute_) return true;
    if (auto qualified = qualified_value()) return qualified->is_simple();
    // rdf:parseType="Resource" marks a structure even with no children, so an empty <ns:p
    // rdf:parseType="Resource"/> is not simple.
    if (const xml::Attribute* a = node_->attribute(xmp_ns::kRdf, "parseType"); a && a->value == "Resource")
        return false;
    // Any element child, whether a container or a structure field, makes the property non-simple;
    // text, comments and processing instructions do not.
    for (const Node* child : node_->children)
        if (child->is_element()) return false;
    return true;
}

std::optional<std::string_view> XmpProperty::language() const {
    if (attribute_) return std::nullopt;
    // Reads only the element's own xml:lang; a value inherited from an ancestor is not seen.
    if (const xml::Attribute* a = node_->attribute(xmp_ns::kXml, "lang")) return std::string_view(a->value);
    return std::nullopt;
}

std::vector<const Node*> top_level_descriptions(const Node& rdf) {
    std::vector<const Node*> out;
    // Only direct children of rdf:RDF are collected; nested descriptions are not.
    for (const Node* child : rdf.children)
        if (in_rdf(*child, "Description")) out.push_back(child);
    return out;
}

std::vector<XmpProperty> child_properties(const Node& node) {
    std::vector<XmpProperty> out;
    // Attributes come first and then element children, each group in document order; this is the
    // order top_level_properties concatenates.
    for (const xml::Attribute& a : node.attributes)
        if (is_property_attribute(node, a)) out.push_back(XmpProperty::attribute(node, a));
    for (const Node* child : node.children)
        if (child->is_element()) out.push_back(XmpProperty::element(*child));
    return out;
}

std::vector<XmpProperty> top_level_properties(const Node& rdf) {
    std::vector<XmpProperty> out;
    for (const Node* description : top_level_descriptions(rdf)) {
        std::vector<XmpProperty> part = child_properties(*description);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<XmpProperty> xmp_properties(const Node& rdf) {
    std::vector<XmpProperty> out;
    for (const XmpProperty& p : top_level_properties(rdf)) {
        const auto ns = p.namespace_uri();
        // The pdfaExtension:schemas property holds schema declarations rather than metadata, so
        // every lookup built on this list leaves it out.
        if (ns && *ns == xmp_ns::kPdfaExtension && p.name() == "schemas") continue;
        out.push_back(p);
    }
    return out;
}

std::vector<std::string> property_values(const Node& rdf, std::string_view namespace_uri, std::string_view name) {
    std::vector<std::string> out;
    for (const XmpProperty& p : xmp_properties(rdf)) {
        const auto ns = p.namespace_uri();
        // A property with no namespace never matches. The comparison uses the normalized
        // namespace, so callers must pass the current Dublin Core URI.
        if (!ns || *ns != namespace_uri || p.name() != name) continue;
        if (auto v = p.value()) out.push_back(std::move(*v));
    }
    return out;
}

std::vector<XmpProperty> property_nodes(const Node& rdf, std::string_view namespace_uri, std::string_view name) {
    std::vector<XmpProperty> out;
    for (const Node* description : top_level_descriptions(rdf))
        for (const Node* child : description->children) {
            // Unlike xmp_properties, this scans element children only, so attribute-form
            // properties are never returned and the extension-schema container is not skipped.
            if (!child->is_element() || !child->ns || child->name != name) continue;
            if (normalized_xmp_namespace(*child->ns) == namespace_uri) out.push_back(XmpProperty::element(*child));
        }
    return out;
}

bool contains_namespace_property(const Node& rdf, std::string_view namespace_uri) {
    for (const XmpProperty& p : xmp_properties(rdf)) {
        const auto ns = p.namespace_uri();
        if (ns && *ns == namespace_uri) return true;
    }
    return false;
}

std::optional<std::string> localized_text_value(const XmpProperty& property) {
    // Requires an Alt in which every item is simple and carries xml:lang; a single item that fails
    // this makes the whole property yield nothing.
    if (property.array_kind() != ArrayKind::Alt) return std::nullopt;
    const std::vector<XmpProperty> items = property.array_items();
    if (items.empty()) return std::nullopt;
    for (const XmpProperty& item : items)
        if (!item.is_simple() || !item.language()) return std::nullopt;
    for (const XmpProperty& item : items)
        if (normalize_xmp_language(*item.language()) == "x-default") return item.value();
    for (const XmpProperty& item : items)
        if (normalize_xmp_language(*item.language()).starts_with('x')) return item.value();
    return items.front().value();
}

std::vector<std::string> localized_text_values(const Node& rdf, std::string_view namespace_uri,
                                               std::string_view name) {
    std::vector<std::string> out;
    // property_nodes sees only element-form properties, and anything that is not a valid language
    // alternative is skipped. The output therefore can be shorter than the property count.
    for (const XmpProperty& p : property_nodes(rdf, namespace_uri, name))
        if (auto v = localized_text_value(p)) out.push_back(std::move(*v));
    return out;
}

std::vector<std::string> ordered_array_values(const XmpProperty& property) {
    std::vector<std::string> out;
    const auto kind = property.array_kind();
    // A Bag or a non-array gives an empty result.
    if (kind != ArrayKind::Seq && kind != ArrayKind::Alt) return out;
    for (const XmpProperty& item : property.array_items()) {
        // Structured and valueless items are skipped silently, so a position in the output need
        // not match the item's position in the array.
        if (!item.is_simple()) continue;
        if (auto v = item.value()) out.push_back(std::move(*v));
    }
    return out;
}

bool lang_alt_without_x_default(const XmpProperty& property) {
    const std::vector<XmpProperty> items = property.array_items();
    // The array kind is not checked here. Fewer than two items are never flagged, and an item
    // without xml:lang also clears the flag.
    if (items.size() < 2) return false;
    for (const XmpProperty& item : items) {
        const auto language = item.language();
        if (!language || normalize_xmp_language(*language) == "x-default") return false;
    }
    return true;
}

std::string normalize_xmp_language(std::string_view text) {
    // Only this exact spelling passes unchanged. "X-Default" goes through the loop and becomes
    // "x-DEFAULT".
    if (text == "x-default") return std::string(text);
    std::string out;
    // Counts the separators seen so far, so subtag == 1 means the second subtag. Examples: "en_us"
    // becomes "en-US", and "zh-hant-tw" becomes "zh-HANT-tw".
    std::size_t subtag = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        // Spaces anywhere are dropped, so "en - us" also becomes "en-US".
        if (c == ' ') continue;
        if (c == '-' || c == '_') {
            out.push_back('-');
            ++subtag;
            continue;
        }
        append_utf8(out, subtag == 1 ? simple_uppercase(c) : simple_lowercase(c));
    }
    return out;
}

bool text_is_whitespace(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        // Covers tab through carriage return, U+001C through the ASCII space, and the Unicode
        // spaces listed. A malformed byte is tested as its own byte value.
        const bool space = (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x1680 ||
                           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
                           c == 0x2029 || c == 0x205F || c == 0x3000;
        if (!space) return false;
    }
    return true;
}

bool has_quoted_assignment(std::string_view header, std::string_view name) {
    if (name.empty()) return false;
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // Every occurrence is tried, including one inside a longer name. The next search starts one
    // byte after each hit, so overlapping occurrences are found too.
    for (std::size_t at = header.find(name); at != std::string_view::npos; at = header.find(name, at + 1)) {
        std::size_t i = at + name.size();
        while (i < header.size() && blank(header[i])) ++i;
        if (i >= header.size() || header[i] != '=') continue;
        ++i;
        while (i < header.size() && blank(header[i])) ++i;
        if (i >= header.size() || (header[i] != '"' && header[i] != '\'')) continue;
        // Only a later copy of the same quote character is required. The closing quote may lie
        // after other assignments, and nothing about the text between them is checked.
        if (header.find(header[i], i + 1) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace tarn
