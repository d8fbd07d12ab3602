// Runs the XMP packet parser (encoding detection, repair, the XML tree, the
// RDF checks and the schema checks) over the input as packet bytes.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tarn/xmp/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tarn::parse_xmp(std::span<const std::uint8_t>(data, size));
    return 0;
}
