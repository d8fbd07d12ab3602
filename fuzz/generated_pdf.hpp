#pragma once
// What the targets that build a document around the input share: the input
// handed out byte by byte, and the writing of objects, streams and a
// classic cross-reference table.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <zlib.h>

namespace tarn::fuzzing {

// Hands out the input one byte at a time; past the end every byte is 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return offset_ < size_ ? data_[offset_++] : 0; }
    // Up to `count` bytes, fewer at the end.
    std::string_view take(std::size_t count) {
        if (count > left()) count = left();
        const std::string_view out(reinterpret_cast<const char*>(data_ + offset_), count);
        offset_ += count;
        return out;
    }
    std::string_view rest() const {
        return std::string_view(reinterpret_cast<const char*>(data_ + (offset_ < size_ ? offset_ : size_)), left());
    }
    std::size_t left() const { return offset_ < size_ ? size_ - offset_ : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

inline std::string ref(int number) { return std::to_string(number) + " 0 R"; }

// The data deflated; the data itself when compression fails.
inline std::string deflated(std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_SPEED) != Z_OK)
        return std::string(data);
    out.resize(size);
    return out;
}

// ASCIIHex data with its end marker.
inline std::string hex(std::string_view data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

inline std::string stream(std::string_view entries, std::string_view data) {
    return "<< " + std::string(entries) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           std::string(data) + "\nendstream";
}

// The objects after `header`, a table over 0 to the highest number, and a
// trailer naming object 1 as the root, with `trailer_entries` besides.
inline std::string serialize(const std::map<int, std::string>& objects, std::string_view header,
                             std::string_view trailer_entries = "") {
    std::string out(header);
    std::map<int, std::size_t> offsets;
    for (const auto& [number, body] : objects) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int number = 1; number < size; ++number) {
        char line[32];
        if (auto it = offsets.find(number); it != offsets.end())
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
        else
            std::snprintf(line, sizeof line, "0000000000 00000 f \n");
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R" + std::string(trailer_entries) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace tarn::fuzzing
