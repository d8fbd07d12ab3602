#pragma once
/// Stream filters: the standard lossless decoders and the predictors.
///
/// Every decoder works on a complete input buffer and stops with a
/// `DecodeLimit` error as soon as its output would exceed `cap` bytes, so a
/// compression bomb costs at most `cap` bytes of memory and time proportional
/// to the input plus `cap`.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "pdf/error.hpp"
#include "pdf/object.hpp"

namespace tarn::pdf {

/// No cap: decoders still cannot run away, because each output byte costs
/// input or is bounded by the input-derived sizes of the format.
inline constexpr std::size_t kNoDecodeCap = std::numeric_limits<std::size_t>::max();

enum class FilterKind : std::uint8_t {
    Flate, Lzw, Ascii85, AsciiHex, RunLength,
    // Image codecs: recognised, never decoded.
    Dct, Jpx, CcittFax, Jbig2,
    // Decryption happens before decoding, so a Crypt filter is an identity.
    Crypt,
    Unknown,
};

/// Maps a filter name, full or abbreviated ("Fl", "LZW", "A85", "AHx", "RL",
/// "DCT", "CCF"), to its kind.
FilterKind filter_kind(std::string_view name);

/// Parameters from a /DecodeParms dictionary. Non-integer or absent entries
/// keep the defaults of the PDF reference.
struct FilterParams {
    std::int64_t predictor = 1;
    std::int64_t colors = 1;
    std::int64_t bits_per_component = 8;
    std::int64_t columns = 1;
    std::int64_t early_change = 1;

    /// Reads the integers of a direct parameters dictionary (references inside
    /// must have been resolved by the caller; anything else is ignored).
    static FilterParams from_dictionary(const Dictionary* params);
};

/// Applies one filter. Image filters give `UnsupportedFilter`, unknown names
/// too; malformed data gives `Decode`; output beyond `cap` gives
/// `DecodeLimit`. Flate and LZW apply the predictor of `params` afterwards;
/// for LZW only an EarlyChange of 0 turns early change off. Crypt is the
/// identity, still bounded by `cap`.
Result<std::string> apply_filter(FilterKind kind, const FilterParams& params,
                                 std::string_view input, std::size_t cap);

// The individual decoders, exposed for tests and the fuzzers. Each is as
// tolerant as common readers, since the validator must see the content that
// viewers show; what each forgives is listed with it.

/// Empty input decodes to nothing. The Adler-32 checksum is not verified, and
/// anything after the final block is ignored. A truncated or corrupt stream
/// keeps the output decoded before the damage when there is any; damage
/// before the first output byte is `Decode`. Without a valid zlib header the
/// data is retried as bare deflate, accepted only if it decodes without error
/// (running out of input after some output is fine).
Result<std::string> flate_decode(std::string_view input, std::size_t cap);
/// 9 to 12-bit codes with clear (256) and end (257). A missing end code and a
/// full table that is never cleared are accepted; a code beyond the table
/// ends the data, keeping what came before it, or is `Decode` when nothing
/// did.
Result<std::string> lzw_decode(std::string_view input, bool early_change, std::size_t cap);
/// White space skipped, "z" for four zeros, a leading "<~" skipped, "~" ends
/// the data (the ">" may be missing, as may the whole end marker). `Decode` for
/// characters outside the alphabet, "z" inside a group, a final group of one
/// character and a group above 2^32 - 1.
Result<std::string> ascii85_decode(std::string_view input, std::size_t cap);
/// White space skipped, ">" ends the data (may be missing), an odd final digit
/// is followed by 0. `Decode` for any other character.
Result<std::string> ascii_hex_decode(std::string_view input, std::size_t cap);
/// 128 ends the data (may be missing); a run cut short by the end of the input
/// gives the bytes that are there. Only the cap can fail it.
Result<std::string> run_length_decode(std::string_view input, std::size_t cap);
/// PNG (10..15, each row names its filter) and TIFF (2) predictors; 1 and below
/// are the identity. Colors must be 1..32, BitsPerComponent 1, 2, 4, 8 or 16,
/// Columns at least 1 and the row size must fit in 64 bits, else `Decode`; an
/// unknown predictor or PNG row filter is `Decode` too. A short final row is
/// decoded as far as it goes. The output is never larger than `data`.
Result<std::string> apply_predictor(std::string data, const FilterParams& params);

}  // namespace tarn::pdf
