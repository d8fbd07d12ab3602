#pragma once
/// A read-only XML tree built with expat: resolved namespaces, node kinds,
/// document order and the source byte range of every element and
/// attribute, which the metadata rules need to read lexical prefixes and
/// find CDATA sections in the packet text.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/syntax/xml_safety.hpp"

namespace tarn::xml {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

/// Byte offsets into the parsed text, end exclusive.
struct SourceRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool contains(std::size_t position) const { return position >= begin && position < end; }
};

enum class NodeKind : std::uint8_t { Document, Element, Text, ProcessingInstruction, Comment };

struct Attribute {
    /// Resolved namespace; none for an unprefixed attribute.
    std::optional<std::string> ns;
    std::string name;
    std::string value;
    /// From the first byte of the qualified name to the closing quote.
    SourceRange source;

    bool is(std::string_view namespace_uri, std::string_view local_name) const {
        return ns && *ns == namespace_uri && name == local_name;
    }
};

struct Node {
    NodeKind kind = NodeKind::Document;
    /// Element namespace; none for an element outside every namespace.
    std::optional<std::string> ns;
    /// Element local name, or processing-instruction target.
    std::string name;
    /// Character data (CDATA sections merged in), processing-instruction
    /// value or comment text.
    std::string text;
    std::vector<Attribute> attributes;
    std::vector<const Node*> children;
    const Node* parent = nullptr;
    /// An element's start tag through its end tag; empty for other nodes.
    SourceRange source;

    bool is_element() const { return kind == NodeKind::Element; }
    bool is_element(std::string_view namespace_uri, std::string_view local_name) const {
        return kind == NodeKind::Element && ns && *ns == namespace_uri && name == local_name;
    }
    /// The first attribute with that namespace and local name.
    const Attribute* attribute(std::string_view namespace_uri, std::string_view local_name) const;
};

/// A parsed text. Nodes point into the document; it must outlive them, and
/// the text it was parsed from must outlive it (ranges index that text).
class Document {
public:
    const Node& root() const { return nodes_.front(); }
    std::string_view text() const { return text_; }
    std::size_t node_count() const { return nodes_.size(); }

private:
    friend class Builder;
    std::deque<Node> nodes_;
    std::string_view text_;
};

/// Parses UTF-8 `text` (any encoding declaration inside is overridden).
/// Document type declarations are refused, at most `options.max_nodes`
/// nodes (attributes counted with them) are built and elements nest at most `options.max_depth` deep; the
/// error is a description of the first problem with its line and column.
std::expected<std::unique_ptr<Document>, std::string> parse(std::string_view text,
                                                            const XmlParsingOptions& options);

}  // namespace tarn::xml
