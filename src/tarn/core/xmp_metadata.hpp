#pragma once
/// The facts read from a document's XMP metadata packet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarn {

/// What the metadata rules, the declared-profile detection and the Info
/// consistency check need of the packet, copied out of the parsed XML so the
/// record owns everything. A packet without an RDF root gives the default
/// record: every list and set empty, every flag false.
struct XmpMetadata {
    /// Every top-level pdfaid:part value, in document order.
    std::vector<std::string> pdfa_parts;
    /// Every top-level pdfaid:conformance value.
    std::vector<std::string> pdfa_conformances;
    /// First entries of the two lists above.
    std::optional<std::string> pdfa_part;
    std::optional<std::string> pdfa_conformance;
    /// Some top-level property lies in the PDF/A identification namespace.
    bool pdfa_identification_present = false;
    /// Every top-level pdfuaid:part value.
    std::vector<std::string> pdfua_parts;
    bool pdfua_identification_present = false;
    /// At least one dc:title property element exists.
    bool dc_title_present = false;
    /// The localized default text of each dc:title that has one.
    std::vector<std::string> title_x_default;
    /// The ordered-array values of every dc:creator, concatenated.
    std::vector<std::string> creators;
    /// Number of dc:creator property elements.
    std::size_t creator_container_count = 0;
    std::vector<std::string> description_x_default;
    /// pdf:Keywords, pdf:Producer, xmp:CreatorTool, xmp:CreateDate and
    /// xmp:ModifyDate values, in document order.
    std::vector<std::string> keywords;
    std::vector<std::string> producers;
    std::vector<std::string> creator_tools;
    std::vector<std::string> create_dates;
    std::vector<std::string> modify_dates;
    /// The xpacket header has a quoted bytes / encoding assignment.
    bool packet_header_has_bytes = false;
    bool packet_header_has_encoding = false;
    /// The raw packet bytes look like UTF-8.
    bool actual_encoding_is_utf8 = false;
    /// Some top-level language alternative of two or more items has no
    /// "x-default" item.
    bool lang_alt_without_x_default = false;
    /// Extension-schema tests that failed, codes 1 to 19.
    std::set<std::uint8_t> extension_schema_failed_tests;
    /// "{namespace}name" of properties a predefined schema does not define.
    std::set<std::string> invalid_predefined_xmp_properties;
    /// "{namespace}name (type)" of predefined properties of the wrong shape.
    std::set<std::string> invalid_predefined_xmp_value_types;
    /// "{namespace}name" of properties no extension schema declares.
    std::set<std::string> undefined_extension_xmp_properties;
    /// "{namespace}name (type)" of declared properties of the wrong shape.
    std::set<std::string> invalid_extension_xmp_value_types;
    /// Identification properties written with the wrong lexical prefix:
    /// 4 part, 5 conformance, 6 amd, 7 corr.
    std::set<std::uint8_t> identification_prefix_failed_tests;
    /// The same for PDF/UA: 3 part, 4 amd, 5 corr.
    std::set<std::uint8_t> pdfua_identification_prefix_failed_tests;

    friend bool operator==(const XmpMetadata&, const XmpMetadata&) = default;
};

}  // namespace tarn
