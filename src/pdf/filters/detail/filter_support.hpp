#pragma once
/// Pieces shared by the decoders: an output buffer that refuses to grow past
/// the caller's cap, the cap error, and the small byte helpers every text
/// filter needs.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "pdf/error.hpp"

namespace tarn::pdf::filters_detail {

/// The error every decoder returns when its output would pass `cap`.
inline std::unexpected<Error> cap_exceeded(std::size_t cap) {
    return fail(ErrorKind::DecodeLimit,
                "decoded stream exceeds the " + std::to_string(cap) + "-byte cap");
}

/// An append-only byte buffer that never holds more than `cap` bytes.
///
/// Every append is checked, so a decoder that expands its input (Flate, LZW,
/// run lengths) stops at the first byte past the cap rather than after the
/// damage is done. Growth doubles as usual but is clamped to the cap, so a
/// bomb costs about `cap` bytes of memory and not twice that.
class BoundedOutput {
public:
    explicit BoundedOutput(std::size_t cap) : cap_(cap) {}

    std::size_t size() const { return out_.size(); }
    bool empty() const { return out_.empty(); }
    std::size_t cap() const { return cap_; }

    /// False (and nothing appended) when the bytes would pass the cap.
    [[nodiscard]] bool append(const char* data, std::size_t n) {
        if (!make_room(n)) return false;
        out_.append(data, n);
        return true;
    }

    [[nodiscard]] bool push(char c) {
        if (out_.size() == out_.capacity() || out_.size() >= cap_) {
            if (!make_room(1)) return false;
        }
        out_.push_back(c);
        return true;
    }

    /// Appends `n` bytes for the caller to fill and returns where they start,
    /// or nullptr when they would pass the cap. The pointer is only good until
    /// the next append.
    [[nodiscard]] char* extend(std::size_t n) {
        if (!make_room(n)) return nullptr;
        std::size_t at = out_.size();
        out_.resize(at + n);
        return out_.data() + at;
    }

    /// Byte already written at `pos` (< size()).
    unsigned char at(std::size_t pos) const { return static_cast<unsigned char>(out_[pos]); }

    std::string take() && { return std::move(out_); }

private:
    bool make_room(std::size_t n) {
        std::size_t size = out_.size();
        if (n > cap_ || size > cap_ - n) return false;
        std::size_t needed = size + n;
        if (needed <= out_.capacity()) return true;
        std::size_t grown = out_.capacity() > (cap_ / 2) ? cap_ : out_.capacity() * 2;
        grown = std::max({grown, needed, std::size_t{256}});
        grown = std::min(grown, cap_);
        // The library may round a reserve up to twice the old capacity, which
        // would overshoot a tight cap; an exact reserve on a fresh string
        // keeps the bound.
        if (grown < out_.capacity() * 2) {
            std::string fresh;
            fresh.reserve(grown);
            fresh.append(out_);
            out_.swap(fresh);
        } else {
            out_.reserve(grown);
        }
        return true;
    }

    std::string out_;
    std::size_t cap_;
};

/// The white-space characters of PDF syntax, which text filters skip.
constexpr bool is_pdf_whitespace(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

/// "0x4a": how messages name an offending byte.
inline std::string byte_name(unsigned char c) {
    constexpr char kDigits[] = "0123456789abcdef";
    return std::string{'0', 'x', kDigits[c >> 4], kDigits[c & 0xf]};
}

}  // namespace tarn::pdf::filters_detail
