#pragma once
/// ToUnicode CMaps: the reader of their text and the questions the Unicode
/// checks ask of a code's destination.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"

namespace tarn {

/// A ToUnicode CMap: source codes (1 to 4 bytes) to destinations (bytes
/// meant as UTF-16BE). A plain value, cheap to move and safe to share
/// read-only between threads.
///
/// Reading: the text is cut into tokens as `cmap_tokens` does. A count
/// followed by `beginbfchar` reads that many pairs (code, hexadecimal
/// destination); by `beginbfrange` that many triples (low, high, hexadecimal
/// destination or `[` array of hexadecimal destinations `]`); never more
/// than the tokens left allow. An entry whose codes are not valid codes of
/// one length with low <= high, whose range spans more than 65,536 codes or
/// whose destination is no hexadecimal string is skipped; in an array, a
/// code whose element is no hexadecimal string stays unmapped, codes beyond
/// the array's end stay unmapped and elements beyond `high` are ignored.
/// Every other token is ignored.
///
/// Overlaps: a later definition of a code, of either kind, replaces an
/// earlier one, as in a map filled in reading order.
///
/// Range increments: the destination of `low + k` is the range's destination
/// with its last character advanced by k code points. The last character is
/// the final surrogate pair when the destination ends with one, else the
/// final 16-bit unit, so `<00FF>` is followed by `<0100>` and `<D835DFFF>`
/// by `<D836DC00>`; a unit advanced past U+FFFF becomes a surrogate pair.
/// Codes whose advanced character would lie beyond U+10FFFF are unmapped.
/// A destination of odd length has no UTF-16 character to advance and gets
/// its last byte advanced modulo 256 (it is never usable either way).
///
/// Storage: a range is kept as one entry however many codes it covers;
/// lookups find the definition that holds a code by binary search over
/// disjoint pieces and compute the destination.
class UnicodeCmap {
public:
    /// Nothing when the text yields no mapped code (malformed). Every code
    /// an accepted entry maps counts against
    /// `limits.max_unicode_cmap_mappings` before anything is stored (a range
    /// counts each code it spans, an array each code given a hexadecimal
    /// element); going over it is `UnicodeCmapMappingLimit` with the count
    /// reached and the limit.
    static PdfResult<std::optional<UnicodeCmap>> parse(std::string_view bytes, const SafetyLimits& limits);

    /// The destination of a code (its bytes, 1 to 4 of them), if mapped.
    std::optional<std::string> destination(std::string_view code) const;
    /// Mapped, and the destination passes `valid_unicode_bytes`.
    bool maps_usable(std::string_view code) const;
    /// Mapped, and the destination holds a code point of a Private Use Area
    /// (U+E000..U+F8FF, U+F0000..U+FFFFD, U+100000..U+10FFFD; surrogate
    /// pairs decoded, unpaired surrogates and an odd last byte passed over).
    bool maps_pua(std::string_view code) const;
    /// Some mapped code's destination is exactly one of the units 0x0000,
    /// 0xFEFF or 0xFFFE (codes whose definition was replaced do not count).
    bool has_reserved_values() const { return has_reserved_values_; }
    /// The number of mapped codes, each counted once.
    std::size_t mapping_count() const { return mapping_count_; }

private:
    /// Codes as one ordered key: the code length above the 32-bit value,
    /// so codes of different lengths never meet.
    using Key = std::uint64_t;
    enum class Tail : std::uint8_t {
        /// No bytes: nothing to advance.
        Empty,
        /// Odd length: the last byte advances, modulo 256.
        OddByte,
        /// The last 16-bit unit advances as a code point.
        Unit,
        /// The final surrogate pair advances as a code point.
        Pair,
    };
    /// Codes `low` to `high` map to the destination advanced by
    /// `code - low`. What the bytes before the last character hold is read
    /// once here, so that a lookup never rescans a long destination.
    struct Definition {
        Key low = 0;
        Key high = 0;
        std::size_t offset = 0;  // into destination_bytes_
        std::uint32_t length = 0;
        /// Unit, Pair: the last character's code point; OddByte: the last byte.
        std::uint32_t tail_value = 0;
        Tail tail = Tail::Empty;
        /// The units before the last character: no unpaired low surrogate
        /// among them, a high surrogate left waiting at their end (or 0),
        /// and whether they hold a Private Use code point.
        bool prefix_valid = true;
        bool prefix_private_use = false;
        std::uint16_t prefix_pending_high = 0;
    };
    /// Codes `start` to `end` take their destination from `definition`, the
    /// latest definition holding them.
    struct Piece {
        Key start = 0;
        Key end = 0;
        std::uint32_t definition = 0;
    };
    struct Builder;

    UnicodeCmap() = default;
    /// The definition and advance of a mapped code; nothing when unmapped.
    std::optional<std::pair<const Definition*, std::uint32_t>> find(std::string_view code) const;

    std::vector<Definition> definitions_;
    std::string destination_bytes_;
    /// Disjoint and ordered by `start`.
    std::vector<Piece> pieces_;
    bool has_reserved_values_ = false;
    std::size_t mapping_count_ = 0;
};

/// Non-empty, of even length, and valid UTF-16BE: every high surrogate is
/// followed by a low one and no low surrogate stands alone.
bool valid_unicode_bytes(std::string_view bytes);

}  // namespace tarn
