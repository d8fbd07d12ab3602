#pragma once
/// What content execution records about the streams it reads.

#include <vector>

#include "tarn/core/report.hpp"

namespace tarn {

/// Findings of the content streams of one run. The object-limit rules read
/// the operand and syntax lists; the executor's own records (fonts, colour
/// spaces, XObjects, marked content, ...) join this struct in their place of
/// the field order as they are implemented.
struct ContentExecutionSummary {
    /// Integer operands outside the 32-bit signed range.
    std::vector<RuleFailure> out_of_range_integers;
    /// Real operands above 32767 in magnitude, or not finite.
    std::vector<RuleFailure> out_of_range_reals;
    /// Nonzero real tokens smaller in magnitude than the smallest normal float.
    std::vector<RuleFailure> underflow_reals_pdfa_2;
    /// Names longer than 127 bytes once "#xx" escapes are decoded.
    std::vector<RuleFailure> overlong_names;
    /// Strings longer than 65535 bytes.
    std::vector<RuleFailure> overlong_strings;
    /// Strings longer than 32767 bytes (the stricter limit, so it also holds
    /// every entry of `overlong_strings`).
    std::vector<RuleFailure> overlong_strings_pdfa_2;

    /// A hex string with an odd number of digits was seen.
    bool has_odd_hex_string = false;
    /// A hex string with a byte that is neither a hex digit nor white-space.
    bool has_non_hex_character = false;
};

}  // namespace tarn
