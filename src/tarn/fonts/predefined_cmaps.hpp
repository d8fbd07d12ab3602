#pragma once
/// The predefined CMap resources compiled into the validator: Adobe's
/// published CMap files for the CJK character collections (data/cmaps) and
/// the two Identity CMaps. Immutable data; safe from any thread.

#include <optional>
#include <string_view>
#include <vector>

namespace tarn::predefined_cmaps {

/// The PostScript text of the resource named `name` (exact bytes, case
/// included), or nothing. The view stays valid for the life of the program.
std::optional<std::string_view> get(std::string_view name);

/// Every name the store holds, in byte order.
std::vector<std::string_view> names();

}  // namespace tarn::predefined_cmaps
