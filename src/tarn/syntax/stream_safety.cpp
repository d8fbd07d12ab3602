/*
 * Inspects every loaded object of a document for stream and signature conformance facts, then
 * turns those facts into PDF/A failures. For each stream, `inspect` records external-data keys,
 * LZWDecode and filters that PDF/A-2 forbids, cross-reference streams, and the raw `/Length` and
 * EOL markers measured against the file bytes. For each dictionary typed `Sig`, it checks that
 * `/ByteRange` spans the file and reads the `/Contents` container to count certificates and
 * signers. Flags already found by the syntax scan are copied into the same `StreamSafetySummary`,
 * and `validate_stream_safety` then reports that summary according to the PDF/A part. A resolution
 * error anywhere stops the inspection and is returned.
 */
#include "tarn/syntax/stream_safety.hpp"

#include "tarn/core/validation_failures.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "tarn/document/resolution.hpp"
#include "tarn/syntax/der.hpp"

namespace tarn {

namespace {

// Only the presence of these keys counts, whatever their value. Their order here is the order they
// appear in a failure message.
constexpr std::array<std::string_view, 3> kExternalKeys{"F", "FFilter", "FDecodeParms"};

// `Crypt` is absent because it is allowed only with an Identity crypt filter, which is checked
// separately. LZWDecode is absent, so it counts as forbidden.
constexpr std::array<std::string_view, 8> kPermittedPdfa2Filters{
    "ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode",
    "CCITTFaxDecode", "JBIG2Decode",   "DCTDecode",   "JPXDecode",
};

// One filter of a stream and the decode parameters that go with it.
struct FilterUse {
    // Nothing when the element is not a name.
    std::optional<std::string> name;
    // Resolved; nullptr when there are none.
    const pdf::Object* parameters = nullptr;
};

// Nothing inside when the Filter is present but neither a name nor an array
// (or does not resolve); an empty list when the stream has no filter.
using FilterUses = std::optional<std::vector<FilterUse>>;

// An absent key is a success holding nullptr. An error from resolving a present value is passed on
// to the caller.
std::expected<const pdf::Object*, PdfError> resolved_entry(const pdf::Document& model,
                                                           const pdf::Dictionary& dictionary, std::string_view key,
                                                           const SafetyLimits& limits) {
    const pdf::Object* value = dictionary.get(key);
    if (!value) return nullptr;
    return resolve_optional(model, *value, limits.max_reference_depth);
}

// Pairs each filter with its parameters. For example, `/Filter [/FlateDecode /DCTDecode]` with
// `/DecodeParms [<<a>> <<b>>]` gives two uses, one with each dictionary. If the parameter array is
// shorter than the filter array, the later filters get no parameters.
std::expected<FilterUses, PdfError> filter_uses(const pdf::Document& model, const pdf::Dictionary& dictionary,
                                                const SafetyLimits& limits) {
    const pdf::Object* written = dictionary.get("Filter");
    // A null entry is the same as no entry at all.
    if (!written || written->is_null()) return std::vector<FilterUse>{};
    // A Filter that cannot be resolved makes the outer optional empty, which callers treat as a
    // malformed filter rather than as no filter.
    auto filter = resolve_optional(model, *written, limits.max_reference_depth);
    if (!filter) return std::unexpected(filter.error());
    if (!*filter) return FilterUses{};
    // DecodeParms is resolved before the Filter's shape is examined, so a resolution error here
    // aborts even when the Filter later proves malformed.
    auto parameters = resolved_entry(model, dictionary, "DecodeParms", limits);
    if (!parameters) return std::unexpected(parameters.error());

    // A single filter name takes the whole DecodeParms value, whatever its type.
    if (const pdf::Name* name = (*filter)->as_name())
        return std::vector<FilterUse>{FilterUse{name->bytes, *parameters}};
    const pdf::Array* names = (*filter)->as_array();
    // A Filter that is neither a name nor an array is malformed.
    if (!names) return FilterUses{};

    // A per-filter parameter list is used only when DecodeParms is itself an array.
    const pdf::Array* parameter_list = *parameters ? (*parameters)->as_array() : nullptr;
    std::vector<FilterUse> uses;
    uses.reserve(names->size());
    for (std::size_t i = 0; i < names->size(); ++i) {
        FilterUse use;
        // A non-name element leaves `name` empty. The PDF/A-2 check treats this as a forbidden
        // filter, while the LZW check ignores it.
        auto element = resolve_optional(model, (*names)[i], limits.max_reference_depth);
        if (!element) return std::unexpected(element.error());
        if (*element && (*element)->as_name()) use.name = (*element)->as_name()->bytes;
        if (parameter_list) {
            // Filters beyond the end of the parameter array keep null parameters.
            if (i < parameter_list->size()) {
                auto resolved = resolve_optional(model, (*parameter_list)[i], limits.max_reference_depth);
                if (!resolved) return std::unexpected(resolved.error());
                use.parameters = *resolved;
            }
        } else if (i == 0 && *parameters && (*parameters)->is_dictionary()) {
            // A lone dictionary beside a filter array belongs to its first filter.
            use.parameters = *parameters;
        }
        uses.push_back(std::move(use));
    }
    return uses;
}

// Returns true only for a parameter dictionary whose `/Name` resolves to Identity. Missing
// parameters, or parameters that are not a dictionary, give false, so a bare Crypt filter is
// forbidden.
std::expected<bool, PdfError> is_identity_crypt(const pdf::Document& model, const pdf::Object* parameters,
                                                const SafetyLimits& limits) {
    if (!parameters || !parameters->as_dictionary()) return false;
    auto name = resolved_name(model, *parameters->as_dictionary(), "Name", limits.max_reference_depth);
    if (!name) return std::unexpected(name.error());
    return *name == std::optional<std::string>("Identity");
}

// A malformed Filter counts as forbidden, while an empty list (no filter at all) passes. The scan
// stops at the first forbidden filter, and an error while resolving Crypt parameters is returned.
std::expected<bool, PdfError> contains_invalid_pdfa2_filter(const pdf::Document& model, const FilterUses& uses,
                                                            const SafetyLimits& limits) {
    if (!uses) return true;
    for (const auto& use : *uses) {
        if (!use.name) return true;
        bool permitted = false;
        // Linear comparison against the eight permitted names.
        for (const auto filter : kPermittedPdfa2Filters) permitted = permitted || *use.name == filter;
        if (!permitted && *use.name == "Crypt") {
            auto identity = is_identity_crypt(model, use.parameters, limits);
            if (!identity) return std::unexpected(identity.error());
            permitted = *identity;
        }
        if (!permitted) return true;
    }
    return false;
}

// A malformed Filter never counts as LZW. Only an exact `LZWDecode` name matches.
bool contains_lzw(const FilterUses& uses) {
    if (!uses) return false;
    for (const auto& use : *uses)
        if (use.name == std::optional<std::string>("LZWDecode")) return true;
    return false;
}

bool is_eol_byte(char c) { return c == '\n' || c == '\r'; }

// The data follows "stream" and exactly CR LF or LF.
bool data_follows_stream_keyword(std::string_view bytes, std::size_t data_start) {
    constexpr std::string_view keyword = "stream";
    // Requires `data_start` to lie inside the bytes, to leave room for the keyword plus a byte,
    // and to follow an LF, so a lone CR before the data fails.
    if (data_start > bytes.size() || data_start < keyword.size() + 1 || bytes[data_start - 1] != '\n') return false;
    std::size_t keyword_end = data_start - 1;
    // Steps back over an optional CR. For "stream\r\n" with data_start 8: keyword_end becomes 7,
    // the CR moves it to 6, and bytes 0–5 must read "stream".
    if (bytes[keyword_end - 1] == '\r') --keyword_end;
    // With "stream\r\r\n", keyword_end steps back only once, to 7, and bytes 1–6 read "tream\r",
    // so a doubled CR fails.
    return keyword_end >= keyword.size() && bytes.substr(keyword_end - keyword.size(), keyword.size()) == keyword;
}

// Rule identifiers are taken from the declared table.
consteval std::string_view rule(std::string_view id) { return declared_rule(kStreamSafetyRules, id); }

// An object is named only when exactly one id is listed.
std::optional<PdfObjectId> only_identifier(const std::vector<PdfObjectId>& ids) {
    if (ids.size() == 1) return ids.front();
    return std::nullopt;
}

// Pushes a single failure for the whole list, counting one check per id. Three ids give one
// failure without an object that counts three checks.
void push_identifier_list(const std::vector<PdfObjectId>& ids, std::string_view rule_id, std::string_view message,
                          ValidationFailures& failures) {
    if (ids.empty()) return;
    failures.push_with_check_count(
        failure(rule_id, std::string(message), only_identifier(ids), FailureCategory::Conformance),
        ids.size());
}

// A flag failure has no object and counts as one check.
void push_flag(bool flag, std::string_view rule_id, std::string_view message, ValidationFailures& failures) {
    if (!flag) return;
    failures.push(failure(rule_id, std::string(message), std::nullopt, FailureCategory::Conformance));
}

// Entries are joined by "; " and keys by ", ", e.g. "stream object 5 0 contains F, FFilter".
std::string external_entries_message(const std::vector<StreamFailure>& entries) {
    std::string message;
    for (const auto& entry : entries) {
        if (!message.empty()) message += "; ";
        message += "stream object " + std::to_string(entry.object_id.object_number) + " " +
                   std::to_string(entry.object_id.generation) + " contains ";
        for (std::size_t i = 0; i < entry.keys.size(); ++i) {
            if (i > 0) message += ", ";
            message += entry.keys[i];
        }
    }
    return message;
}

}  // namespace

// Rebuilds the filter uses on every call, and passes any resolution error on.
std::expected<bool, PdfError> filter_contains_lzw_decode(const pdf::Document& model,
                                                         const pdf::Dictionary& stream_dictionary,
                                                         const SafetyLimits& limits) {
    auto uses = filter_uses(model, stream_dictionary, limits);
    if (!uses) return std::unexpected(uses.error());
    return contains_lzw(*uses);
}

// Same as above, for the PDF/A-2 filter check.
std::expected<bool, PdfError> filter_contains_invalid_pdfa2_filter(const pdf::Document& model,
                                                                   const pdf::Dictionary& stream_dictionary,
                                                                   const SafetyLimits& limits) {
    auto uses = filter_uses(model, stream_dictionary, limits);
    if (!uses) return std::unexpected(uses.error());
    return contains_invalid_pdfa2_filter(model, *uses, limits);
}

RawStreamMeasurements measure_raw_stream(std::string_view bytes, const RawStreamLocation& location) {
    RawStreamMeasurements measured;
    // The length is compared only when the scan found a declared `/Length`.
    if (location.declared_length) {
        if (const auto end = stream_data_end_before_eol(bytes, location)) {
            // Measures the data from its start to the end before the EOL. The `min` gives 0 when
            // the end precedes the start. With data_start 100 and an end of 150, the length is 50,
            // so a declared 50 passes and a declared -1 fails.
            const std::size_t length = *end - std::min(*end, location.data_start);
            const std::int64_t declared = *location.declared_length;
            measured.invalid_length = declared < 0 || static_cast<std::uint64_t>(declared) != length;
        } else {
            // Data without an "endstream" of its own has no length a
            // declared one could match.
            measured.invalid_length = true;
        }
    }
    // Checks the marker that opens the data.
    if (!data_follows_stream_keyword(bytes, location.data_start)) measured.invalid_eol_markers = true;
    // Without a bounded "endstream" (data running straight into the keyword,
    // or a truncated file) no marker can precede it either.
    const std::optional<std::size_t> keyword = location.endstream;
    // Checks the marker that closes the data: the byte before "endstream" must be CR or LF. The
    // zero test keeps the index `*keyword - 1` from wrapping. Both checks feed the same flag.
    if (!keyword || *keyword == 0 || *keyword > bytes.size() || !is_eol_byte(bytes[*keyword - 1]))
        measured.invalid_eol_markers = true;
    return measured;
}

// Prefers the location the syntax summary recorded for this id. Otherwise it looks the stream up
// in the index by its stored data. Without either, the stream gets no length or EOL check.
const RawStreamLocation* find_raw_stream_location(const SyntaxSummary& syntax, const RawScanIndex& index,
                                                  PdfObjectId id, std::string_view stored_data) {
    if (const RawStreamLocation* location = syntax.raw_stream_location(id)) return location;
    return index.streams.locate(stored_data);
}

// A missing ByteRange, or one that is not exactly four non-negative integers, is invalid. With a
// file of 10,000 bytes, [0 4000 6000 4000] passes: first is 0, 6000 ≥ 4000, and 6000 + 4000 ≥
// 10,000.
std::expected<bool, PdfError> signature_byte_range_is_valid(const pdf::Document& model,
                                                            const pdf::Dictionary& signature,
                                                            std::size_t file_size, const SafetyLimits& limits) {
    auto range = resolved_entry(model, signature, "ByteRange", limits);
    if (!range) return std::unexpected(range.error());
    if (!*range) return false;
    const pdf::Array* values = (*range)->as_array();
    if (!values || values->size() != 4) return false;
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto element = resolve_optional(model, (*values)[i], limits.max_reference_depth);
        if (!element) return std::unexpected(element.error());
        if (!*element || !(*element)->as_integer() || *(*element)->as_integer() < 0) return false;
        numbers[i] = static_cast<std::uint64_t>(*(*element)->as_integer());
    }
    const auto [first, a, b, c] = numbers;
    // The sum saturates instead of wrapping, so huge values cannot wrap below the file size.
    const std::uint64_t end =
        b > std::numeric_limits<std::uint64_t>::max() - c ? std::numeric_limits<std::uint64_t>::max() : b + c;
    return first == 0 && b >= a && end >= file_size;
}

// Appends findings into `summary` in model order. When no digest is given, one is built here and
// kept in `own` for the length of the loop.
std::expected<void, PdfError> inspect(const pdf::Document& model, const SafetyLimits& limits,
                                      std::string_view bytes, const SyntaxSummary& syntax, const RawScanIndex& index,
                                      const DocumentDigest* digest, StreamSafetySummary& summary) {
    std::optional<DocumentDigest> own;
    if (digest == nullptr) digest = &own.emplace(model);
    // A signature has /Type /Sig, possibly through a reference.
    const DigestQuery signature{.type_names = DigestQuery::bit("Sig"), .indirect_type = true};
    const auto& objects = model.objects();
    for (std::size_t index_in_model = 0; index_in_model < objects.size(); ++index_in_model) {
        const auto& [object_id, object] = objects[index_in_model];
        const PdfObjectId id = PdfObjectId::from(object_id);
        if (const pdf::Stream* stream = object.as_stream()) {
            const pdf::Dictionary& dictionary = stream->dict;
            // Each stream gets its own entry, listing only the external keys it actually has.
            StreamFailure external{{}, id};
            for (const auto key : kExternalKeys)
                if (contains_key(dictionary, key)) external.keys.emplace_back(key);
            if (!external.keys.empty()) summary.external_stream_entries.push_back(std::move(external));

            // On an error, the summary keeps whatever was appended for earlier objects.
            auto uses = filter_uses(model, dictionary, limits);
            if (!uses) return std::unexpected(uses.error());
            if (contains_lzw(*uses)) summary.lzw_filters.push_back(id);
            auto invalid = contains_invalid_pdfa2_filter(model, *uses, limits);
            if (!invalid) return std::unexpected(invalid.error());
            if (*invalid) summary.invalid_filters_pdfa2.push_back(id);

            auto type = resolved_name(model, dictionary, "Type", limits.max_reference_depth);
            if (!type) return std::unexpected(type.error());
            // The boolean is set alongside the list, so validation can test either one.
            if (*type == std::optional<std::string>("XRef")) {
                summary.xref_streams.push_back(id);
                summary.has_xref_stream = true;
            }

            // Length and EOL checks run only when a raw location was found.
            if (const RawStreamLocation* location = find_raw_stream_location(syntax, index, id, stream->data)) {
                const RawStreamMeasurements measured = measure_raw_stream(bytes, *location);
                if (measured.invalid_length) summary.invalid_lengths.push_back(id);
                if (measured.invalid_eol_markers) summary.invalid_eol_markers.push_back(id);
            }
        } else if (const pdf::Dictionary* dictionary = object.as_dictionary()) {
            if (!digest->may_match(index_in_model, signature)) continue;
            auto type = resolved_name(model, *dictionary, "Type", limits.max_reference_depth);
            if (!type) return std::unexpected(type.error());
            if (*type != std::optional<std::string>("Sig")) continue;

            auto covered = signature_byte_range_is_valid(model, *dictionary, bytes.size(), limits);
            if (!covered) return std::unexpected(covered.error());
            if (!*covered) summary.invalid_signature_byte_ranges.push_back(id);

            auto contents = resolved_entry(model, *dictionary, "Contents", limits);
            if (!contents) return std::unexpected(contents.error());
            std::optional<SignedDataFacts> facts;
            // Only a string `/Contents` is parsed. Any other value leaves `facts` empty.
            if (*contents && (*contents)->as_string()) facts = read_signed_data((*contents)->as_string()->bytes);
            // A container that cannot be read fails both checks.
            if (!facts || facts->certificate_count == 0) summary.invalid_signature_certificates.push_back(id);
            if (!facts || facts->signer_count != 1) summary.invalid_signature_signer_counts.push_back(id);
        }
    }
    // These syntax flags overwrite the summary's values; they are not combined with them.
    summary.has_odd_hex_string = syntax.has_odd_hex_string;
    summary.has_non_hex_character = syntax.has_non_hex_character;
    summary.has_invalid_xref_subsection_spacing = syntax.has_invalid_xref_subsection_spacing;
    summary.has_invalid_xref_eol = syntax.has_invalid_xref_eol;
    summary.has_invalid_indirect_object_syntax = syntax.has_invalid_indirect_object_syntax;
    return {};
}

// Builds a fresh summary. On an error, any partial findings are discarded.
std::expected<StreamSafetySummary, PdfError> inspect(const pdf::Document& model, const SafetyLimits& limits,
                                                     std::string_view bytes, const SyntaxSummary& syntax,
                                                     const RawScanIndex& index, const DocumentDigest* digest) {
    StreamSafetySummary summary;
    if (auto r = inspect(model, limits, bytes, syntax, index, digest, summary); !r) return std::unexpected(r.error());
    return summary;
}

// Profiles without a PDF/A part, such as PDF/UA-1, report nothing.
void validate_stream_safety(const StreamSafetySummary& summary,
                            const std::optional<std::string>& inline_image_invalid_filter_context,
                            bool content_has_odd_hex_string, bool content_has_non_hex_character,
                            ValidationProfile profile, ValidationFailures& failures) {
    const auto part = pdfa_part(profile);
    if (!part) return;
    const bool pdfa1 = *part == 1;

    // The external-data rule pushes one failure for all entries, naming the object only when there
    // is exactly one entry. It counts one check per stream.
    if (!summary.external_stream_entries.empty()) {
        const auto& entries = summary.external_stream_entries;
        std::optional<PdfObjectId> object;
        if (entries.size() == 1) object = entries.front().object_id;
        failures.push_with_check_count(failure(rule("PDFA1B-STREAM-EXTERNAL-DATA-001"),
                                               external_entries_message(entries), object,
                                               FailureCategory::Conformance),
                                       entries.size());
    }
    // LZW has its own rule only under PDF/A-1. Under parts 2 and 3, LZW falls under the general
    // filter rule instead.
    if (pdfa1)
        push_identifier_list(summary.lzw_filters, rule("PDFA1B-STREAM-LZW-001"),
                             "a parsed stream declares the forbidden LZWDecode filter", failures);
    if (!pdfa1) {
        push_identifier_list(summary.invalid_filters_pdfa2, rule("PDFA1B-STREAM-FILTER-001"),
                             "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
                             "including LZWDecode",
                             failures);
        // The inline-image context text becomes the subject of the message.
        if (inline_image_invalid_filter_context)
            failures.push(failure(rule("PDFA1B-INLINE-IMAGE-FILTER-001"),
                                  *inline_image_invalid_filter_context +
                                      " declares a filter that PDF/A-2 and PDF/A-3 do not permit",
                                  std::nullopt, FailureCategory::Conformance));
    }
    if (pdfa1 && summary.has_xref_stream) {
        // When the flag is set but no stream id is listed, a single failure without an object is
        // reported instead.
        if (summary.xref_streams.empty())
            push_flag(true, rule("PDFA1B-XREF-STREAM-001"), "the document contains an xref stream", failures);
        else
            push_identifier_list(summary.xref_streams, rule("PDFA1B-XREF-STREAM-001"),
                                 "the document contains an xref stream", failures);
    }
    // The hex-string rules join findings from objects and from content streams into one failure
    // each.
    push_flag(summary.has_odd_hex_string || content_has_odd_hex_string, rule("PDFA1B-HEX-STRING-LENGTH-001"),
              "a hexadecimal string contains an odd number of non-whitespace characters", failures);
    push_flag(summary.has_non_hex_character || content_has_non_hex_character, rule("PDFA1B-HEX-STRING-CHARACTERS-001"),
              "a hexadecimal string contains a non-hexadecimal character", failures);
    push_flag(summary.has_invalid_xref_subsection_spacing, rule("PDFA1B-XREF-SUBSECTION-SPACING-001"),
              "an xref subsection header does not separate its numbers with one SPACE character", failures);
    push_flag(summary.has_invalid_xref_eol, rule("PDFA1B-XREF-EOL-001"),
              "the xref keyword is not followed by exactly one EOL marker", failures);
    push_flag(summary.has_invalid_indirect_object_syntax, rule("PDFA1B-INDIRECT-OBJECT-SYNTAX-001"),
              "an indirect object header or endobj keyword has invalid PDF/A-1 spacing", failures);
    // The stream length and EOL rules apply to every PDF/A part.
    push_identifier_list(summary.invalid_lengths, rule("PDFA1B-STREAM-LENGTH-001"),
                         "a stream /Length does not match its raw content length", failures);
    push_identifier_list(summary.invalid_eol_markers, rule("PDFA1B-STREAM-EOL-001"),
                         "a stream has invalid EOL markers around stream data", failures);
    // The signature rules apply only to PDF/A-2 and PDF/A-3.
    if (!pdfa1) {
        push_identifier_list(summary.invalid_signature_byte_ranges, rule("PDFA1B-SIGNATURE-BYTERANGE-001"),
                             "a signature /ByteRange does not cover the complete PDF except for its signature "
                             "contents",
                             failures);
        push_identifier_list(summary.invalid_signature_certificates, rule("PDFA1B-SIGNATURE-CERTIFICATE-001"),
                             "a parsed PKCS#7 signature does not contain a signing certificate", failures);
        push_identifier_list(summary.invalid_signature_signer_counts, rule("PDFA1B-SIGNATURE-SIGNER-COUNT-001"),
                             "a parsed PKCS#7 signature does not contain exactly one signer", failures);
    }
}

}  // namespace tarn
