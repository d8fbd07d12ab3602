#pragma once
/// Which byte values some shown text used, and how many bytes it showed.
/// Simple fonts map each byte on its own, so this is everything their checks
/// need, in a fixed size however long the text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn {

struct ShownBytes {
    std::array<std::uint64_t, 4> bits{};
    /// Bytes shown, repeats included.
    std::size_t count = 0;

    void add(std::string_view bytes) {
        // One flag byte per value: the stores do not depend on each other,
        // whereas setting bits would wait on the previous update of the same
        // word for nearly every byte of text. The flags then fold into words.
        alignas(16) unsigned char seen[256];
        clear(seen);
        flag(seen, bytes);
        add_flags(seen);
        count += bytes.size();
    }
    /// Sets the flag byte (in a zeroed, 16-byte aligned table of 256) of
    /// every value in `bytes`; `add_flags` takes the table in. Text shown in
    /// many short strings is flagged string by string and folded once.
    static void flag(unsigned char* flags, std::string_view bytes) {
        // Eight bytes are loaded before any flag is stored: the stores could
        // otherwise alias the text and force a reload after each. A byte load
        // and a store per byte is the least this can be.
        const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t size = bytes.size();
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            const unsigned b0 = text[i], b1 = text[i + 1], b2 = text[i + 2], b3 = text[i + 3];
            const unsigned b4 = text[i + 4], b5 = text[i + 5], b6 = text[i + 6], b7 = text[i + 7];
            flags[b0] = 1;
            flags[b1] = 1;
            flags[b2] = 1;
            flags[b3] = 1;
            flags[b4] = 1;
            flags[b5] = 1;
            flags[b6] = 1;
            flags[b7] = 1;
        }
        for (; i < size; ++i) flags[text[i]] = 1;
    }
    void add_flags(const unsigned char* flags) {
        for (std::size_t w = 0; w < 4; ++w) bits[w] |= fold(flags + w * 64);
    }
    void merge(const ShownBytes& other) {
        for (std::size_t i = 0; i < bits.size(); ++i) bits[i] |= other.bits[i];
        count += other.count;
    }
    bool contains(unsigned char b) const { return (bits[b >> 6] >> (b & 63)) & 1u; }
    bool empty() const { return count == 0; }
    std::array<bool, 256> flags() const {
        std::array<bool, 256> seen{};
        for (std::size_t b = 0; b < 256; ++b) seen[b] = contains(static_cast<unsigned char>(b));
        return seen;
    }

    // Zeroes the flag table with plain vector stores (a 256-byte memset
    // becomes a string instruction whose start-up costs more than the text).
    static void clear(unsigned char* flags) {
#if defined(__SSE2__)
        // Written out, since a loop of zero stores is turned back into one.
        const auto store = [flags]<std::size_t... K>(std::index_sequence<K...>) {
            (_mm_store_si128(reinterpret_cast<__m128i*>(flags + K * 16), _mm_setzero_si128()), ...);
        };
        store(std::make_index_sequence<16>{});
#else
        for (std::size_t i = 0; i < 256; ++i) flags[i] = 0;
#endif
    }

    // Sixty-four flag bytes (0 or 1) as the bits of a word, lowest first.
    static std::uint64_t fold(const unsigned char* flags) {
#if defined(__SSE2__)
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(flags + k * 16));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_setzero_si128())));
            word |= std::uint64_t{mask} << (k * 16);
        }
        return word;
#else
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 64; ++i) word |= std::uint64_t{flags[i]} << i;
        return word;
#endif
    }

    static ShownBytes of(std::string_view bytes) {
        ShownBytes shown;
        shown.add(bytes);
        return shown;
    }
};

}  // namespace tarn
