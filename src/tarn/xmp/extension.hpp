#pragma once
/// PDF/A extension schemas: the container's own checks (codes 1 to 19), the
/// properties and value types it declares, and the checks of every other
/// property against those declarations.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tarn/xmp/predefined.hpp"

namespace tarn {

/// A declared value type: without fields, or a structure of fields in one
/// namespace.
struct ExtensionTypeDefinition {
    struct Structured {
        std::string ns;
        std::map<std::string, std::string, std::less<>> fields;
    };
    /// Absent for a type without fields.
    std::optional<Structured> structured;
};

struct ExtensionSchemaDefinitions {
    /// (namespace, property name) → declared value type.
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> properties;
    /// schema namespace → its declared types.
    std::map<std::string, ExtensionTypes, std::less<>> types;
};

/// The failed container tests.
std::set<std::uint8_t> inspect_extension_schemas(const xml::Node& rdf, std::string_view xml);
/// Everything the containers declare, valid or not.
ExtensionSchemaDefinitions extension_schema_property_definitions(const xml::Node& rdf);
/// "{namespace}name" of properties outside the predefined namespaces that
/// no extension schema declares.
std::set<std::string> inspect_undefined_extension_xmp_properties(const xml::Node& rdf,
                                                                 const ExtensionSchemaDefinitions& definitions,
                                                                 bool pdfa_2_or_3);
/// "{namespace}name (type)" of declared properties whose value does not
/// have the declared shape.
std::set<std::string> inspect_extension_xmp_value_types(const xml::Node& rdf,
                                                        const ExtensionSchemaDefinitions& definitions,
                                                        bool pdfa_2_or_3);

}  // namespace tarn
