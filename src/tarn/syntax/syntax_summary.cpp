#include "tarn/syntax/syntax_summary.hpp"

#include <algorithm>
#include <iterator>

namespace tarn {

// Builds the syntax summary in one pass over the raw index. Header facts come first, then the
// cross-reference flags from each revision, then a per-object syntax check that also collects
// every stream location. The stream list is then sorted by identifier and cut to one entry per
// identifier, so `raw_stream_location` can binary-search it. Object-limit collection runs last and
// also yields the hex-string flags.
SyntaxSummary inspect(std::string_view bytes, const pdf::Document& document, const RawScanIndex& index,
                      const SafetyLimits& limits, const RawValueFindings* raw_values) {
    SyntaxSummary summary;
    summary.header = inspect_header(bytes, index);
    for (const auto& revision : index.revisions) {
        // One non-compliant revision is enough to set each flag; no later revision clears it.
        if (!revision.spacing_compliant) summary.has_invalid_xref_subsection_spacing = true;
        if (!revision.eol_compliant) summary.has_invalid_xref_eol = true;
    }
    auto& streams = summary.raw_stream_locations;
    for (const auto& [offset, location] : index.objects) {
        if (!inspect_indirect_object(bytes, location)) summary.has_invalid_indirect_object_syntax = true;
        if (location.stream)
            streams.emplace_back(PdfObjectId{location.object_number, location.generation}, *location.stream);
    }
    // Objects come in file order: after a stable sort the last of each
    // identifier is its later definition, which is the one kept.
    // Files mostly number their objects in file order; the merge sort's code
    // then never runs.
    const auto by_id = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(streams.begin(), streams.end(), by_id)) std::stable_sort(streams.begin(), streams.end(), by_id);
    auto kept = streams.begin();
    for (auto it = streams.begin(); it != streams.end(); ++it) {
        // Within a run of equal identifiers every entry but the last is skipped; e.g. (5 0) at
        // offset 100, (5 0) at offset 900 and (7 0) leave (5 0) at 900 and (7 0).
        if (std::next(it) != streams.end() && std::next(it)->first == it->first) continue;
        // Compacts in place; the move is skipped while no entry has been dropped yet.
        if (kept != it) *kept = std::move(*it);
        ++kept;
    }
    streams.erase(kept, streams.end());
    HexStringFlags hex;
    // With precomputed value findings the overload that takes them runs; otherwise the index's own
    // values are used.
    summary.object_limits = raw_values ? collect_object_limits(document, index, *raw_values, hex)
                                       : collect_object_limits(document, index, hex);
    summary.has_odd_hex_string = hex.has_odd_hex_string;
    summary.has_non_hex_character = hex.has_non_hex_character;
    return summary;
}

const RawStreamLocation* SyntaxSummary::raw_stream_location(PdfObjectId id) const {
    // Relies on the list being sorted and unique by identifier, as `inspect` leaves it;
    // lower_bound finds the first entry not below `id`, which is the match only if equal.
    const auto it = std::lower_bound(raw_stream_locations.begin(), raw_stream_locations.end(), id,
                                     [](const auto& entry, PdfObjectId wanted) { return entry.first < wanted; });
    return it == raw_stream_locations.end() || it->first != id ? nullptr : &it->second;
}

}  // namespace tarn
