/*
 * Reads the document-level facts of a loaded object model into a PdfDocument: trailer and
 * encryption facts, page count, font counts, Info values, and the catalog's metadata stream and
 * output intents. normalize runs these steps in order and stops early when the trailer names
 * encryption. extract_xmp, inspect_catalog_metadata and extract_output_intents each read one part
 * of the catalog. Decode-limit hits and most resolution errors end the run as errors, while an
 * unreadable metadata stream or output profile is recorded as text on the summary.
 */
#include "tarn/document/normalize.hpp"

#include "tarn/core/icc_header.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/core/pdf_text.hpp"

namespace tarn {

namespace {

template <typename T>
using Expected = std::expected<T, PdfError>;

// The encryption dictionary: the trailer's /Encrypt, or the object the
// parser recorded while decrypting.
Expected<const pdf::Dictionary*> encryption_dictionary(const pdf::Document& model, const SafetyLimits& limits) {
    // A non-null trailer entry wins. If it resolves to nothing or to a non-dictionary, the result
    // is null and there is no fallback to the recorded object.
    const pdf::Object* enc = model.trailer().get("Encrypt");
    if (enc && !enc->is_null()) {
        auto r = resolve_optional(model, *enc, limits.max_reference_depth);
        if (!r) return std::unexpected(r.error());
        return *r ? (*r)->as_dictionary() : nullptr;
    }
    // The recorded id is consulted only when the trailer entry is missing or null; an id with no
    // object gives null.
    if (auto id = model.encryption_dictionary_id()) {
        const pdf::Object* o = model.find(*id);
        return o ? o->as_dictionary() : nullptr;
    }
    return nullptr;
}

// Only a reference element gets an object id here; extract_output_intents fills in the dictionary
// facts.
OutputIntentSummary inspect_output_intent_shape(const pdf::Object& element) {
    OutputIntentSummary s;
    if (auto r = element.as_reference()) s.object_id = PdfObjectId::from(*r);
    return s;
}

// Decodes a destination profile; the decode-limit case ends the run.
Expected<void> read_dest_output_profile(const pdf::Document& model, const pdf::Stream& stream,
                                        const SafetyLimits& limits, OutputIntentSummary& s) {
    auto decoded = model.decode_stream(stream, limits.max_decoded_stream_size);
    if (decoded) {
        s.dest_output_profile_header = IccHeader::parse(*decoded);
        return {};
    }
    // Only the decode cap ends the run; every other failure stays local to this profile.
    if (decoded.error().kind == pdf::ErrorKind::DecodeLimit)
        return std::unexpected(PdfError(PdfError::IccDecodeLimit{decoded.error().message}));
    // Other decode failures fall back to reading the stream as ASCII hex. If hex decoding also
    // fails, its message replaces the parser's; if it gives no result, the parser's message stays.
    // Either way the error is stored as text and the run goes on.
    std::string message = decoded.error().message;
    if (auto hex = decode_ascii_hex_stream(stream, limits.max_decoded_stream_size)) {
        if (auto bytes = std::get_if<std::string>(&*hex)) {
            s.dest_output_profile_header = IccHeader::parse(*bytes);
            return {};
        }
        message = std::get<AsciiHexDecodeError>(*hex).message;
    }
    s.dest_output_profile_decode_error = "could not decode ICC output profile stream: " + message;
    return {};
}

}  // namespace

CatalogMetadataStream inspect_catalog_metadata(const pdf::Document& model, const pdf::Dictionary& catalog,
                                               const SafetyLimits& limits) {
    CatalogMetadataStream m;
    // Without a Metadata key every flag stays false.
    if (!contains_key(catalog, "Metadata")) return m;
    auto r = resolve_optional(model, *catalog.get("Metadata"), limits.max_reference_depth);
    // A reference to a null object is no entry, like a direct null.
    if (r && *r && (*r)->is_null()) return m;
    // present is set before the resolution result is checked, so a resolution error is not
    // returned here. It leaves present true and is_stream false.
    m.present = true;
    if (!r || !*r) return m;
    const pdf::Stream* stream = (*r)->as_stream();
    if (!stream) return m;
    m.is_stream = true;
    const pdf::Object* type = stream->dict.get("Type");
    const pdf::Object* subtype = stream->dict.get("Subtype");
    m.type_is_metadata = type && type->is_name("Metadata");
    m.subtype_is_xml = subtype && subtype->is_name("XML");
    // Only the Filter key's presence is recorded, not its value.
    m.has_filter = contains_key(stream->dict, "Filter");
    return m;
}

Expected<XmpExtraction> extract_xmp(const pdf::Document& model, const pdf::Dictionary& catalog,
                                    const SafetyLimits& limits, XmpPacketParser parse_packet) {
    XmpExtraction x;
    const pdf::Object* entry = catalog.get("Metadata");
    // A null value, direct or through a reference, is no entry.
    if (!entry || entry->is_null()) return x;
    auto resolved = resolve(model, *entry, limits.max_reference_depth);
    if (resolved && (*resolved)->is_null()) return x;
    // The id comes from the entry itself, so it is set even when resolution fails below.
    if (auto r = entry->as_reference()) x.object_id = PdfObjectId::from(*r);
    if (!resolved) {
        // Only a reference-depth error ends the run; any other resolution failure becomes the
        // parse error text.
        if (resolved.error().is<PdfError::ReferenceDepth>()) return std::unexpected(resolved.error());
        x.parse_error = PdfError(PdfError::UnexpectedObject{"Metadata reference does not resolve to an object"}).display();
        return x;
    }
    const pdf::Stream* stream = (*resolved)->as_stream();
    if (!stream) {
        x.parse_error = PdfError(PdfError::UnexpectedObject{"Metadata is not a stream"}).display();
        return x;
    }
    // A decode-limit hit ends the run; other decode failures become the parse error and leave xmp
    // as constructed.
    auto decoded = model.decode_stream(*stream, limits.max_decoded_stream_size);
    if (!decoded) {
        if (decoded.error().kind == pdf::ErrorKind::DecodeLimit)
            return std::unexpected(PdfError(PdfError::XmpDecodeLimit{decoded.error().message}));
        x.parse_error = "could not decode XMP stream: " + decoded.error().message;
        return x;
    }
    // The parser gets the raw decoded bytes. On failure its single message becomes the parse
    // error.
    auto parsed = parse_packet(std::span(reinterpret_cast<const std::uint8_t*>(decoded->data()), decoded->size()));
    if (parsed) x.xmp = std::move(*parsed);
    else x.parse_error = std::move(parsed.error());
    return x;
}

Expected<OutputIntentsSummary> extract_output_intents(const pdf::Document& model, const pdf::Dictionary& catalog,
                                                      const SafetyLimits& limits) {
    OutputIntentsSummary summary;
    // present reflects only the key. is_array stays false and entries stays empty when the value
    // resolves to nothing or to a non-array.
    summary.present = contains_key(catalog, "OutputIntents");
    if (!summary.present) return summary;
    auto list = resolve_optional(model, *catalog.get("OutputIntents"), limits.max_reference_depth);
    // Unlike the metadata path, any resolution error of the list, an element, its S name or its
    // profile ends the run.
    if (!list) return std::unexpected(list.error());
    if (!*list || !(*list)->as_array()) return summary;
    summary.is_array = true;
    // Every element gives one entry, in array order. An element that is not dictionary-based keeps
    // only its object id.
    for (const pdf::Object& element : *(*list)->as_array()) {
        OutputIntentSummary s = inspect_output_intent_shape(element);
        auto resolved = resolve_optional(model, element, limits.max_reference_depth);
        if (!resolved) return std::unexpected(resolved.error());
        const pdf::Dictionary* d = *resolved ? (*resolved)->dictionary_based() : nullptr;
        if (d) {
            s.is_dictionary_based = true;
            s.subtype_present = contains_key(*d, "S");
            // The S value may be a reference; subtype stays empty when no name results.
            auto name = resolved_name(model, *d, "S", limits.max_reference_depth);
            if (!name) return std::unexpected(name.error());
            if (*name) s.subtype = signature(**name);
            s.dest_output_profile_present = contains_key(*d, "DestOutputProfile");
            s.dest_output_profile_ref_present = contains_key(*d, "DestOutputProfileRef");
            // DestOutputProfile is decoded only when it resolves to a stream. DestOutputProfileRef
            // is recorded only as a key.
            if (const pdf::Object* dest = d->get("DestOutputProfile")) {
                if (auto r = dest->as_reference()) s.dest_output_profile_id = PdfObjectId::from(*r);
                auto profile = resolve_optional(model, *dest, limits.max_reference_depth);
                if (!profile) return std::unexpected(profile.error());
                if (*profile && (*profile)->as_stream()) {
                    s.dest_output_profile_is_stream = true;
                    if (auto r = read_dest_output_profile(model, *(*profile)->as_stream(), limits, s); !r)
                        return std::unexpected(r.error());
                }
            }
        }
        summary.entries.push_back(std::move(s));
    }
    return summary;
}

Expected<PdfDocument> normalize(const pdf::Document& model, const SafetyLimits& limits,
                                std::optional<std::size_t> page_count, bool include_font_summary,
                                XmpPacketParser parse_packet) {
    PdfDocument doc;
    const pdf::Dictionary& trailer = model.trailer();
    doc.version = model.version();
    doc.object_count = model.object_count();

    // N1: trailer facts.
    doc.catalog_reference = root_reference_id(trailer);
    const pdf::Object* encrypt = trailer.get("Encrypt");
    const bool encrypt_present = encrypt && !encrypt->is_null();
    // A trailer reference gives the encryption object id. Without a non-null trailer entry, the id
    // the parser recorded is used instead. A direct dictionary in the trailer gives no id.
    if (encrypt && encrypt->as_reference()) {
        doc.encryption_dictionary_object = PdfObjectId::from(*encrypt->as_reference());
    } else if (!encrypt_present && model.encryption_dictionary_id()) {
        doc.encryption_dictionary_object = PdfObjectId::from(*model.encryption_dictionary_id());
    }
    auto enc_dict = encryption_dictionary(model, limits);
    if (!enc_dict) return std::unexpected(enc_dict.error());
    if (*enc_dict) {
        // P is copied only when it is an integer. The unsigned cast wraps modulo 2^64, so -4
        // becomes 2^64 - 4.
        if (const pdf::Object* p = (*enc_dict)->get("P"); p && p->as_integer())
            doc.encryption_permissions = static_cast<std::uint64_t>(*p->as_integer());
    }
    // Keys keep their trailer order and are converted lossily to UTF-8.
    for (const auto& e : trailer.entries()) doc.trailer_keys.push_back(utf8_lossy(e.key));
    // ID is kept only as an array of exactly two strings; any other shape leaves trailer_id empty.
    if (const pdf::Object* id = trailer.get("ID"); id && id->as_array() && id->as_array()->size() == 2 &&
                                                   (*id->as_array())[0].as_string() &&
                                                   (*id->as_array())[1].as_string()) {
        doc.trailer_id = std::vector<std::string>{(*id->as_array())[0].as_string()->bytes,
                                                  (*id->as_array())[1].as_string()->bytes};
    }

    // N2: content the parser could not decrypt is not read at all.
    if (encrypt_present) {
        // The catalog, pages, fonts, Info and metadata keep their defaults, and encrypted is set
        // here instead of from decrypted().
        doc.encrypted = true;
        doc.encrypted_content_unavailable = true;
        return doc;
    }

    // N3, N4: catalog and pages.
    auto catalog = resolve_catalog(model, limits.max_reference_depth);
    if (!catalog) return std::unexpected(catalog.error());
    // When no catalog resolves, the page count keeps its default unless the caller supplied one.
    doc.catalog_present = catalog->has_value();
    // A page count supplied by the caller skips walking the page tree.
    if (page_count) {
        doc.page_count = *page_count;
    } else if (*catalog) {
        auto pages = collect_pages(model, *(*catalog)->dictionary, limits);
        if (!pages) return std::unexpected(pages.error());
        doc.page_count = pages->size();
    }

    // N5: font counts.
    if (include_font_summary) {
        // Every object whose dictionary has Type Font is counted, whether or not a page uses it. A
        // font counts as embedded when its resolved descriptor is a dictionary with any of the
        // three FontFile keys.
        for (const auto& [id, object] : model.objects()) {
            const pdf::Dictionary* d = object.dictionary_based();
            if (!d) continue;
            const pdf::Object* type = d->get("Type");
            if (!type || !type->is_name("Font")) continue;
            ++doc.fonts.total;
            const pdf::Object* fd = d->get("FontDescriptor");
            if (!fd) continue;
            // A descriptor resolution error ends the run even though only a count depends on it.
            auto descriptor = resolve_optional(model, *fd, limits.max_reference_depth);
            if (!descriptor) return std::unexpected(descriptor.error());
            const pdf::Dictionary* fdd = *descriptor ? (*descriptor)->as_dictionary() : nullptr;
            if (fdd && (contains_key(*fdd, "FontFile") || contains_key(*fdd, "FontFile2") ||
                        contains_key(*fdd, "FontFile3")))
                ++doc.fonts.embedded;
        }
    }

    // N6: document information.
    if (const pdf::Object* info = trailer.get("Info")) {
        // info_object is set only when Info is a reference.
        if (auto r = info->as_reference()) doc.info_object = PdfObjectId::from(*r);
        auto resolved = resolve_optional(model, *info, limits.max_reference_depth);
        if (!resolved) return std::unexpected(resolved.error());
        if (*resolved && (*resolved)->as_dictionary()) {
            const pdf::Dictionary& d = *(*resolved)->as_dictionary();
            // Only these nine keys are copied, each as the text form of its value; other Info
            // entries are ignored.
            for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer",
                                    "CreationDate", "ModDate", "Trapped"}) {
                // A null value, even through a reference, is no entry.
                auto value = present_entry(model, d, key, limits.max_reference_depth);
                if (!value) return std::unexpected(value.error());
                if (*value) doc.info.values[key] = object_text(**value);
            }
        }
    }

    // N7 to N9: metadata and output intents of the catalog.
    if (*catalog) {
        const pdf::Dictionary& c = *(*catalog)->dictionary;
        // An error from extraction or from the output intents ends the run.
        // inspect_catalog_metadata never returns one.
        auto xmp = extract_xmp(model, c, limits, parse_packet);
        if (!xmp) return std::unexpected(xmp.error());
        doc.xmp_object = xmp->object_id;
        doc.xmp = std::move(xmp->xmp);
        doc.xmp_parse_error = std::move(xmp->parse_error);
        doc.catalog_metadata = inspect_catalog_metadata(model, c, limits);
        auto intents = extract_output_intents(model, c, limits);
        if (!intents) return std::unexpected(intents.error());
        doc.output_intents_summary = std::move(*intents);
    }

    // N10.
    doc.encrypted = model.decrypted();
    return doc;
}

}  // namespace tarn
