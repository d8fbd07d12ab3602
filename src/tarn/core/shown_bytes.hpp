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
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            bits[b >> 6] |= std::uint64_t{1} << (b & 63);
        }
        count += bytes.size();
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
