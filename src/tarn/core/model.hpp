#pragma once
/// The normalised facts of a loaded document: a flat record that many rules
/// read and that the report hands back to the caller.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/object.hpp"
#include "tarn/core/icc_header.hpp"
#include "tarn/core/xmp_metadata.hpp"

namespace tarn {

/// Identifies an indirect object; ordered by number, then generation.
struct PdfObjectId {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;

    static constexpr PdfObjectId from(pdf::ObjectId id) { return {id.number, id.generation}; }
    static constexpr PdfObjectId from(const pdf::Reference& reference) {
        return {reference.number, reference.generation};
    }

    friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
};

/// (page, MCID) pairs whose structure element, or an ancestor element,
/// carries a language: gathered by the structure-tree walk, read by content
/// execution.
using TaggedTextLanguage = std::set<std::pair<PdfObjectId, std::int64_t>>;

/// Selected entries of the document information dictionary, as text.
struct DocumentMetadata {
    std::map<std::string, std::string> values;
};

/// What the catalog's /Metadata entry is. The metadata rules accept the
/// stream when all but `has_filter` hold; a filter is reported on its own.
struct CatalogMetadataStream {
    /// The catalog has a non-null /Metadata entry.
    bool present = false;
    /// It resolves to a stream.
    bool is_stream = false;
    /// The stream's /Type is the name Metadata.
    bool type_is_metadata = false;
    /// The stream's /Subtype is the name XML.
    bool subtype_is_xml = false;
    /// The stream dictionary has a non-null /Filter.
    bool has_filter = false;
};

/// One element of the catalog's /OutputIntents array.
struct OutputIntentSummary {
    /// The element's reference, when it is one.
    std::optional<PdfObjectId> object_id;
    /// The element resolves to a dictionary or a stream.
    bool is_dictionary_based = false;
    /// A non-null /S.
    bool subtype_present = false;
    /// The /S name, each byte taken as the character of the same code.
    std::optional<std::string> subtype;
    bool dest_output_profile_present = false;
    /// A non-null /DestOutputProfileRef.
    bool dest_output_profile_ref_present = false;
    /// The /DestOutputProfile reference, when indirect.
    std::optional<PdfObjectId> dest_output_profile_id;
    bool dest_output_profile_is_stream = false;
    /// Header of the decoded destination profile, when it has 20 bytes.
    std::optional<IccHeader> dest_output_profile_header;
    /// Why the destination profile could not be decoded.
    std::optional<std::string> dest_output_profile_decode_error;
};

/// The catalog's /OutputIntents.
struct OutputIntentsSummary {
    std::vector<OutputIntentSummary> entries;
    /// The catalog has a non-null /OutputIntents entry.
    bool present = false;
    /// It resolves to an array.
    bool is_array = false;
};

/// Font counts of the document.
struct FontSummary {
    std::size_t total = 0;
    std::size_t embedded = 0;
};

/// The catalog's metadata packet as found and parsed during normalisation.
struct XmpExtraction {
    std::optional<PdfObjectId> object_id;
    std::optional<XmpMetadata> xmp;
    std::optional<std::string> parse_error;
};

/// The loaded and normalised document.
///
/// Owns every text and list and keeps nothing that points into the object
/// model, so it outlives the parsed document (it travels to the caller
/// inside the report). Texts are UTF-8.
struct PdfDocument {
    /// The header version the parser read ("1.4").
    std::string version;
    /// The trailer has a non-null /Encrypt, or the parser decrypted the file.
    bool encrypted = false;
    /// The encryption dictionary's integer /P, taken as unsigned 64-bit.
    std::optional<std::uint64_t> encryption_permissions;
    /// The trailer's /Encrypt reference, else the one the parser recorded
    /// while decrypting.
    std::optional<PdfObjectId> encryption_dictionary_object;
    /// The loaded trailer still has a non-null /Encrypt: the parser could
    /// not decrypt, so strings and streams are as stored.
    bool encrypted_content_unavailable = false;
    /// The trailer's /Root, when a reference.
    std::optional<PdfObjectId> catalog_reference;
    /// The root resolves to a catalog dictionary.
    bool catalog_present = false;
    std::size_t page_count = 0;
    /// Trailer keys in stored order, decoded as UTF-8 (invalid bytes become
    /// U+FFFD).
    std::vector<std::string> trailer_keys;
    /// The two byte strings of the trailer's /ID, present only when /ID is
    /// an array of exactly two strings.
    std::optional<std::vector<std::string>> trailer_id;
    DocumentMetadata info;
    /// The trailer's /Info reference.
    std::optional<PdfObjectId> info_object;
    std::optional<XmpMetadata> xmp;
    /// The catalog's /Metadata reference.
    std::optional<PdfObjectId> xmp_object;
    /// Why the metadata could not be obtained or parsed.
    std::optional<std::string> xmp_parse_error;
    CatalogMetadataStream catalog_metadata;
    OutputIntentsSummary output_intents_summary;
    FontSummary fonts;
    /// Indirect objects in the loaded model.
    std::size_t object_count = 0;
};

}  // namespace tarn

/// Identifiers as keys of unordered containers.
template <>
struct std::hash<tarn::PdfObjectId> {
    std::size_t operator()(const tarn::PdfObjectId& id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.object_number} << 16) | id.generation);
    }
};
