// Scans the input into its raw index with the default limits, computes the
// header facts, and looks every recorded stream up again by its content.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarn/syntax/header.hpp"
#include "tarn/scan/raw_lexer.hpp"
#include "tarn/scan/raw_scanner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)tarn::final_startxref(bytes);
    auto index = tarn::scan_raw_index(bytes, tarn::SafetyLimits{});
    if (!index) return 0;
    (void)index->enforce_object_limit(tarn::SafetyLimits{});
    (void)tarn::inspect_header(bytes, *index);
    for (const auto& [offset, object] : index->objects) (void)tarn::inspect_indirect_object(bytes, object);
    const auto& streams = index->streams;
    for (const auto& range : streams.ranges) {
        if (range) (void)streams.locate(bytes.substr(range->start, range->end - range->start));
    }
    return 0;
}
