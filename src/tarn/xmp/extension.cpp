/*
 * Validates PDF/A extension schema containers (pdfaExtension:schemas) in an XMP packet and uses
 * what they declare to check the packet's other properties. inspect_extension_schemas walks each
 * container, each schema definition, then its property and valueType sequences and each type's
 * fields, and gathers small numeric codes into one set, so a failure is reported once however
 * often it occurs. extension_schema_property_definitions reads the same containers more leniently
 * into tables of declared property types and structured types, keyed by normalised namespace. The
 * last two functions take those tables and report each property from a non-predefined namespace
 * that is undeclared, or whose value does not match its declared type.
 */
#include "tarn/xmp/extension.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "tarn/xmp/namespaces.hpp"

namespace tarn {

namespace {

using xml::Node;

// Types a schema may name without declaring them.
constexpr std::array<std::string_view, 28> kBaseValueTypes = {
    "agentname", "any", "boolean", "cfapattern", "colorant", "date", "devicesettings", "dimensions",
    "flash", "gpscoordinate", "integer", "job", "lang alt", "locale", "mimetype", "oecf/sfr",
    "propername", "rational", "real", "renditionclass", "resourceevent", "resourceref", "text",
    "thumbnail", "uri", "url", "version", "xpath"};

/// Type keys a schema definition may use: the base types and the keys of
/// the types it declares.
using KnownTypes = std::set<std::string, std::less<>>;

using ItemCheck = bool (*)(const XmpProperty&);

// A property with no namespace never matches. The namespace and the local name must both be equal
// exactly, with no case folding.
bool named(const XmpProperty& property, std::string_view ns, std::string_view name) {
    const auto property_ns = property.namespace_uri();
    return property_ns && *property_ns == ns && property.name() == name;
}

bool is_container(const XmpProperty& property) {
    return named(property, xmp_ns::kPdfaExtension, "schemas");
}

// Only the first field with this name counts, in the order structured_xmp_fields gives. Later
// duplicates are ignored by every check built on it.
std::optional<XmpProperty> first_field(const XmpProperty& node, std::string_view ns, std::string_view name) {
    for (const XmpProperty& field : structured_xmp_fields(node))
        if (named(field, ns, name)) return field;
    return std::nullopt;
}

// Gives nothing both when the field is missing and when it has no value of its own.
std::optional<std::string> field_value(const XmpProperty& node, std::string_view ns, std::string_view name) {
    const std::optional<XmpProperty> field = first_field(node, ns, name);
    return field ? field->value() : std::nullopt;
}

// True only when the field exists, is simple, has a value, and is written in the source text with
// exactly this prefix. A correct namespace behind a different prefix still fails.
bool required_simple_field_has_prefix(const XmpProperty& node, std::string_view ns, std::string_view name,
                                      std::string_view prefix, std::string_view xml) {
    const std::optional<XmpProperty> field = first_field(node, ns, name);
    if (!field || !field->is_simple() || !field->value()) return false;
    const std::optional<std::string_view> written = field->prefix(xml);
    return written && *written == prefix;
}

/// A value written in either structure form: rdf:parseType="Resource", or
/// a child rdf:Description.
bool is_structure_node(const XmpProperty& property) {
    // A qualified value is judged by its inner value. An attribute-form property can never hold a
    // structure.
    const std::optional<XmpProperty> qualified = property.qualified_value();
    const XmpProperty& base = qualified ? *qualified : property;
    if (base.is_attribute()) return false;
    const Node& node = base.node();
    if (const xml::Attribute* parse_type = node.attribute(xmp_ns::kRdf, "parseType");
        parse_type && parse_type->value == "Resource")
        return true;
    // One rdf:Description child is enough, whatever the other children are.
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const Node* child) { return child->is_element(xmp_ns::kRdf, "Description"); });
}

// An absent sequence passes, and so does an empty rdf:Seq. A Bag or Alt fails even when every item
// would pass item_check.
bool optional_sequence_is_valid(const std::optional<XmpProperty>& property, std::string_view prefix,
                                std::string_view xml, ItemCheck item_check) {
    if (!property) return true;
    const std::optional<std::string_view> written = property->prefix(xml);
    if (!written || *written != prefix) return false;
    if (property->array_kind() != ArrayKind::Seq) return false;
    const std::vector<XmpProperty> items = property->array_items();
    return std::all_of(items.begin(), items.end(), item_check);
}

// Fields in other namespaces are skipped, so only a stray name in `ns` counts. For example,
// pdfaField:type inside a field definition makes this true.
bool has_undefined_fields(const XmpProperty& node, std::string_view ns,
                          std::initializer_list<std::string_view> valid_names) {
    for (const XmpProperty& field : structured_xmp_fields(node)) {
        const auto field_ns = field.namespace_uri();
        if (!field_ns || *field_ns != ns) continue;
        if (std::find(valid_names.begin(), valid_names.end(), field.name()) == valid_names.end()) return true;
    }
    return false;
}

/// Structure items of the sequence field; the sequence need not be valid.
std::vector<XmpProperty> structure_items(const std::optional<XmpProperty>& sequence) {
    // Items that are not structures are dropped here. They show up only as a failed sequence check
    // (codes 6, 7 or 16) and are never inspected field by field.
    std::vector<XmpProperty> out;
    if (!sequence) return out;
    for (const XmpProperty& item : sequence->array_items())
        if (is_structure_node(item)) out.push_back(item);
    return out;
}

/// The type is one of the known keys, or an array of one. Both sides are
/// compared as keys, so a declared "MyType" is known as "mytype" and
/// "Bag MyType" is known with it.
bool xmp_type_is_known(std::string_view type, const KnownTypes& known) {
    const std::string key = xmp_type_key(type);
    if (known.contains(key)) return true;
    // The array prefix is stripped only once, so "Seq Bag MyType" is not known even when "MyType"
    // is declared.
    for (const std::string_view kind : {"bag ", "seq ", "alt "})
        if (key.starts_with(kind) && known.contains(std::string_view(key).substr(kind.size()))) return true;
    return false;
}

void inspect_schema_field(const XmpProperty& field, const KnownTypes& known, std::string_view xml,
                          std::set<std::uint8_t>& codes) {
    const std::string_view ns = xmp_ns::kPdfaField;
    constexpr std::string_view prefix = "pdfaField";
    // Codes for a field definition: 1 for a stray pdfaField name, 17 for name, 18 for valueType,
    // 19 for description.
    if (has_undefined_fields(field, ns, {"name", "valueType", "description"})) codes.insert(1);
    if (!required_simple_field_has_prefix(field, ns, "name", prefix, xml)) codes.insert(17);
    // The dereference is reached only when the short-circuited check before it passed. That check
    // proves the same first field has a value.
    if (!required_simple_field_has_prefix(field, ns, "valueType", prefix, xml) ||
        !xmp_type_is_known(*field_value(field, ns, "valueType"), known))
        codes.insert(18);
    if (!required_simple_field_has_prefix(field, ns, "description", prefix, xml)) codes.insert(19);
}

void inspect_schema_property(const XmpProperty& property, const KnownTypes& known, std::string_view xml,
                             std::set<std::uint8_t>& codes) {
    const std::string_view ns = xmp_ns::kPdfaProperty;
    constexpr std::string_view prefix = "pdfaProperty";
    if (has_undefined_fields(property, ns, {"name", "valueType", "category", "description"})) codes.insert(1);
    if (!required_simple_field_has_prefix(property, ns, "name", prefix, xml)) codes.insert(8);
    if (!required_simple_field_has_prefix(property, ns, "valueType", prefix, xml) ||
        !xmp_type_is_known(*field_value(property, ns, "valueType"), known))
        codes.insert(9);
    // One code, 10, covers a missing category and one other than "internal" or "external". The
    // comparison is case-sensitive.
    if (!required_simple_field_has_prefix(property, ns, "category", prefix, xml)) {
        codes.insert(10);
    } else {
        const std::string category = *field_value(property, ns, "category");
        if (category != "internal" && category != "external") codes.insert(10);
    }
    if (!required_simple_field_has_prefix(property, ns, "description", prefix, xml)) codes.insert(11);
}

void inspect_schema_value_type(const XmpProperty& type, const KnownTypes& known, std::string_view xml,
                               std::set<std::uint8_t>& codes) {
    const std::string_view ns = xmp_ns::kPdfaType;
    constexpr std::string_view prefix = "pdfaType";
    // Codes for a value type: 1 for a stray field name, 12 to 15 for the four required simple
    // fields, 16 for the field sequence.
    if (has_undefined_fields(type, ns, {"type", "namespaceURI", "prefix", "description", "field"})) codes.insert(1);
    if (!required_simple_field_has_prefix(type, ns, "type", prefix, xml)) codes.insert(12);
    if (!required_simple_field_has_prefix(type, ns, "namespaceURI", prefix, xml)) codes.insert(13);
    if (!required_simple_field_has_prefix(type, ns, "prefix", prefix, xml)) codes.insert(14);
    if (!required_simple_field_has_prefix(type, ns, "description", prefix, xml)) codes.insert(15);
    const std::optional<XmpProperty> field_sequence = first_field(type, ns, "field");
    if (!optional_sequence_is_valid(field_sequence, prefix, xml, is_structure_node)) codes.insert(16);
    // Fields are inspected even when code 16 was just recorded, so a bad sequence still has its
    // fields checked.
    for (const XmpProperty& field : structure_items(field_sequence)) inspect_schema_field(field, known, xml, codes);
}

void inspect_schema_definition(const XmpProperty& schema, std::string_view xml, std::set<std::uint8_t>& codes) {
    const std::string_view ns = xmp_ns::kPdfaSchema;
    constexpr std::string_view prefix = "pdfaSchema";
    // Codes for a schema: 1 for a stray field name, 3 to 5 for schema, namespaceURI and prefix, 6
    // and 7 for the two sequences.
    if (has_undefined_fields(schema, ns, {"schema", "namespaceURI", "prefix", "property", "valueType"}))
        codes.insert(1);
    if (!required_simple_field_has_prefix(schema, ns, "schema", prefix, xml)) codes.insert(3);
    if (!required_simple_field_has_prefix(schema, ns, "namespaceURI", prefix, xml)) codes.insert(4);
    if (!required_simple_field_has_prefix(schema, ns, "prefix", prefix, xml)) codes.insert(5);

    const std::optional<XmpProperty> property_sequence = first_field(schema, ns, "property");
    const std::optional<XmpProperty> type_sequence = first_field(schema, ns, "valueType");
    const std::vector<XmpProperty> types = structure_items(type_sequence);

    // The known set is built from every declared type before any property is checked, so a
    // property may name a type declared after it. Types from other schemas in the same container
    // are not known here.
    KnownTypes known(kBaseValueTypes.begin(), kBaseValueTypes.end());
    for (const XmpProperty& type : types)
        if (const auto name = field_value(type, xmp_ns::kPdfaType, "type")) known.insert(xmp_type_key(*name));

    if (!optional_sequence_is_valid(property_sequence, prefix, xml, is_structure_node)) codes.insert(6);
    for (const XmpProperty& property : structure_items(property_sequence))
        inspect_schema_property(property, known, xml, codes);
    if (!optional_sequence_is_valid(type_sequence, prefix, xml, is_structure_node)) codes.insert(7);
    for (const XmpProperty& type : types) inspect_schema_value_type(type, known, xml, codes);
}

// Builds "{ns}name". For example, ns "u" with name "n" gives "{u}n".
std::string qualified_name(std::string_view ns, std::string_view name) {
    std::string out;
    out.reserve(ns.size() + name.size() + 2);
    out.append("{").append(ns).append("}").append(name);
    return out;
}

/// The namespace of a property the extension schemas have to declare:
/// one the predefined tables do not know.
std::optional<std::string_view> extension_namespace(const XmpProperty& property, bool pdfa_2_or_3) {
    // Properties without a namespace, or in a namespace the predefined tables know for this PDF/A
    // part, yield nothing and are never reported.
    const auto ns = property.namespace_uri();
    if (!ns || predefined_xmp2004_namespace(*ns, pdfa_2_or_3)) return std::nullopt;
    return ns;
}

// The pointer refers into `definitions` and stays usable only while that map is left unchanged.
const std::string* declared_type(const ExtensionSchemaDefinitions& definitions, std::string_view ns,
                                 std::string_view name) {
    const auto found = definitions.properties.find(std::pair{std::string(ns), std::string(name)});
    return found == definitions.properties.end() ? nullptr : &found->second;
}

}  // namespace

std::set<std::uint8_t> inspect_extension_schemas(const Node& rdf, std::string_view xml) {
    std::set<std::uint8_t> codes;
    for (const XmpProperty& container : top_level_properties(rdf)) {
        if (!is_container(container)) continue;
        const std::optional<std::string_view> prefix = container.prefix(xml);
        // Code 2 covers a container that is not an rdf:Bag or not written with the pdfaExtension
        // prefix. With several containers it still appears once.
        if (container.array_kind() != ArrayKind::Bag || !prefix || *prefix != "pdfaExtension") codes.insert(2);
        // The definitions are read whatever the container's own shape.
        for (const XmpProperty& schema : container.array_items()) inspect_schema_definition(schema, xml, codes);
    }
    return codes;
}

ExtensionSchemaDefinitions extension_schema_property_definitions(const Node& rdf) {
    ExtensionSchemaDefinitions definitions;
    for (const XmpProperty& container : top_level_properties(rdf)) {
        if (!is_container(container)) continue;
        for (const XmpProperty& schema : container.array_items()) {
            // A schema without a namespaceURI is skipped whole, including its value types. Unlike
            // the inspection path, the prefixes and sequence kinds are not checked here.
            const std::optional<std::string> schema_ns = field_value(schema, xmp_ns::kPdfaSchema, "namespaceURI");
            if (!schema_ns) continue;
            const std::string ns(normalized_xmp_namespace(*schema_ns));

            // The first declaration of a name wins, across schemas and containers.
            if (const auto sequence = first_field(schema, xmp_ns::kPdfaSchema, "property")) {
                // Every item is read, structure or not. One that lacks a name or valueType is
                // simply left out.
                for (const XmpProperty& item : sequence->array_items()) {
                    auto name = field_value(item, xmp_ns::kPdfaProperty, "name");
                    auto type = field_value(item, xmp_ns::kPdfaProperty, "valueType");
                    if (name && type) definitions.properties.emplace(std::pair{ns, std::move(*name)}, std::move(*type));
                }
            }

            const auto sequence = first_field(schema, xmp_ns::kPdfaSchema, "valueType");
            if (!sequence) continue;
            for (const XmpProperty& item : sequence->array_items()) {
                std::optional<std::string> type_name = field_value(item, xmp_ns::kPdfaType, "type");
                if (!type_name) continue;
                ExtensionTypeDefinition::Structured structured;
                if (const auto field_sequence = first_field(item, xmp_ns::kPdfaType, "field")) {
                    for (const XmpProperty& field : field_sequence->array_items()) {
                        auto name = field_value(field, xmp_ns::kPdfaField, "name");
                        auto type = field_value(field, xmp_ns::kPdfaField, "valueType");
                        if (name && type) structured.fields.emplace(std::move(*name), std::move(*type));
                    }
                }
                ExtensionTypeDefinition definition;
                // A type that declares no usable fields is recorded with a default definition and
                // no structured part.
                if (!structured.fields.empty()) {
                    // Fields without the namespace they live in cannot be
                    // matched; such a type is left undeclared.
                    const std::optional<std::string> type_ns = field_value(item, xmp_ns::kPdfaType, "namespaceURI");
                    // The `continue` skips only this type, not the rest of the schema's sequence.
                    if (!type_ns) continue;
                    structured.ns = std::string(normalized_xmp_namespace(*type_ns));
                    definition.structured = std::move(structured);
                }
                // emplace keeps an existing entry, so the first type of a given name in a
                // namespace wins. This holds across schemas that share the namespace.
                definitions.types[ns].emplace(std::move(*type_name), std::move(definition));
            }
        }
    }
    return definitions;
}

std::set<std::string> inspect_undefined_extension_xmp_properties(const Node& rdf,
                                                                 const ExtensionSchemaDefinitions& definitions,
                                                                 bool pdfa_2_or_3) {
    std::set<std::string> out;
    for (const XmpProperty& property : xmp_properties(rdf)) {
        const auto ns = extension_namespace(property, pdfa_2_or_3);
        // Repeated uses of one undeclared property collapse into a single "{ns}name" entry.
        if (ns && !declared_type(definitions, *ns, property.name())) out.insert(qualified_name(*ns, property.name()));
    }
    return out;
}

std::set<std::string> inspect_extension_xmp_value_types(const Node& rdf,
                                                        const ExtensionSchemaDefinitions& definitions,
                                                        bool pdfa_2_or_3) {
    std::set<std::string> out;
    for (const XmpProperty& property : xmp_properties(rdf)) {
        const auto ns = extension_namespace(property, pdfa_2_or_3);
        if (!ns) continue;
        const std::string* type = declared_type(definitions, *ns, property.name());
        if (!type) continue;
        const auto declared = definitions.types.find(*ns);
        // When the namespace declared no value types, value_type_matches receives a null table.
        const ExtensionTypes* types = declared == definitions.types.end() ? nullptr : &declared->second;
        if (!value_type_matches(property, *type, types))
            out.insert(qualified_name(*ns, property.name()) + " (" + *type + ")");
    }
    return out;
}

}  // namespace tarn
