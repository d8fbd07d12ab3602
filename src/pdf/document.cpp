/*
 * Turns a PDF byte buffer into a Document. The Loader reads the header, follows the startxref and
 * /Prev chain of cross-reference tables and streams into one sorted entry list and one trailer,
 * then parses each in-use object and unpacks object streams. In lenient mode, when the chain
 * cannot be read or its trailer has no /Root, it instead scans the whole file for "N G obj"
 * headers and trailer dictionaries and rebuilds a trailer from them. Encryption is set up from
 * /Encrypt with the empty user password before objects are loaded, so each object is decrypted as
 * it is stored. The objects end up in the document sorted by id, and index_numbers builds the
 * table that find uses.
 */
#include "pdf/document.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "pdf/crypt/security_handler.hpp"
#include "pdf/lexer.hpp"
#include "pdf/stream_decoder.hpp"

namespace tarn::pdf {

namespace {

// A /Prev chain may not be longer than this, whatever the offsets say.
constexpr std::size_t kMaxXrefSections = 65536;
// How deep a /Length reference may lead through object streams whose own
// /Length is a reference, and so on.
constexpr int kMaxLengthDepth = 8;
// How deep references inside the encryption dictionary are followed.
constexpr int kMaxEncryptDepth = 8;
// Where a strict load looks for "%PDF-".
constexpr std::size_t kHeaderWindow = 1024;

// Formats an id as "12 0", the way error messages name objects.
std::string id_text(ObjectId id) {
    return std::to_string(id.number) + " " + std::to_string(id.generation);
}

// Keeps DecodeLimit so callers can still tell a hit decompression cap from a malformed object;
// every other kind becomes IndirectObject, and the message is prefixed with the object's id.
std::unexpected<Error> object_error(ObjectId id, const Error& cause) {
    return fail(cause.kind == ErrorKind::DecodeLimit ? ErrorKind::DecodeLimit : ErrorKind::IndirectObject,
                "object " + id_text(id) + ": " + cause.message);
}

// A decoded object stream. `first` is /First clamped to the data size and is where object bodies
// start; `pairs` holds the header in stream order, so a pair's position is the index that
// compressed cross-reference entries give.
struct ObjectStreamContents {
    std::string data;
    std::size_t first = 0;
    // The relative offsets are added to `first` in parse_compressed.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs;  // number, relative offset
};

}  // namespace

// Holds the state of one load and writes its results straight into the Document it was given; run
// drives every other member.
class Loader {
public:
    Loader(Document& doc, std::string_view data, const LoadOptions& options)
        : doc_(doc), data_(data), options_(options), lenient_(options.mode == ParseMode::Lenient) {}

    Result<void> run();

private:
    Result<void> read_header();
    Result<void> read_xref_chain();
    std::optional<std::size_t> locate(std::uint64_t offset, bool xref_keyword) const;
    Result<XrefSection> read_section(std::size_t offset);
    Result<void> load_in_use_objects();
    Result<void> load_compressed_objects();
    Result<ObjectStreamContents> open_object_stream(ObjectId id, const Object& object);
    Result<Object> parse_compressed(const ObjectStreamContents& contents, std::uint32_t number,
                                    std::uint32_t index);

    // Gives the parser the integer behind an indirect /Length while a stream is being read, or
    // nothing when it cannot be found.
    std::optional<std::int64_t> resolve_length(const Reference& ref);
    // The returned callable captures `this`, so it must not outlive the Loader.
    LengthResolver length_resolver() {
        return [this](const Reference& r) { return resolve_length(r); };
    }

    void scan_file();
    void reconstruct_trailer();
    std::optional<Object> lookup_raw(ObjectId id);
    void setup_encryption();
    void decrypt(ObjectId id, Object& object);
    void decrypt_value(ObjectId id, Object& object);

    // Sees only objects already put in objects_, which are decrypted; open_object_stream uses it
    // for references in filter parameters.
    const Object* find_loaded(ObjectId id) const {
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : &it->second;
    }
    // Built over the whole input on first use; only the lenient paths ask for it.
    const KeywordIndex& keyword_index() {
        if (!keyword_index_) keyword_index_.emplace(data_);
        return *keyword_index_;
    }

    Document& doc_;
    // Document::load keeps the owning string alive through input_owner_; with load_borrowed that
    // is left to the caller.
    std::string_view data_;
    LoadOptions options_;
    bool lenient_;
    // Empty when no header was found, which only a lenient load allows; locate uses it as the base
    // for header-relative offsets.
    std::optional<std::size_t> header_pos_;

    // Left empty by a reconstruction; together with scanned_ that switches lookup_raw and
    // resolve_length over to scan_objects_.
    std::vector<XrefEntry> entries_;  // merged, sorted by number
    Dictionary trailer_;
    // Decrypted objects; the std::map keeps them sorted by id, so run can move them into the
    // document in order.
    std::map<ObjectId, Object> objects_;

    // Set once scan_file has run, so the scan happens at most once per load.
    bool scanned_ = false;
    // Every object the scan found, as stored and not decrypted; a later object with the same id
    // replaces an earlier one.
    std::map<ObjectId, Object> scan_objects_;
    // Kept in file order, so the last one is the newest.
    std::vector<Dictionary> scan_trailers_;
    std::optional<KeywordIndex> keyword_index_;

    // Remembers failed lookups too, as an empty optional, so a bad reference is not searched
    // twice.
    std::unordered_map<std::uint64_t, std::optional<std::int64_t>> length_cache_;
    // Counts nested resolve_length calls, which can reenter through opening an object stream whose
    // own /Length is a reference.
    int length_depth_ = 0;

    // Set only when the empty user password opens the file; without it every object stays as
    // stored.
    std::optional<SecurityHandler> handler_;
    // Set only when /Encrypt is a reference, so that this object is never decrypted.
    std::optional<ObjectId> encrypt_id_;
};

// A strict load looks for "%PDF-" in the first 1024 bytes and fails without it; a lenient one
// searches the whole input and tolerates a missing header, leaving the version and header offset
// unset. The version is up to 8 digits and dots after the marker, so "%PDF-1.7\n" gives "1.7".
Result<void> Loader::read_header() {
    std::size_t window = lenient_ ? data_.size() : std::min(data_.size(), kHeaderWindow);
    std::size_t pos = data_.substr(0, window).find("%PDF-");
    if (pos == std::string_view::npos) {
        if (!lenient_) return fail(ErrorKind::Structure, "no '%PDF-' header");
        return {};
    }
    header_pos_ = pos;
    std::size_t v = pos + 5;
    std::string version;
    while (v < data_.size() && version.size() < 8 &&
           ((data_[v] >= '0' && data_[v] <= '9') || data_[v] == '.'))
        version += data_[v++];
    // In lenient mode an empty version is stored as it is.
    if (version.empty() && !lenient_) return fail(ErrorKind::Structure, "malformed '%PDF-' header");
    doc_.version_ = std::move(version);
    doc_.header_offset_ = pos;
    return {};
}

// Where a stored offset really points. Files with bytes before the header
// store offsets relative to the header; lenient loads try that too.
std::optional<std::size_t> Loader::locate(std::uint64_t offset, bool xref_keyword) const {
    // A position matches when it holds the "xref" keyword (only if that is allowed here) or an
    // indirect object header "N G obj".
    auto matches = [&](std::uint64_t at) {
        if (at >= data_.size()) return false;
        Lexer lexer(data_, static_cast<std::size_t>(at));
        if (xref_keyword) {
            Token t = lexer.next();
            if (t.type == TokenType::Keyword && t.text == "xref") return true;
        }
        return read_indirect_header(data_, static_cast<std::size_t>(at)).has_value();
    };
    if (matches(offset)) return static_cast<std::size_t>(offset);
    // Header-relative try: with the header at 100 and a stored offset of 500, position 600 is
    // checked. The bound on `offset` keeps the addition from wrapping.
    if (lenient_ && header_pos_ && *header_pos_ > 0 &&
        offset <= std::numeric_limits<std::uint64_t>::max() - *header_pos_ && matches(offset + *header_pos_))
        return static_cast<std::size_t>(offset + *header_pos_);
    return std::nullopt;
}

// `offset` has already been located. It holds either a classic table, optionally extended by a
// /XRefStm stream, or a cross-reference stream object.
Result<XrefSection> Loader::read_section(std::size_t offset) {
    Lexer lexer(data_, offset);
    Token t = lexer.next();
    if (t.type == TokenType::Keyword && t.text == "xref") {
        TARN_TRY(XrefSection section, read_xref_table(data_, offset, options_.mode));
        // Hybrid file: the stream named by /XRefStm adds the entries of
        // compressed objects, after those of the table.
        if (const Object* stm = section.trailer.get("XRefStm"); stm && stm->as_integer() && *stm->as_integer() >= 0) {
            auto at = locate(static_cast<std::uint64_t>(*stm->as_integer()), false);
            Result<XrefSection> extra = at ? read_section(*at)
                                           : Result<XrefSection>(fail(ErrorKind::Structure, "/XRefStm offset does not point to an object"));
            // Example: the table lists 5 as free and 6 in use, the stream lists 5 and 6 as
            // compressed. The merge keeps the stream's 5, drops the table's free 5 and the
            // stream's 6, and keeps the table's 6. Stream entries go first.
            if (extra && extra->is_stream) {
                // Objects the table lists as free (or not at all) that the
                // stream defines are the hidden ones; the table's in-use
                // entries win.
                std::unordered_set<std::uint32_t> in_use;
                for (const auto& e : section.entries)
                    if (e.type != XrefEntryType::Free) in_use.insert(e.number);
                std::vector<XrefEntry> merged;
                for (const auto& e : extra->entries)
                    if (!in_use.count(e.number)) merged.push_back(e);
                std::unordered_set<std::uint32_t> from_stream;
                for (const auto& e : merged) from_stream.insert(e.number);
                for (const auto& e : section.entries)
                    if (e.type != XrefEntryType::Free || !from_stream.count(e.number)) merged.push_back(e);
                section.entries = std::move(merged);
            } else if (!lenient_) {
                return fail(ErrorKind::Structure, extra ? "/XRefStm is not a cross-reference stream"
                                                        : extra.error().message);
            }
        }
        return section;
    }
    // Not "xref": the position must hold an indirect object that is a cross-reference stream.
    auto parsed = parse_indirect_object(data_, offset, options_.mode, length_resolver(),
                                        lenient_ ? &keyword_index() : nullptr);
    if (!parsed)
        return fail(parsed.error().kind == ErrorKind::DecodeLimit ? ErrorKind::DecodeLimit : ErrorKind::Structure,
                    "cross-reference stream at offset " + std::to_string(offset) + ": " + parsed.error().message);
    const Stream* stream = parsed->object.as_stream();
    // Lenient loads accept any stream even without /Type /XRef; a non-stream always fails.
    if (!stream || !stream->dict.get("Type") || !stream->dict.get("Type")->is_name("XRef")) {
        if (!lenient_ || !stream)
            return fail(ErrorKind::Structure, "offset " + std::to_string(offset) +
                                                  " holds neither 'xref' nor a cross-reference stream");
    }
    // Cross-reference streams are never encrypted, and their parameters are
    // direct objects.
    auto decoded = decode_stream(*stream, options_.max_decoded_stream_size, nullptr);
    // DecodeLimit keeps its kind, so the chain reader can stop on it even in lenient mode.
    if (!decoded) {
        return fail(decoded.error().kind == ErrorKind::DecodeLimit ? ErrorKind::DecodeLimit : ErrorKind::Structure,
                    "cross-reference stream at offset " + std::to_string(offset) + ": " + decoded.error().message);
    }
    TARN_TRY(auto entries, read_xref_stream_entries(stream->dict, *decoded));
    XrefSection section;
    section.offset = offset;
    section.is_stream = true;
    section.entries = std::move(entries);
    // The stream's dictionary serves as this section's trailer, so /Root and /Prev are read from
    // it.
    section.trailer = stream->dict;
    return section;
}

// Follows startxref and then each /Prev from newest to oldest. Positions are remembered after
// locating, so a loop stops the walk. In lenient mode a broken older section ends the chain but
// keeps what was read; a failing first section always fails.
Result<void> Loader::read_xref_chain() {
    auto start = find_startxref(data_);
    if (!start) return fail(ErrorKind::Structure, "no 'startxref'");
    std::set<std::size_t> visited;
    std::unordered_map<std::uint32_t, XrefEntry> merged;
    std::optional<std::uint64_t> next = *start;
    bool first = true;
    while (next) {
        auto at = locate(*next, true);
        if (!at) {
            if (first || !lenient_)
                return fail(ErrorKind::Structure, "cross-reference offset " + std::to_string(*next) +
                                                      " points to neither 'xref' nor an object");
            break;
        }
        if (!visited.insert(*at).second) {
            if (!lenient_) return fail(ErrorKind::Structure, "the /Prev chain of cross-reference sections loops");
            break;
        }
        // Caps the walk even when the offsets never repeat.
        if (visited.size() > kMaxXrefSections)
            return fail(ErrorKind::Structure, "more than " + std::to_string(kMaxXrefSections) +
                                                  " cross-reference sections");
        auto section = read_section(*at);
        if (!section) {
            // A DecodeLimit error ends the load even in lenient mode.
            if (first || !lenient_ || section.error().kind == ErrorKind::DecodeLimit)
                return std::unexpected(section.error());
            break;
        }
        // try_emplace keeps the first entry seen for a number, so the newest section wins: if
        // object 7 is in use in the newest section and free in an older one, it stays in use.
        for (const auto& e : section->entries) merged.try_emplace(e.number, e);
        if (first) {
            trailer_ = section->trailer;
        } else {
            // A newer trailer that lost its /Root (or /Info, /ID, /Encrypt)
            // borrows it from an older one.
            for (const char* key : {"Root", "Info", "ID", "Encrypt"})
                if (!trailer_.get(key))
                    if (const Object* v = section->trailer.get(key)) trailer_.set(key, *v);
        }
        first = false;
        // Counts only sections that were read.
        ++doc_.xref_section_count_;
        next.reset();
        if (const Object* prev = section->trailer.get("Prev")) {
            if (auto p = prev->as_integer(); p && *p >= 0) {
                next = static_cast<std::uint64_t>(*p);
            } else if (!lenient_ && !prev->is_null()) {
                return fail(ErrorKind::Structure, "/Prev is not a valid offset");
            }
        }
    }
    // The map has no order, so entries are sorted by number for the binary searches in lookup_raw
    // and resolve_length.
    entries_.reserve(merged.size());
    for (auto& [n, e] : merged) entries_.push_back(e);
    std::sort(entries_.begin(), entries_.end(),
              [](const XrefEntry& a, const XrefEntry& b) { return a.number < b.number; });
    return {};
}

// The cache key puts the generation in the low 16 bits: "12 0 R" becomes 12 << 16 = 786432.
std::optional<std::int64_t> Loader::resolve_length(const Reference& ref) {
    const std::uint64_t key = (static_cast<std::uint64_t>(ref.number) << 16) | ref.generation;
    if (auto it = length_cache_.find(key); it != length_cache_.end()) return it->second;
    // This early return happens before caching, so a result cut off by depth is not remembered.
    if (length_depth_ >= kMaxLengthDepth) return std::nullopt;
    ++length_depth_;
    std::optional<std::int64_t> result;
    // Reconstruction mode: only integers the scan already found can answer.
    if (scanned_ && entries_.empty()) {
        auto it = scan_objects_.find(ref.id());
        if (it != scan_objects_.end() && it->second.as_integer()) result = *it->second.as_integer();
    } else {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), ref.number,
                                   [](const XrefEntry& e, std::uint32_t n) { return e.number < n; });
        if (it != entries_.end() && it->number == ref.number) {
            // Reads only the first token of the body instead of parsing the whole object, after
            // checking that the header names the same id; the value must be a direct integer.
            if (it->type == XrefEntryType::InUse && it->generation == ref.generation) {
                if (auto at = locate(it->offset, false)) {
                    auto header = read_indirect_header(data_, *at);
                    if (header && header->id == ref.id()) {
                        Lexer lexer(data_, header->body_offset);
                        Token t = lexer.next();
                        if (t.type == TokenType::Integer) result = t.integer;
                    }
                }
            } else if (it->type == XrefEntryType::Compressed && ref.generation == 0 &&
                       it->offset <= std::numeric_limits<std::uint32_t>::max()) {
                ObjectId stream_id{static_cast<std::uint32_t>(it->offset), 0};
                auto stream_obj = lookup_raw(stream_id);
                if (stream_obj) {
                    // The object stream is stored encrypted and must be decrypted before it is
                    // decoded.
                    if (handler_) decrypt(stream_id, *stream_obj);
                    if (auto contents = open_object_stream(stream_id, *stream_obj)) {
                        if (auto v = parse_compressed(*contents, ref.number, it->index); v && v->as_integer())
                            result = *v->as_integer();
                    }
                }
            }
        }
    }
    --length_depth_;
    // Before any cross-reference data is known nothing can resolve; do not
    // remember that as the answer.
    if (!entries_.empty() || scanned_) length_cache_.emplace(key, result);
    return result;
}

// Runs at most once. It finds each "obj" keyword that stands alone, walks back over whitespace,
// the generation digits, whitespace and the number digits, and parses leniently from there. Its
// /Length resolver sees only integers scanned so far.
void Loader::scan_file() {
    if (scanned_) return;
    scanned_ = true;
    const KeywordIndex& index = keyword_index();
    auto resolver = [this](const Reference& r) -> std::optional<std::int64_t> {
        auto it = scan_objects_.find(r.id());
        if (it != scan_objects_.end() && it->second.as_integer()) return *it->second.as_integer();
        return std::nullopt;
    };
    std::size_t pos = 0;
    while (pos < data_.size()) {
        std::size_t p = data_.find("obj", pos);
        if (p == std::string_view::npos) break;
        pos = p + 3;
        // "obj" inside a longer token is skipped: in "endobj" the 'd' before it is a regular
        // character.
        if (p == 0 || is_pdf_regular(static_cast<unsigned char>(data_[p - 1]))) continue;
        if (p + 3 < data_.size() && is_pdf_regular(static_cast<unsigned char>(data_[p + 3]))) continue;
        // Walk back over "N G " to the start of the header.
        std::size_t q = p;
        // Steps back over at most `limit` whitespace bytes, returning how many it crossed.
        auto skip_ws_back = [&](std::size_t limit) {
            std::size_t n = 0;
            while (q > 0 && n < limit && is_pdf_whitespace(static_cast<unsigned char>(data_[q - 1]))) --q, ++n;
            return n;
        };
        // Steps back over at most 11 digits.
        auto skip_digits_back = [&]() {
            std::size_t n = 0;
            while (q > 0 && n < 11 && data_[q - 1] >= '0' && data_[q - 1] <= '9') --q, ++n;
            return n;
        };
        // For "12 0 obj" this steps back from 'o' over ' ', "0", ' ' and "12", leaving `q` on '1'.
        if (skip_ws_back(64) == 0 || skip_digits_back() == 0 || skip_ws_back(64) == 0 ||
            skip_digits_back() == 0)
            continue;
        // A letter or other regular character directly before the number means it belongs to a
        // longer token; only a digit or '-' there lets the candidate through.
        if (q > 0 && is_pdf_regular(static_cast<unsigned char>(data_[q - 1])) && data_[q - 1] != '-') {
            // "x12 0 obj": the number is part of a longer token.
            if (!(data_[q - 1] >= '0' && data_[q - 1] <= '9')) continue;
        }
        auto parsed = parse_indirect_object(data_, q, ParseMode::Lenient, resolver, &index);
        if (!parsed) continue;
        scan_objects_.insert_or_assign(parsed->id, std::move(parsed->object));
        // Skipping past the parsed object keeps "obj" inside its strings or stream data from being
        // scanned again.
        if (parsed->end_offset > pos) pos = parsed->end_offset;
    }
    // Trailer dictionaries, in file order.
    for (std::size_t p = data_.find("trailer"); p != std::string_view::npos; p = data_.find("trailer", p + 7)) {
        // Starts right after the "trailer" keyword; only a following "<<" counts.
        Lexer lexer(data_, p + 7);
        Token t = lexer.next();
        if (t.type != TokenType::DictOpen) continue;
        auto dict = parse_value(lexer, std::move(t), ValueOptions{ParseMode::Lenient, true});
        if (dict && dict->is_dictionary()) scan_trailers_.push_back(std::move(*dict->as_dictionary()));
    }
}

// If the catalog search below is reached, the trailer is the last scanned trailer (which has no
// /Root) with /Root set to the catalog; when no catalog exists either, the trailer can be left
// without /Root.
void Loader::reconstruct_trailer() {
    // The newest trailer with a /Root; then the newest cross-reference stream
    // with one; finally a catalog found among the objects.
    for (auto it = scan_trailers_.rbegin(); it != scan_trailers_.rend(); ++it) {
        if (it->get("Root")) {
            trailer_ = *it;
            return;
        }
    }
    const Object* best = nullptr;
    // Among cross-reference streams that carry /Root, the one with the highest offset, the last in
    // the file, is taken.
    for (const auto& [id, object] : scan_objects_) {
        const Stream* s = object.as_stream();
        if (s && s->dict.get("Type") && s->dict.get("Type")->is_name("XRef") && s->dict.get("Root") &&
            (!best || object.offset() > best->offset()))
            best = &object;
    }
    if (best) {
        trailer_ = best->as_stream()->dict;
        return;
    }
    if (!scan_trailers_.empty()) trailer_ = scan_trailers_.back();
    // The map is ordered by id, so the lowest-numbered catalog wins.
    for (const auto& [id, object] : scan_objects_) {
        const Dictionary* d = object.as_dictionary();
        if (d && d->get("Type") && d->get("Type")->is_name("Catalog")) {
            trailer_.set("Root", Object(Reference{id.number, id.generation}));
            return;
        }
    }
}

// The object as stored (not decrypted), for setting up encryption and for
// /Length lookups, whichever way the file is being read.
std::optional<Object> Loader::lookup_raw(ObjectId id) {
    // In reconstruction mode this returns a copy of the scanned object. Otherwise it parses from
    // the stored offset on every call without caching, and compressed entries or a header naming
    // another id give nothing.
    if (entries_.empty() && scanned_) {
        auto it = scan_objects_.find(id);
        if (it == scan_objects_.end()) return std::nullopt;
        return it->second;
    }
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id.number,
                               [](const XrefEntry& e, std::uint32_t n) { return e.number < n; });
    if (it == entries_.end() || it->number != id.number || it->type != XrefEntryType::InUse ||
        it->generation != id.generation)
        return std::nullopt;
    auto at = locate(it->offset, false);
    if (!at) return std::nullopt;
    auto parsed = parse_indirect_object(data_, *at, options_.mode, length_resolver(),
                                        lenient_ ? &keyword_index() : nullptr);
    if (!parsed || parsed->id != id) return std::nullopt;
    return std::move(parsed->object);
}

namespace {

// Copies `value` with every reference replaced by its target, for the
// security handler, which reads plain values.
Object resolve_deep(const Object& value, const std::function<std::optional<Object>(ObjectId)>& lookup,
                    int depth) {
    // `depth` grows with every nesting level, not only with references, so values nested deeper
    // than 8 become null; a reference cycle also ends as null. Anything dictionary_based accepts
    // comes back as a plain Dictionary holding only its entries.
    if (depth > kMaxEncryptDepth) return Object(Null{});
    if (auto r = value.as_reference()) {
        auto target = lookup(r->id());
        return target ? resolve_deep(*target, lookup, depth + 1) : Object(Null{});
    }
    if (auto a = value.as_array()) {
        Array out;
        for (const auto& e : *a) out.push_back(resolve_deep(e, lookup, depth + 1));
        return Object(std::move(out));
    }
    if (auto d = value.dictionary_based()) {
        Dictionary out;
        for (const auto& e : d->entries()) out.set(e.key, resolve_deep(e.value, lookup, depth + 1));
        return Object(std::move(out));
    }
    return value;
}

}  // namespace

// Uses raw objects because no handler exists yet. A missing or non-dictionary /Encrypt, or a
// handler that fails to open, leaves handler_ empty. id0 stays empty when /ID is absent or its
// first element is not a string.
void Loader::setup_encryption() {
    const Object* enc = trailer_.get("Encrypt");
    if (!enc || enc->is_null()) return;
    auto lookup = [this](ObjectId id) { return lookup_raw(id); };
    Object dict = resolve_deep(*enc, lookup, 0);
    if (!dict.is_dictionary()) return;
    std::string id0;
    if (const Object* ids = trailer_.get("ID")) {
        Object resolved = resolve_deep(*ids, lookup, 0);
        if (auto a = resolved.as_array(); a && !a->empty() && (*a)[0].as_string())
            id0 = (*a)[0].as_string()->bytes;
    }
    auto handler = SecurityHandler::open(*dict.as_dictionary(), id0);
    // A document the empty password does not open stays as stored.
    if (!handler) return;
    handler_.emplace(std::move(*handler));
    // A direct encryption dictionary leaves encrypt_id_ empty.
    if (auto r = enc->as_reference()) encrypt_id_ = r->id();
}

// Decrypts every string nested in arrays and dictionary values with the id of the enclosing
// indirect object; other types pass unchanged. A string whose decryption fails keeps its stored
// bytes.
void Loader::decrypt_value(ObjectId id, Object& object) {
    switch (object.type()) {
    case ObjectType::String: {
        auto& s = std::get<String>(object.value());
        if (auto plain = handler_->decrypt_string(id, s.bytes)) s.bytes = std::move(*plain);
        break;
    }
    case ObjectType::Array:
        for (auto& e : *object.as_array()) decrypt_value(id, e);
        break;
    case ObjectType::Dictionary: {
        Dictionary& d = *object.as_dictionary();
        // Values are rewritten in place through a rebuilt dictionary; the
        // entries keep their order.
        std::vector<DictEntry> entries = d.entries();
        for (auto& e : entries) decrypt_value(id, e.value);
        d = Dictionary::from_pairs(std::move(entries));
        break;
    }
    default: break;
    }
}

// Skips the encryption dictionary, whose strings are stored in the clear. For a stream, the
// strings in its dictionary are decrypted first, then its data.
void Loader::decrypt(ObjectId id, Object& object) {
    if (!handler_ || (encrypt_id_ && *encrypt_id_ == id)) return;
    if (Stream* s = object.as_stream()) {
        // Cross-reference streams are stored in the clear.
        if (const Object* t = s->dict.get("Type"); t && t->is_name("XRef")) return;
        // The dictionary is moved into an Object so decrypt_value can walk it, then moved back.
        Object dict_object(std::move(s->dict));
        decrypt_value(id, dict_object);
        s->dict = std::move(*dict_object.as_dictionary());
        // The handler reads /Type, /Filter and /DecodeParms as direct values;
        // give it resolved copies when the file stores references there.
        const Dictionary* view = &s->dict;
        Dictionary resolved;
        for (const char* key : {"Type", "Filter", "DecodeParms"}) {
            if (const Object* v = s->dict.get(key); v && v->is_reference()) {
                // The dictionary is copied only on the first reference found; later ones change
                // the same copy. Targets come from lookup_raw, as stored.
                if (view == &s->dict) resolved = s->dict;
                view = &resolved;
                auto target = lookup_raw(v->as_reference()->id());
                resolved.set(key, target ? std::move(*target) : Object(Null{}));
            }
        }
        // This is also true when the stream names an unusable crypt filter; decrypt_stream then
        // fails and the data stays as stored.
        if (handler_->stream_is_encrypted(*view)) {
            if (auto plain = handler_->decrypt_stream(id, s->data, *view)) {
                // The plain bytes live in a buffer the document owns, and the stream's data points
                // into it, so it stays valid after the Loader is gone.
                auto buffer = std::make_unique<std::string>(std::move(*plain));
                s->data = *buffer;
                doc_.owned_buffers_.push_back(std::move(buffer));
            }
        }
        return;
    }
    decrypt_value(id, object);
}

// Skips object 0 and every entry that is not in use. Each object must parse at its located offset
// with the id the entry names. A strict load fails on the first bad object; a lenient one scans
// the whole file once and takes the scanned copy if it has one.
Result<void> Loader::load_in_use_objects() {
    const KeywordIndex* index = lenient_ ? &keyword_index() : nullptr;
    for (const XrefEntry& e : entries_) {
        if (e.type != XrefEntryType::InUse || e.number == 0) continue;
        const ObjectId id{e.number, e.generation};
        std::optional<std::size_t> at = locate(e.offset, false);
        Result<IndirectObject> parsed =
            at ? parse_indirect_object(data_, *at, options_.mode, length_resolver(), index)
               : Result<IndirectObject>(fail(ErrorKind::IndirectObject,
                                             "no object header at offset " + std::to_string(e.offset)));
        if (parsed && parsed->id != id) {
            parsed = fail(ErrorKind::IndirectObject, "offset " + std::to_string(e.offset) +
                                                         " holds object " + id_text(parsed->id));
        }
        if (!parsed) {
            if (!lenient_ || parsed.error().kind == ErrorKind::Limit) {
                if (!lenient_) return object_error(id, parsed.error());
            }
            // Lenient: look for the object anywhere in the file.
            scan_file();
            auto it = scan_objects_.find(id);
            if (it == scan_objects_.end()) continue;
            Object object = it->second;
            // Scanned copies are stored raw, so they are decrypted here like parsed ones.
            decrypt(id, object);
            objects_.insert_or_assign(id, std::move(object));
            continue;
        }
        decrypt(id, parsed->object);
        objects_.insert_or_assign(id, std::move(parsed->object));
    }
    return {};
}

// Needs non-negative integer /N and /First. Filter parameters given by reference resolve only to
// objects already loaded. Example: a header "12 0 13 25" with /First 10 gives pairs (12, 0) and
// (13, 25), and object 13's body starts at 35.
Result<ObjectStreamContents> Loader::open_object_stream(ObjectId id, const Object& object) {
    const Stream* stream = object.as_stream();
    if (!stream) return fail(ErrorKind::IndirectObject, "object stream " + id_text(id) + " is not a stream");
    const Object* n = stream->dict.get("N");
    const Object* first = stream->dict.get("First");
    if (!n || !n->as_integer() || *n->as_integer() < 0 || !first || !first->as_integer() ||
        *first->as_integer() < 0)
        return fail(ErrorKind::IndirectObject, "object stream " + id_text(id) + " lacks a valid /N or /First");
    auto resolver = [this](const Object& o) -> const Object* {
        if (auto r = o.as_reference()) return find_loaded(r->id());
        return &o;
    };
    auto decoded = decode_stream(*stream, options_.max_decoded_stream_size, resolver);
    if (!decoded) {
        return fail(decoded.error().kind == ErrorKind::DecodeLimit ? ErrorKind::DecodeLimit : ErrorKind::IndirectObject,
                    "object stream " + id_text(id) + ": " + decoded.error().message);
    }
    ObjectStreamContents contents;
    contents.data = std::move(*decoded);
    // Clamping /First keeps the header view below within the decoded data.
    contents.first = static_cast<std::size_t>(std::min<std::int64_t>(*first->as_integer(),
                                                                     static_cast<std::int64_t>(contents.data.size())));
    // N pairs of integers; N is bounded by what the data holds.
    const auto count = static_cast<std::uint64_t>(*n->as_integer());
    // The lexer sees only the bytes before /First, so a too-large /N runs into a non-integer token
    // instead of reading object bodies.
    Lexer lexer(std::string_view(contents.data).substr(0, contents.first));
    for (std::uint64_t i = 0; i < count; ++i) {
        Token num = lexer.next();
        Token off = lexer.next();
        if (num.type != TokenType::Integer || off.type != TokenType::Integer || num.integer < 0 ||
            off.integer < 0 || num.integer > std::numeric_limits<std::uint32_t>::max()) {
            // Strict loads fail on a malformed header; lenient ones keep the pairs read so far.
            if (!lenient_)
                return fail(ErrorKind::IndirectObject, "object stream " + id_text(id) + " has a malformed header");
            break;
        }
        contents.pairs.emplace_back(static_cast<std::uint32_t>(num.integer),
                                    static_cast<std::uint64_t>(off.integer));
    }
    return contents;
}

// Strict loads require the `index`-th pair to name `number`; lenient ones fall back to the first
// pair anywhere in the header that names it. The value found is a single object, and its
// generation is always 0.
Result<Object> Loader::parse_compressed(const ObjectStreamContents& contents, std::uint32_t number,
                                        std::uint32_t index) {
    std::optional<std::uint64_t> relative;
    if (index < contents.pairs.size() && contents.pairs[index].first == number) {
        relative = contents.pairs[index].second;
    } else if (lenient_) {
        for (const auto& [n, off] : contents.pairs)
            if (n == number) {
                relative = off;
                break;
            }
    }
    if (!relative)
        return fail(ErrorKind::IndirectObject, "object " + std::to_string(number) +
                                                   " is not at index " + std::to_string(index) +
                                                   " of its object stream");
    // With `first` 10 and a relative offset of 25, the body is parsed from byte 35 of the decoded
    // data.
    const std::uint64_t pos = contents.first + *relative;
    if (pos >= contents.data.size())
        return fail(ErrorKind::IndirectObject, "object " + std::to_string(number) +
                                                   " lies beyond the end of its object stream");
    Lexer lexer(contents.data, static_cast<std::size_t>(pos));
    Token t = lexer.next();
    return parse_value(lexer, std::move(t), ValueOptions{options_.mode, true});
}

// Entries are grouped by the stream number held in `offset`; the std::map visits the streams in
// number order. A stream must already be in objects_, where load_in_use_objects put it decrypted,
// so its members need no decryption of their own. Stream numbers above 32 bits count as missing.
Result<void> Loader::load_compressed_objects() {
    // Group by object stream so each is decoded once, then dropped.
    std::map<std::uint64_t, std::vector<const XrefEntry*>> by_stream;
    for (const XrefEntry& e : entries_)
        if (e.type == XrefEntryType::Compressed) by_stream[e.offset].push_back(&e);
    for (auto& [stream_number, members] : by_stream) {
        const ObjectId stream_id{static_cast<std::uint32_t>(std::min<std::uint64_t>(stream_number, std::numeric_limits<std::uint32_t>::max())), 0};
        const Object* stream_object = stream_number <= std::numeric_limits<std::uint32_t>::max()
                                          ? find_loaded(stream_id)
                                          : nullptr;
        if (!stream_object) {
            if (!lenient_)
                return fail(ErrorKind::IndirectObject,
                            "object stream " + std::to_string(stream_number) + " is missing");
            continue;
        }
        auto contents = open_object_stream(stream_id, *stream_object);
        if (!contents) {
            // An encrypted file the empty password does not open keeps its
            // object streams as stored: their objects are simply unavailable.
            const bool still_encrypted = !handler_ && trailer_.get("Encrypt") && !trailer_.get("Encrypt")->is_null();
            if ((!lenient_ && !still_encrypted) || contents.error().kind == ErrorKind::DecodeLimit)
                return std::unexpected(contents.error());
            continue;
        }
        for (const XrefEntry* e : members) {
            const ObjectId id{e->number, 0};
            auto value = parse_compressed(*contents, e->number, e->index);
            if (!value) {
                // A strict load fails on the first bad member; a lenient one skips it.
                if (!lenient_ || value.error().kind == ErrorKind::Limit) {
                    if (!lenient_) return object_error(id, value.error());
                }
                continue;
            }
            objects_.insert_or_assign(id, std::move(*value));
        }
    }
    return {};
}

// A strict load fails when the chain fails. A lenient one rebuilds from a scan when the chain
// fails or its trailer has no /Root, except that a DecodeLimit error always ends the load.
Result<void> Loader::run() {
    TARN_TRY_VOID(read_header());
    auto chain = read_xref_chain();
    if (!chain && (!lenient_ || chain.error().kind == ErrorKind::DecodeLimit))
        return std::unexpected(chain.error());

    if (chain && (!lenient_ || trailer_.get("Root"))) {
        // Encryption must be set up before any object is loaded, because loading decrypts each
        // object.
        setup_encryption();
        TARN_TRY_VOID(load_in_use_objects());
        TARN_TRY_VOID(load_compressed_objects());
        // The merged cross-reference entries go to the document only on this path; a
        // reconstruction leaves them empty.
        doc_.xref_entries_ = std::move(entries_);
        entries_.clear();
    } else {
        // Lenient reconstruction from the objects and trailers in the file.
        entries_.clear();
        objects_.clear();
        doc_.xref_section_count_ = 0;
        doc_.reconstructed_ = true;
        scan_file();
        reconstruct_trailer();
        setup_encryption();
        // The scanned objects become the result and are decrypted in place; object streams are
        // decrypted here before they are opened below.
        objects_ = std::move(scan_objects_);
        scan_objects_.clear();
        for (auto& [id, object] : objects_) decrypt(id, object);
        // Objects inside object streams that no direct object overrides.
        std::vector<std::pair<ObjectId, Object>> extra;
        // Members are added only where no direct object with that number and generation 0 exists,
        // and try_emplace keeps the first stream's copy when two streams hold the same member.
        for (const auto& [id, object] : objects_) {
            const Stream* s = object.as_stream();
            if (!s || !s->dict.get("Type") || !s->dict.get("Type")->is_name("ObjStm")) continue;
            auto contents = open_object_stream(id, object);
            if (!contents) {
                if (contents.error().kind == ErrorKind::DecodeLimit) return std::unexpected(contents.error());
                continue;
            }
            for (std::uint32_t i = 0; i < contents->pairs.size(); ++i) {
                const ObjectId member{contents->pairs[i].first, 0};
                if (objects_.count(member)) continue;
                if (auto v = parse_compressed(*contents, member.number, i)) extra.emplace_back(member, std::move(*v));
            }
        }
        for (auto& [id, object] : extra) objects_.try_emplace(id, std::move(object));
        // A reconstruction that finds nothing is the one lenient failure besides DecodeLimit.
        if (objects_.empty()) return fail(ErrorKind::Structure, "no objects found in the file");
    }

    // The objects are plain now, so /Encrypt leaves the trailer; the dictionary's id is kept on
    // the document.
    if (handler_) {
        doc_.decrypted_ = true;
        doc_.encryption_dictionary_id_ = encrypt_id_;
        trailer_.erase("Encrypt");
    }
    doc_.trailer_ = std::move(trailer_);
    doc_.objects_.reserve(objects_.size());
    // objects_ is ordered by id, so the document's list comes out sorted, as find's binary search
    // needs.
    for (auto& [id, object] : objects_) doc_.objects_.emplace_back(id, std::move(object));
    doc_.index_numbers();
    return {};
}

// A null pointer fails. On success the document shares ownership of the input, so views into it
// stay valid.
Result<Document> Document::load(std::shared_ptr<const std::string> data, const LoadOptions& options) {
    if (!data) return fail(ErrorKind::Structure, "no input");
    std::string_view view = *data;
    auto doc = load_borrowed(view, options);
    if (doc) doc->input_owner_ = std::move(data);
    return doc;
}

// Copies the input into a shared string that the document then owns.
Result<Document> Document::load(std::string_view data, const LoadOptions& options) {
    return load(std::make_shared<const std::string>(data), options);
}

// Nothing here copies `data`, so the caller must keep it alive for as long as the document is
// used.
Result<Document> Document::load_borrowed(std::string_view data, const LoadOptions& options) {
    Document doc;
    doc.mode_ = options.mode;
    doc.max_decoded_stream_size_ = options.max_decoded_stream_size;
    Loader loader(doc, data, options);
    TARN_TRY_VOID(loader.run());
    return doc;
}

// Maps each object number to the index of its first entry in the sorted list, the lowest
// generation. The table is skipped when an index could reach kNoEntry or the numbers are sparse:
// with 1000 objects the largest number must be below 3024. Filling backwards leaves the first
// index for each number.
void Document::index_numbers() {
    first_of_number_.clear();
    if (objects_.empty() || objects_.size() >= kNoEntry) return;
    const std::uint64_t largest = objects_.back().first.number;
    // The table costs four bytes a number: only for numbers that are not
    // much sparser than the objects themselves.
    if (largest >= 2 * std::uint64_t{objects_.size()} + 1024) return;
    first_of_number_.assign(static_cast<std::size_t>(largest) + 1, kNoEntry);
    for (std::size_t i = objects_.size(); i-- > 0;)
        first_of_number_[objects_[i].first.number] = static_cast<std::uint32_t>(i);
}

// With the table, it walks the consecutive entries of that number looking for the generation;
// without it, it does a binary search over the list sorted by id.
const Object* Document::find(ObjectId id) const {
    if (!first_of_number_.empty()) {
        // Every number the file has is in the table.
        if (id.number >= first_of_number_.size()) return nullptr;
        std::uint32_t at = first_of_number_[id.number];
        if (at == kNoEntry) return nullptr;
        for (; at < objects_.size() && objects_[at].first.number == id.number; ++at)
            if (objects_[at].first.generation == id.generation) return &objects_[at].second;
        return nullptr;
    }
    auto it = std::lower_bound(objects_.begin(), objects_.end(), id,
                               [](const ObjectEntry& e, ObjectId k) { return e.first < k; });
    if (it == objects_.end() || it->first != id) return nullptr;
    return &it->second;
}

// Follows references for at most `max_depth` hops. A dangling reference, or a chain longer than
// that such as a cycle, gives nullptr; with `max_depth` 0 any reference gives nullptr. A
// non-reference is returned as it is.
const Object* Document::resolve(const Object& object, int max_depth) const {
    const Object* current = &object;
    for (int i = 0; current && current->is_reference(); ++i) {
        if (i >= max_depth) return nullptr;
        current = find(current->as_reference()->id());
    }
    return current;
}

// Filter parameters given by reference are resolved against the whole loaded document.
Result<std::string> Document::decode_stream(const Stream& stream, std::size_t cap) const {
    return pdf::decode_stream(stream, cap, [this](const Object& o) { return resolve(o); });
}

}  // namespace tarn::pdf
