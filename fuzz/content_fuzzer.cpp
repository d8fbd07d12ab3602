// Treats the input as decoded content: tokenizes it, checks its balance,
// runs the syntax-limit scan, cuts out inline images, prepares the decoder
// input (d0/d1 rewritten, image placeholders closed), and
// has the object model decode the operations, checking every operand.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/content.hpp"
#include "tarn/content/tokenizer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto content = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    const std::string_view bytes(*content);
    // Every token starts where the previous one ended and makes progress.
    std::size_t pos = 0;
    while (auto token = tarn::next_content_token(bytes, pos)) {
        if (token->end <= token->start || token->start < pos || token->end > bytes.size()) __builtin_trap();
        pos = token->end;
    }
    tarn::ContentExecutionSummary summary;
    auto images = tarn::tokenize_inline_images(content);
    const std::string_view ordinary(*images.ordinary_content);
    if (!tarn::content_syntax_is_balanced(ordinary)) return 0;
    tarn::inspect_content_syntax_limits(ordinary, "page 1", summary);
    const auto normalized = tarn::operation_decoder_input(ordinary);
    auto operations = tarn::pdf::decode_operations(normalized);
    if (!operations) return 0;
    for (const auto& operation : *operations) {
        (void)tarn::is_pdf14_operator(operation.op);
        for (const auto& operand : operation.operands)
            tarn::collect_content_object_limit_findings(operand, "page 1", summary);
    }
    return 0;
}
