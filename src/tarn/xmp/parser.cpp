/*
 * Decodes a metadata stream's bytes into text, parses it as XML under depth bounds, finds the
 * rdf:RDF element, checks it against the RDF grammar XMP allows and gathers the facts the metadata
 * rules read into an XmpMetadata. decode_xml chooses an encoding from a byte-order mark or
 * zero-byte pattern and falls back to repairing mixed UTF-8 and Windows-1252 text. If the XML
 * parser refuses the text, control characters are replaced and parsing is tried once more. Stray
 * CDATA and RDF grammar violations reject the packet with a message; otherwise extract_facts runs
 * the schema inspections and property lookups. A packet without rdf:RDF yields a default
 * XmpMetadata instead of an error.
 */
#include "tarn/xmp/parser.hpp"

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "pdf/lexer.hpp"
#include "tarn/syntax/xml_safety.hpp"
#include "tarn/xmp/extension.hpp"
#include "tarn/core/pdf_text.hpp"
#include "tarn/xmp/namespaces.hpp"
#include "tarn/xmp/predefined.hpp"
#include "tarn/xmp/property.hpp"
#include "tarn/xmp/unicode.hpp"

namespace tarn {

namespace {

using xml::Attribute;
using xml::Node;
using xml::NodeKind;

// ---------------------------------------------------------------------------
// Text decoding

constexpr char32_t kReplacement = 0xFFFD;

// Each group of four bytes forms one code point in the given byte order; surrogates and values
// above 0x10FFFF become U+FFFD, and 1 to 3 trailing bytes become one U+FFFD, so 7 bytes give one
// character and one replacement.
std::string decode_utf32(std::span<const std::uint8_t> bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t whole = bytes.size() / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        const char32_t c = big_endian ? (char32_t{bytes[i]} << 24) | (char32_t{bytes[i + 1]} << 16) |
                                            (char32_t{bytes[i + 2]} << 8) | bytes[i + 3]
                                      : (char32_t{bytes[i + 3]} << 24) | (char32_t{bytes[i + 2]} << 16) |
                                            (char32_t{bytes[i + 1]} << 8) | bytes[i];
        append_utf8(out, (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? kReplacement : c);
    }
    if (whole != bytes.size()) append_utf8(out, kReplacement);
    return out;
}

// Pairs a high surrogate with a following low one, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600; a lone surrogate of either kind becomes U+FFFD, as does a final odd byte.
std::string decode_utf16(std::span<const std::uint8_t> bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t k) -> char32_t {
        return big_endian ? (char32_t{bytes[2 * k]} << 8) | bytes[2 * k + 1]
                          : (char32_t{bytes[2 * k + 1]} << 8) | bytes[2 * k];
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t c = unit(k);
        // k + 1 < units keeps a high surrogate in the last unit from reading past the data; it
        // then falls through to the replacement below.
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units) {
            const char32_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        append_utf8(out, c >= 0xD800 && c <= 0xDFFF ? kReplacement : c);
    }
    if (bytes.size() % 2 != 0) append_utf8(out, kReplacement);
    return out;
}

// decode_utf8 advances i past each sequence and fails on a malformed one; an empty span counts as
// valid.
bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t i = 0; i < text.size();)
        if (!decode_utf8(text, i)) return false;
    return true;
}

// Windows-1252 for 0x80..0x9F; the five undefined positions are 0.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes 0x80 to 0x9F go through the table, with its undefined slots written as a space; every
// other byte is taken as the code point of the same value, as in Latin-1.
void push_cp1252_as_utf8(std::string& out, std::uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t c = kCp1252High[byte - 0x80];
        append_utf8(out, c == 0 ? U' ' : c);
    } else {
        append_utf8(out, byte);
    }
}

// Packets written by tools that mix encodings: well-formed multi-byte
// sequences stay, every stray byte is read as Windows-1252.
std::string repair_latin1_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        // ASCII below 0x7F is copied as it is; 0x7F and higher go through the sequence test.
        if (b < 0x7F) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Expected sequence length from the lead byte, e.g. 0xC3 gives 2; a continuation byte or a
        // byte from 0xF8 up cannot start a sequence and gives 0.
        const std::size_t length = b >= 0xC0 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF7 ? 4 : 0;
        // A sequence cut off by the end of the data is treated as stray bytes.
        bool sequence = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; sequence && k < length; ++k) sequence = bytes[i + k] >= 0x80 && bytes[i + k] <= 0xBF;
        // Only lead and continuation ranges are tested: bytes C3 A9 are kept as they are, while a
        // lone E9 followed by ASCII is rewritten as the two UTF-8 bytes of U+00E9.
        if (sequence) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
            i += length;
        } else {
            push_cp1252_as_utf8(out, b);
            ++i;
        }
    }
    return out;
}

// The digit's value in the reference's base, or -1.
int reference_digit(char c, bool hex) {
    // In decimal mode a hex letter, valued 10 to 15, is rejected; callers stop at any negative
    // result.
    const int value = pdf::hex_digit_value(static_cast<unsigned char>(c));
    return hex || value < 10 ? value : -1;
}

// ---------------------------------------------------------------------------
// RDF terms and node states

enum class RdfTerm { Other, Rdf, Id, About, ParseType, Resource, NodeId, Datatype, Description, Li, Old };

// Matches only the exact RDF namespace; the obsolete bagID, aboutEach and aboutEachPrefix names
// map to Old, which no branch of the checker accepts.
RdfTerm rdf_term(const std::optional<std::string>& ns, std::string_view name) {
    if (!ns || *ns != xmp_ns::kRdf) return RdfTerm::Other;
    if (name == "RDF") return RdfTerm::Rdf;
    if (name == "ID") return RdfTerm::Id;
    if (name == "about") return RdfTerm::About;
    if (name == "parseType") return RdfTerm::ParseType;
    if (name == "resource") return RdfTerm::Resource;
    if (name == "nodeID") return RdfTerm::NodeId;
    if (name == "datatype") return RdfTerm::Datatype;
    if (name == "Description") return RdfTerm::Description;
    if (name == "li") return RdfTerm::Li;
    if (name == "bagID" || name == "aboutEach" || name == "aboutEachPrefix") return RdfTerm::Old;
    return RdfTerm::Other;
}

// Unqualified "ID" and "about" on an RDF element count as RDF attributes.
RdfTerm rdf_attribute_term(const Node& owner, const Attribute& attribute) {
    // Unqualified ID and about count only on elements in the RDF namespace; elsewhere they reach
    // rdf_term and, having no namespace, come out as Other.
    if (!attribute.ns && (attribute.name == "ID" || attribute.name == "about") && owner.ns &&
        *owner.ns == xmp_ns::kRdf)
        return attribute.name == "ID" ? RdfTerm::Id : RdfTerm::About;
    return rdf_term(attribute.ns, attribute.name);
}

bool in_namespace(const Attribute& a, std::string_view ns) { return a.ns && *a.ns == ns; }
bool is_xml_lang(const Attribute& a) { return a.is(xmp_ns::kXml, "lang"); }
bool is_rdf_attribute(const Attribute& a, std::string_view name) { return a.is(xmp_ns::kRdf, name); }

enum class CompoundKind { Schema, Struct, Array };

using QualifiedName = std::pair<std::string, std::string>;

// Bookkeeping for one node during the RDF walk: kind decides where rdf:li and rdf:value may
// appear, children and qualifiers catch repeated names, and value_child keeps the state of an
// rdf:value child so fixup_qualified_value can check it against its parent.
struct RdfNodeState {
    std::optional<CompoundKind> kind;
    std::set<QualifiedName> children;
    std::set<QualifiedName> qualifiers;
    std::unique_ptr<RdfNodeState> value_child;
};

using Check = std::optional<std::string>;

// Records a child property or field and returns true when it is rdf:value, false otherwise; fails
// on a missing namespace, rdf:li outside an array, rdf:value outside a structure, or a repeated
// name.
std::expected<bool, std::string> add_child(RdfNodeState& state, const std::optional<std::string>& ns,
                                           std::string_view name) {
    if (!ns) return std::unexpected("property \"" + std::string(name) + "\" has no XML namespace");
    // Names are keyed by the normalized namespace, so one local name under two URIs that normalize
    // alike counts as a duplicate.
    const std::string_view normalized = normalized_xmp_namespace(*ns);
    const bool rdf = normalized == xmp_ns::kRdf;
    if (rdf && name == "li") {
        if (state.kind != CompoundKind::Array) return std::unexpected(std::string("misplaced rdf:li element"));
        // Array items return before being recorded, so any number of rdf:li children is allowed.
        return false;
    }
    bool is_value = false;
    if (rdf && name == "value") {
        if (state.kind != CompoundKind::Struct) return std::unexpected(std::string("misplaced rdf:value element"));
        is_value = true;
    }
    if (!state.children.emplace(std::string(normalized), std::string(name)).second)
        return std::unexpected("XMP property {" + std::string(normalized) + "}" + std::string(name) +
                               " is declared more than once");
    return is_value;
}

// Fails when the same qualifier is added twice to one node, e.g. two xml:lang qualifiers.
Check add_qualifier(RdfNodeState& state, std::string_view ns, std::string_view name) {
    if (!state.qualifiers.emplace(std::string(ns), std::string(name)).second)
        return "duplicate qualifier {" + std::string(ns) + "}" + std::string(name);
    return std::nullopt;
}

// When a structure holds rdf:value, its other fields and its own qualifiers become qualifiers of
// the value node; a name already there, such as xml:lang on both, is a duplicate.
Check fixup_qualified_value(RdfNodeState& state) {
    if (!state.value_child) return std::nullopt;
    RdfNodeState& value = *state.value_child;
    for (const QualifiedName& field : state.children) {
        // rdf:value itself is stored among the fields under the RDF namespace and must not be
        // copied onto its own node.
        if (field.first == xmp_ns::kRdf && field.second == "value") continue;
        if (!value.qualifiers.insert(field).second) return std::string("duplicate field and qualifier on rdf:value property");
    }
    for (const QualifiedName& qualifier : state.qualifiers)
        if (!value.qualifiers.insert(qualifier).second) return std::string("duplicate qualifier on rdf:value property");
    return std::nullopt;
}

// The qualified name of an element as written in the packet.
std::string_view written_name(const Node& element, std::string_view xml) {
    // Reads the raw text after the element's '<' up to whitespace, '/' or '>', e.g. "<iX:changes
    // rdf:x=...>" gives "iX:changes"; an offset that does not point at '<' gives an empty name.
    if (element.source.begin >= xml.size() || xml[element.source.begin] != '<') return {};
    const std::string_view rest = xml.substr(element.source.begin + 1);
    return rest.substr(0, rest.find_first_of("\t\n\f\r />"));
}

// Change-tracking properties some tools write at top level; they are kept
// out of the RDF check and may carry CDATA.
bool is_ignored_ix_changes_property(const Node& property, std::string_view xml) {
    // Matched on the written prefix rather than a namespace URI, and only when every attribute is
    // in the xml namespace.
    if (written_name(property, xml) != "iX:changes") return false;
    for (const Attribute& a : property.attributes)
        if (!in_namespace(a, xmp_ns::kXml)) return false;
    return true;
}

// Walks rdf:RDF by the RDF grammar and returns the first violation as a message. One instance
// checks one packet: package_about_ keeps the first non-empty top-level rdf:about, and each later
// top-level one must equal it.
class RdfChecker {
public:
    explicit RdfChecker(std::string_view xml) : xml_(xml) {}

    // node_element_list is true for the children of rdf:RDF and false for property lists;
    // comments, processing instructions and whitespace text are skipped, and any other text or
    // node kind fails.
    Check property_element_list(const Node& parent, bool node_element_list, bool top_level, RdfNodeState& state) {
        for (const Node* child : parent.children) {
            switch (child->kind) {
                case NodeKind::Comment:
                case NodeKind::ProcessingInstruction:
                    continue;
                case NodeKind::Text:
                    if (text_is_whitespace(child->text)) continue;
                    return std::string("expected RDF element");
                case NodeKind::Element:
                    break;
                default:
                    return std::string("expected RDF element");
            }
            if (node_element_list) {
                if (auto e = node_element(*child, true, state)) return e;
            } else {
                // iX:changes is skipped only directly under a top-level description.
                if (top_level && is_ignored_ix_changes_property(*child, xml_)) continue;
                if (auto e = property_element(*child, state)) return e;
            }
        }
        return std::nullopt;
    }

private:
    // rdf:Description is allowed everywhere, a typed node only when nested. Non-RDF attributes are
    // property attributes and enter the state like child properties, and at most one of rdf:about,
    // rdf:ID and rdf:nodeID may appear.
    Check node_element(const Node& node, bool top_level, RdfNodeState& state) {
        const RdfTerm term = rdf_term(node.ns, node.name);
        if (term != RdfTerm::Description && term != RdfTerm::Other)
            return std::string("node element must be rdf:Description or a typed node");
        if (top_level && term == RdfTerm::Other) return std::string("top-level typed RDF node is not allowed");
        bool identity = false;
        for (const Attribute& a : node.attributes) {
            switch (rdf_attribute_term(node, a)) {
                case RdfTerm::Other: {
                    auto added = add_child(state, a.ns, a.name);
                    if (!added) return added.error();
                    break;
                }
                case RdfTerm::Id:
                case RdfTerm::NodeId:
                case RdfTerm::About: {
                    if (identity) return std::string("mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes");
                    identity = true;
                    // An empty rdf:about is never compared, so it cannot conflict with the others.
                    if (top_level && rdf_attribute_term(node, a) == RdfTerm::About && !a.value.empty()) {
                        if (!package_about_) package_about_ = a.value;
                        else if (*package_about_ != a.value) return std::string("mismatched top-level rdf:about values");
                    }
                    break;
                }
                default:
                    return std::string("invalid RDF node-element attribute");
            }
        }
        return property_element_list(node, false, top_level, state);
    }

    // The first attribute other than xml:lang picks the production: parseType, datatype, or
    // anything else meaning an empty property. With only xml:lang, element children mean a
    // resource property, other children a literal, and none an empty property.
    Check property_element(const Node& property, RdfNodeState& parent) {
        const RdfTerm term = rdf_term(property.ns, property.name);
        if (term != RdfTerm::Other && term != RdfTerm::Li) return std::string("invalid RDF property-element name");
        for (const Attribute& a : property.attributes) {
            if (is_xml_lang(a)) continue;
            const RdfTerm attribute_term = rdf_attribute_term(property, a);
            if (attribute_term == RdfTerm::ParseType) {
                if (a.value == "Resource") return parse_type_resource(property, parent);
                if (a.value == "Literal") return std::string("rdf:parseType Literal is not allowed in XMP");
                if (a.value == "Collection") return std::string("rdf:parseType Collection is not allowed in XMP");
                return std::string("unsupported rdf:parseType value");
            }
            if (attribute_term == RdfTerm::Datatype) return literal_property(property, parent);
            return empty_property(property, parent);
        }
        bool element_child = false;
        for (const Node* child : property.children) element_child = element_child || child->is_element();
        if (element_child) return resource_property(property, parent);
        if (!property.children.empty()) return literal_property(property, parent);
        return empty_property(property, parent);
    }

    // The property's own state: its xml:lang qualifier and, for structured
    // values, its fields. It becomes the parent's value child when the
    // property is rdf:value, so qualifiers can clash with the parent's.
    static Check adopt(RdfNodeState& parent, bool is_value, std::unique_ptr<RdfNodeState> own) {
        if (is_value) parent.value_child = std::move(own);
        return std::nullopt;
    }

    // The qualifier is recorded under the xml namespace with the attribute's local name.
    static Check add_language(const Node& property, RdfNodeState& own) {
        if (const Attribute* lang = property.attribute(xmp_ns::kXml, "lang"))
            return add_qualifier(own, xmp_ns::kXml, lang->name);
        return std::nullopt;
    }

    // Allows only xml:lang and rdf:ID, and exactly one element child once whitespace text is
    // ignored. Bag, Seq or Alt makes the value an array, any other node a structure, and a typed
    // node also adds an rdf:type qualifier.
    Check resource_property(const Node& property, RdfNodeState& parent) {
        auto added = add_child(parent, property.ns, property.name);
        if (!added) return added.error();
        for (const Attribute& a : property.attributes)
            if (!is_xml_lang(a) && rdf_attribute_term(property, a) != RdfTerm::Id)
                return std::string("invalid resource-property attribute");
        const Node* child = nullptr;
        for (const Node* n : property.children) {
            if (n->kind == NodeKind::Text && text_is_whitespace(n->text)) continue;
            if (n->is_element() && child == nullptr) {
                child = n;
                continue;
            }
            return std::string("resource property must contain exactly one RDF node element");
        }
        if (child == nullptr) return std::string("resource property must contain exactly one RDF node element");
        auto own = std::make_unique<RdfNodeState>();
        const bool container = child->is_element(xmp_ns::kRdf, "Bag") || child->is_element(xmp_ns::kRdf, "Seq") ||
                               child->is_element(xmp_ns::kRdf, "Alt");
        const bool typed = !container && rdf_term(child->ns, child->name) == RdfTerm::Other;
        own->kind = container ? CompoundKind::Array : CompoundKind::Struct;
        if (auto e = add_language(property, *own)) return e;
        if (typed)
            if (auto e = add_qualifier(*own, xmp_ns::kRdf, "type")) return e;
        // Nested with top_level false, so typed nodes are allowed and rdf:about is not tracked;
        // the node's attributes and properties become fields of own.
        if (auto e = node_element(*child, false, *own)) return e;
        if (auto e = fixup_qualified_value(*own)) return e;
        return adopt(parent, *added, std::move(own));
    }

    // Accepts xml:lang, rdf:ID and rdf:datatype attributes and text children only; own is left
    // without a kind, as a literal holds no fields.
    Check literal_property(const Node& property, RdfNodeState& parent) {
        auto added = add_child(parent, property.ns, property.name);
        if (!added) return added.error();
        auto own = std::make_unique<RdfNodeState>();
        for (const Attribute& a : property.attributes) {
            if (is_xml_lang(a)) continue;
            const RdfTerm term = rdf_attribute_term(property, a);
            if (term == RdfTerm::Id || term == RdfTerm::Datatype) continue;
            return std::string("invalid literal-property attribute");
        }
        if (auto e = add_language(property, *own)) return e;
        for (const Node* child : property.children)
            if (child->kind != NodeKind::Text) return std::string("invalid child of literal RDF property");
        return adopt(parent, *added, std::move(own));
    }

    // The element's children are read directly as structure fields, through the same property-list
    // walk a description uses.
    Check parse_type_resource(const Node& property, RdfNodeState& parent) {
        auto added = add_child(parent, property.ns, property.name);
        if (!added) return added.error();
        for (const Attribute& a : property.attributes) {
            if (is_xml_lang(a)) continue;
            const RdfTerm term = rdf_attribute_term(property, a);
            if (term == RdfTerm::ParseType || term == RdfTerm::Id) continue;
            return std::string("invalid rdf:parseType Resource attribute");
        }
        auto own = std::make_unique<RdfNodeState>();
        own->kind = CompoundKind::Struct;
        if (auto e = add_language(property, *own)) return e;
        if (auto e = property_element_list(property, false, false, *own)) return e;
        if (auto e = fixup_qualified_value(*own)) return e;
        return adopt(parent, *added, std::move(own));
    }

    // Attributes may carry the language, rdf:ID, rdf:resource, rdf:nodeID, rdf:value or fields,
    // where a field is any namespaced attribute outside RDF.
    Check empty_property(const Node& property, RdfNodeState& parent) {
        if (!property.children.empty()) return std::string("nested content is not allowed on an empty RDF property");
        auto added = add_child(parent, property.ns, property.name);
        if (!added) return added.error();
        auto own = std::make_unique<RdfNodeState>();
        own->kind = CompoundKind::Struct;
        bool resource = false, node_id = false, value = false, fields = false;
        for (const Attribute& a : property.attributes) {
            if (is_xml_lang(a)) {
                if (auto e = add_qualifier(*own, xmp_ns::kXml, "lang")) return e;
                continue;
            }
            const RdfTerm term = rdf_attribute_term(property, a);
            if (term == RdfTerm::Id) continue;
            if (term == RdfTerm::Resource) {
                resource = true;
                continue;
            }
            if (term == RdfTerm::NodeId) {
                node_id = true;
                continue;
            }
            if (is_rdf_attribute(a, "value")) {
                value = true;
                continue;
            }
            if (!a.ns) return std::string("qualifier has no XML namespace");
            // Other RDF-namespace attributes, and any attribute with an RDF role such as about or
            // datatype, are refused.
            if (*a.ns == xmp_ns::kRdf || term != RdfTerm::Other)
                return std::string("unrecognized empty-property attribute");
            auto field = add_child(*own, a.ns, a.name);
            if (!field) return field.error();
            fields = true;
        }
        // rdf:resource excludes rdf:nodeID and rdf:value, and none of the three may appear
        // together with fields.
        if (resource && node_id) return std::string("conflicting rdf:resource and rdf:nodeID");
        if (value && resource) return std::string("conflicting rdf:value and rdf:resource");
        if ((resource || node_id || value) && fields)
            return std::string("conflicting rdf:resource, rdf:nodeID, or rdf:value");
        return adopt(parent, *added, std::move(own));
    }

    // View of the whole decoded packet, read by written_name; the text it points into must outlive
    // the checker.
    std::string_view xml_;
    std::optional<std::string> package_about_;
};

// Positions of "<![CDATA[" in [begin, end), skipping comments, processing
// instructions and quoted attribute values inside tags.
std::vector<std::size_t> cdata_positions(std::string_view xml, std::size_t begin, std::size_t end) {
    // Comments and processing instructions are skipped, and inside an ordinary tag quoted values
    // are skipped, so "<![CDATA[" inside a comment or attribute value is not counted.
    std::vector<std::size_t> positions;
    end = std::min(end, xml.size());
    std::size_t i = begin;
    // A missing terminator jumps to end, which stops the scan.
    const auto skip_past = [&](std::string_view terminator, std::size_t from) {
        const auto at = xml.find(terminator, from);
        return at == std::string_view::npos ? end : at + terminator.size();
    };
    while (i < end) {
        i = xml.find('<', i);
        if (i == std::string_view::npos || i >= end) break;
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--")) {
            i = skip_past("-->", i + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            positions.push_back(i);
            i = skip_past("]]>", i + 9);
        } else if (rest.starts_with("<?")) {
            i = skip_past("?>", i + 2);
        } else {
            // Ordinary tag: moves past the '>' that closes it outside quotes, or to end if there
            // is none.
            char quote = 0;
            ++i;
            while (i < end) {
                const char c = xml[i++];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
        }
    }
    return positions;
}

// CDATA is accepted only inside iX:changes properties of top-level descriptions; any other
// occurrence within the rdf:RDF source range rejects the packet.
Check validate_cdata_usage(const Node& rdf, std::string_view xml) {
    std::vector<xml::SourceRange> ignored;
    for (const Node* description : top_level_descriptions(rdf))
        for (const Node* child : description->children)
            if (child->is_element() && is_ignored_ix_changes_property(*child, xml)) ignored.push_back(child->source);
    for (std::size_t position : cdata_positions(xml, rdf.source.begin, rdf.source.end)) {
        bool allowed = false;
        for (const xml::SourceRange& range : ignored) allowed = allowed || range.contains(position);
        if (!allowed) return std::string("CDATA nodes are not accepted by the XMP 2004 RDF parser");
    }
    return std::nullopt;
}

// Depth-first search for the first rdf:RDF element. Each xpacket processing instruction met on the
// way overwrites packet_header, so the one kept is the last seen before the root is found; inside
// an xmpmeta or xapmeta element the search stays there and returns its result even when null.
const Node* find_xmp_root(const Node& parent, std::optional<std::string>& packet_header) {
    for (const Node* child : parent.children) {
        if (child->kind == NodeKind::ProcessingInstruction) {
            if (child->name == "xpacket") packet_header = child->text;
            continue;
        }
        if (!child->is_element()) continue;
        if (child->is_element(xmp_ns::kRdf, "RDF")) return child;
        if (child->is_element(xmp_ns::kAdobeMeta, "xmpmeta") || child->is_element(xmp_ns::kAdobeMeta, "xapmeta"))
            return find_xmp_root(*child, packet_header);
        if (const Node* found = find_xmp_root(*child, packet_header)) return found;
    }
    return nullptr;
}

// Guesses the stored encoding from the first two bytes: a leading zero means big-endian UTF-16 or
// UTF-32, a first byte from 0x80 up passes only as 0xEF, the UTF-8 byte-order mark's lead, and an
// ASCII byte followed by zero means little-endian. "<?" passes, "<\0" fails, and fewer than two
// bytes pass.
bool encoding_looks_like_utf8(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return true;
    if (bytes[0] == 0) return false;
    if (bytes[0] >= 0x80) return bytes[0] == 0xEF;
    return bytes[1] != 0;
}

std::optional<std::string> first(const std::vector<std::string>& values) {
    if (values.empty()) return std::nullopt;
    return values.front();
}

// Runs every inspection and property lookup over the checked RDF tree. The part 2 or 3 flag comes
// from the packet's own pdfaid:part text, not from the validation profile, and is passed to the
// inspections.
XmpMetadata extract_facts(const Node& rdf, std::string_view xml) {
    XmpMetadata m;
    m.pdfa_parts = property_values(rdf, xmp_ns::kPdfaId, "part");
    bool pdfa_2_or_3 = false;
    // Exact text match: a value "2" or "3" sets the flag, "02" does not.
    for (const std::string& part : m.pdfa_parts) pdfa_2_or_3 = pdfa_2_or_3 || part == "2" || part == "3";

    m.extension_schema_failed_tests = inspect_extension_schemas(rdf, xml);
    m.invalid_predefined_xmp_properties = inspect_predefined_xmp_properties(rdf, pdfa_2_or_3);
    m.invalid_predefined_xmp_value_types = inspect_predefined_xmp_value_types(rdf, pdfa_2_or_3);
    // Definitions come from every container, valid or not, so a property declared in a failing
    // container still counts as declared.
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(rdf);
    m.undefined_extension_xmp_properties = inspect_undefined_extension_xmp_properties(rdf, definitions, pdfa_2_or_3);
    m.invalid_extension_xmp_value_types = inspect_extension_xmp_value_types(rdf, definitions, pdfa_2_or_3);
    m.identification_prefix_failed_tests = inspect_identification_prefixes(rdf, xml);
    m.pdfua_identification_prefix_failed_tests = inspect_pdfua_identification_prefixes(rdf, xml);

    // Set when any property is a language alternative without an x-default entry.
    for (const XmpProperty& p : xmp_properties(rdf)) m.lang_alt_without_x_default |= lang_alt_without_x_default(p);
    m.pdfa_identification_present = contains_namespace_property(rdf, xmp_ns::kPdfaId);
    m.pdfa_conformances = property_values(rdf, xmp_ns::kPdfaId, "conformance");
    m.pdfua_identification_present = contains_namespace_property(rdf, xmp_ns::kPdfuaId);
    m.pdfua_parts = property_values(rdf, xmp_ns::kPdfuaId, "part");

    const std::vector<XmpProperty> titles = property_nodes(rdf, xmp_ns::kDublinCore, "title");
    m.dc_title_present = !titles.empty();
    // Only titles with an x-default value feed title_x_default, while dc_title_present counts any
    // dc:title.
    for (const XmpProperty& title : titles)
        if (auto v = localized_text_value(title)) m.title_x_default.push_back(std::move(*v));
    const std::vector<XmpProperty> creators = property_nodes(rdf, xmp_ns::kDublinCore, "creator");
    // The number of dc:creator properties, kept apart from their joined entries so the Info Author
    // check can require exactly one container.
    m.creator_container_count = creators.size();
    for (const XmpProperty& creator : creators)
        for (std::string& v : ordered_array_values(creator)) m.creators.push_back(std::move(v));
    m.description_x_default = localized_text_values(rdf, xmp_ns::kDublinCore, "description");
    // The first declared values, or nothing when the lists are empty.
    m.pdfa_part = first(m.pdfa_parts);
    m.pdfa_conformance = first(m.pdfa_conformances);
    m.keywords = property_values(rdf, xmp_ns::kPdf, "Keywords");
    m.creator_tools = property_values(rdf, xmp_ns::kXmpBasic, "CreatorTool");
    m.producers = property_values(rdf, xmp_ns::kPdf, "Producer");
    m.create_dates = property_values(rdf, xmp_ns::kXmpBasic, "CreateDate");
    m.modify_dates = property_values(rdf, xmp_ns::kXmpBasic, "ModifyDate");
    return m;
}

}  // namespace

// Picks an encoding from a byte-order mark or the zero bytes at the start, then decodes. UTF-32
// forms are tested before UTF-16, so FF FE 00 00 is read as little-endian UTF-32, not UTF-16.
// Without a mark or zero pattern the bytes are read as UTF-8 minus any UTF-8 mark, and text that
// is not valid UTF-8 is repaired byte by byte and cleaned of control characters.
std::string decode_xml(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (n >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF)
        return decode_utf32(bytes.subspan(4), true);
    if (n >= 4 && bytes[0] != 0) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0)
            return decode_utf32(bytes.subspan(4), false);
        // A nonzero byte followed by two zeros is little-endian UTF-32 without a mark; "<\0?\0"
        // moves on to the UTF-16 tests.
        if (bytes[1] == 0 && bytes[2] == 0) return decode_utf32(bytes, false);
    }
    if (n >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0) return decode_utf32(bytes, true);
    if (n >= 2) {
        if (bytes[0] == 0xFE && bytes[1] == 0xFF) return decode_utf16(bytes.subspan(2), true);
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) return decode_utf16(bytes.subspan(2), false);
        // Without marks, one zero among the first two bytes gives the UTF-16 byte order: ASCII
        // then zero is little-endian, zero then ASCII big-endian.
        if (bytes[0] != 0 && bytes[1] == 0) return decode_utf16(bytes, false);
        if (bytes[0] == 0 && bytes[1] != 0) return decode_utf16(bytes, true);
    }
    std::span<const std::uint8_t> body = bytes;
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) body = bytes.subspan(3);
    // Valid UTF-8 is returned unchanged apart from the removed mark, so its control characters
    // stay until parsing fails.
    if (is_valid_utf8(body)) return std::string(reinterpret_cast<const char*>(body.data()), body.size());
    std::string text = repair_latin1_utf8(body);
    repair_xml_controls(text);
    return text;
}

// Replaces XML-illegal controls with a space, both as raw bytes and as numeric references ending
// in ';', keeping tab, line feed and carriage return. References read up to 4 hex or 5 decimal
// digits: "&#x1F;" and "&#127;" become a space, "&#9;" is kept, and "&#0000031;" has too many
// digits and stays. Bytes from 0x80 up are untouched, so UTF-8 sequences survive.
void repair_xml_controls(std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // i + 2 < size guarantees text[i + 2] exists before it is read.
        if (c == '&' && i + 2 < text.size() && text[i + 1] == '#') {
            const bool hex = text[i + 2] == 'x';
            const std::size_t digits_begin = i + (hex ? 3 : 2);
            const std::size_t max_digits = hex ? 4 : 5;
            std::size_t j = digits_begin;
            std::uint32_t value = 0;
            while (j < text.size() && j - digits_begin < max_digits && reference_digit(text[j], hex) >= 0) {
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(reference_digit(text[j], hex));
                ++j;
            }
            if (j > digits_begin && j < text.size() && text[j] == ';' &&
                ((value < 32 && value != 9 && value != 10 && value != 13) || value == 127)) {
                out.push_back(' ');
                i = j + 1;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(c);
        const bool control = (byte <= 0x08) || byte == 0x0B || byte == 0x0C || (byte >= 0x0E && byte <= 0x1F) ||
                             byte == 0x7F;
        out.push_back(control ? ' ' : c);
        ++i;
    }
    text = std::move(out);
}

// rdf is null when the document holds no rdf:RDF element; packet_header stays empty when no
// xpacket instruction is met before it.
XmpRoot select_xmp_root(const xml::Document& document) {
    XmpRoot root;
    root.rdf = find_xmp_root(document.root(), root.packet_header);
    return root;
}

// Decodes, parses with bounded options and depth checks, then checks CDATA and the RDF grammar
// before extracting facts; the first failure becomes the error message.
std::expected<XmpMetadata, std::string> parse_xmp(std::span<const std::uint8_t> bytes) {
    std::string text = decode_xml(bytes);
    // The depth preflight runs on the raw text before the XML parser sees it, and again after any
    // repair.
    if (auto e = preflight_xml_depth(text)) return std::unexpected(std::move(*e));
    const XmlParsingOptions options = bounded_parsing_options();
    auto parsed = xml::parse(text, options);
    if (!parsed) {
        // Some writers leave control characters in; repairing them is
        // cheaper than refusing the packet, and only tried when needed.
        repair_xml_controls(text);
        if (auto e = preflight_xml_depth(text)) return std::unexpected(std::move(*e));
        parsed = xml::parse(text, options);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
    }
    const xml::Document& document = **parsed;
    // After parsing, nesting depth is checked on the tree, counting element children only.
    if (auto e = validate_xml_depth(
            document.root(), [](const Node& n) -> const std::vector<const Node*>& { return n.children; },
            [](const Node& n) { return n.is_element(); }))
        return std::unexpected(std::move(*e));

    const XmpRoot root = select_xmp_root(document);
    // A packet without rdf:RDF is not an error; it yields a default XmpMetadata.
    if (root.rdf == nullptr) return XmpMetadata{};

    // CDATA is checked on the decoded text before the grammar walk, whose state is discarded once
    // the walk passes.
    if (auto e = validate_cdata_usage(*root.rdf, text)) return std::unexpected(std::move(*e));
    RdfNodeState state;
    RdfChecker checker(text);
    if (auto e = checker.property_element_list(*root.rdf, true, true, state)) return std::unexpected(std::move(*e));

    XmpMetadata metadata = extract_facts(*root.rdf, text);
    // The header flags keep their defaults when no xpacket instruction was found.
    if (root.packet_header) {
        metadata.packet_header_has_bytes = has_quoted_assignment(*root.packet_header, "bytes");
        metadata.packet_header_has_encoding = has_quoted_assignment(*root.packet_header, "encoding");
    }
    // Judged on the original bytes, not the decoded text, so a packet decoded from UTF-16 is still
    // marked as not UTF-8.
    metadata.actual_encoding_is_utf8 = encoding_looks_like_utf8(bytes);
    return metadata;
}

}  // namespace tarn
