/*
 * Turns the facts the XMP parser stored on a PdfDocument into metadata validation failures, one
 * validator per rule family. Each validator reads the catalog metadata stream record and the
 * optional parsed XmpMetadata, and pushes failures through report, so all of them point at the
 * document's XMP object under the Metadata category. Rule identifiers are resolved at compile time
 * from the family tables in the header, and the numeric extension-schema test codes are turned
 * into rules through kExtensionCodes. The validators share no state and only read the document and
 * profile, so calling them in another order changes only the order of the failures.
 */
#include "tarn/xmp/metadata_rules.hpp"

#include <string>

#include "tarn/core/quoted.hpp"
#include "tarn/xmp/extension.hpp"
#include "tarn/xmp/predefined.hpp"

namespace tarn {

namespace {

// Every failure in this file is attached to document.xmp_object, including those about the stream
// dictionary such as the Filter check.
void report(ValidationFailures& failures, const PdfDocument& document, std::string_view rule, std::string message) {
    failures.push(failure(rule, std::move(message), document.xmp_object, FailureCategory::Metadata));
}

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view packet_rule(std::string_view id) { return declared_rule(kMetadataPacketRules, id); }
// Being consteval, schema_rule can also supply the extension-schema identifiers inside the
// constexpr kExtensionCodes table.
consteval std::string_view schema_rule(std::string_view id) { return declared_rule(kMetadataSchemaRules, id); }
consteval std::string_view pdfa_id_rule(std::string_view id) { return declared_rule(kPdfAIdentificationRules, id); }
consteval std::string_view pdfua_id_rule(std::string_view id) { return declared_rule(kPdfUaIdentificationRules, id); }
consteval std::string_view pdfua_metadata_rule(std::string_view id) { return declared_rule(kPdfUaMetadataRules, id); }

// Sets iterate in sorted order, so the list is deterministic: {"b", "a"} gives "a, b". An empty
// set gives an empty string, which callers avoid by testing emptiness first.
std::string joined(const std::set<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

// All four flags must hold, so a missing Metadata entry, a non-stream object and a stream with the
// wrong Type or Subtype all fail the same way.
bool metadata_stream_well_formed(const CatalogMetadataStream& m) {
    return m.present && m.is_stream && m.type_is_metadata && m.subtype_is_xml;
}

// pdfa_part yields nothing for non-PDF/A profiles, which therefore count as neither part 2 nor
// part 3.
bool is_pdfa_2_or_3(ValidationProfile profile) {
    const auto part = pdfa_part(profile);
    return part && (*part == 2 || *part == 3);
}

// The rule identifier and fixed message reported for one extension-schema test code.
struct ExtensionCode {
    std::string_view rule;
    const char* message;
};

// Indexed directly by the test code: slot 0 is an empty placeholder because codes start at 1, and
// slots 1 to 19 follow the same order as the extension entries of kMetadataSchemaRules. A code's
// position here is the only link between inspect_extension_schemas and the rule it triggers.
constexpr ExtensionCode kExtensionCodes[20] = {
    {{}, nullptr},
    {schema_rule("PDFA1B-XMP-EXTENSION-FIELDS-001"),
     "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {schema_rule("PDFA1B-XMP-EXTENSION-CONTAINER-001"),
     "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {schema_rule("PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001"),
     "an extension schema definition has an invalid pdfaSchema:schema field"},
    {schema_rule("PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001"),
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {schema_rule("PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001"),
     "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {schema_rule("PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001"),
     "an extension schema definition has an invalid property sequence"},
    {schema_rule("PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001"),
     "an extension schema definition has an invalid value-type sequence"},
    {schema_rule("PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001"),
     "an extension-schema property has an invalid pdfaProperty:name field"},
    {schema_rule("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001"),
     "an extension-schema property has an invalid or undefined value type"},
    {schema_rule("PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001"), "an extension-schema property has an invalid category"},
    {schema_rule("PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001"),
     "an extension-schema property has an invalid description"},
    {schema_rule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001"),
     "an extension-schema value type has an invalid pdfaType:type field"},
    {schema_rule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001"),
     "an extension-schema value type has an invalid namespace URI"},
    {schema_rule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001"),
     "an extension-schema value type has an invalid prefix field"},
    {schema_rule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001"),
     "an extension-schema value type has an invalid description"},
    {schema_rule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001"),
     "an extension-schema value type has an invalid field sequence"},
    {schema_rule("PDFA1B-XMP-EXTENSION-FIELD-NAME-001"), "an extension-schema field has an invalid name"},
    {schema_rule("PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001"),
     "an extension-schema field has an invalid or undefined value type"},
    {schema_rule("PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001"), "an extension-schema field has an invalid description"},
};

// Compares the number xmp_integer_value reads from the text with expected, so the check is on the
// parsed value rather than on one exact spelling.
bool is_integer(const std::string& value, std::int32_t expected) { return xmp_integer_value(value) == expected; }

}  // namespace

// The stream shape, Filter and parse-error rules need only the catalog record, so they run before
// the early return; the packet-header and encoding rules need a parsed packet.
void validate_metadata_packet(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures) {
    const CatalogMetadataStream& stream = document.catalog_metadata;
    if (!metadata_stream_well_formed(stream))
        report(failures, document, packet_rule("PDFA1B-METADATA-STRUCTURE-001"),
               "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML");
    // Gated on is_stream so that a Metadata entry which is not a stream is reported only by the
    // structure rule.
    if (stream.is_stream && stream.has_filter)
        report(failures, document, packet_rule("PDFA1B-METADATA-FILTER-001"),
               "the catalog metadata stream dictionary contains a Filter key");
    if (document.xmp_parse_error)
        report(failures, document, packet_rule("PDFA1B-XMP-001"),
               "XMP metadata cannot be parsed: " + *document.xmp_parse_error);
    // Without parsed XMP the header flags do not exist; a parse failure has already been reported
    // above.
    if (!document.xmp) return;
    const XmpMetadata& xmp = *document.xmp;
    if (xmp.packet_header_has_bytes)
        report(failures, document, packet_rule("PDFA1B-XMP-PACKET-BYTES-001"),
               "the XMP packet header contains the forbidden bytes attribute");
    if (xmp.packet_header_has_encoding)
        report(failures, document, packet_rule("PDFA1B-XMP-PACKET-ENCODING-001"),
               "the XMP packet header contains the forbidden encoding attribute");
    // Limited to parts 2 and 3, matching this rule's kPdfA23Profiles entry.
    // actual_encoding_is_utf8 is the parser's guess from the packet's first bytes, so a UTF-16 or
    // UTF-32 packet fails here even though it decodes.
    if (is_pdfa_2_or_3(profile) && !xmp.actual_encoding_is_utf8)
        report(failures, document, packet_rule("PDFA1B-XMP-ENCODING-001"), "the XMP package must be encoded as UTF-8");
}

// Each non-empty fact set yields a single failure listing all its members, not one failure per
// property.
void validate_metadata_schemas(ValidationProfile profile, const PdfDocument& document, ValidationFailures& failures) {
    if (!document.xmp) return;
    const XmpMetadata& xmp = *document.xmp;
    if (!xmp.invalid_predefined_xmp_properties.empty())
        report(failures, document, schema_rule("PDFA1B-XMP-PREDEFINED-PROPERTY-001"),
               "XMP uses undefined predefined-schema properties: " + joined(xmp.invalid_predefined_xmp_properties));
    if (!xmp.invalid_predefined_xmp_value_types.empty())
        report(failures, document, schema_rule("PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001"),
               "XMP predefined-schema properties use incompatible value shapes: " +
                   joined(xmp.invalid_predefined_xmp_value_types));
    if (!xmp.undefined_extension_xmp_properties.empty())
        report(failures, document, schema_rule("PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001"),
               "XMP extension properties are absent from the current extension schemas: " +
                   joined(xmp.undefined_extension_xmp_properties));
    // For parts 2 and 3 this combined rule fires in addition to the specific ones whenever
    // predefined or extension properties are undefined; value-shape problems do not feed it.
    if (is_pdfa_2_or_3(profile) &&
        (!xmp.invalid_predefined_xmp_properties.empty() || !xmp.undefined_extension_xmp_properties.empty()))
        report(failures, document, schema_rule("PDFA1B-XMP-PROPERTY-DEFINITION-001"),
               "XMP contains a property not defined by a predefined or declared extension schema");
    if (!xmp.invalid_extension_xmp_value_types.empty())
        report(failures, document, schema_rule("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001"),
               "XMP extension properties use incompatible declared value shapes: " +
                   joined(xmp.invalid_extension_xmp_value_types));
    // The set iterates in ascending order, so extension failures come out in code order; codes
    // outside 1 to 19 have no table entry and are skipped.
    for (std::uint8_t code : xmp.extension_schema_failed_tests)
        if (code >= 1 && code <= 19)
            report(failures, document, kExtensionCodes[code].rule, kExtensionCodes[code].message);
}

// Non-PDF/A profiles have no part or conformance and so produce no failures here at all.
void validate_pdfa_identification(ValidationProfile profile, const PdfDocument& document,
                                  ValidationFailures& failures) {
    const auto part = pdfa_part(profile);
    const auto conformance = pdfa_conformance(profile);
    if (!part || !conformance) return;
    if (document.xmp) {
        // Prefix test codes 4 to 7 belong to the part, conformance, amd and corr properties; they
        // are checked before the schema test, so one packet can fail both.
        const std::set<std::uint8_t>& codes = document.xmp->identification_prefix_failed_tests;
        const auto prefix_rule = [&](std::uint8_t code, std::string_view rule, const char* property) {
            if (codes.contains(code))
                report(failures, document, rule,
                       std::string("the PDF/A identification ") + property +
                           " property uses a lexical prefix other than pdfaid");
        };
        prefix_rule(4, pdfa_id_rule("PDFA1B-ID-PART-PREFIX-001"), "part");
        prefix_rule(5, pdfa_id_rule("PDFA1B-ID-CONFORMANCE-PREFIX-001"), "conformance");
        prefix_rule(6, pdfa_id_rule("PDFA1B-ID-AMD-PREFIX-001"), "amd");
        // The corr prefix is tested only outside part 1, matching its kPdfA23Profiles declaration.
        if (*part != 1) prefix_rule(7, pdfa_id_rule("PDFA1B-ID-CORR-PREFIX-001"), "corr");
    }
    // A missing packet or missing identification schema is reported once and ends the checks, so
    // part and conformance are not reported on top of it.
    if (!document.xmp || !document.xmp->pdfa_identification_present) {
        report(failures, document, pdfa_id_rule("PDFA1B-ID-SCHEMA-001"),
               "XMP does not contain the PDF/A Identification schema");
        return;
    }
    const XmpMetadata& xmp = *document.xmp;
    const std::int32_t expected_part = *part;
    // Exactly one part value equal to the profile's part is required: a part 2 profile fails on
    // {"1"}, on {"2", "2"} and on an empty list.
    if (!require_single_declared_value(xmp.pdfa_parts,
                                       [&](const std::string& v) { return is_integer(v, expected_part); }))
        report(failures, document, pdfa_id_rule("PDFA1B-ID-PART-001"),
               "XMP declares PDF/A part values " + quoted_values(xmp.pdfa_parts) + ", expected exactly one value " +
                   std::to_string(expected_part));
    const bool pdfa1b = profile == ValidationProfile::PdfA1b;
    // Under PDF/A-1b either A or B is accepted; every other profile needs the one-letter value
    // whose character equals its conformance enumerator cast to char.
    const auto accepts = [&](const std::string& v) {
        if (pdfa1b) return v == "A" || v == "B";
        return v.size() == 1 && v[0] == static_cast<char>(*conformance);
    };
    if (!require_single_declared_value(xmp.pdfa_conformances, accepts)) {
        const std::string values = quoted_values(xmp.pdfa_conformances);
        // Level A profiles report the A rule and all others the B rule, naming U or B as the
        // expected letter, which keeps each failure within the profiles its table entry declares.
        if (*conformance == PdfaConformance::A)
            report(failures, document, pdfa_id_rule("PDFA1A-ID-CONFORMANCE-001"),
                   "XMP declares PDF/A conformance values " + values + ", expected exactly one A");
        else
            report(failures, document, pdfa_id_rule("PDFA1B-ID-CONFORMANCE-001"),
                   "XMP declares PDF/A conformance values " + values + ", expected exactly one " +
                       (*conformance == PdfaConformance::U ? "U" : "B"));
    }
}

// Unlike the PDF/A check there is no profile gate, and a missing packet yields both the schema and
// the part failures before returning.
void validate_pdfua_identification(const PdfDocument& document, ValidationFailures& failures) {
    if (!document.xmp || !document.xmp->pdfua_identification_present)
        report(failures, document, pdfua_id_rule("PDFUA1-ID-SCHEMA-001"),
               "XMP does not contain the PDF/UA Identification schema");
    if (!document.xmp) {
        report(failures, document, pdfua_id_rule("PDFUA1-ID-PART-001"), "XMP has no pdfuaid:part declaration");
        return;
    }
    const XmpMetadata& xmp = *document.xmp;
    // Exactly one pdfuaid:part value that reads as 1; two values fail even when both are 1.
    if (!require_single_declared_value(xmp.pdfua_parts, [](const std::string& v) { return is_integer(v, 1); }))
        report(failures, document, pdfua_id_rule("PDFUA1-ID-PART-001"),
               "XMP declares PDF/UA part values " + quoted_values(xmp.pdfua_parts) + ", expected exactly one value 1");
    // PDF/UA prefix tests use codes 3 to 5 for part, amd and corr; there is no conformance
    // property in this schema.
    const std::set<std::uint8_t>& codes = xmp.pdfua_identification_prefix_failed_tests;
    const auto prefix_rule = [&](std::uint8_t code, std::string_view rule, const char* property) {
        if (codes.contains(code))
            report(failures, document, rule,
                   std::string("the PDF/UA identification ") + property +
                       " property uses a lexical prefix other than pdfuaid");
    };
    prefix_rule(3, pdfua_id_rule("PDFUA1-ID-PART-PREFIX-001"), "part");
    prefix_rule(4, pdfua_id_rule("PDFUA1-ID-AMD-PREFIX-001"), "amd");
    prefix_rule(5, pdfua_id_rule("PDFUA1-ID-CORR-PREFIX-001"), "corr");
}

// The three checks are independent and each reports at most once per call.
void validate_pdfua_metadata(const PdfDocument& document, bool catalog_contains_lang, ValidationFailures& failures) {
    if (!metadata_stream_well_formed(document.catalog_metadata))
        report(failures, document, pdfua_metadata_rule("PDFUA1-METADATA-STRUCTURE-001"),
               "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and /Subtype /XML");
    // Only the presence of dc:title is checked here, not its content.
    if (!document.xmp || !document.xmp->dc_title_present)
        report(failures, document, pdfua_metadata_rule("PDFUA1-METADATA-TITLE-001"),
               "the catalog Metadata stream must contain a dc:title entry");
    // Reported only when a packet exists, the catalog has no /Lang and some language alternative
    // lacks an x-default entry; a catalog /Lang alone satisfies the rule.
    if (document.xmp && !catalog_contains_lang && document.xmp->lang_alt_without_x_default)
        report(failures, document, pdfua_metadata_rule("PDFUA1-METADATA-LANGUAGE-001"),
               "natural language for document metadata must be determinable from an x-default language alternative "
               "or the catalog /Lang");
}

}  // namespace tarn
