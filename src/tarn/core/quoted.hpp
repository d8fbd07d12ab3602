#pragma once
/// Values quoted inside messages: `"Report"`, `["2", "2"]`.

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

/// `text` in double quotes; quotation marks and backslashes get a backslash,
/// tab, line feed, carriage return and NUL are written \t \n \r \0, other
/// control characters (C0, DEL and C1) \u{hex} (lower-case, no padding).
/// Everything else is copied unchanged.
std::string quoted_value(std::string_view text);

/// "[", the quoted values joined by ", ", "]"; "[]" for none.
std::string quoted_values(const std::vector<std::string>& values);

}  // namespace tarn
