#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pdf/filters/filters.hpp"

namespace tarn::pdf {

namespace {

constexpr std::int64_t kTiffPredictor = 2;
constexpr std::int64_t kFirstPngPredictor = 10;
constexpr std::int64_t kLastPngPredictor = 15;
constexpr std::int64_t kMaxColors = 32;

// The shape of one row, derived from the parameters with checked arithmetic:
// Columns comes straight from the file and may be absurd.
struct RowLayout {
    std::size_t row_bytes = 0;
    // Whole samples in a full row (Columns x Colors).
    std::uint64_t samples = 0;
    // Bytes per pixel, at least one: the distance PNG filters look back.
    std::size_t pixel_bytes = 1;
    unsigned colors = 1;
    unsigned bits = 8;
};

Result<RowLayout> row_layout(const FilterParams& params) {
    if (params.colors < 1 || params.colors > kMaxColors)
        return fail(ErrorKind::Decode, "predictor: colors " + std::to_string(params.colors) + " out of range");
    std::int64_t bpc = params.bits_per_component;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)
        return fail(ErrorKind::Decode,
                    "predictor: " + std::to_string(bpc) + " bits per component not supported");
    if (params.columns < 1)
        return fail(ErrorKind::Decode, "predictor: columns " + std::to_string(params.columns) + " out of range");

    RowLayout layout;
    layout.colors = static_cast<unsigned>(params.colors);
    layout.bits = static_cast<unsigned>(bpc);
    std::uint64_t row_bits = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(params.columns), layout.colors, &layout.samples) ||
        __builtin_mul_overflow(layout.samples, layout.bits, &row_bits))
        return fail(ErrorKind::Decode, "predictor: row size overflows");
    // Rounding up cannot overflow: row_bits / 8 is far below the maximum.
    std::uint64_t row_bytes = row_bits / 8 + (row_bits % 8 != 0 ? 1 : 0);
    if (row_bytes > SIZE_MAX) return fail(ErrorKind::Decode, "predictor: row size overflows");
    layout.row_bytes = static_cast<std::size_t>(row_bytes);
    layout.pixel_bytes = std::max<std::size_t>(1, layout.colors * layout.bits / 8);
    return layout;
}

unsigned char paeth(int left, int up, int up_left) {
    int estimate = left + up - up_left;
    int to_left = std::abs(estimate - left);
    int to_up = std::abs(estimate - up);
    int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) return static_cast<unsigned char>(left);
    if (to_up <= to_up_left) return static_cast<unsigned char>(up);
    return static_cast<unsigned char>(up_left);
}

// PNG rows are a filter-type byte followed by the row. Decoding runs in place:
// output row r lands at r x row_bytes, input row r starts r + 1 bytes later,
// so every write hits a byte already read and the previous output row is
// still intact for Up, Average and Paeth. No buffer is sized from the
// parameters, so a hostile Columns only makes a single short row.
Result<std::string> decode_png(std::string data, const RowLayout& layout) {
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    const std::size_t size = data.size();
    const std::size_t row_bytes = layout.row_bytes;
    const std::size_t bpp = layout.pixel_bytes;
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < size) {
        unsigned tag = bytes[in++];
        // A final row cut short keeps the bytes that are there.
        std::size_t n = std::min(row_bytes, size - in);
        unsigned char* dst = bytes + out;
        const unsigned char* src = bytes + in;
        const unsigned char* up = out >= row_bytes ? dst - row_bytes : nullptr;
        switch (tag) {
        case 0:  // None
            std::memmove(dst, src, n);
            break;
        case 1:  // Sub
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = static_cast<unsigned char>(src[i] + (i >= bpp ? dst[i - bpp] : 0));
            break;
        case 2:  // Up
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = static_cast<unsigned char>(src[i] + (up != nullptr ? up[i] : 0));
            break;
        case 3:  // Average
            for (std::size_t i = 0; i < n; ++i) {
                unsigned left = i >= bpp ? dst[i - bpp] : 0;
                unsigned above = up != nullptr ? up[i] : 0;
                dst[i] = static_cast<unsigned char>(src[i] + ((left + above) >> 1));
            }
            break;
        case 4:  // Paeth
            for (std::size_t i = 0; i < n; ++i) {
                int left = i >= bpp ? dst[i - bpp] : 0;
                int above = up != nullptr ? up[i] : 0;
                int above_left = (up != nullptr && i >= bpp) ? up[i - bpp] : 0;
                dst[i] = static_cast<unsigned char>(src[i] + paeth(left, above, above_left));
            }
            break;
        default:
            return fail(ErrorKind::Decode, "predictor: invalid png row filter " + std::to_string(tag));
        }
        in += n;
        out += n;
    }
    data.resize(out);
    return data;
}

// TIFF predictor 2: each sample is stored as its difference from the same
// component of the pixel to its left, at the sample's own bit depth.
void decode_tiff_row(unsigned char* row, std::size_t n, const RowLayout& layout) {
    const std::size_t colors = layout.colors;
    if (layout.bits == 8) {
        for (std::size_t i = colors; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - colors]);
        return;
    }
    if (layout.bits == 16) {
        const std::size_t step = 2 * colors;
        // A trailing half sample of a short row stays as it is.
        for (std::size_t i = step; i + 1 < n; i += 2) {
            unsigned value = ((row[i] << 8) | row[i + 1]) + ((row[i - step] << 8) | row[i - step + 1]);
            row[i] = static_cast<unsigned char>(value >> 8);
            row[i + 1] = static_cast<unsigned char>(value);
        }
        return;
    }
    // 1, 2 or 4 bits: samples packed from the high bit down; the padding bits
    // at the end of the row are left alone.
    const unsigned bits = layout.bits;
    const unsigned mask = (1u << bits) - 1;
    const std::uint64_t samples = std::min<std::uint64_t>(layout.samples, n * 8 / bits);
    unsigned last[kMaxColors] = {};
    std::size_t component = 0;
    for (std::uint64_t k = 0; k < samples; ++k) {
        std::uint64_t bit = k * bits;
        unsigned char& byte = row[bit >> 3];
        unsigned shift = 8 - bits - static_cast<unsigned>(bit & 7);
        unsigned value = (((byte >> shift) & mask) + last[component]) & mask;
        byte = static_cast<unsigned char>((byte & ~(mask << shift)) | (value << shift));
        last[component] = value;
        if (++component == colors) component = 0;
    }
}

Result<std::string> decode_tiff(std::string data, const RowLayout& layout) {
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    std::size_t start = 0;
    while (start < data.size()) {
        // A final row cut short is decoded as far as it goes.
        std::size_t n = std::min(layout.row_bytes, data.size() - start);
        decode_tiff_row(bytes + start, n, layout);
        start += n;
    }
    return data;
}

}  // namespace

// Predictor values of 1 and below mean no prediction (0 and negatives occur in
// the wild and readers pass the data through); 2 and 10 to 15 are decoded; any
// other value is refused since the data cannot be read without it. 10 to 15
// all mean the same: each PNG row names its own filter.
Result<std::string> apply_predictor(std::string data, const FilterParams& params) {
    if (params.predictor <= 1) return data;
    bool png = params.predictor >= kFirstPngPredictor && params.predictor <= kLastPngPredictor;
    if (!png && params.predictor != kTiffPredictor)
        return fail(ErrorKind::Decode, "predictor: unknown predictor " + std::to_string(params.predictor));
    auto layout = row_layout(params);
    if (!layout) return std::unexpected(std::move(layout).error());
    return png ? decode_png(std::move(data), *layout) : decode_tiff(std::move(data), *layout);
}

}  // namespace tarn::pdf
