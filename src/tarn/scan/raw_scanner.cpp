#include "tarn/scan/raw_scanner.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_set>
#include <utility>

#include "tarn/scan/detail/bytes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn {

namespace {

constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndstream = "endstream";
constexpr std::string_view kEndobj = "endobj";

// Hostile files can make many sections or many broken objects each read to
// the end of the input (an unterminated hex string, an entry count larger
// than the file). Past this much work, measured in input bytes read, the
// scan stops re-reading: the revision chain ends, and a broken object's bytes
// are no longer searched for further headers. Ordinary files stay far below.
constexpr std::size_t kRereadBudgetFactor = 2;
constexpr std::size_t kRereadBudgetSlack = std::size_t{1} << 20;

std::size_t reread_budget(std::string_view bytes) {
    return detail::saturating_add(detail::saturating_mul(bytes.size(), kRereadBudgetFactor), kRereadBudgetSlack);
}

constexpr bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }
constexpr bool is_eol(char byte) { return byte == '\n' || byte == '\r'; }
// White-space that does not end a line.
constexpr bool is_line_blank(char byte) { return byte == ' ' || byte == '\t' || byte == '\f' || byte == '\0'; }

std::size_t saturate_to_size(__int128 value) {
    if (value <= 0) return 0;
    if (value > static_cast<__int128>(std::numeric_limits<std::size_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(value);
}

std::int64_t saturate_to_int64(__int128 value) {
    if (value > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (value < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// A non-negative direct integer entry read as an offset.
std::optional<std::uint64_t> offset_entry(const RawValue& dictionary, std::string_view key) {
    const RawValue* entry = dictionary.dictionary_value(key);
    if (entry == nullptr) return std::nullopt;
    const auto value = entry->integer();
    if (!value || *value < 0 || *value > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()))
        return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

std::uint64_t content_hash(std::string_view data) { return std::hash<std::string_view>{}(data); }

std::optional<std::size_t> next_at_or_after(const std::vector<std::size_t>& positions, std::size_t from) {
    const auto it = std::lower_bound(positions.begin(), positions.end(), from);
    if (it == positions.end()) return std::nullopt;
    return *it;
}

// The next position of `byte` at or after `from`, or the end.
std::size_t find_byte(std::string_view bytes, char byte, std::size_t from) {
    if (from >= bytes.size()) return bytes.size();
    const void* hit = std::memchr(bytes.data() + from, byte, bytes.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data()) : bytes.size();
}

// Every object header that is preceded on its line by nothing but blanks,
// ascending. One pass over the lines: a header read can run on over
// white-space and comment lines, but those hold no header of their own, so
// every byte is read a small, fixed number of times.
std::vector<std::size_t> object_header_positions(std::string_view bytes) {
    std::vector<std::size_t> positions;
    // Line ends are found with memchr, this pass reading every line of the
    // file, stream data included. The next LF and the next CR are kept
    // until passed, so a file of one kind only is not searched again for
    // the other at every line.
    std::size_t next_lf = find_byte(bytes, '\n', 0);
    std::size_t next_cr = find_byte(bytes, '\r', 0);
    std::size_t line = 0;
    while (line < bytes.size()) {
        std::size_t i = line;
        while (i < bytes.size() && is_line_blank(bytes[i])) ++i;
        if (i < bytes.size() && is_digit(static_cast<unsigned char>(bytes[i])) && indirect_object_header(bytes, i))
            positions.push_back(i);
        if (next_lf < i) next_lf = find_byte(bytes, '\n', i);
        if (next_cr < i) next_cr = find_byte(bytes, '\r', i);
        line = std::min(next_lf, next_cr) + 1;
    }
    return positions;
}

// What a stream's "endstream" is looked for between: the keyword positions,
// and the object headers, which no stream data may run past unless its
// declared Length says so.
struct StreamBounds {
    const RawKeywordPositions& keywords;
    const std::vector<std::size_t>& headers;
};

// The "endstream" a declared Length points at: the data ends there, exactly
// one end-of-line marker follows, then the keyword. Measuring from this side
// keeps data that ends in CR whole; taking a marker off the keyword's side
// would read that CR and the LF marker as one CR LF.
std::optional<std::size_t> endstream_after_length(std::string_view bytes, std::size_t data_start,
                                                  std::optional<std::int64_t> declared_length) {
    if (!declared_length || *declared_length < 0 || data_start > bytes.size()) return std::nullopt;
    if (static_cast<std::uint64_t>(*declared_length) > bytes.size() - data_start) return std::nullopt;
    const auto keyword = single_eol_end(bytes, data_start + static_cast<std::size_t>(*declared_length));
    if (!keyword || !bounded_keyword_at(bytes, *keyword, kEndstream)) return std::nullopt;
    return keyword;
}

// The stream's own "endstream": the one its Length points at, else the first
// one after the data start, unless an "endobj" or an object header comes
// first. Without the bound, a stream whose keyword is missing (or glued to
// its data) would take the next object's and hide that object from every
// check.
std::optional<std::size_t> own_endstream(std::string_view bytes, std::size_t data_start,
                                         std::optional<std::int64_t> declared_length, const StreamBounds& bounds) {
    if (const auto by_length = endstream_after_length(bytes, data_start, declared_length)) return by_length;
    const auto endstream = bounds.keywords.next_endstream(data_start);
    if (!endstream) return std::nullopt;
    const auto endobj = bounds.keywords.next_endobj(data_start);
    const auto header = next_at_or_after(bounds.headers, data_start);
    if ((endobj && *endobj < *endstream) || (header && *header < *endstream)) return std::nullopt;
    return endstream;
}

// A bounded "stream" at `position`: the data starts after the spaces or tabs
// that follow it and one end-of-line marker. A keyword with no marker is
// still a stream (its data starts right after the blanks), so that the
// missing marker can be reported.
std::optional<RawStreamLocation> stream_location_at(std::string_view bytes, std::size_t position,
                                                    const StreamBounds& bounds,
                                                    std::optional<std::int64_t> declared_length = std::nullopt) {
    if (!bounded_keyword_at(bytes, position, kStream)) return std::nullopt;
    std::size_t i = position + kStream.size();
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    RawStreamLocation location;
    location.data_start = single_eol_end(bytes, i).value_or(i);
    location.declared_length = declared_length;
    location.endstream = own_endstream(bytes, location.data_start, declared_length, bounds);
    return location;
}

// Where the scan resumes after a stream: past its "endstream", or at the data
// start when there is none, so that an object header opening the data (its
// own "endstream" never came) is still read. Both lie past the "stream"
// keyword, so the scan always advances.
std::size_t after_stream(const RawStreamLocation& location) {
    return location.endstream ? *location.endstream + kEndstream.size() : location.data_start;
}

// Digits, one white-space byte, digits, one white-space byte, "obj", an
// end-of-line marker; at a line start.
bool header_is_strict(std::string_view bytes, std::size_t position, const IndirectObjectHeader& header) {
    if (position > 0 && !is_eol(bytes[position - 1])) return false;
    std::size_t i = position;
    while (i < bytes.size() && is_digit(static_cast<unsigned char>(bytes[i]))) ++i;
    if (i >= bytes.size() || !is_pdf_whitespace(static_cast<unsigned char>(bytes[i]))) return false;
    ++i;
    const std::size_t generation_start = i;
    while (i < bytes.size() && is_digit(static_cast<unsigned char>(bytes[i]))) ++i;
    if (i == generation_start || i >= bytes.size() || !is_pdf_whitespace(static_cast<unsigned char>(bytes[i])))
        return false;
    ++i;
    if (i + 3 != header.after_obj || bytes.compare(i, 3, "obj") != 0) return false;
    return header.after_obj < bytes.size() && is_eol(bytes[header.after_obj]);
}

// The third white-space separated token of an entry line.
std::string_view third_token(std::string_view line) {
    std::size_t i = 0;
    for (int token = 0; token < 3; ++token) {
        while (i < line.size() && is_pdf_whitespace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_pdf_whitespace(static_cast<unsigned char>(line[i]))) ++i;
        if (token == 2) return line.substr(start, i - start);
    }
    return {};
}

// Entry count of a cross-reference stream: the pairs of `Index`, or `Size`
// minus the free head entry.
std::size_t xref_stream_object_count(const RawValue& dictionary) {
    if (const RawValue* index = dictionary.dictionary_value("Index")) {
        const auto* array = index->get_if<RawValue::Array>();
        if (array == nullptr) return 0;
        std::size_t sum = 0;
        bool starts_at_zero = false;
        for (std::size_t i = 0; i + 1 < array->items.size(); i += 2) {
            const auto first = array->items[i].integer();
            const auto count = array->items[i + 1].integer();
            if (first && *first == 0) starts_at_zero = true;
            if (first && count && *first >= 0 && *count >= 0) sum = detail::saturating_add(sum, saturate_to_size(*count));
        }
        return starts_at_zero && sum > 0 ? sum - 1 : sum;
    }
    const RawValue* size = dictionary.dictionary_value("Size");
    if (size == nullptr) return 0;
    const auto value = size->integer();
    if (!value || *value <= 0) return 0;
    return saturate_to_size(*value - 1);
}

std::optional<Revision> parse_classic_section(std::string_view bytes, std::size_t offset,
                                              const SafetyLimits& limits, std::size_t& work) {
    Revision revision;
    revision.offset = offset;
    std::size_t position = offset + 4;
    std::size_t markers = 0;
    while (auto end = single_eol_end(bytes, position)) {
        ++markers;
        position = *end;
    }
    const bool blank_follows = position < bytes.size() && (bytes[position] == ' ' || bytes[position] == '\t');
    revision.eol_compliant = markers == 1 && !blank_follows;

    while (position < bytes.size()) {
        const RawLine line = read_line(bytes, position);
        if (line.text.starts_with("trailer")) {
            auto parser = RawParser::for_index(bytes, position + 7, limits);
            auto trailer = parser.parse_value();
            position = parser.position;
            if (trailer) {
                revision.previous = offset_entry(*trailer, "Prev");
                revision.xref_stream = offset_entry(*trailer, "XRefStm");
                revision.trailer = std::move(trailer);
            }
            break;
        }
        if (line.text.empty()) {
            position = line.next;
            continue;
        }
        const auto header = parse_subsection_header(line.text);
        if (!header) break;
        revision.spacing_compliant = revision.spacing_compliant && header->single_space;
        position = line.next;
        for (std::uint64_t n = 0; n < header->count && position < bytes.size(); ++n) {
            const RawLine entry = read_line(bytes, position);
            if (third_token(entry.text) == "n") revision.object_count = detail::saturating_add(revision.object_count, 1);
            position = entry.next;
        }
    }
    work = detail::saturating_add(work, position - offset);
    return revision;
}

std::optional<Revision> parse_stream_section(std::string_view bytes, std::size_t offset,
                                             const SafetyLimits& limits, std::size_t& work) {
    const auto header = indirect_object_header(bytes, offset);
    if (!header) return std::nullopt;
    auto parser = RawParser::for_index(bytes, header->after_obj, limits);
    auto value = parser.parse_value();
    work = detail::saturating_add(work, parser.position - offset);
    if (!value) return std::nullopt;
    const RawValue* type = value->dictionary_value("Type");
    const auto* name = type != nullptr ? type->get_if<RawValue::Name>() : nullptr;
    if (name == nullptr || name->bytes != "XRef") return std::nullopt;
    Revision revision;
    revision.offset = offset;
    revision.previous = offset_entry(*value, "Prev");
    revision.object_count = xref_stream_object_count(*value);
    revision.trailer = std::move(value);
    return revision;
}

std::optional<Revision> parse_revision_counted(std::string_view bytes, std::size_t offset,
                                               const SafetyLimits& limits, std::size_t& work) {
    if (offset >= bytes.size()) return std::nullopt;
    if (bytes.compare(offset, 4, "xref") == 0) return parse_classic_section(bytes, offset, limits, work);
    return parse_stream_section(bytes, offset, limits, work);
}

// Hands a value to a sink while noting the two things the scan itself needs
// of it: whether it is a dictionary, and the last "Length" entry's value
// when that is an integer.
class TopLevelFacts final : public RawValueVisitor {
public:
    explicit TopLevelFacts(RawValueVisitor& sink) : sink_(sink) {}

    bool is_dictionary = false;
    std::optional<__int128> length;

    void integer(__int128 value) override {
        top_value(value);
        sink_.integer(value);
    }
    void real(double value) override {
        top_value(std::nullopt);
        sink_.real(value);
    }
    void name(std::size_t decoded_length) override {
        top_value(std::nullopt);
        sink_.name(decoded_length);
    }
    void string(const RawValue::String& facts) override {
        top_value(std::nullopt);
        sink_.string(facts);
    }
    void other() override {
        top_value(std::nullopt);
        sink_.other();
    }
    void begin_array() override {
        top_value(std::nullopt);
        ++level_;
        sink_.begin_array();
    }
    void end_array(std::size_t items) override {
        --level_;
        sink_.end_array(items);
    }
    void begin_dictionary() override {
        if (level_ == 0) is_dictionary = true;
        top_value(std::nullopt);
        ++level_;
        sink_.begin_dictionary();
    }
    void key(std::string_view key) override {
        if (level_ == 1) length_key_ = key == "Length";
        sink_.key(key);
    }
    void end_dictionary() override {
        --level_;
        sink_.end_dictionary();
    }

private:
    // A value directly inside the outermost dictionary: after a "Length"
    // key it is that entry's value.
    void top_value(std::optional<__int128> value) {
        if (level_ != 1 || !length_key_) return;
        length = value;
        length_key_ = false;
    }

    RawValueVisitor& sink_;
    std::size_t level_ = 0;
    bool length_key_ = false;
};

// Records the object whose header is at `position` and returns where the
// scan goes on.
//
// A parsed value's bytes are not searched again, so strings cannot fake
// headers or stream keywords. A broken value can run on across later objects
// (an unbalanced "(" closed by a later ")"); when it overran an "endobj", the
// scan goes on after that "endobj" instead, and after "obj" when the value
// could not be read at all. Re-reading like this is what could make the scan
// quadratic, so it stops once parsing has cost more than `budget` bytes.
std::size_t index_indirect_object(std::string_view bytes, std::size_t position,
                                  const IndirectObjectHeader& header, const SafetyLimits& limits,
                                  const StreamBounds& bounds, RawScanIndex& index,
                                  RawStreamIndexBuilder& streams, std::size_t& work, std::size_t budget,
                                  RawValueSink* sink) {
    RawObjectLocation location;
    location.object_number = header.object_number;
    location.generation = header.generation;
    location.header_valid = header_is_strict(bytes, position, header);

    auto parser = RawParser::for_index(bytes, header.after_obj, limits);
    // With a sink the value is handed over as it is read and never built.
    std::optional<RawValue> value;
    bool read = false;
    bool is_dictionary = false;
    std::optional<__int128> length;
    if (sink) {
        TopLevelFacts facts(*sink);
        read = parser.visit_value(facts);
        is_dictionary = facts.is_dictionary;
        length = facts.length;
    } else {
        value = parser.parse_value();
        read = value.has_value();
        if (read && value->is<RawValue::Dictionary>()) {
            is_dictionary = true;
            if (const RawValue* entry = value->dictionary_value("Length")) length = entry->integer();
        }
    }
    const std::size_t value_end = std::max(parser.position, header.after_obj);
    work = detail::saturating_add(work, value_end - header.after_obj);
    const bool may_reread = work <= budget;
    const auto first_endobj = index.keyword_positions.next_endobj(header.after_obj);

    std::size_t resume = may_reread ? header.after_obj : value_end;
    std::size_t endobj_from = header.after_obj;
    if (read) {
        resume = value_end;
        endobj_from = value_end;
        if (first_endobj && *first_endobj < value_end) {
            // The object ends at its own "endobj", whatever the value read.
            endobj_from = *first_endobj;
            if (may_reread) resume = *first_endobj + kEndobj.size();
        } else if (is_dictionary) {
            parser.skip_whitespace_and_comments();
            std::optional<std::int64_t> declared_length;
            if (length) declared_length = saturate_to_int64(*length);
            if (auto stream = stream_location_at(bytes, parser.position, bounds, declared_length)) {
                streams.push(*stream);
                resume = after_stream(*stream);
                endobj_from = stream->endstream ? resume : stream->data_start;
                location.stream = std::move(stream);
            }
        }
        if (!sink) location.value = std::move(value);
    }
    location.endobj = index.keyword_positions.next_endobj(endobj_from);
    if (location.stream && !location.stream->endstream && location.endobj) {
        // A stream that lost its "endstream" does not take the next
        // object's "endobj" either.
        const auto next_header = next_at_or_after(bounds.headers, location.stream->data_start);
        if (next_header && *next_header < *location.endobj) location.endobj.reset();
    }
    if (sink) sink->end_value(location, read);
    // `position` only moves forward, so the list stays sorted.
    index.objects.emplace_back(position, std::move(location));
    return resume;
}

}  // namespace

std::optional<std::size_t> stream_data_end_before_eol(std::string_view bytes,
                                                      const RawStreamLocation& location) {
    if (!location.endstream) return std::nullopt;
    const std::size_t start = location.data_start;
    if (endstream_after_length(bytes, start, location.declared_length) == location.endstream)
        return start + static_cast<std::size_t>(*location.declared_length);
    std::size_t end = std::min(*location.endstream, bytes.size());
    if (end < start) return start;
    if (end > start && bytes[end - 1] == '\n') {
        --end;
        if (end > start && bytes[end - 1] == '\r') --end;
    } else if (end > start && bytes[end - 1] == '\r') {
        --end;
    }
    return end;
}

std::optional<std::size_t> RawKeywordPositions::next_endobj(std::size_t from) const {
    return next_at_or_after(endobj, from);
}

std::optional<std::size_t> RawKeywordPositions::next_endstream(std::size_t from) const {
    return next_at_or_after(endstream, from);
}

namespace {

// The first "end" at or after `from`, or the size. Sixteen positions are
// tested at once: the file is mostly stream data, read here byte for byte.
std::size_t find_end(std::string_view bytes, std::size_t from) {
    const std::size_t size = bytes.size();
    if (size < 3) return size;
    const char* p = bytes.data();
    std::size_t pos = from;
#if defined(__SSE2__)
    const __m128i e = _mm_set1_epi8('e');
    const __m128i n = _mm_set1_epi8('n');
    const __m128i d = _mm_set1_epi8('d');
    for (; pos + 18 <= size; pos += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos + 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos + 2));
        const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(first, e),
                                           _mm_and_si128(_mm_cmpeq_epi8(second, n), _mm_cmpeq_epi8(third, d)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0)
            return pos + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    for (; pos + 3 <= size; ++pos)
        if (p[pos] == 'e' && p[pos + 1] == 'n' && p[pos + 2] == 'd') return pos;
    return size;
}

}  // namespace

RawKeywordPositions index_keyword_positions(std::string_view bytes) {
    // Both keywords start with "end": one search over the file finds every
    // candidate of either.
    RawKeywordPositions positions;
    for (std::size_t hit = find_end(bytes, 0); hit < bytes.size(); hit = find_end(bytes, hit + 1)) {
        if (bounded_keyword_at(bytes, hit, kEndobj)) positions.endobj.push_back(hit);
        else if (bounded_keyword_at(bytes, hit, kEndstream)) positions.endstream.push_back(hit);
    }
    return positions;
}

const RawStreamLocation* RawStreamIndex::locate(std::string_view data) const {
    if (!hashed) {
        for (std::size_t i = 0; i < ranges.size(); ++i)
            if (const auto& range = ranges[i])
                by_content_hash.emplace_back(content_hash(input.substr(range->start, range->end - range->start)), i);
        std::sort(by_content_hash.begin(), by_content_hash.end());
        hashed = true;
    }
    const std::uint64_t hash = content_hash(data);
    auto it = std::lower_bound(by_content_hash.begin(), by_content_hash.end(), std::pair{hash, std::size_t{0}});
    for (; it != by_content_hash.end() && it->first == hash; ++it) {
        const auto& range = *ranges[it->second];
        if (input.substr(range.start, range.end - range.start) == data) return &locations[it->second];
    }
    return nullptr;
}

RawStreamIndexBuilder::RawStreamIndexBuilder(std::string_view input) { index_.input = input; }

void RawStreamIndexBuilder::push(const RawStreamLocation& location) {
    index_.locations.push_back(location);
    std::optional<RawByteRange> range;
    if (location.data_start <= index_.input.size())
        if (const auto end = stream_data_end_before_eol(index_.input, location))
            range = RawByteRange{location.data_start, *end};
    index_.ranges.push_back(range);
}

RawStreamIndex RawStreamIndexBuilder::build() && { return std::move(index_); }

const RawObjectLocation* RawScanIndex::object_at(std::size_t offset) const {
    const auto it = std::lower_bound(objects.begin(), objects.end(), offset,
                                     [](const auto& entry, std::size_t at) { return entry.first < at; });
    return it == objects.end() || it->first != offset ? nullptr : &it->second;
}

std::size_t RawScanIndex::object_count() const {
    std::size_t sum = 0;
    for (const auto& revision : revisions) sum = detail::saturating_add(sum, revision.object_count);
    return std::max(sum, object_header_count);
}

std::expected<void, PdfError> RawScanIndex::enforce_object_limit(const SafetyLimits& limits) const {
    const std::size_t count = object_count();
    if (count > limits.max_object_count)
        return std::unexpected(PdfError(PdfError::TooManyObjects{count, limits.max_object_count}));
    return {};
}

std::optional<Revision> parse_revision(std::string_view bytes, std::size_t offset,
                                       const SafetyLimits& limits) {
    std::size_t work = 0;
    return parse_revision_counted(bytes, offset, limits, work);
}

std::expected<std::vector<Revision>, PdfError> inspect_revisions(std::string_view bytes,
                                                                 const SafetyLimits& limits) {
    std::vector<Revision> revisions;
    std::optional<std::uint64_t> next = final_startxref(bytes);
    std::unordered_set<std::uint64_t> visited;
    const std::size_t budget = reread_budget(bytes);
    std::size_t work = 0;
    while (next) {
        const std::uint64_t offset = *next;
        next.reset();
        if (!visited.insert(offset).second) break;
        if (revisions.size() >= limits.max_xref_revisions)
            return std::unexpected(PdfError(PdfError::ReferenceDepth{limits.max_xref_revisions}));
        if (offset >= bytes.size() || work > budget) break;
        auto revision = parse_revision_counted(bytes, static_cast<std::size_t>(offset), limits, work);
        if (!revision) break;
        next = revision->previous;
        revisions.push_back(std::move(*revision));
    }
    return revisions;
}

void index_raw_objects_and_streams(std::string_view bytes, const SafetyLimits& limits, RawScanIndex& index,
                                   RawValueSink* sink) {
    RawStreamIndexBuilder streams(bytes);
    const std::size_t budget = reread_budget(bytes);
    // Past the object limit the file is refused (`enforce_object_limit`),
    // so further headers are only counted, and stray stream keywords in a
    // file of junk cannot grow the stream index beyond the same bound.
    const std::size_t record_limit = std::max(limits.max_object_count, RawParser::kMinimumIndexNodes);
    std::vector<std::size_t> headers = object_header_positions(bytes);
    // Every recorded object sits at one of these headers; growing the list
    // by doubling would copy and fault in its pages more than once.
    index.objects.reserve(std::min(headers.size(), limits.max_object_count));
    const StreamBounds bounds{index.keyword_positions, headers};
    std::size_t next_header = 0;
    std::size_t work = 0;
    std::size_t position = 0;
    // `position` only moves forward, so one cursor walks the header list.
    while (position < bytes.size()) {
        while (next_header < headers.size() && headers[next_header] < position) ++next_header;
        const std::size_t header_at = next_header < headers.size() ? headers[next_header] : bytes.size();
        if (header_at == position) {
            if (const auto header = indirect_object_header(bytes, position)) {
                ++index.object_header_count;
                if (index.object_header_count <= limits.max_object_count) {
                    position = index_indirect_object(bytes, position, *header, limits, bounds, index, streams, work,
                                                     budget, sink);
                } else {
                    position = header->after_obj;
                }
                continue;
            }
            ++position;
            continue;
        }
        // Before the next header only a stray "stream" keyword can start
        // anything: jump from one 's' to the next.
        if (streams.size() >= record_limit) {
            position = header_at;
            continue;
        }
        const void* s = std::memchr(bytes.data() + position, 's', header_at - position);
        if (s == nullptr) {
            position = header_at;
            continue;
        }
        position = static_cast<std::size_t>(static_cast<const char*>(s) - bytes.data());
        if (const auto stream = stream_location_at(bytes, position, bounds)) {
            streams.push(*stream);
            position = after_stream(*stream);
            continue;
        }
        ++position;
    }
    index.streams = std::move(streams).build();
    index.object_headers = std::move(headers);
}

bool inspect_indirect_object(std::string_view bytes, const RawObjectLocation& location) {
    if (!location.header_valid || !location.endobj) return false;
    const std::size_t endobj = *location.endobj;
    if (endobj == 0 || endobj >= bytes.size() || !is_eol(bytes[endobj - 1])) return false;
    const std::size_t after = endobj + kEndobj.size();
    return after >= bytes.size() || is_eol(bytes[after]);
}

std::expected<RawScanIndex, PdfError> scan_raw_index(std::string_view bytes, const SafetyLimits& limits,
                                                     RawValueSink* sink) {
    RawScanIndex index;
    auto revisions = inspect_revisions(bytes, limits);
    if (!revisions) return std::unexpected(std::move(revisions.error()));
    index.revisions = std::move(*revisions);
    index.keyword_positions = index_keyword_positions(bytes);
    index_raw_objects_and_streams(bytes, limits, index, sink);
    return index;
}

}  // namespace tarn
