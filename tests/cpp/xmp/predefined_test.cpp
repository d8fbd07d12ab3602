/*
 * Exercises the predefined-schema checks on XMP metadata: the type and namespace tables for
 * PDF/A-1 and for the later parts, the normalising of declared type names, the scalar readers,
 * matching a property tree against a type, and the inspections that report undefined or ill-typed
 * properties and identification properties written with an unexpected prefix. Most tests are
 * tables of cases run in a loop under SCOPED_TRACE, so a failure names its row. Property trees
 * come from testing::Packet, built from rdf:Description markup. Each test asserts ok() before
 * reading the tree. The boolean given to the table and inspection calls selects the later-part
 * additions.
 */
#include "tarn/xmp/predefined.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tarn/syntax/xml_safety.hpp"
#include "tarn/xmp/xml_tree.hpp"
#include "support/xmp_tree.hpp"

namespace tarn {
namespace {

// Namespace URIs used both to query the tables and, through qualified, to build the names the
// inspections report. They must match the xmlns declarations in kNamespaces character for
// character, since a namespace differing only by a trailing slash is not found.
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kTiff = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kMm = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kDm = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
constexpr std::string_view kPdfaId = "http://www.aiim.org/pdfa/ns/id/";

// Prefixes every test body may use inside a description.
constexpr std::string_view kNamespaces =
    R"( xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/")"
    R"( xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:xmpRights="http://ns.adobe.com/xap/1.0/rights/")"
    R"( xmlns:xmpTPg="http://ns.adobe.com/xap/1.0/t/pg/" xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/")"
    R"( xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/")"
    R"( xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/")"
    R"( xmlns:stRef="http://ns.adobe.com/xap/1.0/sType/ResourceRef#")"
    R"( xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#")"
    R"( xmlns:stVer="http://ns.adobe.com/xap/1.0/sType/Version#")"
    R"( xmlns:stDim="http://ns.adobe.com/xap/1.0/sType/Dimensions#")"
    R"( xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/")"
    R"( xmlns:ex="http://example.com/ns/")";

using testing::Packet;

/// One description declaring the usual prefixes, around `body`.
std::string description(std::string_view body) {
    // rdf:about is empty, and every prefix of kNamespaces is declared on the description itself,
    // so bodies can use dc:, stRef:, ex: and the rest without declaring them. The body is inserted
    // verbatim and must already be well-formed markup.
    return R"(<rdf:Description rdf:about="")" + std::string(kNamespaces) + ">" + std::string(body) +
           "</rdf:Description>";
}

// Builds the "{namespace}name" form in which the inspections name a property, e.g.
// qualified("urn:a", "b") gives "{urn:a}b".
std::string qualified(std::string_view ns, std::string_view name) {
    return "{" + std::string(ns) + "}" + std::string(name);
}

// predefined_xmp2004_type returns the lower-cased type key of a property, or nullopt when the
// tables in force lack it. With the flag set, the additions are searched before the base table, so
// for a name in both, such as exif GPSMeasureMode, the answer changes from "integer" to "text".
// Names and namespaces must match exactly, case included.
TEST(PredefinedTables, LookupConsultsAdditionsFirstAndOnlyForLaterParts) {
    // One lookup: namespace, local name, which tables apply, and the expected key or nullopt for
    // absence.
    struct Case {
        std::string_view ns;
        std::string_view name;
        bool pdfa_2_or_3;
        std::optional<std::string_view> type;
    };
    const std::vector<Case> cases = {
        {kDc, "title", false, "lang alt"},
        {kDc, "title", true, "lang alt"},
        {kDc, "creator", false, "seq propername"},
        // Both tables name these; the additions win for the later parts.
        {kExif, "GPSMeasureMode", false, "integer"},
        {kExif, "GPSMeasureMode", true, "text"},
        {"http://ns.adobe.com/photoshop/1.0/", "SupplementalCategories", false, "text"},
        {"http://ns.adobe.com/photoshop/1.0/", "SupplementalCategories", true, "bag text"},
        // Only in the additions.
        {kXmp, "Rating", false, std::nullopt},
        {kXmp, "Rating", true, "real"},
        {kPdfaId, "corr", false, std::nullopt},
        {kPdfaId, "corr", true, "text"},
        {kDm, "markers", true, "seq marker"},
        // Exact names and namespaces only.
        {kXmp, "rating", true, std::nullopt},
        {kXmp, "Rat", true, std::nullopt},
        {"http://ns.adobe.com/xap/1.0", "CreateDate", true, std::nullopt},
        {kXmp, "CreateDate", false, "date"},
    };
    for (const Case& c : cases) {
        // The trace joins the qualified name with the part family, since most names appear in two
        // rows that differ only by the flag.
        SCOPED_TRACE(qualified(c.ns, c.name) + (c.pdfa_2_or_3 ? " PDF/A-2/3" : " PDF/A-1"));
        EXPECT_EQ(predefined_xmp2004_type(c.ns, c.name, c.pdfa_2_or_3), c.type);
    }
}

// predefined_xmp2004_namespace tells whether a namespace has a table of properties. The base
// namespaces count under both flags, the namespaces of the additions only when the flag is true,
// and namespaces in neither table, such as the PDF/UA identification one, under neither.
TEST(PredefinedTables, NamespacesOfTheAdditionsAreKnownOnlyForLaterParts) {
    struct Case {
        std::string_view ns;
        bool pdfa_1;
        bool pdfa_2_or_3;
    };
    const std::vector<Case> cases = {
        {kDc, true, true},
        {kPdfaId, true, true},
        {"http://ns.adobe.com/xap/1.0/bj/", true, true},
        {kDm, false, true},
        {"http://ns.adobe.com/camera-raw-settings/1.0/", false, true},
        {"http://ns.adobe.com/exif/1.0/aux/", false, true},
        {"http://www.aiim.org/pdfua/ns/id/", false, false},
        {"http://example.com/ns/", false, false},
        // A namespace of a structure's fields is no property namespace.
        {"http://ns.adobe.com/xap/1.0/sType/ResourceRef#", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        // Each namespace is queried under both flags, so one row pins both expected columns.
        EXPECT_EQ(predefined_xmp2004_namespace(c.ns, false), c.pdfa_1);
        EXPECT_EQ(predefined_xmp2004_namespace(c.ns, true), c.pdfa_2_or_3);
    }
}

// xmp_type_key maps a declared type name to the key the tables use. It trims surrounding
// whitespace, lower-cases the text and drops a "Closed Choice of" or "Open Choice of" prefix. A
// bare choice or an empty name reads as "text", and a bare array kind gets "text" as its item
// type, so "bag" becomes "bag text". Unknown names such as "MyType" pass through lower-cased.
TEST(PredefinedTypeKey, NormalisesDeclaredTypeNames) {
    struct Case {
        std::string_view type;
        std::string_view key;
    };
    const std::vector<Case> cases = {
        {"Closed Choice of Text", "text"},
        {"Open Choice of Integer", "integer"},
        {"Open Choice", "text"},
        {"Closed Choice", "text"},
        {"Choice", "text"},
        {"Closed Choice of Bag Text", "bag text"},
        {"Bag ProperName", "bag propername"},
        {"Lang Alt", "lang alt"},
        {"Seq Lang Alt", "seq lang alt"},
        {"bag", "bag text"},
        {"Seq", "seq text"},
        {"Alt", "alt text"},
        {" \tInteger\n", "integer"},
        {"", "text"},
        {"   ", "text"},
        {"MyType", "mytype"},
        // Only a whole last word is an array kind.
        {"Handbag", "handbag"},
    };
    // The trace shows the declared type as given, whitespace included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(xmp_type_key(c.type), c.key);
    }
}

// signed_decimal accepts an optional single sign followed by ASCII digits. With real set, it also
// accepts a point followed by at least one digit, with or without digits before it. So ".5" and
// "-.5" are real but "5." is not. Whitespace, exponents, a bare sign and non-ASCII input fail in
// both modes.
TEST(PredefinedScalars, SignedDecimal) {
    struct Case {
        std::string_view text;
        bool integer;
        bool real;
    };
    const std::vector<Case> cases = {
        {"5", true, true},       {"-5", true, true},     {"+5", true, true},    {"007", true, true},
        {"+5.25", false, true},  {".5", false, true},    {"-.5", false, true},  {"5.", false, false},
        {".", false, false},     {"1.2.3", false, false}, {"", false, false},   {"+", false, false},
        {"-", false, false},     {"--5", false, false},  {"5a", false, false},  {" 5", false, false},
        {"5 ", false, false},    {"1e3", false, false},  {"\xD9\xA2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + std::string(c.text) + "\"");
        // Each text is tried in both modes; in this table every text accepted as an integer is
        // also a real, never the reverse.
        EXPECT_EQ(signed_decimal(c.text, false), c.integer);
        EXPECT_EQ(signed_decimal(c.text, true), c.real);
    }
}

// xmp_integer_value parses into a 32-bit signed value. It takes an optional sign, then decimal
// digits of any script, which may mix within one number. Leading zeros are harmless. Anything past
// the int32 range, surrounding whitespace, a fraction, a second sign, or characters that only look
// numeric yields nullopt.
TEST(PredefinedScalars, IntegerValueReadsDigitsOfEveryScript) {
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> value;
    };
    // The bounds pin both ends: "2147483647" and "-2147483648" parse exactly, while one step
    // further each way fails. So the reader must accept a negative magnitude one larger than kMax.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::vector<Case> cases = {
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"\xD9\xA2", 2},                      // Arabic-Indic two
        {"1\xD9\xA2", 12},                    // scripts may mix
        {"\xEF\xBC\x91\xEF\xBC\x92", 12},     // fullwidth one two
        {"\xF0\x9D\x9F\x97", 9},              // mathematical bold nine
        {"\xE0\xA5\xAF", 9},                  // Devanagari nine
        {"000000000000000000005", 5},
        {"2147483647", kMax},
        {"2147483648", std::nullopt},
        {"-2147483648", kMin},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {" 2", std::nullopt},
        {"2 ", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1.0", std::nullopt},
        {"\xC2\xB2", std::nullopt},           // superscript two is no decimal digit
        {"\xE2\x85\xA0", std::nullopt},       // Roman numeral one neither
        {"\xFF", std::nullopt},
        {"\xD9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + std::string(c.text) + "\"");
        EXPECT_EQ(xmp_integer_value(c.text), c.value);
    }
}

// value_type_matches checks a property node against a declared type name; here each value is the
// text of a single ex:p element. Boolean needs exactly True or False, and Date accepts a bare
// year. GPSCoordinate rejects a three-digit degree like 052, a one-digit minute fraction, a second
// direction letter, an unknown letter and any separator other than commas. MIMEType needs one
// slash between two non-empty parts and no parameters, and XPath must parse. Text, URI, open
// choices and unknown type names accept anything.
TEST(PredefinedValueTypes, ScalarShapes) {
    struct Case {
        std::string_view type;
        std::string_view value;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"Boolean", "True", true},
        {"Boolean", "False", true},
        {"Boolean", "true", false},
        {"Boolean", "1", false},
        {"Integer", "-12", true},
        {"Integer", "1.5", false},
        {"Closed Choice of Integer", "3", true},
        {"Closed Choice of Integer", "three", false},
        {"Real", "1.5", true},
        {"Real", "1,5", false},
        {"Date", "2024-01-01T10:00:00Z", true},
        {"Date", "2024", true},
        {"Date", "yesterday", false},
        {"GPSCoordinate", "52,31,30N", true},
        {"GPSCoordinate", "52,31.50N", true},
        {"GPSCoordinate", "13,24,00E", true},
        {"GPSCoordinate", "52,31.5N", false},
        {"GPSCoordinate", "052,31,30N", false},
        {"GPSCoordinate", "52,31,30NE", false},
        {"GPSCoordinate", "52,31,30X", false},
        {"GPSCoordinate", "52;31,30N", false},
        {"GPSCoordinate", "5a,31,30N", false},
        {"MIMEType", "application/pdf", true},
        {"MIMEType", "image/svg+xml", true},
        {"MIMEType", "application/vnd.ms-excel", true},
        {"MIMEType", "application/", false},
        {"MIMEType", "/pdf", false},
        {"MIMEType", "application", false},
        {"MIMEType", "text/plain; charset=utf-8", false},
        {"MIMEType", "a/b/c", false},
        {"XPath", "/a/b", true},
        {"XPath", "count(//x) > 2", true},
        {"XPath", "/a/b[", false},
        {"XPath", "//*[", false},
        {"Text", "", true},
        {"URI", "not a uri at all", true},
        {"Open Choice", "anything", true},
        {"SomethingUnheardOf", "anything", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " \"" + std::string(c.value) + "\"");
        std::string value(c.value);
        // The value is escaped before it goes into markup so the tree holds the raw text, e.g.
        // "count(//x) > 2" is written as "count(//x) &gt; 2". '&' is replaced first; done later,
        // it would turn the "&lt;" and "&gt;" just produced into "&amp;lt;" and "&amp;gt;". Each
        // search resumes one past the replaced position, so the '&' that starts an inserted
        // "&amp;" is not found again and the loop ends.
        for (const auto& [from, to] : {std::pair{'&', "&amp;"}, std::pair{'<', "&lt;"}, std::pair{'>', "&gt;"}})
            for (std::size_t at = value.find(from); at != std::string::npos; at = value.find(from, at + 1))
                value.replace(at, 1, to);
        // first_property is the ex:p element, the only property of the description.
        const Packet packet(description("<ex:p>" + value + "</ex:p>"));
        ASSERT_TRUE(packet.ok());
        EXPECT_EQ(value_type_matches(packet.first_property(), c.type, nullptr), c.matches);
    }
}

// Text accepts a plain or empty element or an rdf:resource reference, but not a structure or
// array; an empty element is no Integer. An array type needs the named array kind, with every item
// matching the item type, and "Lang Alt" also needs xml:lang on every item. A value with
// qualifiers is judged by its rdf:value. A structure type accepts both the parseType="Resource"
// form and a nested rdf:Description with fields as attributes or elements, and allows missing
// fields. It rejects fields of another namespace, misspelt field names, plain text and arrays, and
// checks field values down through nested structures.
TEST(PredefinedValueTypes, ShapesOfArraysAndStructures) {
    struct Case {
        std::string_view type;
        std::string_view property;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"Text", R"(<ex:p rdf:resource="http://example.com/"/>)", true},
        {"Text", R"(<ex:p rdf:parseType="Resource"><ex:q>1</ex:q></ex:p>)", false},
        {"Text", R"(<ex:p><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></ex:p>)", false},
        // An empty element reads as empty text.
        {"Text", "<ex:p/>", true},
        {"Integer", "<ex:p/>", false},
        {"Lang Alt", R"(<ex:p><rdf:Alt><rdf:li xml:lang="x-default">a</rdf:li><rdf:li xml:lang="de">b</rdf:li></rdf:Alt></ex:p>)",
         true},
        {"Lang Alt", R"(<ex:p><rdf:Alt><rdf:li xml:lang="x-default">a</rdf:li><rdf:li>b</rdf:li></rdf:Alt></ex:p>)",
         false},
        {"Lang Alt", R"(<ex:p><rdf:Seq><rdf:li xml:lang="x-default">a</rdf:li></rdf:Seq></ex:p>)", false},
        {"Lang Alt", "<ex:p>a</ex:p>", false},
        {"Bag Integer", R"(<ex:p><rdf:Bag><rdf:li>1</rdf:li><rdf:li>2</rdf:li></rdf:Bag></ex:p>)", true},
        {"Bag Integer", R"(<ex:p><rdf:Bag><rdf:li>1</rdf:li><rdf:li>x</rdf:li></rdf:Bag></ex:p>)", false},
        {"Bag Integer", R"(<ex:p><rdf:Seq><rdf:li>1</rdf:li></rdf:Seq></ex:p>)", false},
        {"Bag Integer", "<ex:p>1</ex:p>", false},
        {"Bag", R"(<ex:p><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></ex:p>)", true},
        {"Seq Text", R"(<ex:p><rdf:Seq><rdf:li rdf:parseType="Resource"><ex:q>1</ex:q></rdf:li></rdf:Seq></ex:p>)",
         false},
        {"Seq Lang Alt",
         R"(<ex:p><rdf:Seq><rdf:li><rdf:Alt><rdf:li xml:lang="en">a</rdf:li></rdf:Alt></rdf:li></rdf:Seq></ex:p>)", true},
        {"Seq Lang Alt", R"(<ex:p><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></ex:p>)", false},
        // A qualified value is read through rdf:value.
        {"Integer", R"(<ex:p rdf:parseType="Resource"><rdf:value>5</rdf:value><ex:unit>cm</ex:unit></ex:p>)", true},
        {"Integer", R"(<ex:p rdf:parseType="Resource"><rdf:value>five</rdf:value><ex:unit>cm</ex:unit></ex:p>)",
         false},
        // Structures, in both forms; fields may be missing.
        {"ResourceRef", R"(<ex:p rdf:parseType="Resource"><stRef:documentID>uuid:1</stRef:documentID></ex:p>)", true},
        {"ResourceRef",
         R"(<ex:p><rdf:Description stRef:instanceID="uuid:2"><stRef:documentID>uuid:1</stRef:documentID></rdf:Description></ex:p>)",
         true},
        {"ResourceRef", R"(<ex:p rdf:parseType="Resource"/>)", true},
        {"ResourceRef", R"(<ex:p rdf:parseType="Resource"><stEvt:instanceID>uuid:1</stEvt:instanceID></ex:p>)", false},
        {"ResourceRef",
         R"(<ex:p><rdf:Description><stRef:documentID>uuid:1</stRef:documentID><stEvt:action>saved</stEvt:action></rdf:Description></ex:p>)",
         false},
        {"ResourceRef", R"(<ex:p rdf:parseType="Resource"><stRef:documentId>uuid:1</stRef:documentId></ex:p>)", false},
        {"ResourceRef", "<ex:p>uuid:1</ex:p>", false},
        {"ResourceRef", R"(<ex:p><rdf:Bag><rdf:li>uuid:1</rdf:li></rdf:Bag></ex:p>)", false},
        // Field values are checked with the field's type, nested structures too.
        {"Dimensions",
         R"(<ex:p><rdf:Description stDim:w="612" stDim:h="792.5" stDim:unit="pt"/></ex:p>)", true},
        {"Dimensions", R"(<ex:p><rdf:Description stDim:w="wide"/></ex:p>)", false},
        {"Seq Version",
         R"(<ex:p><rdf:Seq><rdf:li rdf:parseType="Resource"><stVer:version>1</stVer:version>)"
         R"(<stVer:event rdf:parseType="Resource"><stEvt:when>2024-05-01T08:00:00Z</stEvt:when></stVer:event>)"
         R"(</rdf:li></rdf:Seq></ex:p>)",
         true},
        {"Seq Version",
         R"(<ex:p><rdf:Seq><rdf:li rdf:parseType="Resource"><stVer:version>1</stVer:version>)"
         R"(<stVer:event rdf:parseType="Resource"><stEvt:when>last May</stEvt:when></stVer:event>)"
         R"(</rdf:li></rdf:Seq></ex:p>)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::string(c.property));
        // Unlike the scalar test, the property is inserted unescaped because it is markup.
        const Packet packet(description(c.property));
        ASSERT_TRUE(packet.ok());
        EXPECT_EQ(value_type_matches(packet.first_property(), c.type, nullptr), c.matches);
    }
}

TEST(PredefinedValueTypes, DeeplyNestedArrayTypesStayBounded) {
    // A type of many nested arrays against a value of the same nesting:
    // matched to the bottom, and a mismatch in the innermost item found.
    constexpr int kDepth = 40;
    // The type and the value grow together. The type gains one "Seq " per level and open gains one
    // array plus item, while close is prepended each time so the end tags close in reverse order.
    // At kDepth 40 the type reads forty "Seq " words, then "Integer".
    std::string type;
    std::string open;
    std::string close;
    for (int i = 0; i < kDepth; ++i) {
        type += "Seq ";
        open += "<rdf:Seq><rdf:li>";
        close = "</rdf:li></rdf:Seq>" + close;
    }
    type += "Integer";
    // Only the innermost text differs, so the bad value fails solely on the Integer check forty
    // levels down.
    const Packet good(description("<ex:p>" + open + "7" + close + "</ex:p>"));
    const Packet bad(description("<ex:p>" + open + "x" + close + "</ex:p>"));
    ASSERT_TRUE(good.ok() && bad.ok());
    EXPECT_TRUE(value_type_matches(good.first_property(), type, nullptr));
    EXPECT_FALSE(value_type_matches(bad.first_property(), type, nullptr));
    // A type key far longer than the tree is deep costs no more than the tree.
    std::string long_type;
    // With 10000 "Seq " words against a value holding only forty arrays around the text 7, the
    // expected result is false.
    for (int i = 0; i < 10000; ++i) long_type += "Seq ";
    EXPECT_FALSE(value_type_matches(good.first_property(), long_type + "Integer", nullptr));
}

// inspect_predefined_xmp_value_types walks the rdf tree and returns "{ns}name (key)" strings. It
// reports each property of a known namespace whose value does not match its type in the tables in
// force, and gives "(undefined)" when the name is not in those tables. Properties in namespaces
// that neither table covers yield nothing. Comparing with a std::set makes the order of reports
// irrelevant.
TEST(PredefinedSchemas, ValueTypesOfDocumentProperties) {
    struct Case {
        std::string body;
        bool pdfa_2_or_3;
        std::set<std::string> expected;
    };
    // The name in the expected report. "2D" is reported only under PDF/A-1, because the base table
    // types the property as integer and the additions type it as text.
    const std::string kGpsMode = qualified(kExif, "GPSMeasureMode");
    const std::vector<Case> cases = {
        {R"(<exif:GPSMeasureMode>2</exif:GPSMeasureMode>)", false, {}},
        {R"(<exif:GPSMeasureMode>2</exif:GPSMeasureMode>)", true, {}},
        {R"(<exif:GPSMeasureMode>2D</exif:GPSMeasureMode>)", false, {kGpsMode + " (integer)"}},
        {R"(<exif:GPSMeasureMode>2D</exif:GPSMeasureMode>)", true, {}},
        {R"(<xmp:Rating>3.5</xmp:Rating>)", true, {}},
        {R"(<xmp:Rating>3.5</xmp:Rating>)", false, {qualified(kXmp, "Rating") + " (undefined)"}},
        {R"(<xmp:Rating>high</xmp:Rating>)", true, {qualified(kXmp, "Rating") + " (real)"}},
        {R"(<tiff:Orientation>3.5</tiff:Orientation>)", true, {qualified(kTiff, "Orientation") + " (integer)"}},
        {R"(<tiff:Orientation>3</tiff:Orientation>)", true, {}},
        {R"(<exif:GPSLatitude>52,31.5N</exif:GPSLatitude>)", true, {qualified(kExif, "GPSLatitude") + " (gpscoordinate)"}},
        {R"(<exif:GPSLatitude>52,31,30N</exif:GPSLatitude>)", true, {}},
        {R"(<dc:format>application/pdf</dc:format>)", false, {}},
        {R"(<dc:format>application/</dc:format>)", false, {qualified(kDc, "format") + " (mimetype)"}},
        {R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Report</rdf:li></rdf:Alt></dc:title>)", false, {}},
        {R"(<dc:title><rdf:Seq><rdf:li xml:lang="x-default">Report</rdf:li></rdf:Seq></dc:title>)",
         false,
         {qualified(kDc, "title") + " (lang alt)"}},
        {R"(<dc:title>Report</dc:title>)", false, {qualified(kDc, "title") + " (lang alt)"}},
        {R"(<dc:creator><rdf:Bag><rdf:li>Ann</rdf:li></rdf:Bag></dc:creator>)",
         false,
         {qualified(kDc, "creator") + " (seq propername)"}},
        {R"(<xmpRights:Marked>True</xmpRights:Marked>)", false, {}},
        {R"(<xmpRights:Marked>true</xmpRights:Marked>)",
         false,
         {"{http://ns.adobe.com/xap/1.0/rights/}Marked (boolean)"}},
        // Namespaces the tables do not know are not looked at here.
        {R"(<ex:ignored>x</ex:ignored>)", false, {}},
        {"", false, {}},
        {R"(<xmp:Foo>x</xmp:Foo>)", false, {qualified(kXmp, "Foo") + " (undefined)"}},
        {R"(<xmpDM:tempo>fast</xmpDM:tempo>)", true, {qualified(kDm, "tempo") + " (real)"}},
        // Without the additions this namespace is left to the extension checks.
        {R"(<xmpDM:tempo>fast</xmpDM:tempo>)", false, {}},
        {R"(<xmpMM:DerivedFrom rdf:parseType="Resource"><stRef:documentID>uuid:1</stRef:documentID></xmpMM:DerivedFrom>)",
         false,
         {}},
        {R"(<xmpMM:DerivedFrom><rdf:Description><stEvt:when>2024</stEvt:when></rdf:Description></xmpMM:DerivedFrom>)",
         false,
         {qualified(kMm, "DerivedFrom") + " (resourceref)"}},
        {R"(<xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource"><stEvt:when>02/05/2024</stEvt:when>)"
         R"(</rdf:li></rdf:Seq></xmpMM:History>)",
         false,
         {qualified(kMm, "History") + " (seq resourceevent)"}},
        {R"(<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>)", false, {}},
        {R"(<pdfaid:part>two</pdfaid:part>)", false, {qualified(kPdfaId, "part") + " (integer)"}},
        {R"(<xmp:Foo>x</xmp:Foo><tiff:Orientation>up</tiff:Orientation><dc:format>pdf</dc:format>)",
         false,
         {qualified(kXmp, "Foo") + " (undefined)", qualified(kTiff, "Orientation") + " (integer)",
          qualified(kDc, "format") + " (mimetype)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + (c.pdfa_2_or_3 ? " PDF/A-2/3" : " PDF/A-1"));
        const Packet packet(description(c.body));
        ASSERT_TRUE(packet.ok());
        // The whole rdf tree is passed, not one property, so every property of the description is
        // inspected and several reports can arise, as the last row shows.
        EXPECT_EQ(inspect_predefined_xmp_value_types(packet.rdf(), c.pdfa_2_or_3), c.expected);
    }
}

// Two descriptions share one packet. One gives tiff:Orientation in attribute form; the other binds
// dc to a Dublin Core URI that differs from kDc. Both are reported, the dc one under kDc's name,
// so attribute properties are inspected and that older URI is treated as the current one.
TEST(PredefinedSchemas, AttributeFormAndLegacyDublinCoreNamespace) {
    const Packet packet(R"(<rdf:Description rdf:about="" xmlns:tiff="http://ns.adobe.com/tiff/1.0/")"
                        R"( tiff:Orientation="left"/>)"
                        R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/1.1/">)"
                        R"(<dc:format>pdf</dc:format></rdf:Description>)");
    ASSERT_TRUE(packet.ok());
    const std::set<std::string> expected = {qualified(kTiff, "Orientation") + " (integer)",
                                            qualified(kDc, "format") + " (mimetype)"};
    EXPECT_EQ(inspect_predefined_xmp_value_types(packet.rdf(), false), expected);
}

// inspect_predefined_xmp_properties reports just the "{ns}name" of properties whose namespace the
// tables in force know but whose name they lack; values are ignored. xmpDM counts only under the
// later parts, when its namespace becomes known. Names match case-sensitively, so pdfaid:Part is
// undefined.
TEST(PredefinedSchemas, UndefinedPropertiesOfPredefinedNamespaces) {
    struct Case {
        std::string body;
        bool pdfa_2_or_3;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {R"(<xmp:Foo>x</xmp:Foo><dc:title><rdf:Alt><rdf:li xml:lang="x-default">T</rdf:li></rdf:Alt></dc:title>)",
         false,
         {qualified(kXmp, "Foo")}},
        {R"(<xmp:Rating>3</xmp:Rating>)", false, {qualified(kXmp, "Rating")}},
        {R"(<xmp:Rating>3</xmp:Rating>)", true, {}},
        // The value does not matter here, only the name.
        {R"(<tiff:Orientation>up</tiff:Orientation>)", false, {}},
        {R"(<ex:Foo>x</ex:Foo><xmpDM:Foo>x</xmpDM:Foo>)", false, {}},
        {R"(<ex:Foo>x</ex:Foo><xmpDM:Foo>x</xmpDM:Foo>)", true, {qualified(kDm, "Foo")}},
        {R"(<pdfaid:Part>2</pdfaid:Part>)", false, {qualified(kPdfaId, "Part")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + (c.pdfa_2_or_3 ? " PDF/A-2/3" : " PDF/A-1"));
        const Packet packet(description(c.body));
        ASSERT_TRUE(packet.ok());
        EXPECT_EQ(inspect_predefined_xmp_properties(packet.rdf(), c.pdfa_2_or_3), c.expected);
    }
}

// Both inspections skip properties with no namespace, whether attribute or element, even under the
// later parts, instead of reporting them.
TEST(PredefinedSchemas, PropertiesWithoutNamespaceAreSkipped) {
    const Packet packet(R"(<rdf:Description rdf:about="" title="x"><Rating>3</Rating></rdf:Description>)");
    ASSERT_TRUE(packet.ok());
    EXPECT_EQ(inspect_predefined_xmp_properties(packet.rdf(), true), std::set<std::string>{});
    EXPECT_EQ(inspect_predefined_xmp_value_types(packet.rdf(), true), std::set<std::string>{});
}

// inspect_identification_prefixes and inspect_pdfua_identification_prefixes report, as small
// numbers, the identification properties written with a prefix other than pdfaid or pdfuaid,
// including no prefix at all under a default namespace. Each property maps to its own number, and
// the two sets number them differently. A same-named property of another namespace is ignored.
// Only the first occurrence in document order decides, so a conventional prefix first hides a
// later unusual one.
TEST(PredefinedIdentification, LexicalPrefixes) {
    struct Case {
        std::string descriptions;
        std::set<std::uint8_t> pdfa;
        std::set<std::uint8_t> pdfua;
    };
    const std::vector<Case> cases = {
        {description(R"(<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>)"), {}, {}},
        {R"(<rdf:Description rdf:about="" xmlns:pdfa="http://www.aiim.org/pdfa/ns/id/" pdfa:part="2"/>)", {4}, {}},
        {R"(<rdf:Description rdf:about="" xmlns:id="http://www.aiim.org/pdfa/ns/id/">)"
         R"(<id:conformance>B</id:conformance><id:amd>1</id:amd><id:corr>1</id:corr></rdf:Description>)",
         {5, 6, 7},
         {}},
        // A default namespace leaves the name without any prefix.
        {R"(<rdf:Description rdf:about=""><part xmlns="http://www.aiim.org/pdfa/ns/id/">2</part></rdf:Description>)",
         {4},
         {}},
        // A same-named property of another namespace is not looked at.
        {R"(<rdf:Description rdf:about="" xmlns:pdfa="http://example.com/ns/" pdfa:part="2"/>)", {}, {}},
        // Only the first occurrence counts.
        {description(R"(<pdfaid:part>2</pdfaid:part>)") +
             R"(<rdf:Description rdf:about="" xmlns:p="http://www.aiim.org/pdfa/ns/id/" p:part="2"/>)",
         {},
         {}},
        {R"(<rdf:Description rdf:about="" xmlns:p="http://www.aiim.org/pdfa/ns/id/" p:part="2"/>)" +
             description(R"(<pdfaid:part>2</pdfaid:part>)"),
         {4},
         {}},
        {description(R"(<pdfuaid:part>1</pdfuaid:part>)"), {}, {}},
        {R"(<rdf:Description rdf:about="" xmlns:ua="http://www.aiim.org/pdfua/ns/id/" ua:part="1"/>)", {}, {3}},
        {R"(<rdf:Description rdf:about="" xmlns:ua="http://www.aiim.org/pdfua/ns/id/">)"
         R"(<ua:amd>1</ua:amd><ua:corr>1</ua:corr></rdf:Description>)",
         {},
         {4, 5}},
        // The PDF/UA identification has no conformance property to check.
        {R"(<rdf:Description rdf:about="" xmlns:ua="http://www.aiim.org/pdfua/ns/id/" ua:conformance="A"/>)", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptions);
        const Packet packet(c.descriptions);
        ASSERT_TRUE(packet.ok());
        // Both inspections take the XML as well as the rdf tree. Every packet goes through both,
        // so a PDF/A row also proves the PDF/UA set empty, and the reverse.
        EXPECT_EQ(inspect_identification_prefixes(packet.rdf(), packet.xml()), c.pdfa);
        EXPECT_EQ(inspect_pdfua_identification_prefixes(packet.rdf(), packet.xml()), c.pdfua);
    }
}

// first_document_property returns the first property in document order with the given namespace
// and name, and is empty when none exists. identification_property_has_wrong_prefix is false for
// an absent property.
TEST(PredefinedIdentification, FirstDocumentProperty) {
    const Packet packet(description(R"(<ex:part>9</ex:part><pdfaid:part>2</pdfaid:part><pdfaid:part>3</pdfaid:part>)"));
    ASSERT_TRUE(packet.ok());
    // ex:part comes first but has another namespace, and of the two pdfaid:part values the earlier
    // one, "2", wins.
    const std::optional<XmpProperty> part = first_document_property(packet.rdf(), kPdfaId, "part");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->value(), "2");
    EXPECT_FALSE(first_document_property(packet.rdf(), kPdfaId, "amd"));
    EXPECT_FALSE(identification_property_has_wrong_prefix(packet.rdf(), packet.xml(), kPdfaId, "amd", "pdfaid"));
}

}  // namespace
}  // namespace tarn
