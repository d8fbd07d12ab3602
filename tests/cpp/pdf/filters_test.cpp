/*
 * Tests the stream filter functions, each decoder on its own and then through apply_filter, along
 * with filter_kind name mapping, FilterParams parsing and the decode cap they share. Inputs come
 * from encoders written here from the formats themselves: zlib for Flate, a table-driven LZW
 * writer built on BitWriter, an ASCII85 grouper, and PNG and TIFF row encoders built on bit-level
 * sample accessors. Most tests round-trip generated data through an encoder and the matching
 * decoder. Hand-built bytes pin exact behaviour on damage, ties and limits, checked by error kind
 * and a fragment of the message.
 */
#include "pdf/filters/filters.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarn::pdf {
namespace {

// ---------------------------------------------------------------------------
// Fixture builders. The encoders below are written from the format
// definitions, independently of the decoders, and anchored to known vectors
// where one exists.

std::string pseudo_random(std::size_t size, std::uint32_t seed) {
    // Seeding mt19937 makes the output depend only on size and seed; each byte is the low 8 bits
    // of one draw.
    std::mt19937 engine(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(engine() & 0xff);
    return out;
}

// Compressible but not trivial: words drawn from a small vocabulary.
std::string text_like(std::size_t size, std::uint32_t seed) {
    static constexpr std::string_view kWords[] = {"BT ", "ET ", "/F1 ", "12 ", "Tf ", "(Hello) ",
                                                  "Tj ", "0 0 m ", "re ", "q ", "Q ", "\n"};
    std::mt19937 engine(seed);
    std::string out;
    while (out.size() < size) out += kWords[engine() % std::size(kWords)];
    out.resize(size);
    return out;
}

std::string zlib_compress(std::string_view data, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(data.data()), data.size(), level);
    // Failures are reported as test failures rather than aborting, and the output is still trimmed
    // to whatever size zlib reported.
    EXPECT_EQ(rc, Z_OK);
    out.resize(size);
    return out;
}

// Deflate data with no zlib header or checksum around it.
std::string raw_deflate(std::string_view data) {
    z_stream zs{};
    // Negative window bits tell zlib to emit raw deflate with no header and no Adler-32 trailer.
    EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound sizes the buffer so that a single Z_FINISH call can write everything.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END from this one call means all input was consumed and all output fit.
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// MSB-first packing of variable-width codes, as LZW streams store them.
class BitWriter {
public:
    // Shifts the code into the low end of a 64-bit accumulator and emits whole bytes from the top
    // of the pending bits, leaving at most 7 bits pending. For example, put(256, 9) gives bits_ 9,
    // emits (256 >> 1) & 0xff = 0x80 and keeps one zero bit pending.
    void put(std::uint32_t code, unsigned width) {
        acc_ = (acc_ << width) | code;
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back(static_cast<char>((acc_ >> bits_) & 0xff));
        }
    }
    std::string finish() {
        // Pads any pending bits with zeros at the low end of one last byte; acc_ and out_ are
        // kept, so a second call returns the same string.
        if (bits_ > 0) out_.push_back(static_cast<char>((acc_ << (8 - bits_)) & 0xff));
        bits_ = 0;
        return out_;
    }

private:
    // Only the low bits_ bits are still pending; higher bits were already emitted and are masked
    // away.
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
    std::string out_;
};

struct LzwOptions {
    // Each flag describes the stream's shape. early_change switches code widths one code sooner;
    // leading_clear starts the stream with code 256; end_marker ends it with code 257;
    // clear_when_full resets the table once code 4095 is assigned.
    bool early_change = true;
    bool leading_clear = true;
    bool end_marker = true;
    bool clear_when_full = true;
};

// Codes 0 to 255 are literal bytes, 256 clears and 257 ends the data, so new strings take codes
// from 258. The table maps a prefix code and the next byte to the code of their concatenation.
std::string lzw_encode(std::string_view data, LzwOptions options) {
    BitWriter writer;
    std::unordered_map<std::uint32_t, std::uint32_t> table;
    std::uint32_t next = 258;
    // Data codes written since the last clear. The reader adds its table
    // entries one code behind the writer, so the width follows its count.
    std::size_t written = 0;
    auto width = [&] {
        // The reader defines its first entry only after the second data code, so after written
        // codes its next code is 258 + written - 1, capped at 4096. With early change, written 253
        // gives reach 511 and 9 bits; written 254 gives reach 512 and 10 bits.
        std::size_t reader_next = written == 0 ? 258 : std::min<std::size_t>(258 + written - 1, 4096);
        std::size_t reach = reader_next + (options.early_change ? 1 : 0);
        return reach >= 2048 ? 12u : reach >= 1024 ? 11u : reach >= 512 ? 10u : 9u;
    };
    auto emit = [&](std::uint32_t code) {
        writer.put(code, width());
        ++written;
    };
    auto clear = [&] {
        writer.put(256, width());
        table.clear();
        next = 258;
        written = 0;
    };
    // Written at the width for zero codes, that is 9 bits.
    if (options.leading_clear) clear();
    // -1 means no prefix is pending yet; the first byte simply becomes the prefix.
    std::int64_t current = -1;
    for (char ch : data) {
        auto c = static_cast<unsigned char>(ch);
        if (current < 0) {
            current = c;
            continue;
        }
        // A prefix code below 4096 fits in 12 bits, so shifting it past the 8-bit byte makes each
        // prefix and byte pair a distinct key.
        std::uint32_t key = (static_cast<std::uint32_t>(current) << 8) | c;
        if (auto it = table.find(key); it != table.end()) {
            current = it->second;
            continue;
        }
        emit(static_cast<std::uint32_t>(current));
        // The table stops growing at 4096. Without clear_when_full, later codes keep using 12 bits
        // and no new strings are added.
        if (next < 4096) table.emplace(key, next++);
        // The clear goes out right after code 4095 is assigned, at the width the reader then
        // expects, and restarts the width count.
        if (next == 4096 && options.clear_when_full) clear();
        current = c;
    }
    // Flushes the last pending prefix; empty input leaves current at -1 and emits no data code.
    if (current >= 0) emit(static_cast<std::uint32_t>(current));
    // The end marker uses the width that follows the final data code.
    if (options.end_marker) writer.put(257, width());
    return writer.finish();
}

// Packs each group of up to 4 bytes, big-endian, into a 32-bit value and writes 5 base-85 digits
// from '!', most significant first. A final group of n bytes is zero-padded and only n + 1 digits
// are kept, so 1 byte becomes 2 digits. The output has no opening "<~" but ends with "~>".
std::string ascii85_encode(std::string_view data) {
    std::string out;
    for (std::size_t pos = 0; pos < data.size(); pos += 4) {
        std::size_t n = std::min<std::size_t>(4, data.size() - pos);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = (value << 8) | (i < n ? static_cast<unsigned char>(data[pos + i]) : 0u);
        // Only a full all-zero group becomes 'z'; a short final group of zeros is still written as
        // digits.
        if (n == 4 && value == 0) {
            out += 'z';
            continue;
        }
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(digits, n + 1);
    }
    return out + "~>";
}

// Reads or writes sample `k` of `width` bits, packed from the high bit down
// (16-bit samples come out big-endian).
unsigned get_sample(const std::string& row, std::size_t k, unsigned width) {
    // Sample k occupies bits k * width up to k * width + width - 1 of the row, with bit 0 being
    // the top bit of byte 0. For width 4, sample 1 is the low nibble of byte 0.
    unsigned value = 0;
    for (unsigned b = 0; b < width; ++b) {
        std::size_t bit = k * width + b;
        value = (value << 1) | ((static_cast<unsigned char>(row[bit / 8]) >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// The mirror of get_sample: each bit of value is set or cleared in place, and bits outside the
// sample are left alone.
void set_sample(std::string& row, std::size_t k, unsigned width, unsigned value) {
    for (unsigned b = 0; b < width; ++b) {
        std::size_t bit = k * width + b;
        unsigned char mask = static_cast<unsigned char>(1u << (7 - bit % 8));
        auto& byte = reinterpret_cast<unsigned char&>(row[bit / 8]);
        if ((value >> (width - 1 - b)) & 1u)
            byte |= mask;
        else
            byte &= static_cast<unsigned char>(~mask);
    }
}

struct Layout {
    int colors;
    int bpc;
    int columns;

    // Rounds the row's bit count up to whole bytes, so {1, 1, 13} needs 2 bytes and {2, 16, 3}
    // needs 12.
    std::size_t row_bytes() const { return (static_cast<std::size_t>(colors) * bpc * columns + 7) / 8; }
    // The PNG "left" distance: bytes per pixel, at least 1 for pixels smaller than a byte, so {1,
    // 1, 13} gives 1 and {2, 16, 3} gives 4.
    std::size_t pixel_bytes() const { return std::max<std::size_t>(1, static_cast<std::size_t>(colors) * bpc / 8); }
    // Only the four predictor fields are set; the others, such as early_change, keep their
    // defaults.
    FilterParams params(int predictor) const {
        FilterParams p;
        p.predictor = predictor;
        p.colors = colors;
        p.bits_per_component = bpc;
        p.columns = columns;
        return p;
    }
};

// Each full row has every sample from the second pixel on replaced by its difference from the same
// component one pixel to the left, modulo 2^bpc. A trailing partial row is left as it is.
std::string tiff_encode(std::string raw, const Layout& layout) {
    const std::size_t row_bytes = layout.row_bytes();
    const std::size_t samples = static_cast<std::size_t>(layout.colors) * layout.columns;
    const unsigned mask = (1u << layout.bpc) - 1;
    for (std::size_t start = 0; start + row_bytes <= raw.size(); start += row_bytes) {
        std::string row = raw.substr(start, row_bytes);
        // Walking from the last sample down means each difference is taken against the left sample
        // while it still holds its raw value.
        for (std::size_t k = samples; k-- > static_cast<std::size_t>(layout.colors);) {
            unsigned diff = (get_sample(row, k, layout.bpc) - get_sample(row, k - layout.colors, layout.bpc)) & mask;
            set_sample(row, k, layout.bpc, diff);
        }
        raw.replace(start, row_bytes, row);
    }
    return raw;
}

int paeth_reference(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // On a tie, left wins over up, and up wins over up-left.
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Each row gets the filter `tags[row % tags.size()]`; a short final row is
// encoded as far as it goes.
std::string png_encode(std::string_view raw, std::size_t row_bytes, std::size_t bpp,
                       const std::vector<int>& tags) {
    // Predictions read the raw input, not the encoded output, which is what the decoder rebuilds
    // row by row.
    std::string out;
    auto at = [&](std::size_t pos) { return static_cast<int>(static_cast<unsigned char>(raw[pos])); };
    for (std::size_t start = 0, row = 0; start < raw.size(); start += row_bytes, ++row) {
        int tag = tags[row % tags.size()];
        out += static_cast<char>(tag);
        std::size_t n = std::min(row_bytes, raw.size() - start);
        for (std::size_t i = 0; i < n; ++i) {
            // left lies bpp bytes back in the same row and up is the same position in the previous
            // row; each is 0 where it would fall before the row or before the data.
            int left = i >= bpp ? at(start + i - bpp) : 0;
            int up = row > 0 ? at(start - row_bytes + i) : 0;
            int up_left = row > 0 && i >= bpp ? at(start - row_bytes + i - bpp) : 0;
            // Tag 3 averages in int, so the sum does not wrap at 255 and rounds down. Tags other
            // than 1 to 4 predict 0, like tag 0.
            int prediction = tag == 1 ? left
                           : tag == 2 ? up
                           : tag == 3 ? (left + up) / 2
                           : tag == 4 ? paeth_reference(left, up, up_left)
                                      : 0;
            // The stored byte is the difference modulo 256, which the decoder undoes by adding the
            // prediction back.
            out += static_cast<char>((at(start + i) - prediction) & 0xff);
        }
    }
    return out;
}

// Each int is narrowed to a char, so values 0 to 255 give the matching byte, including values
// above 127.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

void expect_error(const Result<std::string>& result, ErrorKind kind, std::string_view message) {
    // The size is printed only when decoding unexpectedly succeeded, so dereferencing the result
    // is valid there.
    ASSERT_FALSE(result.has_value()) << "decoded " << result->size() << " bytes";
    EXPECT_EQ(result.error().kind, kind) << result.error().message;
    EXPECT_NE(result.error().message.find(message), std::string::npos)
        << "message: " << result.error().message << ", expected to contain: " << message;
}

void expect_decoded(const Result<std::string>& result, std::string_view expected) {
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, expected);
}

// ---------------------------------------------------------------------------
// Filter names and parameters

TEST(FilterKind, MapsFullAndAbbreviatedNames) {
    struct Case {
        std::string_view name;
        FilterKind kind;
    };
    // Each abbreviation listed maps to the same kind as its full name; JPX has no abbreviation, so
    // "JPX" is Unknown.
    const Case cases[] = {
        {"FlateDecode", FilterKind::Flate},       {"Fl", FilterKind::Flate},
        {"LZWDecode", FilterKind::Lzw},           {"LZW", FilterKind::Lzw},
        {"ASCII85Decode", FilterKind::Ascii85},   {"A85", FilterKind::Ascii85},
        {"ASCIIHexDecode", FilterKind::AsciiHex}, {"AHx", FilterKind::AsciiHex},
        {"RunLengthDecode", FilterKind::RunLength}, {"RL", FilterKind::RunLength},
        {"DCTDecode", FilterKind::Dct},           {"DCT", FilterKind::Dct},
        {"JPXDecode", FilterKind::Jpx},           {"CCITTFaxDecode", FilterKind::CcittFax},
        {"CCF", FilterKind::CcittFax},            {"JBIG2Decode", FilterKind::Jbig2},
        {"Crypt", FilterKind::Crypt},
        // Names are case-sensitive and carry no slash.
        {"flatedecode", FilterKind::Unknown},     {"/FlateDecode", FilterKind::Unknown},
        {"", FilterKind::Unknown},                {"JPX", FilterKind::Unknown},
        {"FlateDecodeX", FilterKind::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(filter_kind(c.name), c.kind) << c.name;
}

TEST(FilterParams, ReadsIntegersAndKeepsDefaultsOtherwise) {
    // A null dictionary yields every default: predictor 1, one color, 8 bits, one column and early
    // change on.
    const FilterParams defaults = FilterParams::from_dictionary(nullptr);
    EXPECT_EQ(defaults.predictor, 1);
    EXPECT_EQ(defaults.colors, 1);
    EXPECT_EQ(defaults.bits_per_component, 8);
    EXPECT_EQ(defaults.columns, 1);
    EXPECT_EQ(defaults.early_change, 1);

    Dictionary dict;
    dict.set("Predictor", Object(std::int64_t{12}));
    dict.set("Colors", Object(std::int64_t{3}));
    // Each key that does not hold an integer falls back to its own default, while the integer keys
    // beside it are still read.
    dict.set("BitsPerComponent", Object(4.0f));  // a real is not an integer
    dict.set("Columns", Object(Name{"Wide"}));
    dict.set("EarlyChange", Object(std::int64_t{0}));
    const FilterParams read = FilterParams::from_dictionary(&dict);
    EXPECT_EQ(read.predictor, 12);
    EXPECT_EQ(read.colors, 3);
    EXPECT_EQ(read.bits_per_component, 8);
    EXPECT_EQ(read.columns, 1);
    EXPECT_EQ(read.early_change, 0);
}

// ---------------------------------------------------------------------------
// Flate

TEST(Flate, RoundTripsZlibOutput) {
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"text", text_like(200'000, 1)},
        {"random, several output chunks", pseudo_random(300'000, 2)},
        {"zeros", std::string(200'000, '\0')},
    };
    for (const Case& c : cases) {
        // Level 0 writes stored blocks only, so the decoder's uncompressed path is covered as well
        // as compressed output.
        for (int level : {0, 1, 9}) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            expect_decoded(flate_decode(zlib_compress(c.data, level), kNoDecodeCap), c.data);
        }
    }
}

// A cap of 0 still allows empty output, so empty input is not an error.
TEST(Flate, EmptyInputIsEmptyOutput) { expect_decoded(flate_decode("", 0), ""); }

TEST(Flate, ToleratesDamageAfterOutput) {
    const std::string data = pseudo_random(100'000, 3);
    const std::string good = zlib_compress(data);
    std::string bad_checksum = good;
    // Flipping bits in the last byte damages only the Adler-32 trailer, after all the data.
    bad_checksum.back() = static_cast<char>(bad_checksum.back() ^ 0x55);

    struct Case {
        const char* name;
        std::string input;
    };
    const Case complete[] = {
        {"trailing garbage", good + "garbage after the stream\r\nendstream"},
        {"wrong checksum", bad_checksum},
        {"no checksum", good.substr(0, good.size() - 4)},
        {"no header", raw_deflate(data)},
    };
    // Each damaged input must still give back all the data.
    for (const Case& c : complete) {
        SCOPED_TRACE(c.name);
        expect_decoded(flate_decode(c.input, kNoDecodeCap), data);
    }

    // Cut in half: what was decoded before the cut comes back.
    auto truncated = flate_decode(good.substr(0, good.size() / 2), kNoDecodeCap);
    ASSERT_TRUE(truncated.has_value()) << truncated.error().message;
    EXPECT_GT(truncated->size(), 0u);
    EXPECT_LT(truncated->size(), data.size());
    EXPECT_EQ(*truncated, data.substr(0, truncated->size()));
}

// A stored block holding "hello" that is not the last block, so whatever
// follows decides how the stream ends.
const std::string kStoredHello = bytes({0x00, 0x05, 0x00, 0xfa, 0xff}) + "hello";
// A final block of the reserved type 3.
const std::string kBadBlock = bytes({0x07});

TEST(Flate, KeepsOutputBeforeCorruptionOnlyWithAHeader) {
    struct Case {
        const char* name;
        std::string input;
        bool kept;
    };
    // The two-byte zlib header placed in front of the stored block.
    const std::string header = bytes({0x78, 0x01});
    const Case cases[] = {
        {"wrapped, corrupt after output", header + kStoredHello + kBadBlock, true},
        {"wrapped, truncated after output", header + kStoredHello, true},
        {"headerless, truncated after output", kStoredHello, true},
        // Without a header the retry must decode cleanly, or any garbage
        // could pass for a few bytes of deflate.
        {"headerless, corrupt after output", kStoredHello + kBadBlock, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a header, data decoded before corruption or truncation is kept. Headerless input is
        // kept only if it merely ends early; otherwise the error is the header complaint from
        // reading it as zlib.
        auto result = flate_decode(c.input, kNoDecodeCap);
        if (c.kept)
            expect_decoded(result, "hello");
        else
            expect_error(result, ErrorKind::Decode, "flate: incorrect header check");
    }
}

TEST(Flate, RejectsDamageBeforeAnyOutput) {
    struct Case {
        const char* name;
        std::string input;
        const char* message;
    };
    // Each input fails before any byte is produced, so there is nothing to keep, and the message
    // is the "flate: " prefix followed by the decoder's reason.
    const Case cases[] = {
        {"one byte", bytes({0x78}), "flate: truncated stream"},
        {"header only", bytes({0x78, 0x9c}), "flate: truncated stream"},
        {"reserved block type", bytes({0x78, 0x9c}) + kBadBlock, "flate: invalid block type"},
        {"stored lengths disagree", bytes({0x78, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00}) + "hello",
         "flate: invalid stored block lengths"},
        {"not compressed", "not compressed at all, just text", "flate: incorrect header check"},
        {"preset dictionary", bytes({0x78, 0xbb, 0x00, 0x00, 0x00, 0x01}), "flate: preset dictionar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_error(flate_decode(c.input, kNoDecodeCap), ErrorKind::Decode, c.message);
    }
}

TEST(Flate, BombStopsAtTheCap) {
    // 50 MiB of zeros compresses to under 100000 bytes; the message must name the 1 << 20 cap,
    // 1048576.
    const std::string compressed = zlib_compress(std::string(50u << 20, '\0'), 9);
    ASSERT_LT(compressed.size(), 100'000u);
    expect_error(flate_decode(compressed, 1u << 20), ErrorKind::DecodeLimit,
                 "decoded stream exceeds the 1048576-byte cap");
}

// ---------------------------------------------------------------------------
// LZW

TEST(Lzw, DecodesTheReferenceExample) {
    const std::string plain = bytes({0x2d, 0x2d, 0x2d, 0x2d, 0x2d, 0x41, 0x2d, 0x2d, 0x2d, 0x42});
    const std::string encoded = bytes({0x80, 0x0b, 0x60, 0x50, 0x22, 0x0c, 0x0c, 0x85, 0x01});
    // The test encoder must agree with the published bytes before the round
    // trips below mean anything.
    EXPECT_EQ(lzw_encode(plain, {}), encoded);
    // The reference stream is read with early change on, the same default as the encoder options
    // used above.
    expect_decoded(lzw_decode(encoded, true, kNoDecodeCap), plain);
}

TEST(Lzw, RoundTripsAcrossWidthsAndClears) {
    struct Case {
        const char* name;
        std::string data;
    };
    const Case data_cases[] = {
        {"empty", ""},
        {"one byte", "a"},
        {"code defined by its own use", std::string(40, 'a')},
        // Enough entries to reach 12-bit codes and fill the table repeatedly.
        {"text", text_like(300'000, 4)},
        {"random", pseudo_random(60'000, 5)},
    };
    struct Variant {
        const char* name;
        LzwOptions options;
    };
    const Variant variants[] = {
        {"early change", {}},
        {"late change", {.early_change = false}},
        {"no end marker", {.end_marker = false}},
        {"no leading clear", {.leading_clear = false}},
        {"full table never cleared", {.clear_when_full = false}},
        {"late change, never cleared", {.early_change = false, .clear_when_full = false}},
    };
    for (const Case& c : data_cases) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(c.name) + ", " + v.name);
            const std::string encoded = lzw_encode(c.data, v.options);
            expect_decoded(lzw_decode(encoded, v.options.early_change, kNoDecodeCap), c.data);
            // Only the longer inputs are checked, because the flag only matters where the width
            // first changes, around code 511, which a short input never reaches.
            if (c.data.size() > 1000) {
                // The flag matters: read with the other width rule, the
                // stream must not come out the same.
                auto other = lzw_decode(encoded, !v.options.early_change, kNoDecodeCap);
                // Read with the opposite rule, the stream must either fail or decode to something
                // else.
                EXPECT_TRUE(!other || *other != c.data);
            }
        }
    }
}

TEST(Lzw, CodesBeyondTheTable) {
    auto pack = [](std::initializer_list<std::uint32_t> codes) {
        BitWriter writer;
        // Every code is packed at 9 bits, the width for a fresh table, which is all these short
        // streams need.
        for (std::uint32_t code : codes) writer.put(code, 9);
        return writer.finish();
    };
    // Before any output the stream is unreadable.
    expect_error(lzw_decode(pack({256, 258}), true, kNoDecodeCap), ErrorKind::Decode,
                 "lzw: code 258 is beyond the table");
    // Without a leading clear the first code may be a literal, but 300 is undefined, so this fails
    // just like 258 above.
    expect_error(lzw_decode(pack({300, 65}), true, kNoDecodeCap), ErrorKind::Decode,
                 "lzw: code 300 is beyond the table");
    // After output, what was decoded is kept ("AB", then 258 = "AB" is fine,
    // then 400 is not).
    expect_decoded(lzw_decode(pack({256, 65, 66, 258, 400, 67, 257}), true, kNoDecodeCap), "ABAB");
    // A clear empties the table: 258 was "AB", after the clear and "C" it is
    // the code being defined, "CC".
    expect_decoded(lzw_decode(pack({65, 66, 67, 256, 67, 258, 257}), true, kNoDecodeCap), "ABCCCC");
}

TEST(Lzw, ExpansionStopsAtTheCap) {
    // 8 MiB of zeros encodes to under 200000 bytes; the 64 KiB cap, 65536, must appear in the
    // message.
    const std::string encoded = lzw_encode(std::string(8u << 20, '\0'), {});
    ASSERT_LT(encoded.size(), 200'000u);
    expect_error(lzw_decode(encoded, true, 64 * 1024), ErrorKind::DecodeLimit,
                 "decoded stream exceeds the 65536-byte cap");
}

// ---------------------------------------------------------------------------
// ASCII85, ASCIIHex, RunLength

TEST(Ascii85, DecodesValidInput) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The cases cover every final group length, 'z' groups, white space inside groups, an optional
    // leading "<~", text after "~>", and input that stops before or halfway through the end
    // marker.
    const Case cases[] = {
        {"9jqo^~>", "Man "},
        {"9jqo^Bla~>", "Man is"},
        {"87cURD_*#TDfTZ)+T~>", "Hello, world!"},
        {"@/~>", "a"},
        {"@:B~>", "ab"},
        {"@:E^~>", "abc"},
        {"s8W-!~>", "\xff\xff\xff\xff"},
        {"z~>", std::string(4, '\0')},
        {"zz9jqo^", std::string(8, '\0') + "Man "},
        {" 9j\r\nqo\t^ \f~>", "Man "},  // white space anywhere
        {"<~9jqo^~>", "Man "},
        {"9jqo^~>ignored", "Man "},
        {"@:E^", "abc"},  // no end marker
        {"@:E^~", "abc"},  // half an end marker
        {"", ""},
        {"~>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        expect_decoded(ascii85_decode(c.input, kNoDecodeCap), c.expected);
    }
}

TEST(Ascii85, RoundTripsEveryFinalGroupLength) {
    // Sizes 0 to 7 give final groups of 0 to 3 bytes twice each; 1001 leaves a final group of 1.
    for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 1001u}) {
        std::string data = pseudo_random(size, 6);
        // Zeroing bytes 4 to 7 puts a full all-zero group in the data so the 'z' path is
        // round-tripped too.
        if (size > 8) data.replace(4, 4, std::string(4, '\0'));  // a 'z' group
        SCOPED_TRACE(size);
        expect_decoded(ascii85_decode(ascii85_encode(data), kNoDecodeCap), data);
    }
}

TEST(Ascii85, RejectsMalformedInput) {
    struct Case {
        std::string input;
        const char* message;
    };
    // The cases are: characters outside the digit range, 'z' in the middle of a group, a final
    // group of one digit that cannot carry a byte, and groups whose value passes 2^32 - 1,
    // including a short final group.
    const Case cases[] = {
        {"9jqo^{~>", "ascii85: invalid character 0x7b"},
        {"9jqo^v", "ascii85: invalid character 0x76"},
        {"9jzqo~>", "ascii85: 'z' inside a group"},
        {"9jqo^@~>", "ascii85: final group of one character"},
        {"s8W-\"~>", "ascii85: group value exceeds 32 bits"},
        {"uuuuu~>", "ascii85: group value exceeds 32 bits"},
        {"uu~>", "ascii85: group value exceeds 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        expect_error(ascii85_decode(c.input, kNoDecodeCap), ErrorKind::Decode, c.message);
    }
}

TEST(AsciiHex, DecodesValidInput) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // White space is skipped, case is ignored, and an odd final digit is taken as the high nibble
    // with a zero low nibble, so "7>" gives 0x70.
    const Case cases[] = {
        {"48656C6C6F>", "Hello"},
        {"48656c6C6f>", "Hello"},
        {" 4 8\r\n65\t6C 6C\f6F >", "Hello"},
        {"7>", "\x70"},      // odd final digit
        {"487>", "H\x70"},
        {"4865", "He"},      // no end marker
        {"48>zz", "H"},      // after the end marker nothing counts
        {">", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        expect_decoded(ascii_hex_decode(c.input, kNoDecodeCap), c.expected);
    }
}

TEST(AsciiHex, RejectsInvalidCharacters) {
    // Only hex digits, white space and '>' are accepted; 'G' and '~' are rejected with their code
    // in the message.
    expect_error(ascii_hex_decode("48G5>", kNoDecodeCap), ErrorKind::Decode, "asciihex: invalid character 0x47");
    expect_error(ascii_hex_decode("48~>", kNoDecodeCap), ErrorKind::Decode, "asciihex: invalid character 0x7e");
}

TEST(RunLength, DecodesRuns) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // A length byte of 0 to 127 copies the next n + 1 bytes, 129 to 255 repeats the next byte 257
    // - n times, and 128 ends the data. So 0xfd gives 4 copies and 0x81 gives 128. Input cut short
    // keeps whatever was complete.
    const Case cases[] = {
        {"literal", bytes({0x02}) + "abc" + bytes({0x80}), "abc"},
        {"repeat", bytes({0xfd}) + "x" + bytes({0x80}), "xxxx"},
        {"longest runs", bytes({0x7f}) + std::string(128, 'L') + bytes({0x81, 'R', 0x80}),
         std::string(128, 'L') + std::string(128, 'R')},
        {"after the end marker", bytes({0x00}) + "a" + bytes({0x80, 0x00}) + "b", "a"},
        {"no end marker", bytes({0x00}) + "a" + bytes({0xff}) + "b", "abb"},
        {"literal cut short", bytes({0x05}) + "ab", "ab"},
        {"repeat without its byte", bytes({0x00}) + "a" + bytes({0xfd}), "a"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_decoded(run_length_decode(c.input, kNoDecodeCap), c.expected);
    }
}

// ---------------------------------------------------------------------------
// The cap, for every decoder: output of exactly the cap is fine, one byte
// more is refused with the cap in the message.

TEST(DecodeCap, HoldsForEveryDecoder) {
    const std::string data = text_like(5000, 7);
    struct Case {
        const char* name;
        FilterKind kind;
        std::string input;
    };
    FilterParams late;
    late.early_change = 0;
    // Every decoder is checked at its own exact output size. The RunLength input is 20 pairs of
    // 0x81 0x81, each giving 128 bytes, 2560 in all, and the final 'x' starts a literal with no
    // data, which adds nothing.
    const Case cases[] = {
        {"flate", FilterKind::Flate, zlib_compress(data)},
        {"lzw", FilterKind::Lzw, lzw_encode(data, {})},
        {"ascii85", FilterKind::Ascii85, ascii85_encode(data)},
        {"ascii85 zero groups", FilterKind::Ascii85, ascii85_encode(std::string(5000, '\0'))},
        {"asciihex", FilterKind::AsciiHex, std::string(10000, 'A')},
        {"runlength", FilterKind::RunLength, std::string(40, '\x81') + "x"},
        {"crypt", FilterKind::Crypt, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto full = apply_filter(c.kind, {}, c.input, kNoDecodeCap);
        ASSERT_TRUE(full.has_value()) << full.error().message;
        ASSERT_FALSE(full->empty());
        // A cap equal to the full size must pass, one byte less must fail with that number in the
        // message, and 0 must fail too.
        expect_decoded(apply_filter(c.kind, {}, c.input, full->size()), *full);
        const std::size_t cap = full->size() - 1;
        expect_error(apply_filter(c.kind, {}, c.input, cap), ErrorKind::DecodeLimit,
                     "decoded stream exceeds the " + std::to_string(cap) + "-byte cap");
        expect_error(apply_filter(c.kind, {}, c.input, 0), ErrorKind::DecodeLimit, "0-byte cap");
    }
}

// ---------------------------------------------------------------------------
// Predictors

TEST(PngPredictor, RoundTripsEveryRowFilter) {
    // The layouts include sub-byte, 16-bit and multi-component pixels, so left distances of 1, 3,
    // 4 and 6 bytes all occur.
    const Layout layouts[] = {{1, 8, 5}, {3, 8, 4}, {2, 16, 3}, {1, 1, 13}, {4, 2, 3}, {4, 8, 2}};
    const std::vector<int> tag_sets[] = {{0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}};
    for (const Layout& layout : layouts) {
        const std::string raw = pseudo_random(layout.row_bytes() * 7, 8);
        for (const auto& tags : tag_sets) {
            const std::string encoded = png_encode(raw, layout.row_bytes(), layout.pixel_bytes(), tags);
            SCOPED_TRACE("colors " + std::to_string(layout.colors) + ", bpc " + std::to_string(layout.bpc) +
                         ", first tag " + std::to_string(tags[0]));
            // Every predictor from 10 to 15 decodes the same, because each row's tag byte, not the
            // parameter, picks the filter.
            for (int predictor = 10; predictor <= 15; ++predictor)
                expect_decoded(apply_predictor(encoded, layout.params(predictor)), raw);
        }
    }
}

TEST(PngPredictor, MatchesHandComputedRows) {
    struct Case {
        const char* name;
        std::string encoded;
        std::string expected;
    };
    const Case cases[] = {
        // Paeth picks above, then left on a tie with above, then above-left.
        {"paeth", bytes({0, 40, 20, 10, 4, 236, 10, 15}), bytes({40, 20, 10, 20, 30, 35})},
        // Ties: above beats above-left, then left beats above-left.
        {"paeth ties", bytes({0, 20, 40, 35, 4, 246, 10, 10}), bytes({20, 40, 35, 10, 50, 60})},
        // Average rounds down and does not wrap the sum at 255.
        {"average", bytes({0, 250, 200, 11, 3, 75, 10, 10}), bytes({250, 200, 11, 200, 210, 120})},
        {"sub wraps", bytes({1, 200, 100, 1}), bytes({200, 44, 45})},
        {"up on the first row sees zeros", bytes({2, 7, 8, 9}), bytes({7, 8, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One 8-bit color over 3 columns makes 3-byte rows and a left distance of 1 byte.
        expect_decoded(apply_predictor(c.encoded, Layout{1, 8, 3}.params(12)), c.expected);
    }
}

TEST(PngPredictor, KeepsAShortFinalRow) {
    const Layout layout{3, 8, 4};
    // Three full 12-byte rows and a final row of 5 bytes, which must come back as 5 bytes.
    const std::string raw = pseudo_random(layout.row_bytes() * 3 + 5, 9);
    const std::string encoded = png_encode(raw, layout.row_bytes(), layout.pixel_bytes(), {4, 2, 1, 3});
    expect_decoded(apply_predictor(encoded, layout.params(12)), raw);
    // A final row holding only its filter byte adds nothing.
    const std::string whole_rows = raw.substr(0, layout.row_bytes() * 3);
    // The appended "\x02" is a last row holding only its tag.
    expect_decoded(apply_predictor(png_encode(whole_rows, layout.row_bytes(), layout.pixel_bytes(), {2}) + "\x02",
                                   layout.params(12)),
                   whole_rows);
}

TEST(PngPredictor, RejectsUnknownRowFilter) {
    // Tags 0 to 4 are valid, so 5 in the second row fails with the tag in the message.
    expect_error(apply_predictor(bytes({0, 1, 2, 3, 5, 1, 2, 3}), Layout{1, 8, 3}.params(10)), ErrorKind::Decode,
                 "predictor: invalid png row filter 5");
}

TEST(TiffPredictor, RoundTripsEveryDepth) {
    for (int bpc : {1, 2, 4, 8, 16}) {
        for (int colors : {1, 3}) {
            // With sub-byte samples, odd column counts leave unused bits at the end of each row.
            for (int columns : {5, 7}) {
                const Layout layout{colors, bpc, columns};
                SCOPED_TRACE("colors " + std::to_string(colors) + ", bpc " + std::to_string(bpc) + ", columns " +
                             std::to_string(columns));
                const std::string raw = pseudo_random(layout.row_bytes() * 4, 10);
                expect_decoded(apply_predictor(tiff_encode(raw, layout), layout.params(2)), raw);
            }
        }
    }
}

TEST(TiffPredictor, MatchesHandComputedRows) {
    struct Case {
        const char* name;
        Layout layout;
        std::string encoded;
        std::string expected;
    };
    const Case cases[] = {
        {"8-bit sums per row", {1, 8, 3}, bytes({1, 1, 1, 5, 1, 1}), bytes({1, 2, 3, 5, 6, 7})},
        {"8-bit, components apart", {2, 8, 2}, bytes({10, 20, 1, 2}), bytes({10, 20, 11, 22})},
        {"16-bit carries into the high byte", {1, 16, 2}, bytes({0x00, 0xff, 0x00, 0x01}),
         bytes({0x00, 0xff, 0x01, 0x00})},
        {"1-bit samples wrap", {1, 1, 8}, bytes({0xff}), bytes({0xaa})},
        {"a short final row", {1, 8, 3}, bytes({1, 1, 1, 5, 1}), bytes({1, 2, 3, 5, 6})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_decoded(apply_predictor(c.encoded, c.layout.params(2)), c.expected);
    }
}

TEST(Predictor, RejectsBadParameters) {
    struct Case {
        std::int64_t predictor;
        std::int64_t colors;
        std::int64_t bpc;
        std::int64_t columns;
        const char* message;
    };
    // Colors must lie in 1 to 32, bits per component come from a fixed set, columns must be
    // positive, and predictors other than 2 and 10 to 15 are unknown. 32 * 16 * 2^62 bits and
    // INT64_MAX columns both overflow the row size.
    const Case cases[] = {
        {12, 0, 8, 1, "predictor: colors 0 out of range"},
        {2, 33, 8, 1, "predictor: colors 33 out of range"},
        {12, 1, 3, 1, "predictor: 3 bits per component not supported"},
        {2, 1, 32, 1, "predictor: 32 bits per component not supported"},
        {12, 1, 8, 0, "predictor: columns 0 out of range"},
        {2, 1, 8, -4, "predictor: columns -4 out of range"},
        {7, 1, 8, 1, "predictor: unknown predictor 7"},
        {16, 1, 8, 1, "predictor: unknown predictor 16"},
        {12, 32, 16, std::int64_t{1} << 62, "predictor: row size overflows"},
        {2, 2, 8, INT64_MAX, "predictor: row size overflows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FilterParams params;
        params.predictor = c.predictor;
        params.colors = c.colors;
        params.bits_per_component = c.bpc;
        params.columns = c.columns;
        expect_error(apply_predictor(bytes({0, 1, 2, 3}), params), ErrorKind::Decode, c.message);
    }
}

TEST(Predictor, HugeRowsMakeOneShortRow) {
    // The row size fits in 64 bits but not in memory; nothing may be sized
    // from it.
    const Layout wide{1, 8, 1 << 30};
    FilterParams params = wide.params(12);
    // 2^40 one-byte columns make a 1 TiB row, so the 4 input bytes are one short row. PNG reads
    // tag 1 and sums 1, 1, 1 to 1, 2, 3; TIFF has no tag byte and sums all four to 1, 2, 3, 4.
    params.columns = std::int64_t{1} << 40;
    expect_decoded(apply_predictor(bytes({1, 1, 1, 1}), params), bytes({1, 2, 3}));
    params.predictor = 2;
    expect_decoded(apply_predictor(bytes({1, 1, 1, 1}), params), bytes({1, 2, 3, 4}));
}

TEST(Predictor, OneAndBelowAreTheIdentityWhateverTheOtherParameters) {
    for (std::int64_t predictor : {1, 0, -3}) {
        FilterParams params;
        params.predictor = predictor;
        params.colors = 0;
        params.columns = -1;
        // A predictor of 1 or below returns the input unchanged, even with colors 0 and columns
        // -1, which would otherwise be rejected.
        expect_decoded(apply_predictor("\x05 data", params), "\x05 data");
    }
}

// ---------------------------------------------------------------------------
// apply_filter

TEST(ApplyFilter, ImageAndUnknownFiltersAreNotDecoded) {
    struct Case {
        FilterKind kind;
        const char* message;
    };
    const Case cases[] = {
        {FilterKind::Dct, "dct: image data is not decoded"},
        {FilterKind::Jpx, "jpx: image data is not decoded"},
        {FilterKind::CcittFax, "ccittfax: image data is not decoded"},
        {FilterKind::Jbig2, "jbig2: image data is not decoded"},
        {FilterKind::Unknown, "unknown filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each image filter is refused as UnsupportedFilter with its own name in the message,
        // before the input bytes are examined.
        expect_error(apply_filter(c.kind, {}, "\xff\xd8\xff", kNoDecodeCap), ErrorKind::UnsupportedFilter, c.message);
    }
}

TEST(ApplyFilter, DispatchesAndAppliesPredictorsAfterFlateAndLzw) {
    // Rows as a cross-reference stream stores them: PNG Up over 5-byte rows.
    const Layout rows{1, 8, 5};
    const std::string raw = pseudo_random(rows.row_bytes() * 20, 11);
    // Every row uses tag 2, Up, so rows after the first are stored as differences from the row
    // above.
    const std::string predicted = png_encode(raw, rows.row_bytes(), rows.pixel_bytes(), {2});
    FilterParams png = rows.params(12);
    FilterParams late_png = png;
    late_png.early_change = 0;

    struct Case {
        const char* name;
        FilterKind kind;
        FilterParams params;
        std::string input;
        std::string expected;
    };
    // Predictor parameters apply only after Flate and LZW; the text filters and Crypt return their
    // own output without prediction.
    const Case cases[] = {
        {"flate + png", FilterKind::Flate, png, zlib_compress(predicted), raw},
        {"lzw + png, late change", FilterKind::Lzw, late_png, lzw_encode(predicted, {.early_change = false}), raw},
        {"lzw, early change by default", FilterKind::Lzw, {}, lzw_encode(raw, {}), raw},
        // Text filters ignore predictor parameters.
        {"ascii85", FilterKind::Ascii85, png, ascii85_encode(predicted), predicted},
        {"asciihex", FilterKind::AsciiHex, png, "414243>", "ABC"},
        {"runlength", FilterKind::RunLength, png, bytes({0xfe, 'q', 0x80}), "qqq"},
        {"crypt is the identity", FilterKind::Crypt, png, predicted, predicted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_decoded(apply_filter(c.kind, c.params, c.input, kNoDecodeCap), c.expected);
    }

    // A predictor error after a good decode is still an error.
    FilterParams bad = png;
    // The flate data decodes, so the error with colors 99 comes from the predictor step that
    // follows.
    bad.colors = 99;
    expect_error(apply_filter(FilterKind::Flate, bad, zlib_compress(predicted), kNoDecodeCap), ErrorKind::Decode,
                 "colors 99");
}

}  // namespace
}  // namespace tarn::pdf
