#include "tarn/syntax/syntax_summary.hpp"

#include <vector>

namespace tarn {

void collect_hex_string_flags(const RawValue& value, bool& has_odd_hex_string, bool& has_non_hex_character) {
    std::vector<const RawValue*> pending{&value};
    while (!pending.empty()) {
        const RawValue* current = pending.back();
        pending.pop_back();
        if (const auto* string = current->get_if<RawValue::String>()) {
            if (string->is_hex && string->hex_count % 2 != 0) has_odd_hex_string = true;
            if (string->is_hex && !string->contains_only_hex) has_non_hex_character = true;
        } else if (const auto* array = current->get_if<RawValue::Array>()) {
            for (const auto& item : array->items) pending.push_back(&item);
        } else if (const auto* dictionary = current->get_if<RawValue::Dictionary>()) {
            for (const auto& entry : dictionary->entries) pending.push_back(&entry.second);
        }
    }
}

SyntaxSummary inspect(std::string_view bytes, const pdf::Document& document, const RawScanIndex& index,
                      const SafetyLimits& limits) {
    SyntaxSummary summary;
    summary.header = inspect_header(bytes, index);
    for (const auto& revision : index.revisions) {
        if (!revision.spacing_compliant) summary.has_invalid_xref_subsection_spacing = true;
        if (!revision.eol_compliant) summary.has_invalid_xref_eol = true;
        if (revision.trailer)
            collect_hex_string_flags(*revision.trailer, summary.has_odd_hex_string, summary.has_non_hex_character);
    }
    for (const auto& [offset, location] : index.objects) {
        if (!inspect_indirect_object(bytes, location)) summary.has_invalid_indirect_object_syntax = true;
        if (location.stream)
            summary.raw_stream_locations.insert_or_assign(PdfObjectId{location.object_number, location.generation},
                                                          *location.stream);
        if (location.value)
            collect_hex_string_flags(*location.value, summary.has_odd_hex_string, summary.has_non_hex_character);
    }
    return summary;
}

}  // namespace tarn
