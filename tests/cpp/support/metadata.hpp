#pragma once
// XMP packets for fixtures: the usual envelope around a list of properties,
// and the identification each profile expects.

#include <string>

#include "tarn/core/profile.hpp"

namespace tarn::testing {

/// An xpacket-wrapped packet whose single rdf:Description holds
/// `properties` (element children), with the common prefixes bound.
inline std::string xmp_packet(const std::string& properties, const std::string& header_attributes = "") {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"" + header_attributes +
           "?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
           " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n" +
           properties + "\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

/// dc:title in one language.
inline std::string xmp_title(const std::string& title = "Fixture") {
    return "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title>";
}

/// The identification properties that declare `profile`, with a title.
inline std::string xmp_declaring(ValidationProfile profile) {
    if (profile == ValidationProfile::PdfUa1) return xmp_title() + "<pdfuaid:part>1</pdfuaid:part>";
    const std::string short_name(as_str(profile));  // "2b"
    const char conformance = static_cast<char>(short_name[1] - 'a' + 'A');
    return xmp_title() + "<pdfaid:part>" + short_name.substr(0, 1) + "</pdfaid:part><pdfaid:conformance>" +
           conformance + "</pdfaid:conformance>";
}

/// The catalog entry and stream object of a metadata stream `number`.
inline std::string metadata_entry(int number) { return "/Metadata " + std::to_string(number) + " 0 R"; }
inline std::string metadata_dictionary() { return "/Type /Metadata /Subtype /XML"; }

}  // namespace tarn::testing
