#pragma once
/// The XMP property model over a parsed packet: properties written as
/// elements or as attributes of an rdf:Description, their values, arrays
/// and qualified values, and the enumerations the metadata checks use.
/// Everything borrows from the parsed document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/xmp/xml_tree.hpp"

namespace tarn {

enum class ArrayKind : std::uint8_t { Bag, Seq, Alt };

/// `namespace_uri`, with the old Dublin Core URI read as the current one.
std::string_view normalized_xmp_namespace(std::string_view namespace_uri);

/// One property: an element, or an attribute of its owner element.
class XmpProperty {
public:
    static XmpProperty element(const xml::Node& node) { return XmpProperty(&node, nullptr); }
    static XmpProperty attribute(const xml::Node& owner, const xml::Attribute& attribute) {
        return XmpProperty(&owner, &attribute);
    }

    bool is_element() const { return attribute_ == nullptr; }
    bool is_attribute() const { return attribute_ != nullptr; }
    /// The element, or the attribute's owner.
    const xml::Node& node() const { return *node_; }
    /// The attribute; only for attribute properties.
    const xml::Attribute* attribute_node() const { return attribute_; }

    /// The normalised namespace; none when the name has no namespace.
    std::optional<std::string_view> namespace_uri() const;
    std::string_view name() const;
    /// The prefix as written in `xml` at the property's source position;
    /// none without a colon.
    std::optional<std::string_view> prefix(std::string_view xml) const;
    /// An attribute's value; an element's qualified value's value, else its
    /// rdf:value attribute, else its rdf:resource, else the text of its
    /// first child when that is a text node.
    std::optional<std::string> value() const;
    /// The rdf:value element directly inside the element or inside its
    /// child rdf:Description.
    std::optional<XmpProperty> qualified_value() const;
    /// The kind of the first rdf:Bag/Seq/Alt child (through the qualified
    /// value when there is one).
    std::optional<ArrayKind> array_kind() const;
    /// The rdf:li children of that container.
    std::vector<XmpProperty> array_items() const;
    /// Attributes are simple; an element is simple unless it (or its
    /// qualified value) has rdf:parseType="Resource" or an element child.
    bool is_simple() const;

    /// The element's xml:lang attribute value; none for attributes.
    std::optional<std::string_view> language() const;

private:
    XmpProperty(const xml::Node* node, const xml::Attribute* attribute) : node_(node), attribute_(attribute) {}
    const xml::Node* node_;
    const xml::Attribute* attribute_;
};

/// The rdf:Description element children of rdf:RDF.
std::vector<const xml::Node*> top_level_descriptions(const xml::Node& rdf);
/// For each top-level description in order: its property attributes (every
/// attribute outside the RDF and XML namespaces), then its element children.
std::vector<XmpProperty> top_level_properties(const xml::Node& rdf);
/// The same for any structure node.
std::vector<XmpProperty> child_properties(const xml::Node& node);
/// `top_level_properties` without the extension-schema container.
std::vector<XmpProperty> xmp_properties(const xml::Node& rdf);
/// Values of the `xmp_properties` with that namespace and name, skipping
/// those without a value.
std::vector<std::string> property_values(const xml::Node& rdf, std::string_view namespace_uri,
                                         std::string_view name);
/// Element-form properties with that namespace and name among the children
/// of the top-level descriptions.
std::vector<XmpProperty> property_nodes(const xml::Node& rdf, std::string_view namespace_uri,
                                        std::string_view name);
bool contains_namespace_property(const xml::Node& rdf, std::string_view namespace_uri);

/// The default text of a language alternative: the "x-default" item, else
/// the first item whose language begins with "x", else the first item.
std::optional<std::string> localized_text_value(const XmpProperty& property);
std::vector<std::string> localized_text_values(const xml::Node& rdf, std::string_view namespace_uri,
                                               std::string_view name);
/// The values of the simple items of a Seq or Alt array.
std::vector<std::string> ordered_array_values(const XmpProperty& property);
/// Two or more items, all with xml:lang, none of them "x-default".
bool lang_alt_without_x_default(const XmpProperty& property);

/// "en_us" → "en-US": spaces dropped, "_" read as "-", the second subtag
/// upper-cased and the others lower-cased; "x-default" unchanged.
std::string normalize_xmp_language(std::string_view text);
/// Every character is XML/Unicode white space (U+00A0, U+2007, U+202F
/// excluded); true for empty text.
bool text_is_whitespace(std::string_view text);
/// Some occurrence of `name` in `header` is followed by optional blanks,
/// "=", optional blanks and a quote that is closed later in the header.
bool has_quoted_assignment(std::string_view header, std::string_view name);

}  // namespace tarn
