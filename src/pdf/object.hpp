#pragma once
/// The PDF value model: null, boolean, integer, real, name, string, array,
/// dictionary, stream and reference, each remembering where it was read.
///
/// Lifetime rule: a `Stream`'s `data` is a view into memory owned by the
/// `Document` it was loaded into (the input buffer, or a decrypted copy the
/// document keeps). Use streams only while their document is alive.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarn::pdf {

/// Identifies an indirect object: ordered by number, then generation.
struct ObjectId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
};

struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};

struct Name {
    std::string bytes;
    friend bool operator==(const Name&, const Name&) = default;
};

struct String {
    std::string bytes;
    /// True when written as <hex>, false for (literal).
    bool hex = false;
    friend bool operator==(const String&, const String&) = default;
};

struct Reference {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    ObjectId id() const { return {number, generation}; }
    friend bool operator==(const Reference&, const Reference&) = default;
};

class Object;
struct DictEntry;

using Array = std::vector<Object>;

/// Byte keys in insertion order. A repeated key keeps its first position and
/// takes the later value. Lookups are linear for small dictionaries and go
/// through a sorted index for large ones, so hostile dictionaries with many
/// keys stay O(n log n) to build.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(const Dictionary&);
    Dictionary(Dictionary&&) noexcept;
    Dictionary& operator=(const Dictionary&);
    Dictionary& operator=(Dictionary&&) noexcept;
    ~Dictionary();

    /// Value for `key`, or nullptr when absent. A stored null is returned as
    /// a null object, not as absence.
    const Object* get(std::string_view key) const;
    Object* get(std::string_view key);
    bool contains(std::string_view key) const { return get(key) != nullptr; }

    /// Inserts or replaces (keeping the first position).
    void set(std::string key, Object value);
    /// Removes the key; returns whether it was present.
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const std::vector<DictEntry>& entries() const { return entries_; }
    /// One bit per key (`key_bit`): a key whose bit is clear here is absent.
    std::uint64_t key_bits() const { return key_bits_; }
    /// The bit `key_bits` sets for `key`: a hash of its bytes, so several
    /// keys share each bit.
    static std::uint64_t key_bit(std::string_view key);

    /// Builds from parsed pairs in file order, applying the repeated-key rule.
    static Dictionary from_pairs(std::vector<DictEntry> pairs);

    friend bool operator==(const Dictionary&, const Dictionary&);

private:
    void rebuild_index();
    void rebuild_key_bits();
    std::optional<std::size_t> find(std::string_view key) const;

    std::vector<DictEntry> entries_;
    // Positions into entries_ sorted by key; only kept for large
    // dictionaries, so most dictionaries pay one pointer for it.
    std::unique_ptr<std::vector<std::uint32_t>> index_;
    // One bit per key, chosen by a hash of the key: a key whose bit is clear
    // is absent. Whole-document walks mostly ask for keys a dictionary does
    // not have, and this answers them without reading any entry.
    std::uint64_t key_bits_ = 0;
};

struct Stream {
    Dictionary dict;
    /// Stored (undecoded, but decrypted) bytes; a view owned by the document.
    std::string_view data;
    /// Offset of the first data byte in the loaded buffer (0 for streams
    /// whose data was copied, e.g. after decryption keeps the original offset).
    std::uint64_t data_offset = 0;
    friend bool operator==(const Stream& a, const Stream& b);
};

enum class ObjectType : std::uint8_t {
    Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Stream, Reference
};

const char* object_type_name(ObjectType type);

class Object {
public:
    using Value = std::variant<Null, bool, std::int64_t, float, Name, String, Array,
                               Dictionary, Stream, Reference>;

    Object() = default;
    template <typename T>
        requires std::is_constructible_v<Value, T&&>
    Object(T&& value, std::uint64_t offset = 0)  // NOLINT: implicit by design
        : value_(std::forward<T>(value)), offset_(offset) {}

    ObjectType type() const { return static_cast<ObjectType>(value_.index()); }
    const Value& value() const { return value_; }
    Value& value() { return value_; }
    /// Byte offset where the value starts in the buffer it was parsed from
    /// (for objects from object streams: the offset inside the decoded data).
    std::uint64_t offset() const { return offset_; }
    void set_offset(std::uint64_t offset) { offset_ = offset; }

    bool is_null() const { return type() == ObjectType::Null; }
    bool is_bool() const { return type() == ObjectType::Boolean; }
    bool is_integer() const { return type() == ObjectType::Integer; }
    bool is_real() const { return type() == ObjectType::Real; }
    bool is_number() const { return is_integer() || is_real(); }
    bool is_name() const { return type() == ObjectType::Name; }
    bool is_name(std::string_view name) const { return is_name() && as_name()->bytes == name; }
    bool is_string() const { return type() == ObjectType::String; }
    bool is_array() const { return type() == ObjectType::Array; }
    bool is_dictionary() const { return type() == ObjectType::Dictionary; }
    bool is_stream() const { return type() == ObjectType::Stream; }
    bool is_reference() const { return type() == ObjectType::Reference; }

    const bool* as_bool() const { return std::get_if<bool>(&value_); }
    const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&value_); }
    const float* as_real() const { return std::get_if<float>(&value_); }
    const Name* as_name() const { return std::get_if<Name>(&value_); }
    const String* as_string() const { return std::get_if<String>(&value_); }
    const Array* as_array() const { return std::get_if<Array>(&value_); }
    Array* as_array() { return std::get_if<Array>(&value_); }
    const Dictionary* as_dictionary() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* as_dictionary() { return std::get_if<Dictionary>(&value_); }
    const Stream* as_stream() const { return std::get_if<Stream>(&value_); }
    Stream* as_stream() { return std::get_if<Stream>(&value_); }
    const Reference* as_reference() const { return std::get_if<Reference>(&value_); }

    /// The dictionary of a dictionary or of a stream; nullptr otherwise.
    const Dictionary* dictionary_based() const;
    /// Integers converted, reals widened; nothing for other kinds.
    std::optional<double> number() const;

    /// Values compare equal regardless of where they were read.
    friend bool operator==(const Object& a, const Object& b) { return a.value_ == b.value_; }

private:
    Value value_;
    std::uint64_t offset_ = 0;
};

struct DictEntry {
    std::string key;
    Object value;
    friend bool operator==(const DictEntry&, const DictEntry&) = default;
};

inline bool operator==(const Stream& a, const Stream& b) {
    return a.dict == b.dict && a.data == b.data;
}

/// Compact PDF-syntax rendering for tools and test diagnostics (not the
/// validator's message texts). Nested containers deeper than `max_depth`
/// print as "...".
std::string to_debug_string(const Object& object, int max_depth = 8);

}  // namespace tarn::pdf
