#pragma once
/// The object parser: direct values from tokens, and indirect objects
/// ("N G obj ... endobj", with stream data) at a given offset.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf/error.hpp"
#include "pdf/lexer.hpp"
#include "pdf/object.hpp"

namespace tarn::pdf {

/// How far arrays and dictionaries may nest. Stops stack exhaustion on inputs
/// such as a million "[" in a row.
inline constexpr int kMaxNestingDepth = 256;

/// Strict refuses malformed objects; lenient keeps what it can read (junk
/// tokens skipped, unclosed containers closed, wrong /Length repaired).
enum class ParseMode : std::uint8_t { Strict, Lenient };

struct ValueOptions {
    ParseMode mode = ParseMode::Strict;
    /// "N G R" forms a reference. Content streams have no references.
    bool allow_references = true;
};

/// Parses one direct value whose first token has already been read. Errors
/// carry `ErrorKind::IndirectObject` (malformed syntax) or `Limit` (nesting).
Result<Object> parse_value(Lexer& lexer, Token first, const ValueOptions& options, int depth = 0);

/// Parses one direct value from text (tools and tests).
Result<Object> parse_object(std::string_view text, ParseMode mode = ParseMode::Strict);

/// "N G obj" at `offset` (after optional whitespace): the identifier and the
/// position after "obj". Nothing when there is no such header.
struct IndirectHeader {
    ObjectId id;
    std::size_t body_offset = 0;
};
std::optional<IndirectHeader> read_indirect_header(std::string_view data, std::size_t offset);

/// Gives the integer value of a /Length reference, or nothing.
using LengthResolver = std::function<std::optional<std::int64_t>(const Reference&)>;

struct IndirectObject {
    ObjectId id;
    Object object;
    /// Offset just past the object ("endobj", or where parsing stopped).
    std::size_t end_offset = 0;
};

/// Positions of the "endstream" and "endobj" keywords of a buffer, found in
/// one pass, so that lenient loads of many streams with a wrong /Length do not
/// search the rest of the file again for each of them.
class KeywordIndex {
public:
    explicit KeywordIndex(std::string_view data);
    /// First "endstream" at or after `pos`, else the first "endobj", else the
    /// end of the data.
    std::size_t stream_end_after(std::size_t pos) const;

private:
    std::size_t size_;
    std::vector<std::size_t> endstream_;
    std::vector<std::size_t> endobj_;
};

/// Parses the indirect object at `offset` of `data`. Stream data become views
/// into `data`. A stream's /Length, when a reference, goes through `resolve`.
/// `index`, when given, must describe `data`.
Result<IndirectObject> parse_indirect_object(std::string_view data, std::size_t offset,
                                             ParseMode mode, const LengthResolver& resolve,
                                             const KeywordIndex* index = nullptr);

}  // namespace tarn::pdf
