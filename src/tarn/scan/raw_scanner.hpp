#pragma once
/// The raw index of a file: where objects, streams, keywords and
/// cross-reference sections are written, read straight from the input bytes
/// before (and independently of) the object model. The object model repairs
/// or hides exactly what the syntax rules must see, so this pass keeps raw
/// positions and raw values instead.
///
/// Apart from two limits (`max_xref_revisions` while scanning, and
/// `enforce_object_limit` afterwards) nothing here fails: whatever cannot be
/// read is simply not recorded.
///
/// Lifetime: a `RawScanIndex` (through its `RawStreamIndex`) keeps a view of
/// the bytes it was built from. Keep the input alive, and at the same
/// address, for as long as the index is used.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/scan/raw_lexer.hpp"
#include "tarn/scan/raw_parser.hpp"

namespace tarn {

/// Where a stream's data sits in the input.
struct RawStreamLocation {
    /// Offset of the first data byte: after "stream", optional spaces or tabs
    /// and one end-of-line marker, or right after the blanks when no marker
    /// follows them.
    std::size_t data_start = 0;
    /// Offset of the stream's own bounded "endstream": the one that
    /// `declared_length` points at (the data, one end-of-line marker, the
    /// keyword), else the first one at or after `data_start` that comes
    /// before the next "endobj" and the next object header. Nothing when
    /// there is none.
    std::optional<std::size_t> endstream;
    /// A direct integer `Length` of the stream dictionary (the last one
    /// written), saturated to 64 bits; nothing when it is missing, indirect or
    /// not an integer, or when the stream keyword belongs to no parsed object.
    std::optional<std::int64_t> declared_length;

    friend bool operator==(const RawStreamLocation&, const RawStreamLocation&) = default;
};

/// The data bytes [start, end) of a stream.
struct RawByteRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const RawByteRange&, const RawByteRange&) = default;
};

/// The end of a stream's data: `data_start` plus `declared_length` when
/// exactly one end-of-line marker separates that point from `endstream`
/// (data may end in CR before an LF marker); otherwise its "endstream" with
/// the one end-of-line marker before it (CR LF, LF or CR) taken off, never
/// before `data_start`. Without an "endstream" there is no end. An
/// "endstream" with no marker before it ends the data right there.
std::optional<std::size_t> stream_data_end_before_eol(std::string_view bytes,
                                                      const RawStreamLocation& location);

/// An indirect object whose header is preceded on its line by nothing but
/// white-space.
struct RawObjectLocation {
    /// The value after "obj"; nothing when it could not be read.
    std::optional<RawValue> value;
    /// The header sits at a line start, its three parts are separated by one
    /// white-space byte each, and "obj" is followed by an end-of-line marker.
    bool header_valid = false;
    /// The stream after a dictionary value, when "stream" and its end-of-line
    /// marker follow it.
    std::optional<RawStreamLocation> stream;
    /// Offset of the first bounded "endobj" after the value (after the
    /// stream's "endstream" for a stream; for a stream without one, only when
    /// it comes before the next object header).
    std::optional<std::size_t> endobj;
    /// The header's numbers, so that callers need not read it again.
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;
};

/// Every offset where a bounded "endobj" or "endstream" is written,
/// ascending. Lookups are binary searches.
struct RawKeywordPositions {
    std::vector<std::size_t> endobj;
    std::vector<std::size_t> endstream;

    /// The first position at or after `from`.
    std::optional<std::size_t> next_endobj(std::size_t from) const;
    std::optional<std::size_t> next_endstream(std::size_t from) const;
};

/// Finds every bounded "endobj" and "endstream" in one linear pass each.
RawKeywordPositions index_keyword_positions(std::string_view bytes);

/// The streams of the file in scan order, findable by content. Keeps a view
/// of the input (see the lifetime note above).
struct RawStreamIndex {
    /// The input the locations point into.
    std::string_view input;
    /// Every stream location in scan order (ascending `data_start`).
    std::vector<RawStreamLocation> locations;
    /// Per location, its data bytes (`data_start` up to the end-of-line
    /// marker before "endstream"); nothing without an "endstream".
    std::vector<std::optional<RawByteRange>> ranges;

    /// The first location whose data range holds exactly `data` (a hash of
    /// the bytes picks candidates, a byte comparison decides); nullptr when
    /// none does. Only streams the object model cannot tie to a recorded
    /// object are looked up here, so the hashes are computed on the first
    /// call rather than for every stream of every file; an index is used by
    /// one run at a time, so that first call is not raced.
    const RawStreamLocation* locate(std::string_view data) const;

    /// Once `hashed`: a 64-bit hash of each range's bytes with its
    /// location's index, ordered by hash, then index. Only meaningful within
    /// one run.
    mutable std::vector<std::pair<std::uint64_t, std::size_t>> by_content_hash;
    mutable bool hashed = false;
};

/// Builds a `RawStreamIndex` one location at a time.
class RawStreamIndexBuilder {
public:
    explicit RawStreamIndexBuilder(std::string_view input);

    /// Appends a location, computing its range.
    void push(const RawStreamLocation& location);
    /// Locations pushed so far.
    std::size_t size() const { return index_.locations.size(); }
    RawStreamIndex build() &&;

private:
    RawStreamIndex index_;
};

/// One cross-reference section.
struct Revision {
    /// Where the section ("xref" or the stream's object header) begins.
    std::size_t offset = 0;
    /// Every subsection header separates its numbers with one space.
    bool spacing_compliant = true;
    /// "xref" is followed by exactly one end-of-line marker and no space or
    /// tab after it.
    bool eol_compliant = true;
    /// The trailer dictionary, or the stream dictionary of a cross-reference
    /// stream; nothing when it could not be read.
    std::optional<RawValue> trailer;
    /// The last `Prev`, when it is a non-negative direct integer.
    std::optional<std::uint64_t> previous;
    /// The last `XRefStm` of a hybrid file's trailer, when it is a
    /// non-negative direct integer.
    std::optional<std::uint64_t> xref_stream;
    /// In-use entries (classic) or the entry count the stream declares,
    /// saturating.
    std::size_t object_count = 0;
};

/// Everything the raw scan found. See the lifetime note at the top.
struct RawScanIndex {
    /// Newest first, following `Prev` from the final "startxref".
    std::vector<Revision> revisions;
    /// Object header offset and what was found there, in ascending offset
    /// order (each offset once).
    std::vector<std::pair<std::size_t, RawObjectLocation>> objects;
    RawStreamIndex streams;
    /// Object headers found at line starts, white-space before them allowed
    /// (values read or not).
    std::size_t object_header_count = 0;
    /// The offsets of those headers, ascending, whether or not their objects
    /// were recorded.
    std::vector<std::size_t> object_headers;
    RawKeywordPositions keyword_positions;

    /// The object recorded at that header offset, or nullptr.
    const RawObjectLocation* object_at(std::size_t offset) const;
    /// The number the object limit is checked against: the larger of the
    /// revisions' object counts summed (saturating) and `object_header_count`.
    std::size_t object_count() const;
    /// `TooManyObjects` (count, limit) when `object_count` exceeds
    /// `max_object_count`.
    std::expected<void, PdfError> enforce_object_limit(const SafetyLimits& limits) const;
};

/// Receives each object value the scan reads, in ascending offset order,
/// piece by piece as it is read (see `RawValueVisitor`). A scan given one
/// neither builds values nor keeps them in its index
/// (`RawObjectLocation::value` stays empty): a long document's values are
/// looked at once, as they are read.
class RawValueSink : public RawValueVisitor {
public:
    /// Ends the value of the object at `location`. When `read` is false the
    /// value turned out unreadable, and what it reported is to be dropped.
    virtual void end_value(const RawObjectLocation& location, bool read) = 0;
};

/// Scans the input: keyword positions, the chain of cross-reference
/// sections, then every object and stream (values go to `sink` when one is
/// given). Fails only with `ReferenceDepth`
/// (carrying `max_xref_revisions`) when the chain has more sections than
/// that limit; a limit of 0 refuses any file with a final "startxref".
/// Linear in the input size.
std::expected<RawScanIndex, PdfError> scan_raw_index(std::string_view bytes, const SafetyLimits& limits,
                                                     RawValueSink* sink = nullptr);

/// The chain of cross-reference sections from the final "startxref",
/// following `Prev`, newest first. Stops at an offset seen before, beyond the
/// input, or where no section can be read; fails as `scan_raw_index` does.
std::expected<std::vector<Revision>, PdfError> inspect_revisions(std::string_view bytes,
                                                                 const SafetyLimits& limits);

/// The section at `offset`: a classic "xref" table with its trailer, or an
/// object whose dictionary has `Type` `XRef`. Nothing when neither begins
/// there. Parses with `RawParser::for_index`.
std::optional<Revision> parse_revision(std::string_view bytes, std::size_t offset,
                                       const SafetyLimits& limits);

/// Records every object header preceded on its line only by white-space and
/// every bounded "stream" keyword into `index.objects`, `index.streams` and
/// `index.object_header_count`, using `index.keyword_positions` (which must
/// already be filled) for "endobj" and "endstream". Stream data is never
/// searched for headers, nor are the bytes of a value that was read; a
/// stream's data ends at the next "endobj" or object header when no
/// "endstream" of its own comes first (see `RawStreamLocation::endstream`).
///
/// Bounded memory: once more than `max_object_count` headers were found
/// (the file is then refused by `enforce_object_limit`), further headers are
/// only counted; a stream keyword outside any object is recorded only while
/// the stream index holds fewer than max(`max_object_count`, 1,024)
/// locations.
void index_raw_objects_and_streams(std::string_view bytes, const SafetyLimits& limits, RawScanIndex& index,
                                   RawValueSink* sink = nullptr);

/// True when the recorded object is written the strict way: `header_valid`
/// (which an indented header is not),
/// and its "endobj" exists, follows an end-of-line marker and is followed by
/// one or by the end of the input.
bool inspect_indirect_object(std::string_view bytes, const RawObjectLocation& location);

}  // namespace tarn
