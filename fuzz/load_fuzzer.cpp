// Loads the input in both modes, decodes every stream under a small cap and
// decodes the operations of every decoded stream.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files given on the command line (CTest
// runs it over the seed corpus and the kept crash inputs).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/content.hpp"
#include "pdf/document.hpp"

namespace {

// Small enough that bombs cost little per execution, large enough for real
// content streams.
constexpr std::size_t kFuzzCap = 1 << 20;

void exercise(const std::shared_ptr<const std::string>& data, tarn::pdf::ParseMode mode) {
    auto doc = tarn::pdf::Document::load(data, tarn::pdf::LoadOptions{mode, kFuzzCap});
    if (!doc) return;
    for (const auto& [id, object] : doc->objects()) {
        const auto* stream = object.as_stream();
        if (!stream) continue;
        auto decoded = doc->decode_stream(*stream);
        if (decoded) (void)tarn::pdf::decode_operations(*decoded);
    }
    for (const auto& [id, object] : doc->objects()) (void)doc->resolve(object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    auto data = std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes), size);
    exercise(data, tarn::pdf::ParseMode::Strict);
    exercise(data, tarn::pdf::ParseMode::Lenient);
    return 0;
}
