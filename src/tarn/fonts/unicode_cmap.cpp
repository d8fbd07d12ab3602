/*
 * Parses the bfchar and bfrange sections of a ToUnicode CMap and answers lookups against the
 * result. UnicodeCmap::parse hands each accepted entry to Builder. Builder charges the entry's
 * codes against the mapping limit, appends its destination to one shared byte buffer and stores a
 * Definition with the last character split off and the UTF-16 state of the bytes before it saved.
 * Builder::finish sweeps the definitions into disjoint, ordered pieces, each naming the latest
 * definition covering it, and counts the mapped codes. find binary-searches the pieces, and
 * destination, maps_usable and maps_pua rebuild the advanced last character from the definition it
 * returns.
 */
#include "tarn/fonts/unicode_cmap.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "tarn/fonts/cmap.hpp"
#include "tarn/fonts/detail/cmap_token_stream.hpp"

namespace tarn {

namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
// The most codes one bfrange may span; also the cap at which an array's element index stops
// growing.
constexpr std::uint32_t kMaxRangeCodes = 65536;

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool is_private_use(std::uint32_t code_point) {
    return (code_point >= 0xE000 && code_point <= 0xF8FF) || (code_point >= 0xF0000 && code_point <= 0xFFFFD) ||
           (code_point >= 0x100000 && code_point <= 0x10FFFD);
}

// The big-endian 16-bit unit starting at byte i; callers keep i + 1 inside the view.
std::uint32_t unit_at(std::string_view bytes, std::size_t i) {
    return (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 8) | static_cast<unsigned char>(bytes[i + 1]);
}

void append_unit(std::string& out, std::uint32_t unit) {
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
    out.push_back(static_cast<char>(unit & 0xFF));
}

// Reads UTF-16 units one by one and remembers only what the checks need, so
// that a destination's fixed prefix is read once at parse time and each
// lookup feeds just the advanced last character.
struct Utf16State {
    // Turns false on a lone low surrogate or a high one not followed by a low one, and never turns
    // true again.
    bool valid = true;
    // Set by any decoded Private Use code point, even when the text is otherwise invalid.
    bool private_use = false;
    /// A high surrogate waiting for its low one, or 0.
    std::uint16_t pending_high = 0;

    // A waiting high surrogate followed by a non-low unit marks the text invalid, and that unit is
    // then judged on its own, so D800 0041 is invalid yet still reads U+0041.
    void feed(std::uint32_t unit) {
        if (pending_high != 0) {
            if (is_low_surrogate(unit)) {
                // E.g. D835 DFFF gives 0x10000 + (0x35 << 10) + 0x3FF = U+1D7FF.
                const std::uint32_t code_point = 0x10000 + ((pending_high - 0xD800u) << 10) + (unit - 0xDC00u);
                private_use = private_use || is_private_use(code_point);
                pending_high = 0;
                return;
            }
            valid = false;
            pending_high = 0;
        }
        if (is_high_surrogate(unit)) {
            pending_high = static_cast<std::uint16_t>(unit);
        } else if (is_low_surrogate(unit)) {
            valid = false;
        } else {
            private_use = private_use || is_private_use(unit);
        }
    }

    // Splits a code point above U+FFFF into its surrogate pair so it passes through feed like
    // stored units; U+1D800 becomes D836 DC00.
    void feed_code_point(std::uint32_t code_point) {
        if (code_point <= 0xFFFF) {
            feed(code_point);
        } else {
            feed(0xD800 + ((code_point - 0x10000) >> 10));
            feed(0xDC00 + ((code_point - 0x10000) & 0x3FF));
        }
    }

    bool complete() const { return valid && pending_high == 0; }
};

// A trailing odd byte is never fed, so the state covers whole units only.
Utf16State read_units(std::string_view bytes) {
    Utf16State state;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) state.feed(unit_at(bytes, i));
    return state;
}

// Byte count above the 32-bit value: the one-byte code 0x41 and the two-byte code 0x0041 are
// different keys, and codes of one length sort by value.
std::uint64_t key_of(const CmapCode& code) { return (std::uint64_t{code.bytes} << 32) | code.value; }

// Raw code bytes read big-endian; 0 or more than 4 bytes give no key, so such codes are never
// mapped.
std::optional<std::uint64_t> key_of(std::string_view code) {
    if (code.empty() || code.size() > 4) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : code) value = (value << 8) | static_cast<unsigned char>(c);
    return (std::uint64_t{code.size()} << 32) | value;
}

}  // namespace

// Collects definitions in reading order, charging each mapped code against
// the limit before it is kept, then flattens them into pieces.
struct UnicodeCmap::Builder {
    std::size_t limit = 0;
    // Running total of codes charged; it never exceeds limit.
    std::size_t charged = 0;
    UnicodeCmap cmap;

    // Tested as codes > limit - charged so the comparison cannot overflow; the reported count
    // saturates at the size_t maximum when charged + codes would wrap.
    PdfResult<void> charge(std::size_t codes) {
        if (codes > limit - charged) {
            const std::size_t actual = charged > std::numeric_limits<std::size_t>::max() - codes
                                           ? std::numeric_limits<std::size_t>::max()
                                           : charged + codes;
            return std::unexpected(PdfError(PdfError::UnicodeCmapMappingLimit{actual, limit}));
        }
        charged += codes;
        return {};
    }

    // Checks are made in order: empty, odd length, a final surrogate pair, then a final unit. E.g.
    // <0041D835DFFF> gives prefix <0041> and a Pair tail U+1D7FF, while <00410042> gives prefix
    // <0041> and a Unit tail 0x0042.
    void add(Key low, Key high, std::string_view destination) {
        // Out of reach of any input the loader accepts; checked so that the
        // narrow fields below can never wrap.
        if (destination.size() > std::numeric_limits<std::uint32_t>::max() ||
            cmap.definitions_.size() >= std::numeric_limits<std::uint32_t>::max())
            return;
        Definition definition;
        definition.low = low;
        definition.high = high;
        // Taken before the append below, so it points at this destination's first byte.
        definition.offset = cmap.destination_bytes_.size();
        definition.length = static_cast<std::uint32_t>(destination.size());
        std::string_view prefix;
        const std::size_t size = destination.size();
        if (size == 0) {
            definition.tail = Tail::Empty;
        } else if (size % 2 != 0) {
            definition.tail = Tail::OddByte;
            definition.tail_value = static_cast<unsigned char>(destination.back());
            prefix = destination.substr(0, size - 1);
        } else if (size >= 4 && is_high_surrogate(unit_at(destination, size - 4)) &&
                   is_low_surrogate(unit_at(destination, size - 2))) {
            definition.tail = Tail::Pair;
            definition.tail_value =
                0x10000 + ((unit_at(destination, size - 4) - 0xD800) << 10) + (unit_at(destination, size - 2) - 0xDC00);
            prefix = destination.substr(0, size - 4);
        } else {
            definition.tail = Tail::Unit;
            definition.tail_value = unit_at(destination, size - 2);
            prefix = destination.substr(0, size - 2);
        }
        // Only the prefix is scanned here; each lookup feeds its advanced tail on top of this
        // saved state.
        const Utf16State state = read_units(prefix);
        definition.prefix_valid = state.valid;
        definition.prefix_private_use = state.private_use;
        definition.prefix_pending_high = state.pending_high;
        cmap.destination_bytes_.append(destination);
        cmap.definitions_.push_back(definition);
    }

    // Each code goes to the latest definition holding it: a sweep over the
    // definitions' bounds with a heap of the open ones (latest on top),
    // O(n log n) however they overlap.
    std::optional<UnicodeCmap> finish() {
        // Every low and every high + 1 become bounds; between two consecutive bounds the set of
        // covering definitions cannot change, so each gap yields at most one piece.
        const std::vector<Definition>& definitions = cmap.definitions_;
        const std::size_t n = definitions.size();
        std::vector<std::uint32_t> by_low(n);
        std::vector<Key> bounds;
        bounds.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            by_low[i] = static_cast<std::uint32_t>(i);
            bounds.push_back(definitions[i].low);
            bounds.push_back(definitions[i].high + 1);
        }
        std::stable_sort(by_low.begin(), by_low.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return definitions[a].low < definitions[b].low; });
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

        std::vector<std::uint32_t> open;  // max-heap of definition indices
        std::size_t next = 0;
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const Key here = bounds[b];
            // A definition's low is always one of the bounds, so equality opens each definition
            // exactly once.
            while (next < n && definitions[by_low[next]].low == here) {
                open.push_back(by_low[next++]);
                std::push_heap(open.begin(), open.end());
            }
            // Closed definitions are dropped only when they reach the top; one buried under a
            // later open definition stays there, because only the top decides the winner.
            while (!open.empty() && definitions[open.front()].high < here) {
                std::pop_heap(open.begin(), open.end());
                open.pop_back();
            }
            // A gap no definition covers gets no piece, so find reports its codes as unmapped.
            if (open.empty()) continue;
            const std::uint32_t winner = open.front();
            const Key end = bounds[b + 1] - 1;
            // Extends the previous piece when the winner is the same and the codes are adjacent.
            // E.g. 0x10..0x1F followed by 0x14..0x15 gives bounds 0x10, 0x14, 0x16 and 0x20, and
            // the pieces 0x10..0x13 (first), 0x14..0x15 (second) and 0x16..0x1F (first).
            if (!cmap.pieces_.empty() && cmap.pieces_.back().definition == winner &&
                cmap.pieces_.back().end + 1 == here)
                cmap.pieces_.back().end = end;
            else
                cmap.pieces_.push_back({here, end, winner});
        }

        // Pieces are not trimmed here, so find repeats the U+10FFFF check on every lookup.
        for (const Piece& piece : cmap.pieces_) {
            const Definition& definition = definitions[piece.definition];
            const auto first = static_cast<std::uint32_t>(piece.start - definition.low);
            auto last = static_cast<std::uint32_t>(piece.end - definition.low);
            if (definition.tail == Tail::Unit || definition.tail == Tail::Pair) {
                // Even the piece's first advance would pass U+10FFFF, so none of its codes counts.
                if (definition.tail_value + first > kMaxCodePoint) continue;
                // E.g. a tail of U+10FFFE over advances 0..5 counts only advances 0 and 1.
                last = std::min(last, kMaxCodePoint - definition.tail_value);
                // Only a single-unit destination can equal a reserved unit; for each reserved r
                // the advance r - tail_value must fall in this piece. E.g. <FFFC> over advances
                // 0..3 reaches 0xFFFE at advance 2.
                if (definition.tail == Tail::Unit && definition.length == 2) {
                    for (const std::uint32_t reserved : {0x0000u, 0xFEFFu, 0xFFFEu}) {
                        if (reserved >= definition.tail_value && reserved - definition.tail_value >= first &&
                            reserved - definition.tail_value <= last)
                            cmap.has_reserved_values_ = true;
                    }
                }
            }
            cmap.mapping_count_ += last - first + 1;
        }
        // A CMap that maps no code is reported as no value, not as an error.
        if (cmap.mapping_count_ == 0) return std::nullopt;
        return std::move(cmap);
    }
};

namespace {

struct CodeRange {
    CmapCode low;
    std::uint32_t codes = 0;
};

// Two codes of one length, low <= high, at most 65,536 apart.
std::optional<CodeRange> code_range(std::string_view low_token, std::string_view high_token) {
    const auto low = parse_cmap_code(low_token);
    const auto high = parse_cmap_code(high_token);
    if (!low || !high || low->bytes != high->bytes || high->value < low->value) return std::nullopt;
    // Counted in 64 bits so a 4-byte range from 0 to 0xFFFFFFFF cannot wrap before the size check.
    const std::uint64_t codes = std::uint64_t{high->value} - low->value + 1;
    if (codes > kMaxRangeCodes) return std::nullopt;
    return CodeRange{*low, static_cast<std::uint32_t>(codes)};
}

}  // namespace

PdfResult<std::optional<UnicodeCmap>> UnicodeCmap::parse(std::string_view bytes, const SafetyLimits& limits) {
    Builder builder;
    builder.limit = limits.max_unicode_cmap_mappings;
    detail::CmapTokenStream tokens(bytes);

    // Reads `count` pairs; false when the tokens ran out.
    auto read_chars = [&](std::uint32_t count) -> PdfResult<bool> {
        for (std::uint32_t read = 0; read < count; ++read) {
            const auto source = tokens.next();
            const auto target = tokens.next();
            // A missing target means the tokens are exhausted: the pair is dropped and the scan
            // stops.
            if (!target) return false;
            const auto code = parse_cmap_code(*source);
            const auto destination = parse_cmap_bytes(*target);
            // Skipped entries are never charged.
            if (!code || !destination) continue;
            // Charged before adding, so an entry that goes over the limit stores nothing.
            if (auto charged = builder.charge(1); !charged) return std::unexpected(charged.error());
            builder.add(key_of(*code), key_of(*code), *destination);
        }
        return true;
    };

    // Reads `count` triples; false when the tokens ran out. An array left
    // open at the end of the text keeps the elements it has.
    auto read_ranges = [&](std::uint32_t count) -> PdfResult<bool> {
        for (std::uint32_t read = 0; read < count; ++read) {
            const auto low = tokens.next();
            const auto high = tokens.next();
            const auto target = tokens.next();
            if (!target) return false;
            const auto range = code_range(*low, *high);
            if (*target != "[") {
                const auto destination = parse_cmap_bytes(*target);
                if (!range || !destination) continue;
                if (auto charged = builder.charge(range->codes); !charged) return std::unexpected(charged.error());
                const Key first = key_of(range->low);
                // Keys of one length are contiguous in their low 32 bits, so the first key plus
                // count - 1 is the high code.
                builder.add(first, first + (range->codes - 1), *destination);
                continue;
            }
            // The advance of the next element: element k maps low + k.
            std::uint32_t index = 0;
            for (;;) {
                const auto element = tokens.next();
                if (!element) return false;
                if (*element == "]") break;
                // Elements are consumed even when the range is invalid or exhausted, so the scan
                // resumes after the closing bracket.
                if (range && index < range->codes) {
                    if (const auto destination = parse_cmap_bytes(*element)) {
                        if (auto charged = builder.charge(1); !charged) return std::unexpected(charged.error());
                        const Key code = key_of(range->low) + index;
                        builder.add(code, code, *destination);
                    }
                }
                // Saturates at 65,536 so a very long array cannot wrap index back into the range.
                if (index < kMaxRangeCodes) ++index;
            }
        }
        return true;
    };

    auto token = tokens.next();
    while (token) {
        const auto count = parse_cmap_integer(*token);
        if (!count) {
            token = tokens.next();
            continue;
        }
        // E.g. in "2 3 beginbfchar" the token after 2 is 3, which becomes the candidate count, so
        // 3 pairs are read.
        const auto following = tokens.next();
        if (!following) break;
        PdfResult<bool> more = true;
        if (*following == "beginbfchar") {
            more = read_chars(*count);
        } else if (*following == "beginbfrange") {
            more = read_ranges(*count);
        } else {
            // The next token may itself be the count of a section.
            token = following;
            continue;
        }
        // A limit error aborts the parse; false means the tokens ran out, and what was collected
        // is still finished.
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        token = tokens.next();
    }
    return builder.finish();
}

std::optional<std::pair<const UnicodeCmap::Definition*, std::uint32_t>> UnicodeCmap::find(
    std::string_view code) const {
    // Takes the last piece starting at or before the key; the key is mapped only if it also lies
    // at or before that piece's end. The advance is under 65,536 because ranges are capped.
    const auto key = key_of(code);
    if (!key) return std::nullopt;
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), *key,
                               [](Key value, const Piece& piece) { return value < piece.start; });
    if (it == pieces_.begin()) return std::nullopt;
    --it;
    if (*key > it->end) return std::nullopt;
    const Definition& definition = definitions_[it->definition];
    const auto advance = static_cast<std::uint32_t>(*key - definition.low);
    if ((definition.tail == Tail::Unit || definition.tail == Tail::Pair) &&
        definition.tail_value + advance > kMaxCodePoint)
        return std::nullopt;
    return std::pair(&definition, advance);
}

std::optional<std::string> UnicodeCmap::destination(std::string_view code) const {
    const auto found = find(code);
    if (!found) return std::nullopt;
    const auto& [definition, advance] = *found;
    const std::string_view base(destination_bytes_.data() + definition->offset, definition->length);
    switch (definition->tail) {
        case Tail::Empty:
            return std::string();
        case Tail::OddByte: {
            std::string out(base);
            // Only the last byte moves, modulo 256: <0041FF> at advance 2 ends in 0x01.
            out.back() = static_cast<char>((definition->tail_value + advance) & 0xFF);
            return out;
        }
        case Tail::Unit:
        case Tail::Pair: {
            // Drops the stored last character and appends the advanced one: <00FF> at advance 1
            // becomes <0100>, and a Pair tail U+1D7FF at advance 1 becomes D836 DC00.
            std::string out(base.substr(0, base.size() - (definition->tail == Tail::Unit ? 2 : 4)));
            const std::uint32_t code_point = definition->tail_value + advance;
            if (code_point <= 0xFFFF) {
                append_unit(out, code_point);
            } else {
                append_unit(out, 0xD800 + ((code_point - 0x10000) >> 10));
                append_unit(out, 0xDC00 + ((code_point - 0x10000) & 0x3FF));
            }
            return out;
        }
    }
    return std::nullopt;
}

bool UnicodeCmap::maps_usable(std::string_view code) const {
    const auto found = find(code);
    if (!found) return false;
    const auto& [definition, advance] = *found;
    // An empty or odd-length destination can never be valid UTF-16.
    if (definition->tail == Tail::Empty || definition->tail == Tail::OddByte) return false;
    // With the prefix's saved state restored, a prefix ending in a lone high surrogate is
    // completed by a low-surrogate tail, and an earlier invalid unit still fails.
    Utf16State state{definition->prefix_valid, definition->prefix_private_use, definition->prefix_pending_high};
    state.feed_code_point(definition->tail_value + advance);
    return state.complete();
}

bool UnicodeCmap::maps_pua(std::string_view code) const {
    const auto found = find(code);
    if (!found) return false;
    const auto& [definition, advance] = *found;
    if (definition->tail == Tail::Empty) return false;
    // The odd last byte is passed over, so only the prefix can hold a Private Use code point.
    if (definition->tail == Tail::OddByte) return definition->prefix_private_use;
    Utf16State state{definition->prefix_valid, definition->prefix_private_use, definition->prefix_pending_high};
    state.feed_code_point(definition->tail_value + advance);
    return state.private_use;
}

bool valid_unicode_bytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    return read_units(bytes).complete();
}

}  // namespace tarn
