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
/// `DecodeLimit`. Flate and LZW apply the predictor of `params` afterwards.
Result<std::string> apply_filter(FilterKind kind, const FilterParams& params,
                                 std::string_view input, std::size_t cap);

// The individual decoders, exposed for tests and the fuzzers.
Result<std::string> flate_decode(std::string_view input, std::size_t cap);
Result<std::string> lzw_decode(std::string_view input, bool early_change, std::size_t cap);
Result<std::string> ascii85_decode(std::string_view input, std::size_t cap);
Result<std::string> ascii_hex_decode(std::string_view input, std::size_t cap);
Result<std::string> run_length_decode(std::string_view input, std::size_t cap);
/// PNG (10..15) and TIFF (2) predictors; 1 is the identity.
Result<std::string> apply_predictor(std::string data, const FilterParams& params);

}  // namespace tarn::pdf
