#pragma once
/// Guards for every XML text we parse (XMP packets, XFA forms): a cheap scan
/// before the parser sees the text, the options the parser runs with, and a
/// depth check over the parsed tree. Their error texts are treated by the
/// callers as parse errors of the XML they guard.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarn {

/// Element nesting allowed in any XML text; deeper documents are refused
/// before the parser (or a tree walk) has to recurse that far.
inline constexpr std::size_t kMaxXmlDepth = 128;
/// Nodes the XML parser may build for one text; stops a small packet that
/// expands into a huge tree.
inline constexpr std::size_t kMaxXmlNodes = 100000;

/// What the XML parser is handed.
struct XmlParsingOptions {
    /// Document type declarations (and with them entity definitions) refused.
    bool refuse_document_type = true;
    std::size_t max_nodes = kMaxXmlNodes;
    std::size_t max_depth = kMaxXmlDepth;
};

/// The options every XML parse of the validator uses.
XmlParsingOptions bounded_parsing_options();

/// "XML nesting depth exceeds 128".
std::string xml_depth_error();

/// Scans `text` once before parsing. Comments and CDATA sections are skipped
/// and processing instructions pass (every XMP packet starts with one);
/// quoted attribute values may hold ">" and "<". Gives, for the first
/// problem in text order:
/// - "DTD and XML declarations other than comments or CDATA are disabled"
///   for a "<!" construct that is neither a comment nor a CDATA section
///   (DOCTYPE, ENTITY, ELEMENT, ATTLIST, NOTATION ...) and for an XML
///   declaration ("<?xml", any letter case) anywhere but at the very start
///   (after an optional UTF-8 byte-order mark);
/// - "unterminated XML tag" for a tag, comment, CDATA section or processing
///   instruction without its end;
/// - `xml_depth_error()` for an element nested deeper than `kMaxXmlDepth`.
/// Nothing when the text passes. Linear, no recursion.
std::optional<std::string> preflight_xml_depth(std::string_view text);

/// The post-parse depth check, over any read-only tree: `children(node)`
/// gives a range of child nodes (or of pointers to them) and
/// `is_element(node)` tells elements from text, comments and the like. Only
/// elements count towards the depth; the root element is at depth 1. Gives
/// `xml_depth_error()` for a tree deeper than `kMaxXmlDepth`, nothing
/// otherwise. Iterative, so a deep tree cannot exhaust the call stack; it
/// stops at the first node past the limit.
///
/// The XML tree of the XMP parser calls this with its own node type.
template <typename Node, typename Children, typename IsElement>
std::optional<std::string> validate_xml_depth(const Node& root, Children children, IsElement is_element) {
    struct Frame {
        const Node* node;
        std::size_t depth;
    };
    std::vector<Frame> pending;
    pending.push_back({&root, is_element(root) ? std::size_t{1} : std::size_t{0}});
    while (!pending.empty()) {
        const Frame frame = pending.back();
        pending.pop_back();
        if (frame.depth > kMaxXmlDepth) return xml_depth_error();
        for (auto&& child : children(*frame.node)) {
            const Node* node = nullptr;
            if constexpr (std::is_convertible_v<decltype(child), const Node&>)
                node = &static_cast<const Node&>(child);
            else
                node = &*child;
            pending.push_back({node, frame.depth + (is_element(*node) ? 1 : 0)});
        }
    }
    return std::nullopt;
}

}  // namespace tarn
