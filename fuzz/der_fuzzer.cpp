// Reads the input as a signature container, then walks every DER element it
// holds with an explicit stack, as far as the nesting bound allows.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/syntax/der.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)tarn::read_signed_data(bytes);
    const auto top = tarn::der_tlv(bytes);
    if (!top || !top->constructed()) return 0;
    // Hostile inputs nest without end; the walk stops at this depth.
    constexpr std::size_t kMaxDepth = 64;
    std::vector<std::pair<std::string_view, std::size_t>> pending{{top->contents, 0}};
    while (!pending.empty()) {
        const auto [contents, depth] = pending.back();
        pending.pop_back();
        const auto children = tarn::der_children(contents);
        if (!children || depth >= kMaxDepth) continue;
        for (const auto& child : *children)
            if (child.constructed()) pending.emplace_back(child.contents, depth + 1);
    }
    return 0;
}
