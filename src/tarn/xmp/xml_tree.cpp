/*
 * Parses text into a Document with expat in namespace mode. Builder's static callbacks append
 * Nodes to the document's node list and link each one to the innermost open element on open_.
 * Names are split at the separator into a namespace and a local name. Source byte ranges come from
 * expat's byte positions plus a rescan of each start tag. The node budget, the depth limit and any
 * DTD or entity declaration stop the parser through fail(), which keeps the first message; run()
 * returns that message in preference to expat's own error.
 */
#include "tarn/xmp/xml_tree.hpp"

#include <expat.h>

#include <utility>

namespace tarn::xml {

// A linear scan that returns the first matching attribute in attribute order.
const Attribute* Node::attribute(std::string_view namespace_uri, std::string_view local_name) const {
    for (const Attribute& a : attributes)
        if (a.is(namespace_uri, local_name)) return &a;
    return nullptr;
}

namespace {

// Expat joins a namespace URI and a local name with this character; a
// control character cannot occur in a well-formed name or URI.
constexpr char kSeparator = '\x01';

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name without the separator, such as an unprefixed attribute or an element in no namespace,
// gets no namespace.
void split_name(const char* qualified, std::optional<std::string>& ns, std::string& name) {
    const std::string_view text(qualified);
    const auto cut = text.find(kSeparator);
    if (cut == std::string_view::npos) {
        ns.reset();
        name.assign(text);
    } else {
        ns.emplace(text.substr(0, cut));
        name.assign(text.substr(cut + 1));
    }
}

// The source ranges of the attributes of one start tag, namespace
// declarations left out, in the order expat reports the others.
std::vector<SourceRange> attribute_ranges(std::string_view text, std::size_t begin, std::size_t end) {
    std::vector<SourceRange> ranges;
    // Starts just past '<' and skips the element name.
    std::size_t i = begin + 1;
    while (i < end && !is_space(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    while (i < end) {
        while (i < end && is_space(text[i])) ++i;
        if (i >= end || text[i] == '/' || text[i] == '>') break;
        const std::size_t name_begin = i;
        while (i < end && !is_space(text[i]) && text[i] != '=') ++i;
        const std::string_view name = text.substr(name_begin, i - name_begin);
        while (i < end && text[i] != '"' && text[i] != '\'') ++i;
        if (i >= end) break;
        const char quote = text[i++];
        while (i < end && text[i] != quote) ++i;
        // An unterminated value runs to `end`.
        if (i < end) ++i;
        // Namespace declarations are dropped so that the ranges line up one-to-one with the
        // attributes expat reports in `atts`.
        if (name == "xmlns" || name.starts_with("xmlns:")) continue;
        ranges.push_back({name_begin, i});
    }
    return ranges;
}

}  // namespace

class Builder {
public:
    Builder(std::string_view text, const XmlParsingOptions& options)
        : document_(std::make_unique<Document>()), options_(options) {
        // The first node stands for the document itself. It stays at the bottom of open_, so
        // on_end never pops it and top-level content becomes its children.
        document_->text_ = text;
        document_->nodes_.emplace_back();
        open_.push_back(&document_->nodes_.front());
    }

    std::expected<std::unique_ptr<Document>, std::string> run() {
        XML_Parser parser = XML_ParserCreateNS("UTF-8", kSeparator);
        if (parser == nullptr) return std::unexpected(std::string("XML parser could not be created"));
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Builder::on_start, &Builder::on_end);
        XML_SetCharacterDataHandler(parser, &Builder::on_text);
        XML_SetProcessingInstructionHandler(parser, &Builder::on_pi);
        XML_SetCommentHandler(parser, &Builder::on_comment);
        XML_SetStartDoctypeDeclHandler(parser, &Builder::on_doctype);
        XML_SetEntityDeclHandler(parser, &Builder::on_entity);
        const std::string_view text = document_->text_;
        // Expat takes an int length; larger texts are fed in pieces.
        constexpr std::size_t kChunk = 1u << 30;
        bool ok = true;
        std::size_t offset = 0;
        // A do-while loop, so even empty text gets one final XML_Parse call and expat can report
        // the missing root element.
        do {
            const std::size_t piece = std::min(kChunk, text.size() - offset);
            const bool last = offset + piece == text.size();
            ok = XML_Parse(parser, text.data() + offset, static_cast<int>(piece), last ? 1 : 0) ==
                 XML_STATUS_OK;
            offset += piece;
        } while (ok && offset < text.size());
        std::string message;
        // A message set by fail() wins, because stopping the parser also makes XML_Parse fail.
        if (!ok && error_.empty()) {
            message = XML_ErrorString(XML_GetErrorCode(parser));
            message += " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                       std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
        }
        XML_ParserFree(parser);
        if (!error_.empty()) return std::unexpected(std::move(error_));
        if (!ok) return std::unexpected(std::move(message));
        return std::move(document_);
    }

private:
    // Attributes count as nodes too, so one start tag with a huge number
    // of attributes is bounded like a huge number of elements.
    bool over_limit(std::size_t more) {
        // Attributes and nodes draw on one running total. Example: with max_nodes 10, an element
        // with 9 attributes uses exactly 10, and any further node fails.
        budget_used_ += more;
        if (budget_used_ <= options_.max_nodes) return false;
        fail("XML document has more than " + std::to_string(options_.max_nodes) + " nodes");
        return true;
    }

    Node* add(NodeKind kind) {
        // Returns nullptr once the budget is exceeded, so every caller checks the result.
        if (over_limit(1)) return nullptr;
        Node& node = document_->nodes_.emplace_back();
        node.kind = kind;
        node.parent = open_.back();
        open_.back()->children.push_back(&node);
        return &node;
    }

    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        // Passing XML_FALSE stops the parse for good, with no resume.
        XML_StopParser(parser_, XML_FALSE);
    }

    static void on_start(void* data, const XML_Char* name, const XML_Char** atts) {
        auto& self = *static_cast<Builder*>(data);
        if (!self.error_.empty()) return;
        // The document entry makes open_.size() one more than the number of open elements, so
        // elements nest at most max_depth deep.
        if (self.open_.size() > self.options_.max_depth) {
            self.fail(xml_depth_error());
            return;
        }
        std::size_t attribute_count = 0;
        for (const XML_Char** a = atts; a[0] != nullptr; a += 2) ++attribute_count;
        // Attributes are charged before the element itself is added.
        if (self.over_limit(attribute_count)) return;
        Node* node = self.add(NodeKind::Element);
        if (node == nullptr) return;
        split_name(name, node->ns, node->name);
        // The byte index and count cover the whole start tag, so tag_end lies one past its '>'.
        const auto begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(self.parser_));
        const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(self.parser_));
        const std::string_view text = self.document_->text_;
        const std::size_t tag_end = std::min(text.size(), begin + count);
        node->source = {begin, tag_end};
        // A tag ending in "/>" keeps the start tag's range as the element's whole range, because
        // on_end skips the update for it.
        self.self_closing_.push_back(tag_end >= begin + 2 && text[tag_end - 2] == '/');
        const std::vector<SourceRange> ranges = attribute_ranges(text, begin, tag_end);
        std::size_t index = 0;
        for (const XML_Char** a = atts; a[0] != nullptr; a += 2, ++index) {
            Attribute& attribute = node->attributes.emplace_back();
            split_name(a[0], attribute.ns, attribute.name);
            attribute.value = a[1];
            // If fewer ranges were found than attributes, the remaining attributes keep their
            // default source.
            if (index < ranges.size()) attribute.source = ranges[index];
        }
        self.open_.push_back(node);
    }

    static void on_end(void* data, const XML_Char*) {
        auto& self = *static_cast<Builder*>(data);
        // Ignores an end event when only the document entry is open.
        if (self.open_.size() <= 1) return;
        Node* node = self.open_.back();
        self.open_.pop_back();
        const bool self_closing = self.self_closing_.back();
        self.self_closing_.pop_back();
        if (!self_closing) {
            const auto at = static_cast<std::size_t>(XML_GetCurrentByteIndex(self.parser_));
            const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(self.parser_));
            // The element's range then runs from the '<' of its start tag to just past its end
            // tag.
            node->source.end = std::min(self.document_->text_.size(), at + count);
        }
    }

    static void on_text(void* data, const XML_Char* s, int length) {
        auto& self = *static_cast<Builder*>(data);
        if (!self.error_.empty()) return;
        Node* parent = self.open_.back();
        // Consecutive character-data callbacks are merged into one Text node, so
        // XmpProperty::value sees the whole run. The const_cast is needed because `children` holds
        // pointers to const.
        if (!parent->children.empty() && parent->children.back()->kind == NodeKind::Text) {
            const_cast<Node*>(parent->children.back())->text.append(s, static_cast<std::size_t>(length));
            return;
        }
        Node* node = self.add(NodeKind::Text);
        if (node != nullptr) node->text.assign(s, static_cast<std::size_t>(length));
    }

    static void on_pi(void* data, const XML_Char* target, const XML_Char* value) {
        auto& self = *static_cast<Builder*>(data);
        if (!self.error_.empty()) return;
        Node* node = self.add(NodeKind::ProcessingInstruction);
        if (node == nullptr) return;
        node->name = target;
        node->text = value;
    }

    static void on_comment(void* data, const XML_Char* value) {
        auto& self = *static_cast<Builder*>(data);
        if (!self.error_.empty()) return;
        Node* node = self.add(NodeKind::Comment);
        if (node != nullptr) node->text = value;
    }

    static void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        // A DOCTYPE is rejected outright, so no internal subset reaches the tree.
        static_cast<Builder*>(data)->fail("document type declarations are not allowed");
    }

    static void on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
        // Entity declarations are rejected as well, so no declared entity is ever expanded into
        // the tree.
        static_cast<Builder*>(data)->fail("entity declarations are not allowed");
    }

    std::unique_ptr<Document> document_;
    XmlParsingOptions options_;
    XML_Parser parser_ = nullptr;
    std::vector<Node*> open_;
    // Holds one flag per open element, in step with open_ above its document entry.
    std::vector<bool> self_closing_;
    std::string error_;
    std::size_t budget_used_ = 0;
};

std::expected<std::unique_ptr<Document>, std::string> parse(std::string_view text,
                                                            const XmlParsingOptions& options) {
    // Each call uses a fresh Builder, because the builder holds the parser state and the error for
    // one parse.
    Builder builder(text, options);
    return builder.run();
}

}  // namespace tarn::xml
