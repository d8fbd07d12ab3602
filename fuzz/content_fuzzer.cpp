// Treats the input as decoded content: tokenizes it, checks its balance,
// runs the syntax-limit scan, cuts out inline images, prepares the decoder
// input (d0/d1 rewritten, image placeholders closed), and
// has the object model decode the operations, checking every operand.
// Content the one-pass plain reader accepts must read exactly as the
// general path reads it, with nothing for the syntax pass to report, also
// when the reader's buffer still holds another stream's operations.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/content.hpp"
#include "tarn/content/plain_content.hpp"
#include "tarn/content/tokenizer.hpp"

namespace {

bool same_object(const tarn::pdf::Object& a, const tarn::pdf::Object& b) {
    if (!(a == b) || a.offset() != b.offset()) return false;
    const auto* left = a.as_array();
    if (left == nullptr) return true;
    for (std::size_t i = 0; i < left->size(); ++i)
        if (!same_object((*left)[i], (*b.as_array())[i])) return false;
    return true;
}

void check_plain_reader(std::string_view content) {
    tarn::OperationBuffer buffer;
    // Fill the buffer from the second half first, so that its reuse is
    // exercised too.
    (void)tarn::read_plain_content(content.substr(content.size() / 2), buffer);
    if (!tarn::read_plain_content(content, buffer)) return;
    const auto scan = tarn::scan_content_syntax(content, "page 1");
    if (!scan.balanced || scan.needs_decoder_rewrite || scan.max_nesting >= tarn::kStreamedNestingBound ||
        !scan.findings.overlong_strings_pdfa_2.empty() || !scan.findings.overlong_names.empty() ||
        !scan.findings.underflow_reals_pdfa_2.empty() || scan.findings.has_odd_hex_string ||
        scan.findings.has_non_hex_character)
        __builtin_trap();
    const auto expected = tarn::pdf::decode_operations(content);
    if (!expected || expected->size() != buffer.operations.size()) __builtin_trap();
    for (std::size_t i = 0; i < buffer.operations.size(); ++i) {
        const auto& got = buffer.operations[i];
        const auto& want = (*expected)[i];
        if (content.substr(got.offset, got.name_size) != want.op || got.offset != want.offset ||
            got.count != want.operands.size())
            __builtin_trap();
        const tarn::PlainOperands operands(buffer, content, got);
        for (std::size_t k = 0; k < got.count; ++k) {
            const auto& object = want.operands[k];
            if (!same_object(tarn::plain_object(buffer, content, buffer.operands[got.first + k]), object))
                __builtin_trap();
            // What the executor reads of it.
            const auto* name = object.as_name();
            const auto* string = object.as_string();
            if (operands.name(k) != (name ? std::optional<std::string_view>(name->bytes) : std::nullopt) ||
                operands.string(k) != (string ? std::optional<std::string_view>(string->bytes) : std::nullopt) ||
                operands.integer(k) != (object.as_integer() ? std::optional(*object.as_integer()) : std::nullopt))
                __builtin_trap();
        }
    }
}

}  // namespace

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
    check_plain_reader(ordinary);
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
