// Reads the input as ToUnicode CMap text: the windowed token stream against
// the whole-text token list, the parse under a modest mapping limit, and
// lookups of codes taken from the input and from the edges of each length,
// each checked against the destination it reports.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/fonts/cmap.hpp"
#include "tarn/fonts/detail/cmap_token_stream.hpp"
#include "tarn/fonts/unicode_cmap.hpp"

namespace {

// Private use by a plain decode of the reported destination, for comparison
// with the cmap's own precomputed answer.
bool holds_private_use(std::string_view bytes) {
    auto unit = [&](std::size_t i) {
        return (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 8) | static_cast<unsigned char>(bytes[i + 1]);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t code_point = unit(i);
        if (code_point >= 0xD800 && code_point <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        if ((code_point >= 0xE000 && code_point <= 0xF8FF) || (code_point >= 0xF0000 && code_point <= 0xFFFFD) ||
            (code_point >= 0x100000 && code_point <= 0x10FFFD))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Small windows make every token boundary a window boundary somewhere.
    const std::size_t window = size == 0 ? 1 : 1 + data[0] % 16;
    const std::vector<std::string_view> whole = tarn::cmap_tokens(text);
    tarn::detail::CmapTokenStream stream(text, window);
    std::size_t index = 0;
    while (auto token = stream.next()) {
        if (index >= whole.size() || token->data() != whole[index].data() || token->size() != whole[index].size())
            __builtin_trap();
        ++index;
    }
    if (index != whole.size()) __builtin_trap();

    tarn::SafetyLimits limits;
    limits.max_unicode_cmap_mappings = 200000;
    const auto parsed = tarn::UnicodeCmap::parse(text, limits);
    if (!parsed) {
        if (!parsed.error().is<tarn::PdfError::UnicodeCmapMappingLimit>()) __builtin_trap();
        return 0;
    }
    if (!*parsed) return 0;
    const tarn::UnicodeCmap& cmap = **parsed;
    if (cmap.mapping_count() == 0 || cmap.mapping_count() > limits.max_unicode_cmap_mappings) __builtin_trap();

    std::vector<std::string> codes;
    for (std::size_t length = 1; length <= 4; ++length) {
        codes.emplace_back(length, '\0');
        codes.emplace_back(length, '\xFF');
        for (std::size_t start = 0; start + length <= size && start < 64; start += length)
            codes.emplace_back(text.substr(start, length));
    }
    for (const std::string& code : codes) {
        const auto destination = cmap.destination(code);
        const bool usable = destination && tarn::valid_unicode_bytes(*destination);
        const bool pua = destination && holds_private_use(*destination);
        if (cmap.maps_usable(code) != usable || cmap.maps_pua(code) != pua) __builtin_trap();
    }
    (void)cmap.has_reserved_values();
    return 0;
}
