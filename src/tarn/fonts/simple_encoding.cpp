/*
 * Builds a simple font's SimpleFontEncoding from its /Encoding entry and answers
 * byte-to-glyph-name lookups from it. simple_font_encoding resolves every entry through the
 * reference depth given by the safety limits and returns any resolution error unchanged. A value
 * of an unexpected type is not an error; it just leaves the encoding partly or wholly empty.
 * glyph_name then lets a /Differences name win over the base encoding.
 */
#include "tarn/fonts/simple_encoding.hpp"

#include "tarn/document/resolution.hpp"

namespace tarn {

std::optional<std::string_view> SimpleFontEncoding::glyph_name(std::uint8_t byte) const {
    // A uint8_t byte always indexes within the 256-entry table; a null slot means no difference
    // was given for that code.
    if (const std::string* name = differences[byte]) return *name;
    if (base) return encoding_glyph_name(*base, byte);
    return std::nullopt;
}

PdfResult<SimpleFontEncoding> simple_font_encoding(const pdf::Document& document, const pdf::Dictionary& font,
                                                   const SafetyLimits& limits) {
    const std::size_t depth = limits.max_reference_depth;
    SimpleFontEncoding encoding;
    auto value = present_entry(document, font, "Encoding", depth);
    if (!value) return std::unexpected(value.error());
    // A font with no /Encoding gets neither a base nor any differences, so every glyph_name lookup
    // is empty.
    if (!*value) return encoding;
    if (const pdf::Name* name = (*value)->as_name()) {
        encoding.base = predefined_encoding_from_pdf_name(name->bytes);
        return encoding;
    }
    const pdf::Dictionary* dictionary = (*value)->as_dictionary();
    // An /Encoding that is neither a name nor a dictionary is ignored rather than reported.
    if (!dictionary) return encoding;
    auto base = resolved_name(document, *dictionary, "BaseEncoding", depth);
    if (!base) return std::unexpected(base.error());
    if (*base) encoding.base = predefined_encoding_from_pdf_name(**base);
    auto differences = present_entry(document, *dictionary, "Differences", depth);
    if (!differences) return std::unexpected(differences.error());
    const pdf::Array* list = *differences ? (*differences)->as_array() : nullptr;
    if (!list) return encoding;
    // Names before the first integer take codes from 0. For example, [32 /space /exclam 65 /A]
    // gives 32 space, 33 exclam and 65 A.
    std::int64_t code = 0;
    for (const pdf::Object& item : *list) {
        auto resolved = resolve_optional(document, item, depth);
        if (!resolved) return std::unexpected(resolved.error());
        // A null or missing item is skipped without advancing the code, and items of any other
        // type are passed over the same way.
        if (!*resolved) continue;
        if (const std::int64_t* next = (*resolved)->as_integer()) {
            code = *next;
        } else if (const pdf::Name* name = (*resolved)->as_name()) {
            // Codes outside 0..255 still advance the counter but store nothing; a later name for
            // the same code replaces the earlier pointer.
            if (code >= 0 && code <= 255) encoding.differences[static_cast<std::size_t>(code)] = &name->bytes;
            ++code;
        }
    }
    return encoding;
}

}  // namespace tarn
