// Reads the input as a Type 1 font program (PFA or PFB): the glyph names,
// the charstring widths and the clear-text encoding, each computed on its
// own, and the input as a /CharSet string. An input that starts with "P" is
// the plain text of a private part: it is eexec-encrypted behind a clear-text
// header first, since mutations of ciphertext garble everything after them
// and would rarely reach the entries and charstrings.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tarn/fonts/type1_program.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string program;
    if (text.starts_with('P')) {
        program = "%!PS-AdobeFont-1.0\ncurrentfile eexec\r";
        std::uint16_t r = 55665;
        const std::string plain = std::string(4, '\0') + std::string(text.substr(1));
        for (char p : plain) {
            const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ (r >> 8));
            r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
            program.push_back(static_cast<char>(c));
        }
    } else {
        program = text;
    }
    auto bytes = std::make_shared<const std::string>(std::move(program));

    // Widths first on one program and names first on another: the values
    // must not depend on the order they are asked for.
    tarn::CachedType1Program names_first(bytes);
    tarn::CachedType1Program widths_first(bytes);
    const auto& names = names_first.char_names();
    const auto& widths = widths_first.charstring_widths();
    if (names != widths_first.char_names() || widths != names_first.charstring_widths()) __builtin_trap();
    // A glyph has a width only when it is defined.
    for (const auto& [name, width] : widths)
        if (!names.contains(name)) __builtin_trap();
    if (names_first.encoding() != widths_first.encoding()) __builtin_trap();

    for (const std::string& name : tarn::type1_charset_names(text))
        if (name.empty() || name.find('/') != std::string::npos) __builtin_trap();
    return 0;
}
