#pragma once
/// The predefined XMP schemas PDF/A accepts without an extension-schema
/// declaration, the value-type shapes, and the lexical-prefix checks of the
/// identification properties.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tarn/xmp/property.hpp"

namespace tarn {

struct ExtensionTypeDefinition;

/// Declared value types of one schema namespace, by type name.
using ExtensionTypes = std::map<std::string, ExtensionTypeDefinition, std::less<>>;

/// Some consulted table line names a property of `namespace_uri`. The
/// PDF/A-2/3 additions are consulted only when `pdfa_2_or_3`.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool pdfa_2_or_3);
/// The value type the tables give the property (additions first).
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri, std::string_view name,
                                                        bool pdfa_2_or_3);

/// "{namespace}name" of every property of a predefined namespace that the
/// tables do not define.
std::set<std::string> inspect_predefined_xmp_properties(const xml::Node& rdf, bool pdfa_2_or_3);
/// "{namespace}name (type)" of predefined properties whose value does not
/// have the type's shape, and "{namespace}name (undefined)" of undefined
/// properties of predefined namespaces.
std::set<std::string> inspect_predefined_xmp_value_types(const xml::Node& rdf, bool pdfa_2_or_3);

/// The property's value has the shape of `value_type`. `extension_types`
/// are the types declared for the property's schema namespace (none for
/// predefined properties).
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypes* extension_types);
/// Lower-cased, choice wording removed, trimmed; "" → "text", "bag" →
/// "bag text".
std::string xmp_type_key(std::string_view value_type);
/// An optional sign and decimal digits of any script, fitting 32 bits.
std::optional<std::int32_t> xmp_integer_value(std::string_view text);
bool signed_decimal(std::string_view text, bool allow_decimal_point);
/// The fields of a structure value: the children of a parseType="Resource"
/// element, else the properties of its child rdf:Description.
std::vector<XmpProperty> structured_xmp_fields(const XmpProperty& property);

/// The first top-level property with that namespace and name.
std::optional<XmpProperty> first_document_property(const xml::Node& rdf, std::string_view namespace_uri,
                                                   std::string_view name);
bool identification_property_has_wrong_prefix(const xml::Node& rdf, std::string_view xml,
                                              std::string_view namespace_uri, std::string_view name,
                                              std::string_view expected_prefix);
/// Codes 4 part, 5 conformance, 6 amd, 7 corr (prefix "pdfaid").
std::set<std::uint8_t> inspect_identification_prefixes(const xml::Node& rdf, std::string_view xml);
/// Codes 3 part, 4 amd, 5 corr (prefix "pdfuaid").
std::set<std::uint8_t> inspect_pdfua_identification_prefixes(const xml::Node& rdf, std::string_view xml);

}  // namespace tarn
