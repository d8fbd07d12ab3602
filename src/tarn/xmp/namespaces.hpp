/*
 * Fixed namespace strings that the XMP parser uses to recognize RDF syntax, the packet wrapper,
 * the identification schemas, the extension-schema containers and the predefined properties it
 * extracts.
 */
#pragma once
/// Namespace URIs the metadata checks compare against.

#include <string_view>

namespace tarn::xmp_ns {

// rdf_term matches this string exactly, so RDF terms under any other URI are treated as ordinary
// properties.
inline constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
// find_xmp_root descends through xmpmeta or xapmeta elements in this namespace to reach rdf:RDF.
inline constexpr std::string_view kAdobeMeta = "adobe:ns:meta/";
inline constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
/// An old Dublin Core URI that is read as `kDublinCore` everywhere.
inline constexpr std::string_view kDublinCoreLegacy = "http://purl.org/dc/1.1/";
inline constexpr std::string_view kPdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view kPdfaId = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view kPdfuaId = "http://www.aiim.org/pdfua/ns/id/";
inline constexpr std::string_view kPdfaExtension = "http://www.aiim.org/pdfa/ns/extension/";
inline constexpr std::string_view kPdfaSchema = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr std::string_view kPdfaProperty = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr std::string_view kPdfaType = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr std::string_view kPdfaField = "http://www.aiim.org/pdfa/ns/field#";

}  // namespace tarn::xmp_ns
