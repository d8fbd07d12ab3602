#pragma once
/// How stream data is stored: external data, filters, cross-reference
/// streams, /Length against the raw bytes, the end-of-line markers around the
/// data, and the shape of digital signatures. The inspection records
/// findings; `validate_stream_safety` turns them into failures for a profile.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/core/declared_rules.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/model.hpp"
#include "tarn/document/object_digest.hpp"
#include "tarn/scan/raw_scanner.hpp"
#include "tarn/syntax/syntax_summary.hpp"

namespace tarn {

struct ValidationFailures;


/// A stream that points at data outside the file.
struct StreamFailure {
    /// The offending keys present, in the order F, FFilter, FDecodeParms.
    std::vector<std::string> keys;
    PdfObjectId object_id;

    friend bool operator==(const StreamFailure&, const StreamFailure&) = default;
};

/// The findings of the stream inspection. Identifier lists follow the
/// object model's identifier order, one entry per stream or signature.
struct StreamSafetySummary {
    /// Streams with F, FFilter or FDecodeParms.
    std::vector<StreamFailure> external_stream_entries;
    /// Streams whose Filter names LZWDecode.
    std::vector<PdfObjectId> lzw_filters;
    /// Streams with a filter outside the PDF/A-2 set (see
    /// `filter_contains_invalid_pdfa2_filter`).
    std::vector<PdfObjectId> invalid_filters_pdfa2;
    /// Streams whose Type is XRef.
    std::vector<PdfObjectId> xref_streams;
    bool has_xref_stream = false;
    /// Streams whose direct integer Length differs from the raw data length.
    std::vector<PdfObjectId> invalid_lengths;
    /// Streams whose data does not follow "stream" CR LF or "stream" LF, or
    /// whose "endstream" is missing or has no end-of-line marker before it.
    std::vector<PdfObjectId> invalid_eol_markers;
    // Copied from the raw syntax inspection.
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    bool has_invalid_xref_subsection_spacing = false;
    bool has_invalid_xref_eol = false;
    bool has_invalid_indirect_object_syntax = false;
    /// Signature dictionaries whose ByteRange does not cover the file.
    std::vector<PdfObjectId> invalid_signature_byte_ranges;
    /// Signature dictionaries whose container holds no certificate (or
    /// cannot be read).
    std::vector<PdfObjectId> invalid_signature_certificates;
    /// Signature dictionaries whose container does not hold exactly one
    /// signer (or cannot be read).
    std::vector<PdfObjectId> invalid_signature_signer_counts;
};

/// True when the stream's Filter is LZWDecode or an array holding it.
/// Only `ReferenceDepth` escapes.
std::expected<bool, PdfError> filter_contains_lzw_decode(const pdf::Document& model,
                                                         const pdf::Dictionary& stream_dictionary,
                                                         const SafetyLimits& limits);

/// True when some filter of the stream is outside the set PDF/A-2 permits:
/// ASCIIHexDecode, ASCII85Decode, FlateDecode, RunLengthDecode,
/// CCITTFaxDecode, JBIG2Decode, DCTDecode, JPXDecode, and Crypt only with
/// decode parameters whose Name is Identity. A Filter that is neither a name
/// nor an array, or that does not resolve, is not permitted; an absent or
/// null Filter means no filter. Only `ReferenceDepth` escapes.
std::expected<bool, PdfError> filter_contains_invalid_pdfa2_filter(const pdf::Document& model,
                                                                   const pdf::Dictionary& stream_dictionary,
                                                                   const SafetyLimits& limits);

/// The raw-byte verdicts of one stream.
struct RawStreamMeasurements {
    /// A direct integer Length was declared and differs from the bytes
    /// between the data start and the end-of-line marker before "endstream"
    /// (see `stream_data_end_before_eol`), or the stream has no "endstream"
    /// of its own.
    bool invalid_length = false;
    /// The data does not follow "stream" CR LF or "stream" LF, or no
    /// bounded "endstream" with an end-of-line marker before it follows.
    bool invalid_eol_markers = false;
};

/// Measures a stream at its raw location (see `RawStreamLocation`).
RawStreamMeasurements measure_raw_stream(std::string_view bytes, const RawStreamLocation& location);

/// The raw location of a stream of the model: by identifier from the syntax
/// summary, else by its stored bytes in the raw stream index; nullptr when
/// neither finds it (decrypted copies, for instance).
const RawStreamLocation* find_raw_stream_location(const SyntaxSummary& syntax, const RawScanIndex& index,
                                                  PdfObjectId id, std::string_view stored_data);

/// True when the signature's ByteRange resolves to four non-negative
/// integers [0, a, b, c] with b >= a and b + c (saturating) at least
/// `file_size`. Only `ReferenceDepth` escapes.
std::expected<bool, PdfError> signature_byte_range_is_valid(const pdf::Document& model,
                                                            const pdf::Dictionary& signature,
                                                            std::size_t file_size, const SafetyLimits& limits);

/// Walks every indirect object in identifier order: streams for external
/// data, filters, cross-reference streams and raw measurements; dictionaries
/// whose Type is Sig for the signature checks; then copies the syntax flags.
/// `bytes` is the whole input the raw index was built from. Fails only with
/// `ReferenceDepth` from reference resolution. `digest` lets the walk pass
/// over dictionaries that cannot be signatures; without one, it makes its own.
/// The findings go into `summary`, which starts empty (filled in place: it
/// is large, and moving it costs more than a short document's walk).
std::expected<void, PdfError> inspect(const pdf::Document& model, const SafetyLimits& limits,
                                      std::string_view bytes, const SyntaxSummary& syntax, const RawScanIndex& index,
                                      const DocumentDigest* digest, StreamSafetySummary& summary);
/// The same, returning the summary.
std::expected<StreamSafetySummary, PdfError> inspect(const pdf::Document& model, const SafetyLimits& limits,
                                                     std::string_view bytes, const SyntaxSummary& syntax,
                                                     const RawScanIndex& index,
                                                     const DocumentDigest* digest = nullptr);

/// The stream-safety rules of the PDF/A profiles (nothing under PDF/UA-1).
/// The content inspection contributes the first inline image with a filter
/// PDF/A-2 forbids and its own hex-string flags.
void validate_stream_safety(const StreamSafetySummary& summary,
                            const std::optional<std::string>& inline_image_invalid_filter_context,
                            bool content_has_odd_hex_string, bool content_has_non_hex_character,
                            ValidationProfile profile, ValidationFailures& failures);
inline constexpr DeclaredRule kStreamSafetyRules[] = {
    {"PDFA1B-STREAM-EXTERNAL-DATA-001", kPdfAProfiles},
    {"PDFA1B-STREAM-LZW-001", kPdfA1Profiles},
    {"PDFA1B-STREAM-FILTER-001", kPdfA23Profiles},
    {"PDFA1B-INLINE-IMAGE-FILTER-001", kPdfA23Profiles},
    {"PDFA1B-XREF-STREAM-001", kPdfA1Profiles},
    {"PDFA1B-HEX-STRING-LENGTH-001", kPdfAProfiles},
    {"PDFA1B-HEX-STRING-CHARACTERS-001", kPdfAProfiles},
    {"PDFA1B-XREF-SUBSECTION-SPACING-001", kPdfAProfiles},
    {"PDFA1B-XREF-EOL-001", kPdfAProfiles},
    {"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", kPdfAProfiles},
    {"PDFA1B-STREAM-LENGTH-001", kPdfAProfiles},
    {"PDFA1B-STREAM-EOL-001", kPdfAProfiles},
    {"PDFA1B-SIGNATURE-BYTERANGE-001", kPdfA23Profiles},
    {"PDFA1B-SIGNATURE-CERTIFICATE-001", kPdfA23Profiles},
    {"PDFA1B-SIGNATURE-SIGNER-COUNT-001", kPdfA23Profiles},
};

}  // namespace tarn
