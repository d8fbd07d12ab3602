#include <algorithm>
#include <cstring>

#include "pdf/filters/detail/filter_support.hpp"
#include "pdf/filters/filters.hpp"

namespace tarn::pdf {

namespace {
constexpr unsigned char kEndOfData = 128;
}  // namespace

// Tolerance: a missing end-of-data byte is accepted, and a run cut short by
// the end of the input gives the bytes that are there.
Result<std::string> run_length_decode(std::string_view input, std::size_t cap) {
    filters_detail::BoundedOutput out(cap);
    std::size_t pos = 0;
    while (pos < input.size()) {
        auto length = static_cast<unsigned char>(input[pos++]);
        if (length == kEndOfData) break;
        if (length < kEndOfData) {
            std::size_t count = std::min<std::size_t>(length + 1u, input.size() - pos);
            if (!out.append(input.data() + pos, count)) return filters_detail::cap_exceeded(cap);
            pos += count;
            continue;
        }
        if (pos == input.size()) break;
        std::size_t count = 257u - length;
        char* dest = out.extend(count);
        if (dest == nullptr) return filters_detail::cap_exceeded(cap);
        std::memset(dest, input[pos++], count);
    }
    return std::move(out).take();
}

}  // namespace tarn::pdf
