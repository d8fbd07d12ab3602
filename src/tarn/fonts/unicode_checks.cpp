// Whether the text a document shows maps to usable Unicode: the ToUnicode
// CMaps of the fonts, the fonts that need none, and private-use text.

#include <algorithm>

#include "tarn/fonts/inspection.hpp"
#include "tarn/fonts/predefined_cmaps.hpp"

namespace tarn::fonts {

namespace {

// One wording shared by the rendered-mapping check and inspect_unicode_values, so both report a
// font's reserved values with the same text.
constexpr std::string_view kReservedValueText = "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";

// True only for registry "Adobe" with one of these four orderings. Any other registry or ordering
// leaves the font without this exception.
bool is_unicode_collection(const CidSystemInfo& info) {
    return info.registry == "Adobe" && (info.ordering == "GB1" || info.ordering == "CNS1" ||
                                        info.ordering == "Japan1" || info.ordering == "Korea1");
}

}  // namespace

// Gives the default (absent) result when the entry is missing or null. A resolve or read error is
// passed up. A resolved stream is parsed once per object id and the parsed optional is cached, a
// failed parse included, so later calls report Malformed without parsing again.
PdfResult<Scanner::ToUnicode> Scanner::cached_unicode_cmap(const FontUse& use) {
    const pdf::Object* entry = use.dictionary->get("ToUnicode");
    if (!entry || entry->is_null()) return ToUnicode{};
    auto resolved = resolve_optional(document_, *entry, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    // A present entry that resolves to nothing or to null counts as Unresolved, not Absent, so the
    // finding names the broken entry.
    if (!*resolved || (*resolved)->is_null()) return ToUnicode{ToUnicode::State::Unresolved, nullptr};
    const pdf::Stream* stream = (*resolved)->as_stream();
    if (!stream) return ToUnicode{ToUnicode::State::NotStream, nullptr};
    std::optional<PdfObjectId> id;
    // Only an indirect entry has an id. A direct stream misses the id cache and is parsed again on
    // each call, its result appended to direct_unicode_cmaps_.
    if (const pdf::Reference* r = entry->as_reference()) id = PdfObjectId::from(*r);
    const std::optional<UnicodeCmap>* cmap = nullptr;
    if (id) {
        if (auto it = unicode_cmaps_.find(*id); it != unicode_cmaps_.end()) cmap = &it->second;
    }
    if (!cmap) {
        auto bytes = streams_.bytes(id, *stream);
        if (!bytes) return std::unexpected(bytes.error());
        auto parsed = UnicodeCmap::parse(*bytes->bytes, limits_);
        if (!parsed) return std::unexpected(parsed.error());
        cmap = id ? &unicode_cmaps_.emplace(*id, std::move(*parsed)).first->second
                  : &direct_unicode_cmaps_.emplace_back(std::move(*parsed));
    }
    // UnicodeCmap::parse gave an empty optional: the stream was read but is not a usable CMap.
    if (!*cmap) return ToUnicode{ToUnicode::State::Malformed, nullptr};
    return ToUnicode{ToUnicode::State::Parsed, &**cmap};
}

// True when the font's text maps to Unicode without a ToUnicode CMap. For Type0, the descendant's
// CIDSystemInfo or the predefined /Encoding CMap must name an Adobe Unicode collection. CID fonts
// used directly never qualify. A simple font qualifies when every shown byte names a mapped glyph,
// or when its descriptor /CharSet lists only such names.
PdfResult<bool> Scanner::unicode_mapping_exception(FontUse& use) {
    const std::size_t depth = limits_.max_reference_depth;
    if (use.subtype == "Type0") {
        if (use.descendant) {
            auto info = read_cid_system_info(document_, use.descendant->get("CIDSystemInfo"), limits_);
            if (!info) return std::unexpected(info.error());
            if (*info && is_unicode_collection(**info)) return true;
        }
        auto encoding = resolved_name(document_, *use.dictionary, "Encoding", depth);
        if (!encoding) return std::unexpected(encoding.error());
        if (*encoding) {
            if (auto text = predefined_cmaps::get(**encoding)) {
                const auto info = cmap_bytes_system_info(*text);
                if (info && is_unicode_collection(*info)) return true;
            }
        }
        return false;
    }
    if (use.subtype == "CIDFontType0" || use.subtype == "CIDFontType2") return false;

    auto symbolic = is_symbolic(*use.dictionary);
    if (!symbolic) return std::unexpected(symbolic.error());
    // A name maps if the glyph list maps it. In a symbolic font, a symbol glyph name also counts.
    const auto maps = [&](std::string_view name) {
        return glyph_name_maps_to_unicode(name) || (*symbolic && is_symbol_glyph_name(name));
    };

    // Every shown byte names a glyph that maps: the name the embedded Type 1
    // program gives it, else the encoding's (read in place, with no table of
    // copies for the usual font without a program).
    const auto& shown = use.unique_shown_bytes();
    // Tests only the byte values marked shown, stopping at the first that fails. With no byte
    // shown it returns true.
    const auto all_shown_map = [&](const auto& glyph_maps) {
        for (std::size_t byte = 0; byte < 256; ++byte)
            if (shown[byte] && !glyph_maps(static_cast<std::uint8_t>(byte))) return false;
        return true;
    };
    bool all_map = false;
    auto program = embedded_program(*use.dictionary);
    if (!program) return std::unexpected(program.error());
    // Glyph names from the embedded program are used only for Type1 and MMType1 fonts whose
    // program names its glyphs. Every other font reads names from its encoding.
    if (*program && (*program)->names_glyphs() && (use.subtype == "Type1" || use.subtype == "MMType1")) {
        auto rendered = rendered_glyph_names(use, **program);
        if (!rendered) return std::unexpected(rendered.error());
        all_map = all_shown_map([&](std::uint8_t byte) {
            // A byte to which the program gives no name counts as unmapped.
            const auto& name = (*rendered)[byte];
            return name && maps(*name);
        });
    } else {
        auto encoding = simple_font_encoding(document_, *use.dictionary, limits_);
        if (!encoding) return std::unexpected(encoding.error());
        // A base-encoding glyph the glyph list maps is settled by the
        // encoding's compiled table of characters: ordinary text needs no
        // name lookups.
        all_map = all_shown_map([&](std::uint8_t byte) {
            // A byte with no /Differences entry, whose base encoding yields a single character,
            // passes at once.
            if (!encoding->differences[byte] && encoding->base && single_encoded_character(*encoding->base, byte))
                return true;
            const std::optional<std::string_view> name = encoding->glyph_name(byte);
            return name && maps(*name);
        });
    }
    if (all_map) return true;

    // A descriptor /CharSet that lists only such names.
    auto descriptor = font_descriptor(*use.dictionary);
    if (!descriptor) return std::unexpected(descriptor.error());
    // Without a descriptor there is no /CharSet to fall back on.
    if (!*descriptor) return false;
    auto char_set = present_entry(document_, **descriptor, "CharSet", depth);
    if (!char_set) return std::unexpected(char_set.error());
    if (!*char_set || !(*char_set)->as_string()) return false;
    const auto listed = type1_charset_names((*char_set)->as_string()->bytes);
    // An empty list never qualifies. "/a/b" gives the names a and b, and both must map.
    return !listed.empty() && std::all_of(listed.begin(), listed.end(), maps);
}

// Records a finding when rendered text lacks usable Unicode, skipping invisible or unshown fonts
// and exempt ones. It sets reserved_recorded after recording reserved values in both lists.
// inspect_unicode_values must therefore run after it, to avoid a second PDF/UA-1 finding.
PdfResult<void> Scanner::inspect_rendered_unicode_mappings(FontUse& use, bool& reserved_recorded) {
    if (!use.visible || use.shown.empty()) return {};
    auto exempt = unicode_mapping_exception(use);
    if (!exempt) return std::unexpected(exempt.error());
    if (*exempt) return {};
    auto to_unicode = cached_unicode_cmap(use);
    if (!to_unicode) return std::unexpected(to_unicode.error());

    const auto fail = [&](std::string_view text) {
        record(lists_.invalid_unicode_mappings, use, text);
        // Type 3 fonts are also listed apart, so their exemption can be judged separately.
        if (use.subtype == "Type3") record(lists_.unicode_mapping_type3_exemptions, use, text);
    };
    switch (to_unicode->state) {
    case ToUnicode::State::Absent: fail("does not define a ToUnicode CMap for rendered text"); return {};
    case ToUnicode::State::Unresolved: fail("has an unresolved ToUnicode entry"); return {};
    case ToUnicode::State::NotStream: fail("has a ToUnicode entry that is not a CMap stream"); return {};
    case ToUnicode::State::Malformed: fail("has a malformed ToUnicode CMap"); return {};
    case ToUnicode::State::Parsed: break;
    }
    const UnicodeCmap& cmap = *to_unicode->cmap;

    bool usable = true;
    if (use.subtype == "Type0") {
        auto decoder = cmap_decoder(use);
        if (!decoder) return std::unexpected(decoder.error());
        // Each distinct code is tested once across all runs. `usable` makes later runs return at
        // once, since the run loop cannot be broken.
        std::set<std::string> checked;
        use.for_each_counted_run([&](const FontTextRun& run) {
            if (!usable) return;
            auto codes = (*decoder)->codes(use.content->run_bytes(run));
            // Text that cannot even be split into codes maps to nothing.
            if (!codes) {
                usable = false;
                return;
            }
            for (std::string& code : *codes) {
                if (!checked.insert(code).second) continue;
                if (!cmap.maps_usable(code)) {
                    usable = false;
                    return;
                }
            }
        });
    } else {
        const auto& shown = use.unique_shown_bytes();
        // Simple fonts use one-byte codes, so each shown byte is looked up as a one-character
        // string.
        for (std::size_t byte = 0; byte < 256 && usable; ++byte)
            if (shown[byte]) usable = cmap.maps_usable(std::string(1, static_cast<char>(byte)));
    }
    if (!usable) fail("has rendered character codes missing from or invalid in its ToUnicode CMap");
    // Reserved values are reported whether or not the mapping check above failed.
    if (cmap.has_reserved_values()) {
        record(lists_.invalid_unicode_values, use, kReservedValueText);
        record(lists_.invalid_unicode_values_pdfua1, use, kReservedValueText);
        reserved_recorded = true;
    }
    return {};
}

// Adds only the PDF/UA-1 reserved-value finding. Missing, unresolved or malformed CMaps are left
// to the rendered-mapping check.
PdfResult<void> Scanner::inspect_unicode_values(FontUse& use, bool reserved_recorded) {
    // The rendered-mapping check has reported this font already.
    if (reserved_recorded) return {};
    auto to_unicode = cached_unicode_cmap(use);
    if (!to_unicode) return std::unexpected(to_unicode.error());
    if (to_unicode->state == ToUnicode::State::Parsed && to_unicode->cmap->has_reserved_values())
        record(lists_.invalid_unicode_values_pdfua1, use, kReservedValueText);
    return {};
}

// Finds text that maps into the Private Use Area with no /ActualText around it. Fonts without
// content, or without a parsed CMap, are skipped. Type0 runs are split into codes; a run that
// cannot be split counts as not PUA.
PdfResult<void> Scanner::inspect_unicode_pua_actual_text(FontUse& use, const ActualTextCoverage& coverage) {
    if (!use.content) return {};
    auto to_unicode = cached_unicode_cmap(use);
    if (!to_unicode) return std::unexpected(to_unicode.error());
    if (to_unicode->state != ToUnicode::State::Parsed) return {};
    const UnicodeCmap& cmap = *to_unicode->cmap;
    const CmapDecoder* decoder = nullptr;
    if (use.subtype == "Type0") {
        auto resolved = cmap_decoder(use);
        if (!resolved) return std::unexpected(resolved.error());
        decoder = *resolved;
    }
    // One finding per font: a long document would otherwise hold one per
    // text-showing operator.
    bool found = false;
    use.for_each_counted_run([&](const FontTextRun& run) {
        // After the first finding every remaining run returns at once. Runs already inside
        // /ActualText are excused.
        if (found || run.actual_text_present) return;
        const std::string_view bytes = use.content->run_bytes(run);
        bool pua = false;
        if (decoder) {
            if (auto codes = decoder->codes(bytes))
                pua = std::any_of(codes->begin(), codes->end(), [&](const std::string& c) { return cmap.maps_pua(c); });
        } else {
            for (std::size_t byte = 0; byte < 256 && !pua; ++byte) {
                const char c = static_cast<char>(byte);
                // Only bytes this run shows are tested, not every byte the font shows.
                pua = run.shown.contains(static_cast<unsigned char>(byte)) && cmap.maps_pua(std::string_view(&c, 1));
            }
        }
        if (!pua) return;
        // Coverage is matched by page object and marked-content id. A run missing either id is
        // never excused this way.
        if (run.page_object_id && run.marked_content_id &&
            coverage.contains({*run.page_object_id, *run.marked_content_id}))
            return;
        found = true;
    });
    if (found)
        record(lists_.unicode_pua_without_actual_text, use,
               "maps rendered text to the Unicode Private Use Area without enclosing /ActualText");
    return {};
}

}  // namespace tarn::fonts
