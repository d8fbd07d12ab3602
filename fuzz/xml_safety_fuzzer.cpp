// Runs the XML pre-parse guard over the input as it is.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarn/syntax/xml_safety.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tarn::preflight_xml_depth(text);
    return 0;
}
