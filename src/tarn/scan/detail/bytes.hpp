#pragma once
// Small byte-search and arithmetic helpers of the raw scanner.

#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace tarn::detail {

/// The first occurrence of `needle` at or after `from`. memmem is linear and
/// fast on long inputs, which matters for the keyword passes over big files.
inline std::optional<std::size_t> find_bytes(std::string_view haystack, std::string_view needle,
                                             std::size_t from) {
    if (from > haystack.size() || haystack.size() - from < needle.size()) return std::nullopt;
    const void* hit = ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    if (hit == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
}

inline std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

inline std::size_t saturating_mul(std::size_t a, std::size_t b) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return std::numeric_limits<std::size_t>::max();
    return a * b;
}

}  // namespace tarn::detail
