#pragma once
/// A loaded PDF document: every indirect object, the trailer, the header
/// version and the cross-reference entries, read eagerly from memory.
///
/// Ownership: the document keeps the input buffer alive (shared), or borrows
/// it (`load_borrowed`), and owns the decrypted copies of stream data; every
/// `Stream::data` of its objects is a view into one of those. Objects stay
/// valid as long as the document (and a borrowed input).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/error.hpp"
#include "pdf/filters/filters.hpp"
#include "pdf/object.hpp"
#include "pdf/parser.hpp"
#include "pdf/xref.hpp"

namespace tarn::pdf {

struct LoadOptions {
    ParseMode mode = ParseMode::Strict;
    /// Cap on the decoded size of each stream the loader itself decodes
    /// (object streams, cross-reference streams); also the default cap a
    /// caller passes to `decode_stream`.
    std::size_t max_decoded_stream_size = kNoDecodeCap;
};

class Document {
public:
    using ObjectEntry = std::pair<ObjectId, Object>;

    /// Loads from a shared buffer without copying it.
    static Result<Document> load(std::shared_ptr<const std::string> data, const LoadOptions& options);
    /// Loads from bytes the caller keeps; they are copied once.
    static Result<Document> load(std::string_view data, const LoadOptions& options);
    /// Loads from bytes without copying or owning them: the caller keeps
    /// `data` alive and unchanged for as long as the document is used.
    static Result<Document> load_borrowed(std::string_view data, const LoadOptions& options);

    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    /// The version text of the header ("1.4"); empty when a lenient load
    /// found no header.
    const std::string& version() const { return version_; }
    /// Offset of "%PDF-" in the input (0 for a well-formed file).
    std::size_t header_offset() const { return header_offset_; }
    /// The newest trailer, keys in stored order. /Encrypt is removed when the
    /// document was decrypted.
    const Dictionary& trailer() const { return trailer_; }
    /// Every indirect object, ordered by identifier.
    const std::vector<ObjectEntry>& objects() const { return objects_; }
    std::size_t object_count() const { return objects_.size(); }
    /// The object with exactly this identifier, or nullptr.
    const Object* find(ObjectId id) const;
    /// Follows references (at most `max_depth`); nullptr when a reference is
    /// missing, the chain loops or is deeper than that.
    const Object* resolve(const Object& object, int max_depth = 32) const;
    /// The merged cross-reference entries (newest revision wins), by object
    /// number. Empty when the file was reconstructed by a lenient scan.
    const std::vector<XrefEntry>& xref_entries() const { return xref_entries_; }
    /// Number of cross-reference sections followed.
    std::size_t xref_section_count() const { return xref_section_count_; }
    /// True when a lenient load rebuilt the object table by scanning the file.
    bool reconstructed() const { return reconstructed_; }

    /// True when the document was encrypted and opened with the empty user
    /// password; the objects then hold decrypted strings and streams.
    bool decrypted() const { return decrypted_; }
    /// The object that held the encryption dictionary, when decrypted.
    std::optional<ObjectId> encryption_dictionary_id() const { return encryption_dictionary_id_; }

    ParseMode mode() const { return mode_; }
    std::size_t max_decoded_stream_size() const { return max_decoded_stream_size_; }

    /// Decodes the stream's filters (see stream_decoder.hpp) with `cap`.
    Result<std::string> decode_stream(const Stream& stream, std::size_t cap) const;
    Result<std::string> decode_stream(const Stream& stream) const {
        return decode_stream(stream, max_decoded_stream_size_);
    }

private:
    Document() = default;
    friend class Loader;

    // Keeps the input alive when the document owns it; empty when borrowed.
    std::shared_ptr<const std::string> input_owner_;
    std::vector<std::unique_ptr<std::string>> owned_buffers_;
    std::string version_;
    std::size_t header_offset_ = 0;
    Dictionary trailer_;
    std::vector<ObjectEntry> objects_;
    // For each object number up to the largest, where its first entry sits
    // in `objects_` (kNoEntry when none): lookups take one step instead of a
    // binary search over large entries. Empty when the numbers are too sparse
    // for a table of that length, and lookups then search.
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;
    std::vector<std::uint32_t> first_of_number_;
    void index_numbers();
    std::vector<XrefEntry> xref_entries_;
    std::size_t xref_section_count_ = 0;
    bool reconstructed_ = false;
    bool decrypted_ = false;
    std::optional<ObjectId> encryption_dictionary_id_;
    ParseMode mode_ = ParseMode::Strict;
    std::size_t max_decoded_stream_size_ = kNoDecodeCap;
};

}  // namespace tarn::pdf
