#pragma once
/// Type 1 font programs (/FontFile): the segmented-file payload, eexec and
/// charstring decryption, and the facts the glyph checks read from a
/// program: the glyph names of /CharStrings, the advance width of each
/// charstring and the built-in encoding of the clear-text part.
///
/// Everything here reads untrusted bytes and never fails on them: a
/// construct that does not parse is skipped, and data that cannot be read on
/// past a point (a binary length running past the end) ends the reading
/// there. Counts written in the program (array and dictionary sizes,
/// subroutine indices) never size an allocation, and charstring
/// interpretation is bounded per glyph (operand stack, subroutine depth,
/// steps), so work stays linear in the input.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

/// Deepest subroutine nesting a charstring may reach (the format's limit).
inline constexpr std::size_t kMaxType1SubrDepth = 10;
/// Operand stack of the charstring interpreter (the format's limit).
inline constexpr std::size_t kMaxType1Operands = 24;
/// Numbers and commands interpreted per glyph, subroutines included. A width
/// comes from the first command or two of a well-formed charstring; the
/// bound stops subroutines that call each other many times over from costing
/// more than a constant per glyph.
inline constexpr std::size_t kMaxType1CharstringSteps = 512;

/// Segmented (PFB) files: the payloads of consecutive segments concatenated,
/// until a type-3 segment, a missing 0x80 marker or a segment running past
/// the end. Other data as it is.
std::string type1_pfb_payload(std::string_view bytes);

/// The bytes after the first "eexec" and the whitespace after it;
/// hexadecimal form (pairs of hex digits, whitespace skipped) decoded,
/// otherwise binary as is. Empty without "eexec".
std::string type1_eexec_ciphertext(std::string_view bytes);

/// eexec decryption (r = 55665, c1 = 52845, c2 = 22719), first 4 plaintext
/// bytes dropped.
std::string type1_eexec_decrypt(std::string_view ciphertext);

/// Charstring decryption (r = 4330), first `len_iv` bytes dropped.
std::string type1_charstring_decrypt(std::string_view ciphertext, std::size_t len_iv);

/// The built-in encoding written in a program's clear-text part.
struct Type1ProgramEncoding {
    /// From "dup <code> /<name> put", codes 0 to 255; a later entry for a
    /// code replaces an earlier one.
    std::map<std::uint8_t, std::string> names;
    /// "/Encoding StandardEncoding def".
    bool standard_base = false;

    friend bool operator==(const Type1ProgramEncoding&, const Type1ProgramEncoding&) = default;
};

namespace detail {
/// The decrypted private part of a program, split into its charstrings and
/// subroutines (offsets into `text`, so copies and moves stay valid).
struct Type1PrivatePart {
    struct Span {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    std::string text;
    /// Below zero: charstrings are stored unencrypted.
    std::int64_t len_iv = 4;
    std::vector<std::pair<std::string, Span>> charstrings;
    std::map<std::int64_t, Span> subrs;
};
}  // namespace detail

/// A Type 1 program of one run (PFA or PFB bytes). Each of the three values
/// is computed on first use; asking for one never computes another. The
/// names and the widths share the decrypted private part, which is kept
/// once either is asked for. Not thread-safe: a run owns its programs.
class CachedType1Program {
public:
    /// `bytes` may be null (read as empty).
    explicit CachedType1Program(std::shared_ptr<const std::string> bytes);

    /// Names of the /CharStrings entries whose charstring bytes are all present.
    const std::set<std::string>& char_names();
    /// Advance width per glyph from its hsbw or sbw command; a charstring
    /// that does not reach one within the bounds has no entry.
    const std::map<std::string, double>& charstring_widths();
    /// The clear-text built-in encoding.
    const Type1ProgramEncoding& encoding();

private:
    const detail::Type1PrivatePart& private_part();

    std::shared_ptr<const std::string> bytes_;
    std::optional<detail::Type1PrivatePart> private_;
    std::optional<std::set<std::string>> char_names_;
    std::optional<std::map<std::string, double>> widths_;
    std::optional<Type1ProgramEncoding> encoding_;
};

/// The /CharSet string split at "/": every piece after the first, cut at its
/// first whitespace, non-empty.
std::vector<std::string> type1_charset_names(std::string_view charset);

}  // namespace tarn
