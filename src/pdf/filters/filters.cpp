/*
 * Turns filter names and /DecodeParms dictionaries into a FilterKind and FilterParams, then sends
 * one filter's input to its decoder. Name lookup scans a fixed table, so an unlisted or miscased
 * name gives Unknown, which apply_filter rejects as UnsupportedFilter, as it does the four image
 * codecs. Flate and LZW output goes through apply_predictor only when decoding succeeded; errors
 * are handed back untouched. Each decoder receives the caller's cap unchanged.
 */
#include "pdf/filters/filters.hpp"

#include <array>
#include <utility>

#include "pdf/filters/detail/filter_support.hpp"

namespace tarn::pdf {

namespace {

struct KindName {
    std::string_view name;
    FilterKind kind;
};

// Full names and the abbreviations used in inline images; case matters, as
// for every name in a file.
constexpr std::array<KindName, 17> kKindNames{{
    {"FlateDecode", FilterKind::Flate},
    {"Fl", FilterKind::Flate},
    {"LZWDecode", FilterKind::Lzw},
    {"LZW", FilterKind::Lzw},
    {"ASCII85Decode", FilterKind::Ascii85},
    {"A85", FilterKind::Ascii85},
    {"ASCIIHexDecode", FilterKind::AsciiHex},
    {"AHx", FilterKind::AsciiHex},
    {"RunLengthDecode", FilterKind::RunLength},
    {"RL", FilterKind::RunLength},
    {"DCTDecode", FilterKind::Dct},
    {"DCT", FilterKind::Dct},
    {"JPXDecode", FilterKind::Jpx},
    {"CCITTFaxDecode", FilterKind::CcittFax},
    {"CCF", FilterKind::CcittFax},
    {"JBIG2Decode", FilterKind::Jbig2},
    {"Crypt", FilterKind::Crypt},
}};

// Falls back both when the key is absent and when as_integer gives null for the value, so a
// malformed parameter keeps its default rather than failing the stream.
std::int64_t integer_or(const Dictionary& params, std::string_view key, std::int64_t fallback) {
    const Object* value = params.get(key);
    if (value == nullptr) return fallback;
    const std::int64_t* integer = value->as_integer();
    return integer != nullptr ? *integer : fallback;
}

// A failed decode is returned as is, so the predictor never runs on an error. On success the
// decoded string is moved into apply_predictor, not copied.
Result<std::string> with_predictor(Result<std::string> decoded, const FilterParams& params) {
    if (!decoded) return decoded;
    return apply_predictor(std::move(*decoded), params);
}

}  // namespace

// Returns the first exact match. Because the comparison is case-sensitive, "flatedecode" maps to
// Unknown.
FilterKind filter_kind(std::string_view name) {
    for (const KindName& entry : kKindNames)
        if (entry.name == name) return entry.kind;
    return FilterKind::Unknown;
}

// A null dictionary yields the defaults: predictor 1, colors 1, 8 bits, 1 column, early change 1.
// Each key is read on its own, so one bad entry leaves the others intact. No range checks happen
// here; apply_predictor rejects values it cannot use.
FilterParams FilterParams::from_dictionary(const Dictionary* params) {
    FilterParams result;
    if (params == nullptr) return result;
    result.predictor = integer_or(*params, "Predictor", result.predictor);
    result.colors = integer_or(*params, "Colors", result.colors);
    result.bits_per_component = integer_or(*params, "BitsPerComponent", result.bits_per_component);
    result.columns = integer_or(*params, "Columns", result.columns);
    result.early_change = integer_or(*params, "EarlyChange", result.early_change);
    return result;
}

Result<std::string> apply_filter(FilterKind kind, const FilterParams& params,
                                 std::string_view input, std::size_t cap) {
    switch (kind) {
    case FilterKind::Flate:
        return with_predictor(flate_decode(input, cap), params);
    case FilterKind::Lzw:
        // Only 0 turns early change off; any other value keeps the default
        // rather than failing a stream over a parameter with one meaning.
        return with_predictor(lzw_decode(input, params.early_change != 0, cap), params);
    case FilterKind::Ascii85:
        return ascii85_decode(input, cap);
    case FilterKind::AsciiHex:
        return ascii_hex_decode(input, cap);
    case FilterKind::RunLength:
        return run_length_decode(input, cap);
    case FilterKind::Dct:
        return fail(ErrorKind::UnsupportedFilter, "dct: image data is not decoded");
    case FilterKind::Jpx:
        return fail(ErrorKind::UnsupportedFilter, "jpx: image data is not decoded");
    case FilterKind::CcittFax:
        return fail(ErrorKind::UnsupportedFilter, "ccittfax: image data is not decoded");
    case FilterKind::Jbig2:
        return fail(ErrorKind::UnsupportedFilter, "jbig2: image data is not decoded");
    case FilterKind::Crypt:
        // Decryption already happened; the cap still holds so that a caller's
        // bound means the same for every filter chain.
        if (input.size() > cap) return filters_detail::cap_exceeded(cap);
        return std::string(input);
    // Unknown and any value outside the enum leave the switch and reach the shared error below.
    case FilterKind::Unknown:
        break;
    }
    return fail(ErrorKind::UnsupportedFilter, "unknown filter");
}

}  // namespace tarn::pdf
