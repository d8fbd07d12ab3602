#pragma once
// Findings as short texts, so that a failing table case prints readably.

#include <cstdint>
#include <string>
#include <vector>

#include "tarn/core/report.hpp"

namespace tarn::testing {

// "10 0: text", or "-: text" without an object.
inline std::vector<std::string> texts(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& f : findings)
        out.push_back((f.object_id ? std::to_string(f.object_id->object_number) + " " +
                                         std::to_string(f.object_id->generation)
                                   : std::string("-")) +
                      ": " + f.description);
    return out;
}

inline std::string at(std::uint32_t number, const std::string& text) {
    return std::to_string(number) + " 0: " + text;
}

}  // namespace tarn::testing
