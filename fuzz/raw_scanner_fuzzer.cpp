// Scans the input into its raw index with the default limits, computes the
// header facts, and looks every recorded stream up again by its content.
// Scans it a second time handing values to the object-limit sink instead of
// building them, and traps when the two scans disagree.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarn/syntax/header.hpp"
#include "tarn/syntax/object_limits.hpp"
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

    tarn::RawValueFindings visited;
    const auto visiting = tarn::scan_raw_index(bytes, tarn::SafetyLimits{}, visited.sink());
    if (!visiting || visiting->objects.size() != index->objects.size()) __builtin_trap();
    tarn::ObjectLimitsSummary expected;
    tarn::HexStringFlags hex;
    for (std::size_t i = 0; i < index->objects.size(); ++i) {
        const auto& [offset, object] = index->objects[i];
        const auto& other = visiting->objects[i];
        if (other.first != offset || other.second.stream != object.stream || other.second.endobj != object.endobj)
            __builtin_trap();
        if (object.value) tarn::collect_value_findings(*object.value, object.object_number, object.generation, expected, hex);
    }
    if (!(visited.findings == expected) || visited.hex.has_odd_hex_string != hex.has_odd_hex_string ||
        visited.hex.has_non_hex_character != hex.has_non_hex_character)
        __builtin_trap();
    return 0;
}
