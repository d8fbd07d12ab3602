/*
 * Implements the pre-parse XML scan as a linear walk from one '<' to the next. Each construct is
 * classified by its opening characters, and the walk jumps past its terminator. Comments, CDATA
 * sections and processing instructions are skipped whole. Element tags move a depth counter:
 * closing tags lower it and non-empty opening tags raise it. The first problem returns at once, so
 * later ones are never reported.
 */
#include "tarn/syntax/xml_safety.hpp"

namespace tarn {

namespace {

constexpr std::string_view kDeclarationsDisabled =
    "DTD and XML declarations other than comments or CDATA are disabled";
constexpr std::string_view kUnterminatedTag = "unterminated XML tag";
// An XML declaration right after this prefix still counts as being at the start of the text.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "<?xml" followed by white-space or "?>": the XML declaration (or a
// differently cased imitation of it), not a processing instruction whose
// target merely begins with "xml" such as "xml-stylesheet".
bool is_xml_declaration(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    // Needs "<?xml" plus one more character, so text ending right after "<?xml" is not treated as
    // a declaration.
    if (rest.size() < 6) return false;
    if (lower_ascii(rest[2]) != 'x' || lower_ascii(rest[3]) != 'm' || lower_ascii(rest[4]) != 'l') return false;
    // E.g. "<?xml version" and "<?xml?>" match, while "<?xml-stylesheet" does not.
    return is_xml_space(rest[5]) || rest[5] == '?';
}

// The ">" closing the tag that starts at `at`, skipping quoted attribute
// values.
std::optional<std::size_t> tag_end(std::string_view text, std::size_t at) {
    // Quotes are tracked so that a '>' inside an attribute value, as in a="x>y", does not end the
    // tag; an unclosed quote runs to the end of the text and yields nothing.
    char quote = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

XmlParsingOptions bounded_parsing_options() { return XmlParsingOptions{}; }

std::string xml_depth_error() { return "XML nesting depth exceeds " + std::to_string(kMaxXmlDepth); }

std::optional<std::string> preflight_xml_depth(std::string_view text) {
    // The declaration is allowed only at offset 0, or at offset 3 after the byte-order mark.
    const std::size_t start = text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    std::size_t depth = 0;
    std::size_t position = text.find('<');
    while (position != std::string_view::npos) {
        const std::string_view rest = text.substr(position);
        std::size_t next = 0;
        // The terminator search starts after the opener, so "<!-->" is not read as a complete
        // comment.
        if (rest.starts_with("<!--")) {
            const std::size_t end = text.find("-->", position + 4);
            if (end == std::string_view::npos) return std::string(kUnterminatedTag);
            next = end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = text.find("]]>", position + 9);
            if (end == std::string_view::npos) return std::string(kUnterminatedTag);
            next = end + 3;
        } else if (rest.starts_with("<!")) {
            // Comments and CDATA are tested first because they also begin with "<!"; every other
            // "<!" construct is refused.
            return std::string(kDeclarationsDisabled);
        } else if (rest.starts_with("<?")) {
            // A declaration at the start passes and is then skipped like any processing
            // instruction; anywhere else it is refused.
            if (position != start && is_xml_declaration(text, position)) return std::string(kDeclarationsDisabled);
            const std::size_t end = text.find("?>", position + 2);
            if (end == std::string_view::npos) return std::string(kUnterminatedTag);
            next = end + 2;
        } else {
            const auto end = tag_end(text, position);
            if (!end) return std::string(kUnterminatedTag);
            next = *end + 1;
            if (rest.starts_with("</")) {
                // Extra closing tags never take the depth below zero; they are ignored rather than
                // reported.
                if (depth > 0) --depth;
            } else {
                // Checked before incrementing: with depth already 128, the next opening tag fails,
                // an empty-element tag included.
                if (depth == kMaxXmlDepth) return xml_depth_error();
                // An empty-element tag opens and closes at once.
                if (text[*end - 1] != '/') ++depth;
            }
        }
        position = text.find('<', next);
    }
    return std::nullopt;
}

}  // namespace tarn
