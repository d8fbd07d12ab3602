#pragma once
/// The predefined simple-font encodings and the glyph-name tables behind
/// them: which glyph a byte names under an encoding, and which Unicode
/// character a glyph name stands for.
///
/// All tables are compiled in; every function is pure, thread-safe and
/// returns views into static storage.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

/// The four encodings a simple font may name in `/Encoding` or
/// `/BaseEncoding`.
enum class PredefinedEncoding { Standard, MacRoman, MacExpert, WinAnsi };

/// The encoding of a PDF name (`StandardEncoding`, `MacRomanEncoding`,
/// `MacExpertEncoding`, `WinAnsiEncoding`, compared byte for byte); none
/// for any other name.
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name);

/// The glyph name the encoding gives `code`; none where the encoding leaves
/// the code undefined (for example WinAnsi 0x81, or the control codes).
std::optional<std::string_view> encoding_glyph_name(PredefinedEncoding encoding, std::uint8_t code);

/// The one Unicode scalar value a glyph name stands for, following the
/// Adobe Glyph List's mapping rules: anything from the first `.` on is a
/// suffix and dropped; the rest is looked up in the glyph list, else read
/// as `uniXXXX` (four uppercase hex digits, not a surrogate) or `uXXXX` to
/// `uXXXXXX` (a scalar value). None when the name maps to nothing or to
/// more than one character: a glyph list entry for a sequence, `uni` with
/// several groups of four digits, a ligature name joined with `_`, and
/// `.notdef`. Font-specific lists (Zapf Dingbats) are not consulted.
std::optional<char32_t> glyph_name_unicode(std::string_view name);

/// Whether the simple-font encodings' glyph list maps the name to a Unicode
/// value (`glyph_name_unicode` gives one). Symbol-font names are checked
/// apart, with `is_symbol_glyph_name`.
bool glyph_name_maps_to_unicode(std::string_view name);

/// Whether `name` is exactly one of the Symbol font's glyph names
/// (`universal`, `arrowboth`, `bracketlefttp`, ...).
bool is_symbol_glyph_name(std::string_view name);

/// The Unicode value of `byte` under the encoding: its glyph name mapped to
/// exactly one scalar value; none for an undefined code.
std::optional<char32_t> single_encoded_character(PredefinedEncoding encoding, std::uint8_t byte);

}  // namespace tarn
