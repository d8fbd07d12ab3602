#include "tarn/core/shown_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

// Every byte value, in every quarter of the set and in texts of any length,
// is recorded exactly; counts include repeats; merging unites.
TEST(ShownBytes, RecordsExactlyTheValuesShown) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    std::string every;
    for (int b = 255; b >= 0; --b) every += static_cast<char>(b);
    std::string thirds;
    for (int b = 0; b < 256; b += 3) thirds += static_cast<char>(b);
    const Case cases[] = {
        {"", 0}, {"a", 1}, {"aaaa", 4}, {std::string("\0\x7f\x80\xff", 4), 4}, {every, 256}, {thirds + thirds, 172},
    };
    for (const auto& c : cases) {
        const ShownBytes shown = ShownBytes::of(c.text);
        EXPECT_EQ(shown.count, c.count);
        EXPECT_EQ(shown.empty(), c.count == 0);
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(shown.contains(static_cast<unsigned char>(b)),
                      c.text.find(static_cast<char>(b)) != std::string::npos)
                << b << " in a text of " << c.text.size();
    }
    ShownBytes merged = ShownBytes::of("ab");
    merged.merge(ShownBytes::of(std::string("\xfe", 1)));
    merged.add("b");
    EXPECT_EQ(merged.count, 4u);
    const auto flags = merged.flags();
    for (int b = 0; b < 256; ++b) EXPECT_EQ(flags[b], b == 'a' || b == 'b' || b == 0xfe) << b;
}

}  // namespace
}  // namespace tarn
