#include "tarn/syntax/syntax_summary.hpp"

namespace tarn {

SyntaxSummary inspect(std::string_view bytes, const pdf::Document& document, const RawScanIndex& index,
                      const SafetyLimits& limits, const RawValueFindings* raw_values) {
    SyntaxSummary summary;
    summary.header = inspect_header(bytes, index);
    for (const auto& revision : index.revisions) {
        if (!revision.spacing_compliant) summary.has_invalid_xref_subsection_spacing = true;
        if (!revision.eol_compliant) summary.has_invalid_xref_eol = true;
    }
    for (const auto& [offset, location] : index.objects) {
        if (!inspect_indirect_object(bytes, location)) summary.has_invalid_indirect_object_syntax = true;
        if (location.stream)
            summary.raw_stream_locations.insert_or_assign(PdfObjectId{location.object_number, location.generation},
                                                          *location.stream);
    }
    HexStringFlags hex;
    summary.object_limits = raw_values ? collect_object_limits(document, index, *raw_values, hex)
                                       : collect_object_limits(document, index, hex);
    summary.has_odd_hex_string = hex.has_odd_hex_string;
    summary.has_non_hex_character = hex.has_non_hex_character;
    return summary;
}

}  // namespace tarn
