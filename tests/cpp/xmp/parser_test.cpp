/*
 * Tests for the XMP reader. decode_xml turns raw packet bytes into UTF-8 text, repair_xml_controls
 * replaces disallowed control characters, and parse_xmp takes raw bytes to an XmpMetadata record
 * of PDF/A, PDF/UA, Dublin Core and basic facts, or to an error string. Helpers wrap
 * rdf:Description bodies in a standard packet envelope and re-encode ASCII text as UTF-16 or
 * UTF-32, so every encoding path is checked against one packet. Later tests cover the lower-level
 * helpers: case mapping, language tag normalisation, whitespace tests, header attribute search,
 * and property prefixes read from source text.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tarn/xmp/parser.hpp"
#include "tarn/xmp/property.hpp"
#include "tarn/xmp/unicode.hpp"

namespace tarn {
namespace {

// Namespace declarations placed on rdf:RDF, so bodies can use the rdf, dc, pdfaid, pdfuaid, xmp
// and pdf prefixes without declaring them.
constexpr const char* kNamespaces =
    " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""
    " xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\""
    " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
    " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"";

// A packet with the usual envelope around `body` (the children of rdf:RDF).
std::string packet(const std::string& body, const std::string& header = "begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"") {
    // The default header puts a byte order mark in begin, while header tests pass their own
    // attributes. The rdf:RDF element's children are exactly body.
    return "<?xpacket " + header + "?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF" + std::string(kNamespaces) +
           ">\n" + body + "\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Wraps properties in an rdf:Description element. Attributes default to an empty rdf:about, and
// tests pass their own to add property attributes or clashing identities.
std::string description(const std::string& properties, const std::string& attributes = "rdf:about=\"\"") {
    return "<rdf:Description " + attributes + ">" + properties + "</rdf:Description>";
}

// Views the string's bytes without copying, so the string must outlive the span; parse keeps its
// argument alive for the whole call.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every parse test goes through raw bytes, so decoding and control repair run exactly as they do
// for packet data.
std::expected<XmpMetadata, std::string> parse(const std::string& text) { return parse_xmp(bytes_of(text)); }

// Widens each ASCII byte to a little-endian UTF-16 unit by following it with a zero byte,
// optionally after the FF FE mark; "a" becomes the byte a, then NUL.
std::string utf16le(const std::string& ascii, bool mark) {
    std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Big-endian counterpart: the zero byte comes first in each unit, and the optional mark is FE FF.
std::string utf16be(const std::string& ascii, bool mark) {
    std::string out = mark ? std::string("\xFE\xFF", 2) : std::string();
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

// Builds four-byte units with three zero bytes before each character for big-endian or after it
// for little-endian, optionally preceded by the matching four-byte order mark.
std::string utf32(const std::string& ascii, bool big_endian, bool mark) {
    std::string out;
    if (mark) out = big_endian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
    for (char c : ascii) {
        if (big_endian) out += std::string("\0\0\0", 3) + c;
        else out += std::string(1, c) + std::string("\0\0\0", 3);
    }
    return out;
}

// Packet declaring PDF/A part 2 with conformance B, used as the shared content for the encoding
// test.
const std::string kIdentified = packet(description("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"));

// Taking the substring from <x:xmpmeta on drops the xpacket header, so only the XML is re-encoded.
// Every variant, marked or not, must give the same part and conformance, and
// actual_encoding_is_utf8 is true only for the two UTF-8 forms.
TEST(XmpDecoding, EveryEncodingParsesTheSamePacket) {
    const std::string ascii = kIdentified.substr(kIdentified.find("<x:xmpmeta"));
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"utf8", ascii, true},
        {"utf8 bom", "\xEF\xBB\xBF" + ascii, true},
        {"utf16le mark", utf16le(ascii, true), false},
        {"utf16le no mark", utf16le(ascii, false), false},
        {"utf16be mark", utf16be(ascii, true), false},
        {"utf16be no mark", utf16be(ascii, false), false},
        {"utf32le mark", utf32(ascii, false, true), false},
        {"utf32le no mark", utf32(ascii, false, false), false},
        {"utf32be mark", utf32(ascii, true, true), false},
        {"utf32be no mark", utf32(ascii, true, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse(c.bytes);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->pdfa_parts, std::vector<std::string>{"2"});
        EXPECT_EQ(parsed->pdfa_conformance, "B");
        EXPECT_EQ(parsed->actual_encoding_is_utf8, c.utf8);
    }
}

// Bytes that do not form valid UTF-8 are read as Windows-1252 and re-encoded. An undefined
// position becomes a space, valid multibyte sequences next to them are kept, and control
// characters become spaces only once such a repair has happened.
TEST(XmpDecoding, StrayBytesReadAsWindows1252) {
    struct Case {
        std::string raw;
        std::string decoded;
    };
    const Case cases[] = {
        {"a\x93" "b", "a\xE2\x80\x9C" "b"},  // U+201C
        {"a\x81" "b", "a b"},                // undefined position
        {"a\xE9" "b", "a\xC3\xA9" "b"},      // Latin-1 e acute
        {"\xC3\xA9\x93", "\xC3\xA9\xE2\x80\x9C"},  // a good sequence stays
        {"a\x7F\x93" "b", "a \xE2\x80\x9C" "b"},  // once repaired, controls become spaces
        {"a\x7F" "b", "a\x7F" "b"},          // valid UTF-8 is taken as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_xml(bytes_of(c.raw)), c.decoded) << c.raw;
    }
    // An FF FE mark followed by a single byte leaves half a UTF-16 unit, which decodes to one
    // replacement character.
    EXPECT_EQ(decode_xml(bytes_of(std::string("\xFF\xFE" "a", 3))), "\xEF\xBF\xBD");  // odd UTF-16 tail
}

// Raw control bytes, and decimal or hexadecimal references to them up to 127, become a space. Tab,
// line feed and carriage return survive in both raw and reference form, as does a space reference.
// A reference with six digits or with no semicolon is left as written.
TEST(XmpDecoding, ControlRepair) {
    struct Case {
        const char* raw;
        const char* repaired;
    };
    const Case cases[] = {
        {"a\x01" "b", "a b"},
        {"a&#1;b", "a b"},
        {"a&#x1F;b", "a b"},
        {"a&#127;b", "a b"},
        {"a&#9;b", "a&#9;b"},
        {"a&#10;b&#13;", "a&#10;b&#13;"},
        {"a&#32;b", "a&#32;b"},
        {"a&#000001;b", "a&#000001;b"},  // six digits are not a short reference
        {"a&#1b", "a&#1b"},
        {"tab\tnl\ncr\r", "tab\tnl\ncr\r"},
    };
    for (const Case& c : cases) {
        std::string text = c.raw;
        repair_xml_controls(text);
        EXPECT_EQ(text, c.repaired) << c.raw;
    }
}

// A raw control byte and its reference both end up as a space in the parsed title, while a tab
// reference is kept and reaches the value as a real tab.
TEST(XmpParse, ControlCharactersParseAfterRepair) {
    for (const std::string& title : {std::string("A\x01" "B"), std::string("A&#1;B")}) {
        auto parsed = parse(packet(description(
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title>")));
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->title_x_default, std::vector<std::string>{"A B"});
    }
    auto kept = parse(packet(description(
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A&#9;B</rdf:li></rdf:Alt></dc:title>")));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->title_x_default, std::vector<std::string>{"A\tB"});
}

TEST(XmpParse, RootSelection) {
    // No RDF at all: the default record, which is not UTF-8 by default.
    auto none = parse("<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, XmpMetadata{});
    // An xmpmeta without RDF ends the search even when RDF follows it.
    auto sibling = parse(std::string("<root><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/><rdf:RDF") + kNamespaces + ">" +
                         description("<pdfaid:part>1</pdfaid:part>") + "</rdf:RDF></root>");
    ASSERT_TRUE(sibling);
    EXPECT_FALSE(sibling->pdfa_identification_present);
    // RDF nested in other elements is found.
    auto nested = parse(std::string("<a><b><rdf:RDF") + kNamespaces + ">" + description("<pdfaid:part>1</pdfaid:part>") +
                        "</rdf:RDF></b></a>");
    ASSERT_TRUE(nested) << nested.error();
    EXPECT_TRUE(nested->pdfa_identification_present);
    // Input without any packet header or byte order mark that is valid UTF-8 counts as UTF-8,
    // unlike the default record above.
    EXPECT_TRUE(nested->actual_encoding_is_utf8);
}

// The header flags are set only for a quoted assignment, with single or double quotes and optional
// spaces around the equals sign. The unquoted bytes=10 does not count, and the encoding value
// itself is not checked.
TEST(XmpParse, PacketHeaderAttributes) {
    struct Case {
        std::string header;
        bool bytes, encoding;
    };
    const Case cases[] = {
        {"begin=\"\" id=\"x\"", false, false},
        {"begin=\"\" bytes = '10'", true, false},
        {"begin=\"\" bytes=10", false, false},
        {"begin=\"\" encoding=\"UTF-8\"", false, true},
        {"begin=\"\" bytes=\"1\" encoding='x'", true, true},
    };
    for (const Case& c : cases) {
        auto parsed = parse(packet(description(""), c.header));
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->packet_header_has_bytes, c.bytes) << c.header;
        EXPECT_EQ(parsed->packet_header_has_encoding, c.encoding) << c.header;
    }
}

// Each body must be rejected with exactly the given message. The attribute-and-element duplicate
// shows that a property given both ways counts as declared twice.
TEST(XmpParse, RdfErrors) {
    struct Case {
        const char* name;
        std::string body;
        const char* error;
    };
    const Case cases[] = {
        {"about mismatch", description("", "rdf:about=\"a\"") + description("", "rdf:about=\"b\""),
         "mismatched top-level rdf:about values"},
        {"duplicate across descriptions", description("<dc:format>a</dc:format>") + description("<dc:format>b</dc:format>"),
         "XMP property {http://purl.org/dc/elements/1.1/}format is declared more than once"},
        {"duplicate attribute and element", description("<dc:format>a</dc:format>", "rdf:about=\"\" dc:format=\"b\""),
         "XMP property {http://purl.org/dc/elements/1.1/}format is declared more than once"},
        {"misplaced li", description("<rdf:li>a</rdf:li>"), "misplaced rdf:li element"},
        {"misplaced value", description("<rdf:value>a</rdf:value>"), "misplaced rdf:value element"},
        {"typed top level", "<dc:thing rdf:about=\"\"/>", "top-level typed RDF node is not allowed"},
        {"bad node element", "<rdf:li/>", "node element must be rdf:Description or a typed node"},
        {"identity twice", description("", "rdf:about=\"\" rdf:ID=\"x\""),
         "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        {"bad node attribute", description("", "rdf:about=\"\" rdf:resource=\"x\""), "invalid RDF node-element attribute"},
        {"literal parse type", description("<dc:format rdf:parseType=\"Literal\">a</dc:format>"),
         "rdf:parseType Literal is not allowed in XMP"},
        {"collection parse type", description("<dc:format rdf:parseType=\"Collection\"/>"),
         "rdf:parseType Collection is not allowed in XMP"},
        {"other parse type", description("<dc:format rdf:parseType=\"Other\"/>"), "unsupported rdf:parseType value"},
        {"text in RDF", "stray", "expected RDF element"},
        {"no namespace", description("<format>a</format>"), "property \"format\" has no XML namespace"},
        {"resource with two nodes",
         description("<dc:subject><rdf:Bag/><rdf:Bag/></dc:subject>"),
         "resource property must contain exactly one RDF node element"},
        // Any attribute but xml:lang makes an empty property, so content
        // next to it is refused.
        {"attribute with content", description("<dc:subject dc:x=\"1\"><rdf:Bag/></dc:subject>"),
         "nested content is not allowed on an empty RDF property"},
        {"literal with element and text", description("<dc:format rdf:datatype=\"x\"><b/></dc:format>"),
         "invalid child of literal RDF property"},
        {"empty with content", description("<dc:format rdf:resource=\"x\">a</dc:format>"),
         "nested content is not allowed on an empty RDF property"},
        {"empty conflicts", description("<dc:format rdf:resource=\"x\" rdf:nodeID=\"n\"/>"),
         "conflicting rdf:resource and rdf:nodeID"},
        {"value and resource", description("<dc:format rdf:resource=\"x\" rdf:value=\"v\"/>"),
         "conflicting rdf:value and rdf:resource"},
        {"resource and field", description("<dc:format rdf:resource=\"x\" dc:y=\"v\"/>"),
         "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {"unqualified qualifier", description("<dc:format rdf:ID=\"i\" y=\"v\"/>"), "qualifier has no XML namespace"},
        {"unknown rdf attribute", description("<dc:format rdf:ID=\"i\" rdf:type=\"v\"/>"),
         "unrecognized empty-property attribute"},
        {"cdata in value", description("<dc:format><![CDATA[a]]></dc:format>"),
         "CDATA nodes are not accepted by the XMP 2004 RDF parser"},
        {"duplicate field and qualifier",
         description("<dc:format><rdf:Description><rdf:value xml:lang=\"en\">a</rdf:value><xml:lang>x</xml:lang>"
                     "</rdf:Description></dc:format>"),
         "duplicate field and qualifier on rdf:value property"},
        {"duplicate qualifier on value",
         description("<dc:format xml:lang=\"de\"><rdf:Description><rdf:value xml:lang=\"en\">a</rdf:value>"
                     "</rdf:Description></dc:format>"),
         "duplicate qualifier on rdf:value property"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse(packet(c.body));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// Each body must parse. Several are close to rejected shapes above, such as two descriptions where
// one about is empty, or CDATA that sits in a comment, an attribute or a skipped change-tracking
// property rather than in a value.
TEST(XmpParse, AcceptedRdfShapes) {
    const std::string cases[] = {
        // Two descriptions, one with an empty about.
        description("<dc:format>a</dc:format>", "rdf:about=\"a\"") + description("<dc:source>b</dc:source>", "rdf:about=\"\""),
        // Legacy Dublin Core namespace next to the current one is the same
        // namespace, so different names only.
        description("<dc:format>a</dc:format>"),
        // Language alternative in two languages: each item's xml:lang is
        // its own qualifier.
        description("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li><rdf:li xml:lang=\"de\">D</rdf:li>"
                    "</rdf:Alt></dc:title>"),
        // Struct forms and a qualified value.
        description("<dc:source rdf:parseType=\"Resource\"><rdf:value>v</rdf:value><dc:format>q</dc:format></dc:source>"),
        description("<dc:source><rdf:Description><rdf:value>v</rdf:value><dc:format>q</dc:format></rdf:Description>"
                    "</dc:source>"),
        description("<dc:source dc:format=\"a\" dc:type=\"b\"/>"),
        // CDATA inside a comment and inside an attribute value.
        description("<!-- <![CDATA[ x ]]> --><dc:format dc:x=\"&lt;![CDATA[\"/>"),
        // Change-tracking property with CDATA is skipped.
        description("<iX:changes xmlns:iX=\"http://ns.adobe.com/iX/1.0/\"><![CDATA[<x>]]></iX:changes>"),
    };
    for (const std::string& body : cases) {
        auto parsed = parse(packet(body));
        EXPECT_TRUE(parsed) << body << " -> " << parsed.error();
    }
}

// A document type declaration is refused outright, and nesting deeper than 128 elements is an
// error, so 129 nested <a> elements fail.
TEST(XmpParse, DocumentTypeAndDepthRefused) {
    const std::string doctype = "<?xpacket begin=\"\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    auto refused = parse(doctype);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "DTD and XML declarations other than comments or CDATA are disabled");

    std::string deep;
    for (int i = 0; i < 129; ++i) deep += "<a>";
    for (int i = 0; i < 129; ++i) deep += "</a>";
    auto too_deep = parse(deep);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), "XML nesting depth exceeds 128");

    // Declaration, comments, stylesheet instruction and whitespace all pass.
    auto fine = parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<?xml-stylesheet href=\"a\"?>" +
                      packet(description("<pdfaid:part>1</pdfaid:part>")));
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_EQ(fine->pdfa_parts, std::vector<std::string>{"1"});

    // Mismatched tags fail with a message from the XML layer, and only its non-emptiness is
    // asserted.
    auto malformed = parse("<a><b></a>");
    ASSERT_FALSE(malformed);
    EXPECT_FALSE(malformed.error().empty());
}

// The node cap counts both elements and attributes. 100001 children plus the root, or one element
// with 100001 attributes, exceed 100000, while 99990 children plus the root stay under it.
TEST(XmpParse, NodeLimit) {
    std::string elements = "<a>";
    for (int i = 0; i < 100001; ++i) elements += "<b/>";
    elements += "</a>";
    std::string attributes = "<a";
    for (int i = 0; i < 100001; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    attributes += "/>";
    for (const std::string& text : {elements, attributes}) {
        auto parsed = parse(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), "XML document has more than 100000 nodes");
    }
    std::string within = "<a>";
    for (int i = 0; i < 99990; ++i) within += "<b/>";
    within += "</a>";
    EXPECT_TRUE(parse(within));
}

// Properties written as attributes on rdf:Description are read like element properties.
// creator_container_count counts the one Seq, not its two items. For dc:description the x-default
// item wins over the earlier fr item, and modify_dates stays empty because ModifyDate is not
// given.
TEST(XmpParse, IdentificationAndDublinCoreFacts) {
    auto parsed = parse(packet(description(
        "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>"
        "<pdfuaid:part>1</pdfuaid:part>"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"en-us\">English</rdf:li><rdf:li xml:lang=\"de\">Deutsch</rdf:li>"
        "</rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator>"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"fr\">F</rdf:li><rdf:li xml:lang=\"x-default\">D</rdf:li>"
        "</rdf:Alt></dc:description>",
        "rdf:about=\"\" pdf:Producer=\"P\" pdf:Keywords=\"k\" xmp:CreatorTool=\"T\" xmp:CreateDate=\"2024-01-01\"")));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed->pdfa_identification_present);
    EXPECT_TRUE(parsed->pdfua_identification_present);
    EXPECT_EQ(parsed->pdfua_parts, std::vector<std::string>{"1"});
    EXPECT_EQ(parsed->pdfa_part, "2");
    EXPECT_EQ(parsed->pdfa_conformances, std::vector<std::string>{"U"});
    EXPECT_TRUE(parsed->dc_title_present);
    // No "x-default" and no language starting with "x": the first item.
    EXPECT_EQ(parsed->title_x_default, std::vector<std::string>{"English"});
    EXPECT_TRUE(parsed->lang_alt_without_x_default);
    EXPECT_EQ(parsed->creators, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(parsed->creator_container_count, 1u);
    EXPECT_EQ(parsed->description_x_default, std::vector<std::string>{"D"});
    EXPECT_EQ(parsed->producers, std::vector<std::string>{"P"});
    EXPECT_EQ(parsed->keywords, std::vector<std::string>{"k"});
    EXPECT_EQ(parsed->creator_tools, std::vector<std::string>{"T"});
    EXPECT_EQ(parsed->create_dates, std::vector<std::string>{"2024-01-01"});
    EXPECT_TRUE(parsed->modify_dates.empty());
}

// A dc prefix bound to the older Dublin Core namespace is treated as the current one: the title is
// found, and its x-default item is used.
TEST(XmpParse, LegacyDublinCoreNamespace) {
    const std::string text = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                             "xmlns:dc=\"http://purl.org/dc/1.1/\">" +
                             description("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>") +
                             "</rdf:RDF>";
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed->dc_title_present);
    EXPECT_EQ(parsed->title_x_default, std::vector<std::string>{"T"});
    EXPECT_FALSE(parsed->lang_alt_without_x_default);
}

// Each code point maps to exactly one code point in both directions. Characters without a
// single-character mapping, digits and the highest code point map to themselves, and the mappings
// reach beyond the Basic Multilingual Plane.
TEST(XmpUnicode, SimpleCaseMappings) {
    struct Case {
        char32_t c, lower, upper;
    } cases[] = {
        {U'A', U'a', U'A'},         {U'z', U'z', U'Z'},         {0x00B5, 0x00B5, 0x039C},
        {0x0100, 0x0101, 0x0100},   {0x0101, 0x0101, 0x0100},   {0x0130, 0x0069, 0x0130},
        {0x0131, 0x0131, 0x0049},   {0x01C5, 0x01C6, 0x01C4},   {0x1E9E, 0x00DF, 0x1E9E},
        {0x2C00, 0x2C30, 0x2C00},   {0xFF21, 0xFF41, 0xFF21},   {0x10400, 0x10428, 0x10400},
        {0x1E921, 0x1E943, 0x1E921}, {U'1', U'1', U'1'},        {0x00DF, 0x00DF, 0x00DF},
        {0x10FFFF, 0x10FFFF, 0x10FFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(simple_lowercase(c.c), c.lower) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(simple_uppercase(c.c), c.upper) << std::hex << static_cast<unsigned>(c.c);
    }
}

// Spaces are removed and underscores become hyphens, as " E N " giving "en" and "en_us" giving
// "en-US". In "DE-at-x" the first subtag is lowercased and "at" uppercased, while x-default is
// kept. Case changes apply to UTF-8 code points of two to four bytes.
TEST(XmpProperties, LanguageAndWhitespaceHelpers) {
    EXPECT_EQ(normalize_xmp_language("en_us"), "en-US");
    EXPECT_EQ(normalize_xmp_language("DE-at-x"), "de-AT-x");
    EXPECT_EQ(normalize_xmp_language("x-default"), "x-default");
    EXPECT_EQ(normalize_xmp_language(" E N "), "en");
    // Full simple case mapping, not only Latin, Greek and Cyrillic.
    EXPECT_EQ(normalize_xmp_language("\xC4\xB0"), "i");                       // U+0130
    EXPECT_EQ(normalize_xmp_language("x-\xC4\xB1"), "x-I");                   // U+0131
    EXPECT_EQ(normalize_xmp_language("\xD4\xB1-\xD5\xA1"), "\xD5\xA1-\xD4\xB1");  // Armenian
    EXPECT_EQ(normalize_xmp_language("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");   // Deseret, 4 bytes
    // Whitespace here means ASCII space, tab and line breaks plus U+3000, but not the no-break
    // spaces U+00A0 and U+202F; the empty string counts as whitespace.
    EXPECT_TRUE(text_is_whitespace(""));
    EXPECT_TRUE(text_is_whitespace(" \t\r\n\xE3\x80\x80"));      // U+3000
    EXPECT_FALSE(text_is_whitespace("\xC2\xA0"));                 // U+00A0
    EXPECT_FALSE(text_is_whitespace("\xE2\x80\xAF"));             // U+202F
    // The match allows whitespace, including line breaks, around the equals sign, needs a closing
    // quote, and finds the name anywhere, even inside a longer word.
    EXPECT_TRUE(has_quoted_assignment("a bytes\t=\n\"1\"", "bytes"));
    EXPECT_FALSE(has_quoted_assignment("bytes=\"1", "bytes"));
    EXPECT_TRUE(has_quoted_assignment("xbytes='1'", "bytes"));  // a plain substring match
}

// Parses with the bounded options and walks the RDF root's top-level properties; here the
// attribute property comes first. prefix reads the prefix from the source text, not from the
// namespace, so the part element reports p although it shares the pdfaid namespace.
TEST(XmpProperties, LexicalPrefixFromSource) {
    const std::string text = std::string("<rdf:RDF") + kNamespaces + " xmlns:p=\"http://www.aiim.org/pdfa/ns/id/\">" +
                             description("<p:part>1</p:part>", "rdf:about=\"\" pdfaid:conformance=\"B\"") + "</rdf:RDF>";
    auto document = xml::parse(text, bounded_parsing_options());
    ASSERT_TRUE(document) << document.error();
    const XmpRoot root = select_xmp_root(**document);
    ASSERT_NE(root.rdf, nullptr);
    const std::vector<XmpProperty> properties = top_level_properties(*root.rdf);
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_TRUE(properties[0].is_attribute());
    EXPECT_EQ(properties[0].name(), "conformance");
    EXPECT_EQ(properties[0].prefix(text), "pdfaid");
    EXPECT_EQ(properties[0].value(), "B");
    EXPECT_EQ(properties[1].name(), "part");
    EXPECT_EQ(properties[1].prefix(text), "p");
    EXPECT_EQ(properties[1].namespace_uri(), "http://www.aiim.org/pdfa/ns/id/");
    EXPECT_EQ(properties[1].value(), "1");
}

}  // namespace
}  // namespace tarn
