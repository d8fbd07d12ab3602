#pragma once
/// Cross-reference data: classic tables, cross-reference streams and the
/// merged view of all revisions (newest definition wins).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/error.hpp"
#include "pdf/object.hpp"
#include "pdf/parser.hpp"

namespace tarn::pdf {

enum class XrefEntryType : std::uint8_t { Free, InUse, Compressed };

struct XrefEntry {
    std::uint32_t number = 0;
    XrefEntryType type = XrefEntryType::Free;
    /// Generation for free and in-use entries; 0 for compressed ones.
    std::uint16_t generation = 0;
    /// In use: byte offset. Compressed: number of the object stream. Free:
    /// the next free object number.
    std::uint64_t offset = 0;
    /// Compressed: index inside the object stream.
    std::uint32_t index = 0;
};

/// One revision's cross-reference section as read from the file.
struct XrefSection {
    std::uint64_t offset = 0;
    bool is_stream = false;
    std::vector<XrefEntry> entries;
    /// The trailer dictionary, or the cross-reference stream's dictionary.
    Dictionary trailer;
};

/// Reads a classic "xref" table and its trailer at `offset`.
Result<XrefSection> read_xref_table(std::string_view data, std::size_t offset, ParseMode mode);

/// Reads the entries of a decoded cross-reference stream (/W, /Index),
/// bounded by the data actually present.
Result<std::vector<XrefEntry>> read_xref_stream_entries(const Dictionary& dict,
                                                         std::string_view decoded);

/// Position of the value after the last "startxref", if any.
std::optional<std::uint64_t> find_startxref(std::string_view data);

}  // namespace tarn::pdf
