// Reads the input as a signature container, then walks every DER element it
// holds with an explicit stack, as far as the nesting bound allows.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; built with
// TARN_FUZZ_STANDALONE it replays the files and folders given on the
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

#ifdef TARN_FUZZ_STANDALONE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& e : fs::recursive_directory_iterator(argv[i], ec))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), {});
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
#endif
