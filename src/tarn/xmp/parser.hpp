#pragma once
/// Reading a document's XMP packet: encoding detection and repair, the XML
/// parse under the safety guards, the RDF subset XMP permits, and the facts
/// the metadata rules need.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/core/xmp_metadata.hpp"
#include "tarn/xmp/xml_tree.hpp"

namespace tarn {

/// The packet's facts, or the one error text that ended the parse.
std::expected<XmpMetadata, std::string> parse_xmp(std::span<const std::uint8_t> bytes);

/// The packet bytes as UTF-8 text: UTF-32 and UTF-16 (with or without byte
/// order mark) recognised from the first bytes, invalid UTF-8 repaired by
/// reading stray bytes as Windows-1252.
std::string decode_xml(std::span<const std::uint8_t> bytes);
/// Control characters an XML parser refuses, raw or as character
/// references, become spaces; tab, line feed and carriage return stay.
void repair_xml_controls(std::string& text);

/// The rdf:RDF element and the last xpacket header seen before it.
struct XmpRoot {
    const xml::Node* rdf = nullptr;
    std::optional<std::string> packet_header;
};
XmpRoot select_xmp_root(const xml::Document& document);

}  // namespace tarn
