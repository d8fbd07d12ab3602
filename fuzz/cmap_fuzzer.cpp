// Reads the input as CMap program text: tokens and operands, the parse with
// its usecmap bases (the predefined store included), a decoder built from
// the result run over the first bytes of the input as shown text, and the
// facts the CMap rules read.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "tarn/fonts/cmap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view token : tarn::cmap_tokens(text)) {
        (void)tarn::parse_cmap_code(token);
        (void)tarn::parse_cmap_integer(token);
        (void)tarn::parse_cmap_bytes(token);
    }

    // Parsing a predefined base costs a hundred times a small input and
    // always reads the same store text; only inputs whose length is a
    // multiple of 8 reach the store, the rest start at the depth bound where
    // no base is parsed (Identity bases still are), so most runs stay fast
    // on the text's own entries.
    const std::size_t depth = size % 8 == 0 ? 0 : tarn::kMaxCmapBaseDepth;
    std::set<std::string> active_names;
    auto parsed = tarn::parse_cmap_with_bases(text, active_names, depth);
    if (!active_names.empty()) __builtin_trap();
    const tarn::CmapDecoder decoder =
        parsed ? tarn::CmapDecoder::parsed(std::move(*parsed)) : tarn::CmapDecoder::unavailable();
    const std::string_view shown = text.substr(0, 64);
    const auto codes = decoder.codes(shown);
    const auto cids = decoder.decode(shown);
    // Decoding succeeds only on a string that splits into codes, one CID
    // per code, and the codes put together are the string.
    if (cids) {
        if (!codes || codes->size() != cids->size()) __builtin_trap();
        std::string joined;
        for (const std::string& code : *codes) joined += code;
        if (joined != shown) __builtin_trap();
    }

    (void)tarn::cmap_usecmap_name(text);
    (void)tarn::cmap_content_wmode(text);
    (void)tarn::cmap_maximal_cid(text);
    (void)tarn::cmap_bytes_system_info(text);
    return 0;
}
