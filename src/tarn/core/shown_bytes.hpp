#pragma once
/// Which byte values some shown text used, and how many bytes it showed.
/// Simple fonts map each byte on its own, so this is everything their checks
/// need, in a fixed size however long the text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarn {

struct ShownBytes {
    std::array<std::uint64_t, 4> bits{};
    /// Bytes shown, repeats included.
    std::size_t count = 0;

    void add(std::string_view bytes) {
        // Text mostly falls into one word, so a single accumulator would wait
        // on its previous update for every byte; four lanes of local words
        // (never `bits`, whose stores could alias the text) keep them apart.
        std::uint64_t lanes[4][4] = {};
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t n = bytes.size();
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const unsigned char b = p[i + lane];
                lanes[lane][b >> 6] |= std::uint64_t{1} << (b & 63);
            }
        }
        for (; i < n; ++i) lanes[0][p[i] >> 6] |= std::uint64_t{1} << (p[i] & 63);
        for (std::size_t w = 0; w < 4; ++w) bits[w] |= lanes[0][w] | lanes[1][w] | lanes[2][w] | lanes[3][w];
        count += n;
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

    static ShownBytes of(std::string_view bytes) {
        ShownBytes shown;
        shown.add(bytes);
        return shown;
    }
};

}  // namespace tarn
