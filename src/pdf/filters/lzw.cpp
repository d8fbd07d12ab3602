#include <array>
#include <cstdint>
#include <memory>

#include "pdf/filters/detail/filter_support.hpp"
#include "pdf/filters/filters.hpp"

namespace tarn::pdf {

namespace {

constexpr std::uint32_t kClearTable = 256;
constexpr std::uint32_t kEndOfData = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
// Codes are at most 12 bits wide, so the table never holds more than this.
constexpr std::uint32_t kTableSize = 4096;

// Each entry is a previous entry plus one byte, so an entry is stored as that
// link and expanded backwards into the output: no per-entry strings, and the
// table stays a fixed 24 KB whatever the input says.
struct Table {
    std::array<std::uint16_t, kTableSize> prefix{};
    std::array<std::uint16_t, kTableSize> length{};
    std::array<unsigned char, kTableSize> last{};
    std::array<unsigned char, kTableSize> first{};

    Table() {
        for (std::uint32_t code = 0; code < 256; ++code) {
            length[code] = 1;
            last[code] = first[code] = static_cast<unsigned char>(code);
        }
    }
};

// MSB-first reader of variable-width codes.
class CodeReader {
public:
    explicit CodeReader(std::string_view input) : input_(input) {}

    // Nothing when fewer than `width` bits remain: a partial final code is the
    // padding of the last byte, not data.
    bool next(unsigned width, std::uint32_t& code) {
        while (bits_ < width) {
            if (pos_ == input_.size()) return false;
            buffer_ = (buffer_ << 8) | static_cast<unsigned char>(input_[pos_++]);
            bits_ += 8;
        }
        bits_ -= width;
        code = (buffer_ >> bits_) & ((1u << width) - 1);
        return true;
    }

private:
    std::string_view input_;
    std::size_t pos_ = 0;
    std::uint32_t buffer_ = 0;
    unsigned bits_ = 0;
};

// The width of the next code once the decoder's table reaches `next_code`.
// Early change switches one code before the table needs the extra bit, which
// is what nearly every writer does.
unsigned code_width(std::uint32_t next_code, bool early_change) {
    std::uint32_t reach = next_code + (early_change ? 1 : 0);
    if (reach >= 2048) return 12;
    if (reach >= 1024) return 11;
    if (reach >= 512) return 10;
    return 9;
}

}  // namespace

// Tolerance: a missing end-of-data code is fine (the input simply ends), and
// so is a full table that is never cleared (codes stay 12 bits and the table
// stops growing). A code beyond the table is damage: what was decoded before
// it is kept, as for a damaged Flate stream, unless nothing was.
Result<std::string> lzw_decode(std::string_view input, bool early_change, std::size_t cap) {
    auto table = std::make_unique<Table>();
    filters_detail::BoundedOutput out(cap);
    CodeReader reader(input);

    std::uint32_t next_code = kFirstFreeCode;
    unsigned width = 9;
    bool have_previous = false;
    std::uint32_t previous = 0;

    std::uint32_t code = 0;
    while (reader.next(width, code)) {
        if (code == kClearTable) {
            next_code = kFirstFreeCode;
            width = 9;
            have_previous = false;
            continue;
        }
        if (code == kEndOfData) break;

        bool known = code < next_code;  // 256 and 257 were handled above
        bool pending = have_previous && code == next_code && next_code < kTableSize;
        if (!known && !pending) {
            if (!out.empty()) break;
            return fail(ErrorKind::Decode,
                        "lzw: code " + std::to_string(code) + " is beyond the table");
        }

        bool add = have_previous && next_code < kTableSize;
        if (add) {
            // The new entry is the previous string plus the first byte of the
            // current one; for the code being defined right now (the
            // "KwKwK" case) that first byte is the previous string's own.
            unsigned char tail = pending ? table->first[previous] : table->first[code];
            table->prefix[next_code] = static_cast<std::uint16_t>(previous);
            table->length[next_code] = static_cast<std::uint16_t>(table->length[previous] + 1);
            table->last[next_code] = tail;
            table->first[next_code] = table->first[previous];
            ++next_code;
        }

        std::size_t length = table->length[code];
        char* dest = out.extend(length);
        if (dest == nullptr) return filters_detail::cap_exceeded(cap);
        std::uint32_t link = code;
        for (std::size_t i = length; i > 0; --i) {
            dest[i - 1] = static_cast<char>(table->last[link]);
            link = table->prefix[link];
        }

        previous = code;
        have_previous = true;
        width = code_width(next_code, early_change);
    }
    return std::move(out).take();
}

}  // namespace tarn::pdf
