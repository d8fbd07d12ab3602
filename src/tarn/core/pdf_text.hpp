#pragma once
/// Text helpers over PDF values: text-string decoding, the rendering of any
/// value as text for messages, ASCIIHex stream decoding and byte signatures.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pdf/object.hpp"

namespace tarn {

/// Decodes a PDF text string to UTF-8: UTF-16BE after FE FF, UTF-8 after
/// EF BB BF, PDFDocEncoding otherwise. Undecodable units become U+FFFD.
std::string decode_text_string(std::string_view bytes);

/// Renders a value as message text ("null", "12 0 R", "[1, /A]", ...).
std::string object_value_text(const pdf::Object& object);

/// Strings decoded as text strings, everything else as `object_value_text`.
std::string object_text(const pdf::Object& object);

/// Result of `decode_ascii_hex_stream`: nothing (the stream's /Filter is not
/// the single name ASCIIHexDecode), the decoded bytes, or an error text.
struct AsciiHexDecodeError {
    std::string message;
};
using AsciiHexDecoded = std::optional<std::variant<std::string, AsciiHexDecodeError>>;

AsciiHexDecoded decode_ascii_hex_stream(const pdf::Stream& stream, std::size_t limit);

/// Each byte as the character of the same code (U+0000 to U+00FF), in UTF-8.
std::string signature(std::string_view bytes);

/// Appends the UTF-8 form of a code point (U+FFFD for invalid ones).
void append_utf8(std::string& out, char32_t code_point);

/// Bytes as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

/// Well-formed UTF-8: no overlong forms, no surrogates, nothing above
/// U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tarn
