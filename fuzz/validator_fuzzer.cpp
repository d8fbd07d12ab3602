// Validates the input exhaustively and lazily under one PDF/A profile and
// under PDF/UA-1, with limits small enough that bombs stay cheap.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarn/validation/driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    tarn::SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_total_decoded_content_size = 4 << 20;
    for (auto profile : {tarn::ValidationProfile::PdfA2b, tarn::ValidationProfile::PdfUa1}) {
        auto report = tarn::validate_bytes_with_mode(data, profile, limits, tarn::ValidationMode::Exhaustive);
        if (report) (void)report->to_json();
        (void)tarn::validate_bytes_lazy(data, profile, limits);
    }
    return 0;
}
