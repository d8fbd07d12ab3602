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
#include <vector>

#include "tarn/scan/raw_scanner.hpp"

namespace tarn {

/// The repaired copy, when at least one repair changed a byte. `keywords`
/// and `headers`, when given, are the keyword positions and the line-start
/// object headers of `bytes` as the raw scan records them, so the repairs
/// need not find them again while the copy is unchanged.
std::optional<std::string> repair_for_parser(std::string_view bytes, const RawKeywordPositions* keywords = nullptr,
                                             const std::vector<std::size_t>* headers = nullptr);

// The individual repairs, in the order the pass runs them; each returns
// whether it changed the copy. `keywords`, when given, must be those of the
// copy as it stands.
bool repair_header_syntax(std::string& copy);
bool repair_offsets_for_header(std::string& copy, std::size_t header_offset);
bool repair_startxref_whitespace(std::string& copy);
bool repair_xref_entry_eols(std::string& copy);
bool repair_xref_syntax(std::string& copy);
bool repair_xref_offsets(std::string& copy, const RawKeywordPositions* keywords = nullptr);
bool repair_hex_strings(std::string& copy, const RawKeywordPositions* keywords = nullptr);

}  // namespace tarn
