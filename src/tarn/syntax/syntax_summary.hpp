#pragma once
/// What the raw syntax inspection hands to the rules: the header facts, the
/// raw stream locations by object, and the file-syntax flags.

#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"
#include "tarn/syntax/header.hpp"
#include "tarn/syntax/object_limits.hpp"
#include "tarn/scan/raw_scanner.hpp"

namespace tarn::pdf {
class Document;
}

namespace tarn {

struct SyntaxSummary {
    HeaderSummary header;
    /// Values that break the size caps, by object.
    ObjectLimitsSummary object_limits;
    /// Every recorded object with a stream, ascending by identifier, each
    /// identifier once; when a file defines an identifier twice, the later
    /// definition wins.
    std::vector<std::pair<PdfObjectId, RawStreamLocation>> raw_stream_locations;

    /// The raw stream location recorded for `id`, or nullptr.
    const RawStreamLocation* raw_stream_location(PdfObjectId id) const;
    /// Some hex string was written with an odd number of digits.
    bool has_odd_hex_string = false;
    /// Some hex string held a byte that is neither a hex digit nor
    /// white-space.
    bool has_non_hex_character = false;
    /// Some cross-reference section is not `spacing_compliant`.
    bool has_invalid_xref_subsection_spacing = false;
    /// Some cross-reference section is not `eol_compliant`.
    bool has_invalid_xref_eol = false;
    /// Some recorded object fails `inspect_indirect_object`.
    bool has_invalid_indirect_object_syntax = false;
};

/// The raw syntax inspection over the input and its raw index; `document`
/// supplies the objects the raw scan cannot see (inside object streams) and
/// the cross-reference table for the object-limit walk. `raw_values`, when
/// given, holds the value findings of an index scanned without its values.
/// Never fails.
SyntaxSummary inspect(std::string_view bytes, const pdf::Document& document, const RawScanIndex& index,
                      const SafetyLimits& limits, const RawValueFindings* raw_values = nullptr);

}  // namespace tarn
