#pragma once
/// Values as written in the file, read by a small parser of our own that is
/// independent of the object model: the raw scanner needs what the object
/// model normalises away (128-bit integers, hex digit counts, duplicate keys
/// in written order, and "N G R" without resolving it).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tarn/core/limits.hpp"

namespace tarn {

/// One value as written. Owns its bytes; nothing points into the input.
///
/// Nesting is bounded by the parser that built the value (`RawParser`), so
/// the recursive copy and destruction of nested arrays and dictionaries are
/// bounded too.
class RawValue {
public:
    struct Null {};
    struct Boolean {
        bool value = false;
    };
    /// "N G R" was written; which object it names is not kept.
    struct Reference {};
    /// A token the grammar does not know (an operator, junk, a stray ")").
    struct Other {};
    struct Integer {
        __int128 value = 0;
    };
    struct Real {
        double value = 0;
    };
    /// The bytes after "/" with "#xx" escapes applied.
    struct Name {
        std::string bytes;
    };
    struct String {
        /// The decoded content.
        std::string bytes;
        /// Number of decoded bytes.
        std::size_t decoded_length = 0;
        /// Hex digit characters written (every non-white-space byte between
        /// "<" and ">"); 0 for literal strings.
        std::size_t hex_count = 0;
        bool is_hex = false;
        /// False when a hex string held a byte that is not a hex digit; true
        /// for literal strings.
        bool contains_only_hex = true;
    };
    struct Array {
        std::vector<RawValue> items;
    };
    /// Entries in written order; a repeated key is kept as written.
    struct Dictionary {
        std::vector<std::pair<std::string, RawValue>> entries;
    };

    using Kind = std::variant<Null, Boolean, Reference, Other, Integer, Real, Name, String, Array,
                              Dictionary>;

    RawValue() = default;
    template <typename Alternative>
        requires std::is_constructible_v<Kind, Alternative&&>
    RawValue(Alternative&& alternative) : kind(std::forward<Alternative>(alternative)) {}

    Kind kind;

    template <typename Alternative>
    bool is() const {
        return std::holds_alternative<Alternative>(kind);
    }
    template <typename Alternative>
    const Alternative* get_if() const {
        return std::get_if<Alternative>(&kind);
    }

    /// The value of an `Integer`; nothing for every other kind.
    std::optional<__int128> integer() const;
    /// The value of the last entry with `key` when this is a `Dictionary`;
    /// nullptr when it is not or has no such entry.
    const RawValue* dictionary_value(std::string_view key) const;
};

/// Receives a value as it is read, instead of the value being built: what
/// the object-limit checks look at, with no bytes kept but dictionary keys.
/// A value that turns out unreadable may already have reported part of
/// itself; the caller learns that from `RawParser::visit_value`.
class RawValueVisitor {
public:
    virtual ~RawValueVisitor() = default;
    virtual void integer(__int128 value) = 0;
    virtual void real(double value) = 0;
    /// A name that is a value (keys come through `key`), by decoded length.
    virtual void name(std::size_t decoded_length) = 0;
    /// A string; `facts.bytes` stays empty.
    virtual void string(const RawValue::String& facts) = 0;
    /// null, a boolean, a reference or a token the grammar does not know.
    virtual void other() = 0;
    /// Items follow until `end_array`.
    virtual void begin_array() = 0;
    virtual void end_array(std::size_t items) = 0;
    /// `key`, value pairs follow until `end_dictionary`.
    virtual void begin_dictionary() = 0;
    /// A key (decoded); its value's calls come next.
    virtual void key(std::string_view key) = 0;
    virtual void end_dictionary() = 0;
};

/// A cursor over the input for one parse.
///
/// Bounded work: a value nested deeper than `maximum_depth` or a parse that
/// would read more than `maximum_nodes` values fails as a whole. Every value
/// consumes at least one byte, so a parse is linear in the bytes it reads.
/// Callers pick the limits: the revision scan and the object index use
/// `for_index`, the header, linearization and repair parsers `bounded`.
struct RawParser {
    /// The depth any caller can get, whatever its limits say: the value
    /// walks (parse, copy, destruction, checks) recurse once per level, and
    /// this keeps them well inside a thread's stack even with unlimited
    /// safety limits. Real files nest a few dozen levels at most.
    static constexpr std::size_t kDepthCeiling = 1024;

    /// The parsers of the header, linearization and repair passes only read
    /// small dictionaries near known offsets.
    static constexpr std::size_t kBoundedDepth = 128;
    static constexpr std::size_t kBoundedNodes = 32768;
    /// The object index never gets fewer nodes than this, so a tiny
    /// `max_object_count` does not hide ordinary objects.
    static constexpr std::size_t kMinimumIndexNodes = 1024;

    /// The whole input; the parser never reads outside it.
    std::string_view bytes;
    std::size_t position = 0;
    /// Nesting limit (clamped to `kDepthCeiling`).
    std::size_t maximum_depth = 0;
    /// Values this parser may read in total.
    std::size_t maximum_nodes = 0;
    /// Values read so far.
    std::size_t nodes = 0;

    RawParser(std::string_view bytes, std::size_t position, std::size_t maximum_depth,
              std::size_t maximum_nodes);

    /// The revision scan and the object index: `max_reference_depth` and the
    /// larger of `max_object_count` and 1,024.
    static RawParser for_index(std::string_view bytes, std::size_t position, const SafetyLimits& limits);
    /// The header, linearization and repair parsers: depth 128, 32,768 values.
    static RawParser bounded(std::string_view bytes, std::size_t position);

    /// Skips white-space and comments, then reads one value and leaves
    /// `position` after it. Nothing when the value cannot be read (limits,
    /// unterminated strings, arrays or dictionaries, a dictionary key that is
    /// not a name, end of input); `position` is then unspecified but never
    /// past the input.
    std::optional<RawValue> parse_value(std::size_t depth = 0);

    /// Reads the value `parse_value` would read, under the same limits and
    /// leaving `position` where it would, but hands it to `visitor` piece by
    /// piece instead of building it. False where `parse_value` gives nothing.
    bool visit_value(RawValueVisitor& visitor, std::size_t depth = 0);

    /// Moves `position` over white-space and "%" comments.
    void skip_whitespace_and_comments();

private:
    template <typename Out>
    bool read_literal_string(Out& out);
    template <typename Out>
    bool read_hex_string(Out& out, RawValue::String& facts);
    template <typename Out>
    void read_name(Out& out);
    bool visit_array(RawValueVisitor& visitor, std::size_t depth);
    bool visit_dictionary(RawValueVisitor& visitor, std::size_t depth);

    // What a token starting like a number turned out to be; both readers
    // take it, the visitor without building a value.
    struct NumberToken {
        enum class Kind : std::uint8_t { Integer, Real, Reference, Other } kind = Kind::Other;
        __int128 integer = 0;
        double real = 0;
    };
    NumberToken read_number();
    std::optional<RawValue> parse_number();
    std::optional<RawValue> parse_literal_string();
    std::optional<RawValue> parse_hex_string();
    RawValue parse_name();
    std::optional<RawValue> parse_array(std::size_t depth);
    std::optional<RawValue> parse_dictionary(std::size_t depth);
    RawValue skip_other();

    // A dictionary key being read by `visit_dictionary`, kept between keys.
    std::string key_;
};

/// The bytes of every string element of the trailer's `ID` array,
/// concatenated (an empty array gives an empty string); nothing when the
/// trailer is not a dictionary or its last `ID` is not an array.
std::optional<std::string> trailer_id(const RawValue& trailer);

}  // namespace tarn
