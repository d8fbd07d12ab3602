#include "tarn/content/operators.hpp"

#include <array>
#include <utility>

namespace tarn {

namespace {

// Operators are at most three bytes: the length and the bytes packed into
// one integer make a key that is looked up without comparing strings.
constexpr std::uint32_t operator_key(std::string_view name) {
    std::uint32_t key = static_cast<std::uint32_t>(name.size()) << 24;
    for (std::size_t i = 0; i < name.size() && i < 3; ++i)
        key |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])) << (16 - 8 * i);
    return key;
}

// The operators of PDF 1.4 and their codes.
using O = ContentOperator;
constexpr std::pair<std::string_view, ContentOperator> kOperators[] = {
    {"\"", O::DoubleQuote}, {"'", O::Quote}, {"B", O::B}, {"B*", O::BStar}, {"BDC", O::BDC}, {"BI", O::BI},
    {"BMC", O::BMC}, {"BT", O::BT}, {"BX", O::BX}, {"CS", O::CS}, {"DP", O::DP}, {"Do", O::Do}, {"EI", O::EI},
    {"EMC", O::EMC}, {"ET", O::ET}, {"EX", O::EX}, {"F", O::F}, {"G", O::G}, {"ID", O::ID}, {"J", O::J},
    {"K", O::K}, {"M", O::M}, {"MP", O::MP}, {"Q", O::Q}, {"RG", O::RG}, {"S", O::S}, {"SC", O::SC},
    {"SCN", O::SCN}, {"T*", O::TStar}, {"TD", O::TD}, {"TJ", O::TJ}, {"TL", O::TL}, {"Tc", O::Tc},
    {"Td", O::Td}, {"Tf", O::Tf}, {"Tj", O::Tj}, {"Tm", O::Tm}, {"Tr", O::Tr}, {"Ts", O::Ts}, {"Tw", O::Tw},
    {"Tz", O::Tz}, {"W", O::W}, {"W*", O::WStar}, {"b", O::b}, {"b*", O::bStar}, {"c", O::c}, {"cm", O::cm},
    {"cs", O::cs}, {"d", O::d}, {"d0", O::d0}, {"d1", O::d1}, {"f", O::f}, {"f*", O::fStar}, {"g", O::g},
    {"gs", O::gs}, {"h", O::h}, {"i", O::i}, {"j", O::j}, {"k", O::k}, {"l", O::l}, {"m", O::m}, {"n", O::n},
    {"q", O::q}, {"re", O::re}, {"rg", O::rg}, {"ri", O::ri}, {"s", O::s}, {"sc", O::sc}, {"scn", O::scn},
    {"sh", O::sh}, {"v", O::v}, {"w", O::w}, {"y", O::y},
};

// A table the key hashes into, with a multiplier chosen at compile time so
// that no two operators share a slot: one multiplication and one comparison
// name any operator, where a switch over the keys takes a chain of branches.
constexpr unsigned kSlotBits = 10;
constexpr std::uint32_t slot_of(std::uint32_t key, std::uint32_t multiplier) {
    return (key * multiplier) >> (32 - kSlotBits);
}

consteval std::uint32_t collision_free_multiplier() {
    for (std::uint32_t multiplier = 0x9E3779B1u;; multiplier += 2) {
        std::array<bool, std::size_t{1} << kSlotBits> used{};
        bool collides = false;
        for (const auto& [name, code] : kOperators) {
            const std::uint32_t slot = slot_of(operator_key(name), multiplier);
            collides = collides || used[slot];
            used[slot] = true;
        }
        if (!collides) return multiplier;
    }
}
constexpr std::uint32_t kMultiplier = collision_free_multiplier();

struct Slot {
    // 0 for an empty slot: every key holds a nonzero length.
    std::uint32_t key = 0;
    ContentOperator code = ContentOperator::Unknown;
};
constexpr auto kSlots = [] {
    std::array<Slot, std::size_t{1} << kSlotBits> slots{};
    for (const auto& [name, code] : kOperators) slots[slot_of(operator_key(name), kMultiplier)] = {operator_key(name), code};
    return slots;
}();

}  // namespace

ContentOperator content_operator(std::string_view name) {
    if (name.empty() || name.size() > 3) return ContentOperator::Unknown;
    const std::uint32_t key = operator_key(name);
    const Slot& slot = kSlots[slot_of(key, kMultiplier)];
    return slot.key == key ? slot.code : ContentOperator::Unknown;
}

}  // namespace tarn
