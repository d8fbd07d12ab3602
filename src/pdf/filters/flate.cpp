#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

#include "pdf/filters/detail/filter_support.hpp"
#include "pdf/filters/filters.hpp"

namespace tarn::pdf {

namespace {

using filters_detail::BoundedOutput;

// Output is inflated into this much scratch at a time and copied on, so the
// cap is checked every chunk: a bomb costs at most cap plus one chunk of work.
constexpr std::size_t kChunk = 64 * 1024;

enum class InflateEnd : std::uint8_t { Complete, Truncated, Corrupt, OverCap, NoMemory };

struct InflateOutcome {
    InflateEnd end;
    std::string message;  // zlib's words for Corrupt
};

// Owns a raw-deflate inflater; ends it on every path out.
class RawInflater {
public:
    RawInflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~RawInflater() {
        if (ready_) inflateEnd(&stream_);
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// Inflates raw deflate data into `out` until the final block, the end of the
// input, corrupt data or the cap, whichever comes first.
InflateOutcome inflate_raw(std::string_view input, BoundedOutput& out) {
    RawInflater inflater;
    if (!inflater.ready()) return {InflateEnd::NoMemory, {}};
    z_stream& zs = inflater.stream();
    std::array<unsigned char, kChunk> chunk;

    // zlib counts input in uInt; feed a huge buffer in slices.
    std::size_t fed = 0;
    auto refill = [&] {
        std::size_t slice = std::min<std::size_t>(input.size() - fed, UINT_MAX);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + fed));
        zs.avail_in = static_cast<uInt>(slice);
        fed += slice;
    };
    refill();

    for (;;) {
        if (zs.avail_in == 0 && fed < input.size()) refill();
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = chunk.size() - zs.avail_out;
        if (produced > 0 && !out.append(reinterpret_cast<const char*>(chunk.data()), produced))
            return {InflateEnd::OverCap, {}};
        switch (rc) {
        case Z_STREAM_END:
            // Whatever follows the final block (the checksum, padding,
            // garbage) is not ours to judge.
            return {InflateEnd::Complete, {}};
        case Z_OK:
            continue;
        case Z_BUF_ERROR:
            // No progress possible with output room to spare: the input ran
            // out before the final block.
            if (zs.avail_in == 0 && fed == input.size()) return {InflateEnd::Truncated, {}};
            if (zs.avail_in == 0) continue;  // the next slice is due
            return {InflateEnd::Corrupt, "inflate made no progress"};
        case Z_MEM_ERROR:
            return {InflateEnd::NoMemory, {}};
        default:
            return {InflateEnd::Corrupt, zs.msg != nullptr ? zs.msg : "invalid data"};
        }
    }
}

// The two-byte zlib header: deflate, a window of at most 32 KB, and the check
// bits that make the pair a multiple of 31.
bool is_zlib_header(unsigned char cmf, unsigned char flg) {
    return (cmf & 0x0f) == Z_DEFLATED && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

// The zlib wrapper is read by hand and the body inflated as raw deflate, which
// gives three tolerances real readers share:
//  - the Adler-32 checksum is not verified (the data it covers is already
//    decoded; many writers get it wrong);
//  - a stream without a valid header is retried as headerless deflate, but
//    only accepted if no corrupt data turns up, or any garbage could pass for
//    a few bytes of deflate (running out of input after some output is fine);
//  - a truncated or corrupt stream keeps what was decoded before the damage,
//    provided that is at least one byte; damage before any output is an error.
Result<std::string> flate_decode(std::string_view input, std::size_t cap) {
    // An empty stream with a Flate filter is common for blank pages; treat it
    // as empty content instead of failing the stream.
    if (input.empty()) return std::string();
    if (input.size() < 2) return fail(ErrorKind::Decode, "flate: truncated stream");

    auto cmf = static_cast<unsigned char>(input[0]);
    auto flg = static_cast<unsigned char>(input[1]);
    bool wrapped = is_zlib_header(cmf, flg);
    if (wrapped && (flg & 0x20) != 0)
        return fail(ErrorKind::Decode, "flate: preset dictionaries are not supported");

    BoundedOutput out(cap);
    InflateOutcome outcome = inflate_raw(wrapped ? input.substr(2) : input, out);
    switch (outcome.end) {
    case InflateEnd::Complete:
        return std::move(out).take();
    case InflateEnd::OverCap:
        return filters_detail::cap_exceeded(cap);
    case InflateEnd::NoMemory:
        return fail(ErrorKind::Decode, "flate: out of memory");
    case InflateEnd::Truncated:
    case InflateEnd::Corrupt:
        break;
    }
    bool keep = !out.empty() && (wrapped || outcome.end == InflateEnd::Truncated);
    if (keep) return std::move(out).take();
    if (!wrapped) return fail(ErrorKind::Decode, "flate: incorrect header check");
    if (outcome.end == InflateEnd::Truncated) return fail(ErrorKind::Decode, "flate: truncated stream");
    return fail(ErrorKind::Decode, "flate: " + outcome.message);
}

}  // namespace tarn::pdf
