#pragma once
/// The byte-level repair pass run before the object-model parser sees a file.
///
/// It rewrites a small set of well-known syntax defects (header garbage,
/// misplaced startxref offsets, 19-byte cross-reference entries, sloppy
/// subsection headers, wrong entry offsets, non-hex characters in hex
/// strings). Only what the parser reads changes: the syntax rules look at the
/// caller's bytes and still report every defect.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

/// The repaired copy, when at least one repair changed a byte.
std::optional<std::string> repair_for_parser(std::string_view bytes);

// The individual repairs, in the order the pass runs them; each returns
// whether it changed the copy.
bool repair_header_syntax(std::string& copy);
bool repair_offsets_for_header(std::string& copy, std::size_t header_offset);
bool repair_startxref_whitespace(std::string& copy);
bool repair_xref_entry_eols(std::string& copy);
bool repair_xref_syntax(std::string& copy);
bool repair_xref_offsets(std::string& copy);
bool repair_hex_strings(std::string& copy);

}  // namespace tarn
