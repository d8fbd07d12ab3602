/*
 * Tests the checks on PDF/A extension schema containers and on the XMP properties those schemas
 * declare. Each test joins string fragments into a packet: the container opening, one or more
 * schema entries, the container closing, and optionally an rdf:Description of values. It may
 * change that text with literal edits, wraps it in Packet and asserts ok() before calling the code
 * under test. inspect_extension_schemas returns a set of small integer codes for the container.
 * extension_schema_property_definitions collects the declarations, and its result is passed to
 * inspect_undefined_extension_xmp_properties and inspect_extension_xmp_value_types, which name
 * offending properties as "{namespace}name" strings.
 */
#include "tarn/xmp/extension.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tarn/syntax/xml_safety.hpp"
#include "tarn/xmp/xml_tree.hpp"
#include "support/xmp_tree.hpp"

namespace tarn {
namespace {

// Namespace of the example schema, matching its pdfaSchema:namespaceURI, so ex() and the
// definition keys built from it line up with what the schema declares.
constexpr std::string_view kEx = "http://example.com/ns/";

using testing::Packet;

// Opens the rdf:Description that binds all five pdfa prefixes and starts the pdfaExtension:schemas
// Bag; schema entries go between this and kContainerClose. Its "<rdf:Bag>" is the only one in
// example_packet, because the schema and values use rdf:Seq, so an edit of "<rdf:Bag>" touches
// only the container.
constexpr std::string_view kContainerOpen =
    R"(<rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/")"
    R"( xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#")"
    R"( xmlns:pdfaType="http://www.aiim.org/pdfa/ns/type#" xmlns:pdfaField="http://www.aiim.org/pdfa/ns/field#">)"
    "\n<pdfaExtension:schemas><rdf:Bag>\n";
// Closes the Bag, the schemas property and the container's rdf:Description, in the reverse order
// of kContainerOpen.
constexpr std::string_view kContainerClose = "</rdf:Bag></pdfaExtension:schemas>\n</rdf:Description>\n";

// One schema of http://example.com/ns/: a property of each kind of type
// (base, choice, array, declared structure, declared simple type), and the
// two declared types.
constexpr std::string_view kExampleSchema = R"(<rdf:li rdf:parseType="Resource">
  <pdfaSchema:schema>Example schema</pdfaSchema:schema>
  <pdfaSchema:namespaceURI>http://example.com/ns/</pdfaSchema:namespaceURI>
  <pdfaSchema:prefix>ex</pdfaSchema:prefix>
  <pdfaSchema:property><rdf:Seq>
    <rdf:li rdf:parseType="Resource">
      <pdfaProperty:name>size</pdfaProperty:name>
      <pdfaProperty:valueType>Integer</pdfaProperty:valueType>
      <pdfaProperty:category>internal</pdfaProperty:category>
      <pdfaProperty:description>Size in units</pdfaProperty:description>
    </rdf:li>
    <rdf:li rdf:parseType="Resource">
      <pdfaProperty:name>kind</pdfaProperty:name>
      <pdfaProperty:valueType>Closed Choice of Text</pdfaProperty:valueType>
      <pdfaProperty:category>external</pdfaProperty:category>
      <pdfaProperty:description>Kind</pdfaProperty:description>
    </rdf:li>
    <rdf:li rdf:parseType="Resource">
      <pdfaProperty:name>steps</pdfaProperty:name>
      <pdfaProperty:valueType>Seq Integer</pdfaProperty:valueType>
      <pdfaProperty:category>external</pdfaProperty:category>
      <pdfaProperty:description>Steps</pdfaProperty:description>
    </rdf:li>
    <rdf:li rdf:parseType="Resource">
      <pdfaProperty:name>box</pdfaProperty:name>
      <pdfaProperty:valueType>Box</pdfaProperty:valueType>
      <pdfaProperty:category>external</pdfaProperty:category>
      <pdfaProperty:description>Bounding box</pdfaProperty:description>
    </rdf:li>
    <rdf:li rdf:parseType="Resource">
      <pdfaProperty:name>code</pdfaProperty:name>
      <pdfaProperty:valueType>Code</pdfaProperty:valueType>
      <pdfaProperty:category>external</pdfaProperty:category>
      <pdfaProperty:description>Code</pdfaProperty:description>
    </rdf:li>
  </rdf:Seq></pdfaSchema:property>
  <pdfaSchema:valueType><rdf:Seq>
    <rdf:li rdf:parseType="Resource">
      <pdfaType:type>Box</pdfaType:type>
      <pdfaType:namespaceURI>http://example.com/box#</pdfaType:namespaceURI>
      <pdfaType:prefix>box</pdfaType:prefix>
      <pdfaType:description>A box</pdfaType:description>
      <pdfaType:field><rdf:Seq>
        <rdf:li rdf:parseType="Resource">
          <pdfaField:name>width</pdfaField:name>
          <pdfaField:valueType>Real</pdfaField:valueType>
          <pdfaField:description>Width</pdfaField:description>
        </rdf:li>
        <rdf:li rdf:parseType="Resource">
          <pdfaField:name>label</pdfaField:name>
          <pdfaField:valueType>Text</pdfaField:valueType>
          <pdfaField:description>Label</pdfaField:description>
        </rdf:li>
      </rdf:Seq></pdfaType:field>
    </rdf:li>
    <rdf:li rdf:parseType="Resource">
      <pdfaType:type>Code</pdfaType:type>
      <pdfaType:namespaceURI>http://example.com/code#</pdfaType:namespaceURI>
      <pdfaType:prefix>code</pdfaType:prefix>
      <pdfaType:description>A code without fields</pdfaType:description>
    </rdf:li>
  </rdf:Seq></pdfaSchema:valueType>
</rdf:li>
)";

// Values of every declared property, all of the declared shape.
constexpr std::string_view kExampleValues =
    R"(<rdf:Description rdf:about="" xmlns:ex="http://example.com/ns/" xmlns:box="http://example.com/box#">)"
    "\n<ex:size>12</ex:size>\n"
    "<ex:kind>round</ex:kind>\n"
    "<ex:steps><rdf:Seq><rdf:li>1</rdf:li><rdf:li>2</rdf:li></rdf:Seq></ex:steps>\n"
    R"(<ex:box rdf:parseType="Resource"><box:width>2.5</box:width><box:label>A</box:label></ex:box>)"
    "\n<ex:code>X-1</ex:code>\n"
    "</rdf:Description>\n";

// The values follow the container as a second, sibling rdf:Description, so one packet holds both
// the declarations and the properties they govern.
std::string example_packet() {
    return std::string(kContainerOpen) + std::string(kExampleSchema) + std::string(kContainerClose) +
           std::string(kExampleValues);
}

/// `text` with every occurrence of each `from` replaced; an edit that
/// changes nothing fails the test, so no case silently checks the
/// unchanged packet.
using Edits = std::vector<std::pair<std::string, std::string>>;

// Each edit runs on the text left by the edits before it, so a later edit can target text that an
// earlier one introduced.
std::string edited(std::string text, const Edits& edits) {
    for (const auto& [from, to] : edits) {
        std::size_t at = text.find(from);
        // The failure is reported once per edit, before the replace loop; the loop itself then
        // does nothing for that edit.
        if (at == std::string::npos) ADD_FAILURE() << "edit target not found: " << from;
        // The next search starts past the inserted text. This keeps a replacement that contains
        // its own target from looping: "<ex:code>X-1</ex:code>" replaced by itself plus extra text
        // is found once and then skipped.
        for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    }
    return text;
}

std::string ex(std::string_view name) { return "{" + std::string(kEx) + "}" + std::string(name); }

// Each case edits the example packet and expects the exact set of codes from
// inspect_extension_schemas; an empty set means the container passes.
TEST(ExtensionSchemas, ContainerChecks) {
    // One table row: a label, the text edits to apply, and the expected codes.
    struct Case {
        std::string_view what;
        Edits edits;
        // A set, so the order in which faults are found does not matter and a fault found twice
        // counts once.
        std::set<std::uint8_t> codes;
    };
    // Fragments that occur once in the packet; appending to one inserts an unknown element right
    // after it, and replacing one with "" removes that element.
    const std::string kSchemaPrefix = "<pdfaSchema:prefix>ex</pdfaSchema:prefix>";
    const std::string kSizeName = "<pdfaProperty:name>size</pdfaProperty:name>";
    const std::string kSizeDescription = "<pdfaProperty:description>Size in units</pdfaProperty:description>";
    const std::string kBoxDescription = "<pdfaType:description>A box</pdfaType:description>";
    const std::string kWidthName = "<pdfaField:name>width</pdfaField:name>";
    const std::string kWidthType = "<pdfaField:valueType>Real</pdfaField:valueType>";
    const std::string kWidthDescription = "<pdfaField:description>Width</pdfaField:description>";
    // Rows are grouped by the level of the container they alter. Several rows expect the same code
    // for a missing value and for a value of the wrong form or prefix, so both must stay reported
    // the same way.
    const std::vector<Case> cases = {
        {"well-formed", {}, {}},
        // The container.
        {"container as Seq", {{"<rdf:Bag>", "<rdf:Seq>"}, {"</rdf:Bag>", "</rdf:Seq>"}}, {2}},
        {"container prefix", {{"xmlns:pdfaExtension", "xmlns:pdfaext"}, {"pdfaExtension:schemas", "pdfaext:schemas"}},
         {2}},
        // The schema definition.
        {"unknown schema field", {{kSchemaPrefix, kSchemaPrefix + "<pdfaSchema:version>1</pdfaSchema:version>"}}, {1}},
        {"schema missing", {{"<pdfaSchema:schema>Example schema</pdfaSchema:schema>", ""}}, {3}},
        {"schema as a structure",
         {{"<pdfaSchema:schema>Example schema</pdfaSchema:schema>",
           R"(<pdfaSchema:schema rdf:parseType="Resource"><pdfaField:name>x</pdfaField:name></pdfaSchema:schema>)"}},
         {3}},
        {"namespaceURI missing", {{"<pdfaSchema:namespaceURI>http://example.com/ns/</pdfaSchema:namespaceURI>", ""}},
         {4}},
        {"schema prefix written with another prefix",
         {{kSchemaPrefix, R"(<pdfas:prefix xmlns:pdfas="http://www.aiim.org/pdfa/ns/schema#">ex</pdfas:prefix>)"}},
         {5}},
        {"property sequence as Bag",
         {{"<pdfaSchema:property><rdf:Seq>", "<pdfaSchema:property><rdf:Bag>"},
          {"</rdf:Seq></pdfaSchema:property>", "</rdf:Bag></pdfaSchema:property>"}},
         {6}},
        {"property item not a structure",
         {{"<pdfaSchema:property><rdf:Seq>", "<pdfaSchema:property><rdf:Seq><rdf:li>size</rdf:li>"}}, {6}},
        {"property sequence with another prefix",
         {{"<pdfaSchema:property><rdf:Seq>",
           R"(<pdfas:property xmlns:pdfas="http://www.aiim.org/pdfa/ns/schema#"><rdf:Seq>)"},
          {"</rdf:Seq></pdfaSchema:property>", "</rdf:Seq></pdfas:property>"}},
         {6}},
        {"value type sequence as Bag",
         {{"<pdfaSchema:valueType><rdf:Seq>", "<pdfaSchema:valueType><rdf:Bag>"},
          {"</rdf:Seq></pdfaSchema:valueType>", "</rdf:Bag></pdfaSchema:valueType>"}},
         {7}},
        // Property definitions.
        {"unknown property field", {{kSizeName, kSizeName + "<pdfaProperty:unit>mm</pdfaProperty:unit>"}}, {1}},
        {"property name missing", {{kSizeName, ""}}, {8}},
        {"property name with another prefix",
         {{kSizeName, R"(<p:name xmlns:p="http://www.aiim.org/pdfa/ns/property#">size</p:name>)"}},
         {8}},
        {"undeclared value type",
         {{"<pdfaProperty:valueType>Integer</pdfaProperty:valueType>",
           "<pdfaProperty:valueType>MyType</pdfaProperty:valueType>"}},
         {9}},
        {"array of a declared type",
         {{"<pdfaProperty:valueType>Box</pdfaProperty:valueType>",
           "<pdfaProperty:valueType>Bag Box</pdfaProperty:valueType>"}},
         {}},
        {"array of language alternatives",
         {{"<pdfaProperty:valueType>Integer</pdfaProperty:valueType>",
           "<pdfaProperty:valueType>Seq Lang Alt</pdfaProperty:valueType>"}},
         {}},
        {"value type missing", {{"<pdfaProperty:valueType>Integer</pdfaProperty:valueType>", ""}}, {9}},
        {"category not lower case",
         {{"<pdfaProperty:category>internal</pdfaProperty:category>",
           "<pdfaProperty:category>Internal</pdfaProperty:category>"}},
         {10}},
        {"category missing", {{"<pdfaProperty:category>internal</pdfaProperty:category>", ""}}, {10}},
        {"property description missing", {{kSizeDescription, ""}}, {11}},
        // Value type definitions; without its type name "Box" is no longer
        // known to the property that uses it.
        {"type name missing", {{"<pdfaType:type>Box</pdfaType:type>", ""}}, {9, 12}},
        {"type namespace missing", {{"<pdfaType:namespaceURI>http://example.com/box#</pdfaType:namespaceURI>", ""}},
         {13}},
        {"type prefix missing", {{"<pdfaType:prefix>box</pdfaType:prefix>", ""}}, {14}},
        {"type description missing", {{kBoxDescription, ""}}, {15}},
        {"unknown type field", {{kBoxDescription, kBoxDescription + "<pdfaType:version>2</pdfaType:version>"}}, {1}},
        {"field sequence as Alt",
         {{"<pdfaType:field><rdf:Seq>", "<pdfaType:field><rdf:Alt>"},
          {"</rdf:Seq></pdfaType:field>", "</rdf:Alt></pdfaType:field>"}},
         {16}},
        // Field definitions.
        {"unknown field field", {{kWidthName, kWidthName + "<pdfaField:unit>mm</pdfaField:unit>"}}, {1}},
        {"field name missing", {{kWidthName, ""}}, {17}},
        {"field of an undeclared type",
         {{kWidthType, "<pdfaField:valueType>Widget</pdfaField:valueType>"}}, {18}},
        {"field of its own type", {{kWidthType, "<pdfaField:valueType>Seq Box</pdfaField:valueType>"}}, {}},
        {"field description missing", {{kWidthDescription, ""}}, {19}},
        {"several faults",
         {{kSizeName, ""}, {kWidthDescription, ""}, {"<pdfaExtension:schemas><rdf:Bag>", "<pdfaExtension:schemas><rdf:Alt>"},
          {"</rdf:Bag></pdfaExtension:schemas>", "</rdf:Alt></pdfaExtension:schemas>"}},
         {2, 8, 19}},
    };
    // ASSERT_TRUE inside the loop returns from the whole test, so a case whose edits break the
    // packet stops the remaining cases too.
    for (const Case& c : cases) {
        // Names the case in every failure message raised within this iteration.
        SCOPED_TRACE(c.what);
        // A fresh packet per case, so edits never carry over from one case to the next.
        const Packet packet(edited(example_packet(), c.edits));
        ASSERT_TRUE(packet.ok());
        // Only the packet's RDF and XML views are passed. The "several faults" row expects three
        // codes from three places, so the inspection keeps going after the first fault it finds.
        EXPECT_EQ(inspect_extension_schemas(packet.rdf(), packet.xml()), c.codes);
    }
}

// Checks that an entry written as an rdf:li holding an rdf:Description, with its values as
// attributes, is read like the parseType="Resource" form. The dc:note attribute must neither raise
// a code nor hide the schema.
TEST(ExtensionSchemas, DescriptionFormAndFieldsOfOtherNamespaces) {
    // The nested rdf:Description form of every structure, with attributes as
    // fields; a field of a foreign namespace is no concern of these checks.
    const std::string schema = R"(<rdf:li><rdf:Description pdfaSchema:schema="Other")"
                               R"( pdfaSchema:namespaceURI="http://example.com/other/" pdfaSchema:prefix="other")"
                               R"( dc:note="ignored" xmlns:dc="http://purl.org/dc/elements/1.1/">)"
                               R"(<pdfaSchema:property><rdf:Seq><rdf:li><rdf:Description pdfaProperty:name="n")"
                               R"( pdfaProperty:valueType="Text" pdfaProperty:category="internal")"
                               R"( pdfaProperty:description="N"/></rdf:li></rdf:Seq></pdfaSchema:property>)"
                               R"(</rdf:Description></rdf:li>)";
    // The container alone, with no values description; only the declarations are under test here.
    const Packet packet(std::string(kContainerOpen) + schema + std::string(kContainerClose));
    ASSERT_TRUE(packet.ok());
    // No codes at all, although the schema has no valueType sequence, so that sequence is
    // optional.
    EXPECT_EQ(inspect_extension_schemas(packet.rdf(), packet.xml()), std::set<std::uint8_t>{});
    // Definitions are keyed by the pair of schema namespace URI and property name, and map to the
    // declared value type text.
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(packet.rdf());
    // The pair uses the schema's namespaceURI attribute and the property's name attribute, showing
    // that both were read from the attribute form.
    const std::pair<std::string, std::string> key{"http://example.com/other/", "n"};
    ASSERT_TRUE(definitions.properties.contains(key));
    EXPECT_EQ(definitions.properties.at(key), "Text");
}

// "Box" is declared only inside the example schema, so a property of the second schema that uses
// it is reported.
TEST(ExtensionSchemas, DeclaredTypesAreKnownOnlyInTheirOwnSchema) {
    // A second schema uses "Box", which only the first declares.
    const std::string other = R"(<rdf:li rdf:parseType="Resource">
  <pdfaSchema:schema>Other</pdfaSchema:schema>
  <pdfaSchema:namespaceURI>http://example.com/other/</pdfaSchema:namespaceURI>
  <pdfaSchema:prefix>other</pdfaSchema:prefix>
  <pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType="Resource">
    <pdfaProperty:name>frame</pdfaProperty:name>
    <pdfaProperty:valueType>Box</pdfaProperty:valueType>
    <pdfaProperty:category>external</pdfaProperty:category>
    <pdfaProperty:description>Frame</pdfaProperty:description>
  </rdf:li></rdf:Seq></pdfaSchema:property>
</rdf:li>
)";
    // Two schema entries in one Bag and no values, so the codes come from the declarations alone.
    const Packet packet(std::string(kContainerOpen) + std::string(kExampleSchema) + other +
                        std::string(kContainerClose));
    ASSERT_TRUE(packet.ok());
    // Only code 9, the same code the "undeclared value type" row gets, so a type declared in one
    // schema is unknown to its neighbour.
    EXPECT_EQ(inspect_extension_schemas(packet.rdf(), packet.xml()), std::set<std::uint8_t>{9});
}

// Compares every collected definition of the unedited example against literal expectations.
TEST(ExtensionSchemas, DefinitionsOfTheExampleSchema) {
    const Packet packet(example_packet());
    ASSERT_TRUE(packet.ok());
    // Collected from the RDF view alone; the XML view is needed only by inspect_extension_schemas.
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(packet.rdf());
    // Uses the same std::less<> comparator as the map in the definitions, so EXPECT_EQ compares
    // like types. Value types are kept as written, e.g. "Closed Choice of Text" and "Seq Integer".
    const std::map<std::pair<std::string, std::string>, std::string, std::less<>> properties = {
        {{"http://example.com/ns/", "size"}, "Integer"},
        {{"http://example.com/ns/", "kind"}, "Closed Choice of Text"},
        {{"http://example.com/ns/", "steps"}, "Seq Integer"},
        {{"http://example.com/ns/", "box"}, "Box"},
        {{"http://example.com/ns/", "code"}, "Code"},
    };
    EXPECT_EQ(definitions.properties, properties);

    // Types are grouped per schema namespace; the example has one schema, so exactly one group.
    ASSERT_EQ(definitions.types.size(), 1u);
    const ExtensionTypes& types = definitions.types.at("http://example.com/ns/");
    // Both declared types are collected: Box with fields and Code without.
    ASSERT_EQ(types.size(), 2u);
    // at() throws on a missing key, so the ASSERT_EQ on size above guards against a confusing
    // exception.
    const ExtensionTypeDefinition& box = types.at("Box");
    // A type with fields has a structured part that carries its own namespace and a field name to
    // value type map.
    ASSERT_TRUE(box.structured);
    EXPECT_EQ(box.structured->ns, "http://example.com/box#");
    const std::map<std::string, std::string, std::less<>> fields = {{"width", "Real"}, {"label", "Text"}};
    EXPECT_EQ(box.structured->fields, fields);
    // Code declares no fields, so it has no structured part and is treated as a simple type.
    EXPECT_FALSE(types.at("Code").structured);
}

// The container is turned into a Seq, which inspect_extension_schemas would flag; definitions are
// collected anyway.
TEST(ExtensionSchemas, DefinitionsSkipIncompleteEntries) {
    // Definitions are collected from an invalid container too (a Seq here),
    // entries lacking a needed value are left out, and a structured type
    // without its namespace is not declared at all.
    const Packet packet(edited(example_packet(),
                               {{"<rdf:Bag>", "<rdf:Seq>"},
                                {"</rdf:Bag>", "</rdf:Seq>"},
                                {"<pdfaProperty:valueType>Integer</pdfaProperty:valueType>", ""},
                                {"<pdfaType:namespaceURI>http://example.com/box#</pdfaType:namespaceURI>", ""},
                                {"<pdfaField:name>label</pdfaField:name>", ""}}));
    ASSERT_TRUE(packet.ok());
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(packet.rdf());
    // size lost its valueType, so its definition is dropped while the sibling properties stay.
    EXPECT_FALSE(definitions.properties.contains(std::pair<std::string, std::string>{std::string(kEx), "size"}));
    EXPECT_TRUE(definitions.properties.contains(std::pair<std::string, std::string>{std::string(kEx), "kind"}));
    const ExtensionTypes& types = definitions.types.at(std::string(kEx));
    // Box loses its namespace here, and separately its label field name, but the missing namespace
    // alone drops the whole type rather than one field.
    EXPECT_FALSE(types.contains("Box"));
    // Code is untouched and still declared, so one bad type does not drop the others in its
    // schema.
    EXPECT_TRUE(types.contains("Code"));

    // Without the schema namespace there is no key to file the schema under.
    const Packet without_namespace(
        edited(example_packet(), {{"<pdfaSchema:namespaceURI>http://example.com/ns/</pdfaSchema:namespaceURI>", ""}}));
    ASSERT_TRUE(without_namespace.ok());
    const ExtensionSchemaDefinitions none = extension_schema_property_definitions(without_namespace.rdf());
    // Both maps are empty, since properties and types are keyed by that namespace.
    EXPECT_TRUE(none.properties.empty());
    EXPECT_TRUE(none.types.empty());
}

// Each row appends one property after ex:code in the values and expects the set of properties
// reported as undefined.
TEST(ExtensionSchemas, UndefinedProperties) {
    struct Case {
        std::string_view what;
        std::string extra;
        // Passed to both inspections. The xmpDM rows show that it widens the set of namespaces
        // counted as predefined.
        bool pdfa_2_or_3;
        std::set<std::string> undefined;
    };
    // The DynamicMedia namespace counts as predefined only when pdfa_2_or_3 is true, per the two
    // tempo rows.
    constexpr std::string_view kDm = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
    const std::vector<Case> cases = {
        {"all declared", "", false, {}},
        {"undeclared property of a declared schema", "<ex:colour>red</ex:colour>", false, {ex("colour")}},
        {"undeclared schema", R"(<other:x xmlns:other="http://example.com/other/">1</other:x>)", true,
         {"{http://example.com/other/}x"}},
        // Predefined namespaces are the predefined checks' business.
        {"predefined namespace", R"(<xmp:Foo xmlns:xmp="http://ns.adobe.com/xap/1.0/">x</xmp:Foo>)", false, {}},
        {"namespace predefined for later parts only",
         R"(<xmpDM:tempo xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/">120</xmpDM:tempo>)", false,
         {"{" + std::string(kDm) + "}tempo"}},
        {"namespace predefined for later parts",
         R"(<xmpDM:tempo xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/">120</xmpDM:tempo>)", true, {}},
        {"identification of PDF/UA", R"(<pdfuaid:part xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/">1</pdfuaid:part>)",
         true, {"{http://www.aiim.org/pdfua/ns/id/}part"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The edit keeps ex:code and appends the extra text after it; with extra empty, the "all
        // declared" row edits the packet into itself.
        const Packet packet(edited(example_packet(), {{"<ex:code>X-1</ex:code>", "<ex:code>X-1</ex:code>" + c.extra}}));
        ASSERT_TRUE(packet.ok());
        // Definitions come from the same edited packet whose properties are checked.
        const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(packet.rdf());
        // Declared properties of the example are never listed; only the added one can be.
        EXPECT_EQ(inspect_undefined_extension_xmp_properties(packet.rdf(), definitions, c.pdfa_2_or_3), c.undefined);
        // Undeclared properties have no declared shape to fail.
        EXPECT_EQ(inspect_extension_xmp_value_types(packet.rdf(), definitions, c.pdfa_2_or_3), std::set<std::string>{});
    }
}

TEST(ExtensionSchemas, WithoutContainerEveryExtensionPropertyIsUndefined) {
    // Values only, with no container, so nothing is declared for the ex namespace.
    const Packet packet(kExampleValues);
    ASSERT_TRUE(packet.ok());
    // With no container, the definitions have nothing to collect.
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(packet.rdf());
    const std::set<std::string> expected = {ex("size"), ex("kind"), ex("steps"), ex("box"), ex("code")};
    // All five values are reported, including box; its box: fields are not reported separately, so
    // only top-level properties are checked.
    EXPECT_EQ(inspect_undefined_extension_xmp_properties(packet.rdf(), definitions, true), expected);
}

// Each row edits the values or the declarations and expects the mismatched properties, each
// written as "{namespace}name (declared type)".
TEST(ExtensionSchemas, ValueTypesOfDeclaredProperties) {
    struct Case {
        std::string_view what;
        Edits edits;
        std::set<std::string> mismatches;
    };
    // The box value exactly as it appears in kExampleValues, so a row can replace the whole
    // structure at once.
    const std::string kBox =
        R"(<ex:box rdf:parseType="Resource"><box:width>2.5</box:width><box:label>A</box:label></ex:box>)";
    // Rows also show what passes: any text for a choice of Text, the attribute form of a
    // structure, and a field whose type is another declared simple type. "integer as attribute"
    // removes the size element and writes ex:size="1.5" on the values description, so values given
    // as attributes are checked too.
    const std::vector<Case> cases = {
        {"every value of its shape", {}, {}},
        {"integer with a letter", {{"<ex:size>12</ex:size>", "<ex:size>12a</ex:size>"}}, {ex("size") + " (Integer)"}},
        {"integer as attribute", {{"<ex:size>12</ex:size>", ""}, {"xmlns:ex=", R"(ex:size="1.5" xmlns:ex=)"}},
         {ex("size") + " (Integer)"}},
        {"choice of text takes any text", {{"<ex:kind>round</ex:kind>", "<ex:kind>12 and a half</ex:kind>"}}, {}},
        {"sequence written as Bag",
         {{"<ex:steps><rdf:Seq>", "<ex:steps><rdf:Bag>"}, {"</rdf:Seq></ex:steps>", "</rdf:Bag></ex:steps>"}},
         {ex("steps") + " (Seq Integer)"}},
        {"sequence item of the wrong type", {{"<rdf:li>2</rdf:li>", "<rdf:li>two</rdf:li>"}},
         {ex("steps") + " (Seq Integer)"}},
        {"structure in the description form",
         {{kBox, R"(<ex:box><rdf:Description box:width="3" box:label="B"/></ex:box>)"}}, {}},
        {"structure field of the wrong type", {{"<box:width>2.5</box:width>", "<box:width>wide</box:width>"}},
         {ex("box") + " (Box)"}},
        {"structure field of another namespace",
         {{"<box:label>A</box:label>", R"(<o:label xmlns:o="http://example.com/other#">A</o:label>)"}},
         {ex("box") + " (Box)"}},
        {"structure field not declared", {{"<box:label>A</box:label>", "<box:colour>red</box:colour>"}},
         {ex("box") + " (Box)"}},
        {"structure written as simple text", {{kBox, "<ex:box>2.5 x 3</ex:box>"}}, {ex("box") + " (Box)"}},
        {"simple declared type as a structure",
         {{"<ex:code>X-1</ex:code>", R"(<ex:code rdf:parseType="Resource"><box:width>1</box:width></ex:code>)"}},
         {ex("code") + " (Code)"}},
        {"field of another declared type",
         {{"<pdfaField:valueType>Text</pdfaField:valueType>", "<pdfaField:valueType>Code</pdfaField:valueType>"}}, {}},
        {"field of another declared type, given a structure",
         {{"<pdfaField:valueType>Text</pdfaField:valueType>", "<pdfaField:valueType>Code</pdfaField:valueType>"},
          {"<box:label>A</box:label>", R"(<box:label rdf:parseType="Resource"><box:width>1</box:width></box:label>)"}},
         {ex("box") + " (Box)"}},
        // A declaration cannot loosen a base type: "Integer" stays integer.
        {"declared type named like a base type",
         {{"<pdfaType:type>Code</pdfaType:type>", "<pdfaType:type>Integer</pdfaType:type>"},
          {"<pdfaProperty:valueType>Code</pdfaProperty:valueType>",
           "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"}},
         {ex("code") + " (Integer)"}},
        {"several mismatches",
         {{"<ex:size>12</ex:size>", "<ex:size>many</ex:size>"}, {"<box:width>2.5</box:width>", "<box:width>x</box:width>"}},
         {ex("size") + " (Integer)", ex("box") + " (Box)"}},
    };
    // Unlike the container test, this builds definitions from each edited packet, so rows that
    // edit declarations change the expected types.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Packet packet(edited(example_packet(), c.edits));
        ASSERT_TRUE(packet.ok());
        const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(packet.rdf());
        // In "declared type named like a base type", Code is renamed Integer and ex:code's
        // declared type becomes Integer; "X-1" is then checked as a base Integer and reported with
        // "(Integer)".
        EXPECT_EQ(inspect_extension_xmp_value_types(packet.rdf(), definitions, true), c.mismatches);
        // No edit here adds a top-level property outside the declarations, so a value of the wrong
        // shape is only a type mismatch, never an undefined property.
        EXPECT_EQ(inspect_undefined_extension_xmp_properties(packet.rdf(), definitions, true), std::set<std::string>{});
    }
}

}  // namespace
}  // namespace tarn
