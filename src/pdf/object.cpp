/*
 * Stores dictionary entries in insertion order and speeds up key lookups with two structures kept
 * in step with the entries. The first is a 64-bit mask with one hashed bit per key, which rejects
 * most absent keys at once. The second, from kIndexThreshold entries on, is a vector of entry
 * positions sorted by key for binary search. set, erase and from_pairs each patch or rebuild both,
 * and copying deep-copies the index. The file also names object types, reads numbers and
 * dictionaries out of objects, and renders objects as PDF-like debug text down to a depth limit.
 */
#include "pdf/object.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarn::pdf {

namespace {
// Below this size a linear scan beats maintaining an index.
constexpr std::size_t kIndexThreshold = 16;

}  // namespace

// Length and first, second and last bytes mixed by one multiplication, the
// top six bits of which pick the bit.
std::uint64_t Dictionary::key_bit(std::string_view key) {
    // An empty key leaves h at 0 and so maps to bit 0. A collision only lets a lookup through to
    // the real key comparison, because a set bit means the key may be present.
    std::uint32_t h = static_cast<std::uint32_t>(key.size());
    if (!key.empty()) {
        h = h * 31 + static_cast<unsigned char>(key.front());
        h = h * 31 + static_cast<unsigned char>(key.back());
        if (key.size() > 2) h = h * 31 + static_cast<unsigned char>(key[1]);
    }
    h *= 0x9E3779B1u;
    // h >> 26 keeps the top six bits, 0 to 63, which is always a valid shift for a 64-bit word.
    return std::uint64_t{1} << (h >> 26);
}

// The index lives behind a unique_ptr, so it is copied into a fresh vector. Its positions stay
// valid because the entries are copied in the same order.
Dictionary::Dictionary(const Dictionary& other)
    : entries_(other.entries_),
      index_(other.index_ ? std::make_unique<std::vector<std::uint32_t>>(*other.index_) : nullptr),
      key_bits_(other.key_bits_) {}
Dictionary::Dictionary(Dictionary&&) noexcept = default;
// Builds the full copy first and then moves it in, so a copy that throws leaves this dictionary
// unchanged.
Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) *this = Dictionary(other);
    return *this;
}
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

std::size_t Dictionary::size() const { return entries_.size(); }

std::optional<std::size_t> Dictionary::find(std::string_view key) const {
    // A clear bit proves the key is absent, so most misses skip both the scan and the binary
    // search.
    if ((key_bits_ & key_bit(key)) == 0) return std::nullopt;
    if (!index_) {
        // Length and first byte rule out nearly every other key before the
        // bytes are compared.
        const std::size_t size = key.size();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::string& k = entries_[i].key;
            if (k.size() == size && (size == 0 || (k[0] == key[0] && std::memcmp(k.data(), key.data(), size) == 0)))
                return i;
        }
        return std::nullopt;
    }
    // index_ lists every entry position ordered by key, so lower_bound lands on the only place the
    // key can be.
    auto it = std::lower_bound(index_->begin(), index_->end(), key,
                               [this](std::uint32_t pos, std::string_view k) {
                                   return std::string_view(entries_[pos].key) < k;
                               });
    if (it != index_->end() && entries_[*it].key == key) return *it;
    return std::nullopt;
}

const Object* Dictionary::get(std::string_view key) const {
    auto pos = find(key);
    return pos ? &entries_[*pos].value : nullptr;
}

Object* Dictionary::get(std::string_view key) {
    auto pos = find(key);
    return pos ? &entries_[*pos].value : nullptr;
}

// Small dictionaries drop the index and go back to the linear scan; otherwise positions 0 to n-1
// are sorted by key.
void Dictionary::rebuild_index() {
    index_.reset();
    if (entries_.size() < kIndexThreshold) return;
    index_ = std::make_unique<std::vector<std::uint32_t>>(entries_.size());
    auto& index = *index_;
    for (std::size_t i = 0; i < entries_.size(); ++i) index[i] = static_cast<std::uint32_t>(i);
    std::sort(index.begin(), index.end(), [this](std::uint32_t a, std::uint32_t b) {
        return entries_[a].key < entries_[b].key;
    });
}

// Recomputed from scratch because keys can share a bit: clearing one key's bit could hide another
// key that hashes to the same bit.
void Dictionary::rebuild_key_bits() {
    key_bits_ = 0;
    for (const auto& entry : entries_) key_bits_ |= key_bit(entry.key);
}

// An existing key keeps its position and takes the new value, so entry order records each key's
// first appearance. A new key is appended.
void Dictionary::set(std::string key, Object value) {
    if (auto pos = find(key)) {
        entries_[*pos].value = std::move(value);
        return;
    }
    key_bits_ |= key_bit(key);
    entries_.push_back(DictEntry{std::move(key), std::move(value)});
    if (index_ || entries_.size() >= kIndexThreshold) {
        // Insert the new position into the sorted index (or build it once the
        // dictionary crosses the threshold).
        if (!index_) {
            rebuild_index();
        } else {
            auto pos = static_cast<std::uint32_t>(entries_.size() - 1);
            // The new key is not yet in the index, so lower_bound by key gives its sorted slot.
            // Passing pos itself lets one comparator serve both arguments.
            auto it = std::lower_bound(index_->begin(), index_->end(), pos,
                                       [this](std::uint32_t a, std::uint32_t b) {
                                           return entries_[a].key < entries_[b].key;
                                       });
            index_->insert(it, pos);
        }
    }
}

bool Dictionary::erase(std::string_view key) {
    auto pos = find(key);
    if (!pos) return false;
    // Erasing shifts every later position down by one, so the index is rebuilt rather than
    // patched. The key bits are rebuilt too, since another key may share the erased key's bit.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*pos));
    rebuild_index();
    rebuild_key_bits();
    return true;
}

// On both paths, a duplicate key keeps the position of its first occurrence and the value of its
// last.
Dictionary Dictionary::from_pairs(std::vector<DictEntry> pairs) {
    Dictionary d;
    if (pairs.size() < kIndexThreshold) {
        // Keys are nearly always distinct: then the pairs are the entries.
        bool distinct = true;
        // With fewer than 16 pairs, this pairwise check costs at most 105 key comparisons.
        for (std::size_t i = 1; i < pairs.size() && distinct; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (pairs[j].key == pairs[i].key) {
                    distinct = false;
                    break;
                }
        if (distinct) {
            d.entries_ = std::move(pairs);
            d.rebuild_key_bits();
            return d;
        }
        d.entries_.reserve(pairs.size());
        // set applies the first-position, last-value rule to the duplicates.
        for (auto& p : pairs) d.set(std::move(p.key), std::move(p.value));
        return d;
    }
    // Large input: find the first position of each key and the last value in
    // one sort instead of quadratic lookups.
    std::vector<std::uint32_t> order(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // stable_sort keeps equal keys in input order, so in each group order[i] is the first
    // occurrence and order[j] the last.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return pairs[a].key < pairs[b].key;
    });
    // keep[i] true for the first occurrence; its value comes from the last.
    std::vector<std::int64_t> take_from(pairs.size(), -1);
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && pairs[order[j + 1]].key == pairs[order[i]].key) ++j;
        // For [(A,1),(B,2),(A,3)], order is 0,2,1 and take_from becomes [2,1,-1], so the result is
        // (A,3),(B,2).
        take_from[order[i]] = order[j];
        i = j + 1;
    }
    d.entries_.reserve(order.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (take_from[i] < 0) continue;
        auto src = static_cast<std::size_t>(take_from[i]);
        d.entries_.push_back(DictEntry{std::move(pairs[i].key), std::move(pairs[src].value)});
    }
    // rebuild_index drops the index again if removing duplicates brought the count below the
    // threshold.
    d.rebuild_index();
    d.rebuild_key_bits();
    return d;
}

// Compares entries in order, so the same contents inserted in different orders compare unequal.
// The index and key bits are derived data and are ignored.
bool operator==(const Dictionary& a, const Dictionary& b) { return a.entries_ == b.entries_; }

const char* object_type_name(ObjectType type) {
    switch (type) {
    case ObjectType::Null: return "null";
    case ObjectType::Boolean: return "boolean";
    case ObjectType::Integer: return "integer";
    case ObjectType::Real: return "real";
    case ObjectType::Name: return "name";
    case ObjectType::String: return "string";
    case ObjectType::Array: return "array";
    case ObjectType::Dictionary: return "dictionary";
    case ObjectType::Stream: return "stream";
    case ObjectType::Reference: return "reference";
    }
    // Reached only for values outside the enumerators.
    return "unknown";
}

// A stream answers with its own dictionary, so callers can read keys from either kind alike.
const Dictionary* Object::dictionary_based() const {
    if (auto d = as_dictionary()) return d;
    if (auto s = as_stream()) return &s->dict;
    return nullptr;
}

// Integers and reals both come back as double; every other type gives nullopt.
std::optional<double> Object::number() const {
    if (auto i = as_integer()) return static_cast<double>(*i);
    if (auto r = as_real()) return static_cast<double>(*r);
    return std::nullopt;
}

namespace {

// Byte 10 becomes "\012" and 0xFF becomes "\377"; the eight-byte buffer holds those four
// characters plus the terminator.
void append_escaped(std::string& out, std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// depth drops by one per nesting level, and any value reached below zero prints "...". With
// max_depth 0, [1 2] renders "[... ...]", while a top-level scalar still prints in full.
void render(const Object& o, int depth, std::string& out) {
    if (depth < 0) {
        out += "...";
        return;
    }
    switch (o.type()) {
    case ObjectType::Null: out += "null"; break;
    case ObjectType::Boolean: out += *o.as_bool() ? "true" : "false"; break;
    case ObjectType::Integer: out += std::to_string(*o.as_integer()); break;
    case ObjectType::Real: {
        char buf[64];
        // %g keeps at most six significant digits, so this output is for reading, not for
        // recovering the exact value.
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(*o.as_real()));
        out += buf;
        break;
    }
    case ObjectType::Name: out += '/'; out += o.as_name()->bytes; break;
    case ObjectType::String: {
        const auto& s = *o.as_string();
        if (s.hex) {
            static const char* digits = "0123456789ABCDEF";
            out += '<';
            for (unsigned char c : s.bytes) {
                out += digits[c >> 4];
                out += digits[c & 15];
            }
            out += '>';
        } else {
            out += '(';
            append_escaped(out, s.bytes);
            out += ')';
        }
        break;
    }
    case ObjectType::Array: {
        out += '[';
        bool first = true;
        for (const auto& e : *o.as_array()) {
            if (!first) out += ' ';
            first = false;
            render(e, depth - 1, out);
        }
        out += ']';
        break;
    }
    case ObjectType::Dictionary:
    case ObjectType::Stream: {
        out += "<<";
        // Entries print in insertion order as "/Key value" with nothing between them, for example
        // "<</A 1/B 2>>". A stream then appends its data length.
        for (const auto& e : o.dictionary_based()->entries()) {
            out += '/';
            out += e.key;
            out += ' ';
            render(e.value, depth - 1, out);
        }
        out += ">>";
        if (auto s = o.as_stream()) out += " stream(" + std::to_string(s->data.size()) + ")";
        break;
    }
    case ObjectType::Reference: {
        auto r = *o.as_reference();
        out += std::to_string(r.number) + " " + std::to_string(r.generation) + " R";
        break;
    }
    }
}

}  // namespace

std::string to_debug_string(const Object& object, int max_depth) {
    std::string out;
    render(object, max_depth, out);
    return out;
}

}  // namespace tarn::pdf
