/*
 * Tests two XML checks that share a limit of 128 element levels. preflight_xml_depth scans raw
 * text and returns either no value or one of three fixed messages. validate_xml_depth walks a tree
 * that is already built, using accessors the caller passes for a node's children and for whether
 * it is an element. Each table-driven test runs its cases under SCOPED_TRACE, so a failing case
 * prints its name. The nested helper builds documents of a chosen depth, and two node shapes,
 * children held by value and by unique_ptr, show the tree check taking either kind of child
 * container.
 */
#include "tarn/syntax/xml_safety.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace {

// The messages are compared whole, so any change to the wording in the checks must be copied here.
const std::string kDisabled = "DTD and XML declarations other than comments or CDATA are disabled";
const std::string kUnterminated = "unterminated XML tag";
const std::string kTooDeep = "XML nesting depth exceeds 128";

// Wraps innermost in depth matching start and end tags, so nested(2, "x") gives "<e><e>x</e></e>"
// with the text two elements deep.
std::string nested(std::size_t depth, const std::string& innermost = "") {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += "<e>";
    out += innermost;
    for (std::size_t i = 0; i < depth; ++i) out += "</e>";
    return out;
}

struct PreflightCase {
    const char* name;
    std::string text;
    // No value means the text must pass; otherwise this is the exact message expected.
    std::optional<std::string> error;
};

TEST(XmlPreflight, LetsProcessingInstructionsCommentsAndCdataPass) {
    // Markup inside comments, CDATA or quoted attribute values must count neither as a declaration
    // nor as a tag, and the unclosed <b> inside the comment adds no depth. An XML declaration is
    // accepted only as the first bytes of the text or right after the byte-order mark.
    const std::vector<PreflightCase> cases = {
        {"packet wrapper",
         "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>\n<?xpacket end=\"w\"?>",
         std::nullopt},
        {"XML declaration at the start", "<?xml version=\"1.0\"?><a/>", std::nullopt},
        {"XML declaration after a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", std::nullopt},
        {"target that only begins with xml", "<a><?xml-stylesheet href=\"s.xsl\"?></a>", std::nullopt},
        {"comment hiding markup", "<a><!-- <!DOCTYPE a> <?xml?> <b> --></a>", std::nullopt},
        {"CDATA hiding markup", "<a><![CDATA[<!ENTITY x \"y\"> <b><c>]]></a>", std::nullopt},
        {"quoted > and < in attributes", "<a b='x>y' c=\"<!DOCTYPE\"><d e=\"/\"/></a>", std::nullopt},
        {"text only", "no markup at all", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preflight_xml_depth(c.text), c.error);
    }
}

TEST(XmlPreflight, RefusesDocumentTypeDeclarationsAndLateXmlDeclarations) {
    // Any "<!" that opens neither a comment nor CDATA is refused, even a bare one. An XML
    // declaration after anything else, including white-space or a packet header, is refused too,
    // and so is the upper-case target, while a longer target that only begins with xml passes. In
    // the last case a DOCTYPE comes before 200 levels of nesting and the declaration message is
    // expected, so the scan reports the first problem it meets.
    const std::vector<PreflightCase> cases = {
        {"DOCTYPE", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", kDisabled},
        {"ENTITY inside an element", "<a><!ENTITY x \"y\"></a>", kDisabled},
        {"ELEMENT", "<!ELEMENT a ANY><a/>", kDisabled},
        {"ATTLIST", "<a><!ATTLIST a b CDATA #IMPLIED></a>", kDisabled},
        {"NOTATION", "<a><!NOTATION n SYSTEM \"n\"></a>", kDisabled},
        {"lone <!", "<a><!></a>", kDisabled},
        {"XML declaration after the packet header",
         "<?xpacket begin=\"\"?>\n<?xml version=\"1.0\"?><a/>", kDisabled},
        {"XML declaration inside an element", "<a><?xml version=\"1.0\"?></a>", kDisabled},
        {"XML declaration after white-space", " <?xml version=\"1.0\"?><a/>", kDisabled},
        {"upper-case imitation", "<a><?XML version=\"1.0\"?></a>", kDisabled},
        {"the first problem wins", "<!DOCTYPE a>" + nested(200), kDisabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preflight_xml_depth(c.text), c.error);
    }
}

TEST(XmlPreflight, RefusesUnterminatedMarkup) {
    // Markup still open at the end of the text fails. In the quote case the quoted > of the first
    // tag is skipped, but the attribute quote of the second tag never closes, so the scan reaches
    // the end inside it.
    const std::vector<PreflightCase> cases = {
        {"start tag", "<a><b", kUnterminated},
        {"end tag", "<a></a", kUnterminated},
        {"quote left open", "<a b='>'/><c d=\"></c>", kUnterminated},
        {"comment", "<a><!-- x </a>", kUnterminated},
        {"CDATA section", "<a><![CDATA[ x </a>", kUnterminated},
        {"processing instruction", "<?xpacket begin=\"\"", kUnterminated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preflight_xml_depth(c.text), c.error);
    }
}

TEST(XmlPreflight, AllowsNestingUpToTheLimit) {
    // The limit counts elements open at the same time. An empty-element tag counts as one level,
    // so 127 levels plus <f/> pass and 128 levels plus <f/> fail. The 300 sibling pairs under one
    // root stay at depth two. End tags with nothing open do not push the depth below zero, so they
    // leave no extra room for the 129 levels after them.
    const std::vector<PreflightCase> cases = {
        {"128 levels", nested(128), std::nullopt},
        {"128 levels with text inside", nested(128, "text"), std::nullopt},
        {"127 levels and an empty element", nested(127, "<f/>"), std::nullopt},
        {"siblings do not add up", "<r>" + std::string(3, ' ') + [] {
             // Called once in place to build 300 sibling pairs, each an element with an end tag
             // followed by an empty element.
             std::string s;
             for (int i = 0; i < 300; ++i) s += "<s></s><t/>";
             return s;
         }() + "</r>",
         std::nullopt},
        {"129 levels", nested(129), kTooDeep},
        {"128 levels and an empty element", nested(128, "<f/>"), kTooDeep},
        {"129 levels inside a packet", "<?xpacket begin=\"\"?>" + nested(129) + "<?xpacket end=\"w\"?>", kTooDeep},
        {"stray end tags do not buy depth", std::string("</x></x></x>") + nested(129), kTooDeep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preflight_xml_depth(c.text), c.error);
    }
}

// Two tree shapes a parser might build: children by value and by pointer.
struct ValueNode {
    // True marks an element; false marks a text node, which the depth check does not count as a
    // level.
    bool element = true;
    std::vector<ValueNode> children;
};
struct PointerNode {
    bool element = true;
    std::vector<std::unique_ptr<PointerNode>> children;
};

// Builds one path of exactly elements element nodes, each wrap copying current into a new parent.
// With text_leaf the innermost node is text and sits below all of them: value_chain(2, true) gives
// two elements around a text leaf, and value_chain(2, false) gives two elements whose inner one is
// the leaf.
ValueNode value_chain(std::size_t elements, bool text_leaf) {
    ValueNode leaf{!text_leaf, {}};
    ValueNode current = leaf;
    for (std::size_t i = 0; i < elements - (text_leaf ? 0 : 1); ++i) current = ValueNode{true, {current}};
    return current;
}

// Builds a chain of elements element nodes, each owned by its parent through unique_ptr; the
// returned pointer owns the whole chain.
std::unique_ptr<PointerNode> pointer_chain(std::size_t elements) {
    auto current = std::make_unique<PointerNode>();
    for (std::size_t i = 1; i < elements; ++i) {
        auto parent = std::make_unique<PointerNode>();
        parent->children.push_back(std::move(current));
        current = std::move(parent);
    }
    return current;
}

TEST(XmlTreeDepth, CountsOnlyElements) {
    // The explicit reference return type stops the lambda from returning the children vector by
    // value.
    const auto value_children = [](const ValueNode& n) -> const std::vector<ValueNode>& { return n.children; };
    const auto value_is_element = [](const ValueNode& n) { return n.element; };
    struct Case {
        std::size_t elements;
        bool text_leaf;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {1, false, std::nullopt},
        {128, false, std::nullopt},
        {128, true, std::nullopt},
        {129, false, kTooDeep},
        {129, true, kTooDeep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elements);
        // A text leaf under 128 elements still passes, so text nodes add no depth.
        EXPECT_EQ(validate_xml_depth(value_chain(c.elements, c.text_leaf), value_children, value_is_element),
                  c.error);
    }

    // Here the reference return type is required: a deduced return type would copy the vector, and
    // a vector of unique_ptr cannot be copied.
    const auto pointer_children = [](const PointerNode& n) -> const std::vector<std::unique_ptr<PointerNode>>& {
        return n.children;
    };
    const auto pointer_is_element = [](const PointerNode& n) { return n.element; };
    // The same limit holds when children are reached through owning pointers.
    EXPECT_EQ(validate_xml_depth(*pointer_chain(128), pointer_children, pointer_is_element), std::nullopt);
    EXPECT_EQ(validate_xml_depth(*pointer_chain(129), pointer_children, pointer_is_element), kTooDeep);
}

}  // namespace
}  // namespace tarn
