/*
 * Reads the CIDFont parts that sit beside an embedded program: /CIDToGIDMap turns a CID into a
 * glyph index, and /DW with /W become a CidWidths list of groups searched in order.
 * parse_cid_widths resolves each /W element with the reference-depth limit and passes resolution
 * errors up. It stops at the first element that breaks the grammar and marks the result truncated,
 * so width_for gives no default for CIDs the unread rest might have covered.
 */
#include "tarn/fonts/cid_font.hpp"

#include "tarn/document/resolution.hpp"

namespace tarn {

namespace {

// CIDs are 16-bit: a /W entry naming a larger CID stops the reading, and a list of single widths
// is cut where it would pass this.
constexpr std::uint32_t kMaxCid = 65535;

}  // namespace

std::optional<std::uint32_t> CidToGidMap::glyph_for(std::uint32_t cid) const {
    switch (kind) {
    case Kind::Identity: return cid;
    case Kind::Table: {
        // Each glyph index takes two bytes, so CID 3 reads bytes 6 and 7 and needs a table of at
        // least 8 bytes; size_t keeps 2 × CID from wrapping.
        const std::size_t at = 2 * static_cast<std::size_t>(cid);
        if (at + 1 >= table.size()) return std::nullopt;
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(table[at])) << 8) |
               static_cast<unsigned char>(table[at + 1]);
    }
    case Kind::Unavailable: break;
    }
    return std::nullopt;
}

PdfResult<bool> valid_cid_to_gid_map(const pdf::Document& document, const pdf::Object* value,
                                     const SafetyLimits& limits) {
    if (!value) return false;
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    // A missing entry or a reference that resolves to nothing gives false; only resolution
    // failures become errors.
    return *resolved && ((*resolved)->is_name("Identity") || (*resolved)->as_stream());
}

std::optional<double> CidWidths::width_for(std::uint32_t cid) const {
    for (const auto& group : groups) {
        // Groups are tried in /W order, so an earlier group wins over a later one that covers the
        // same CID; a listed width that is not a number returns unknown rather than falling back
        // to the default.
        if (const auto* singles = std::get_if<Singles>(&group)) {
            if (cid >= singles->first && cid - singles->first < singles->widths.size())
                return singles->widths[cid - singles->first];
        } else {
            const auto& range = std::get<Range>(group);
            if (cid >= range.first && cid <= range.last) return range.width;
        }
    }
    if (truncated) return std::nullopt;
    return default_width;
}

PdfResult<CidWidths> parse_cid_widths(const pdf::Document& document, const pdf::Dictionary& cid_font,
                                      const SafetyLimits& limits) {
    const std::size_t depth = limits.max_reference_depth;
    CidWidths widths;
    auto dw = present_entry(document, cid_font, "DW", depth);
    if (!dw) return std::unexpected(dw.error());
    if (*dw) widths.default_width = object_number(**dw);

    auto w = present_entry(document, cid_font, "W", depth);
    if (!w) return std::unexpected(w.error());
    const pdf::Array* array = *w ? (*w)->as_array() : nullptr;
    if (!array) return widths;

    // Indices past the end read as a missing element rather than an error, so a trailing CID
    // without its partner ends the loop as truncated.
    const auto element = [&](std::size_t i) -> PdfResult<const pdf::Object*> {
        if (i >= array->size()) return nullptr;
        return resolve_optional(document, (*array)[i], depth);
    };
    const auto cid_of = [](const pdf::Object* value) -> std::optional<std::uint16_t> {
        if (!value || !value->as_integer() || *value->as_integer() < 0 || *value->as_integer() > kMaxCid)
            return std::nullopt;
        return static_cast<std::uint16_t>(*value->as_integer());
    };

    std::size_t i = 0;
    while (i < array->size()) {
        auto first_value = element(i);
        if (!first_value) return std::unexpected(first_value.error());
        const auto first = cid_of(*first_value);
        auto second = element(i + 1);
        if (!second) return std::unexpected(second.error());
        if (!first || !*second) {
            widths.truncated = true;
            break;
        }
        if (const pdf::Array* list = (*second)->as_array()) {
            CidWidths::Singles singles{*first, {}};
            // No group reaches past the last CID.
            const std::size_t room = kMaxCid - *first + 1;
            // Example: first 65534 leaves room for 2 widths; further list elements are dropped
            // without marking the result truncated.
            for (std::size_t k = 0; k < list->size() && k < room; ++k) {
                auto width = resolve_optional(document, (*list)[k], depth);
                if (!width) return std::unexpected(width.error());
                singles.widths.push_back(*width ? object_number(**width) : std::nullopt);
            }
            widths.groups.emplace_back(std::move(singles));
            i += 2;
            continue;
        }
        const auto last = cid_of(*second);
        auto width_value = element(i + 2);
        if (!width_value) return std::unexpected(width_value.error());
        const auto width = *width_value ? object_number(**width_value) : std::nullopt;
        // A range needs an integer CID as its end and a numeric width; a range whose end is below
        // its start is still stored and covers no CID.
        if (!last || !width) {
            widths.truncated = true;
            break;
        }
        widths.groups.emplace_back(CidWidths::Range{*first, *last, *width});
        i += 3;
    }
    return widths;
}

}  // namespace tarn
