// The checks on what the content rendered: glyph presence, widths, .notdef
// and subset character sets, each over the distinct bytes or CIDs a font
// showed.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarn/fonts/freetype_face.hpp"
#include "tarn/fonts/inspection.hpp"

namespace tarn::fonts {

namespace {

// Formats a width with three decimals for the finding texts; for example, 600.098 becomes
// "600.098" and 500 becomes "500.000".
std::string width_text(double width) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", width);
    return buffer;
}

// Widths may differ by up to one text-space unit before they count as inconsistent: 500 against
// 501 passes, while 500 against 501.5 is recorded.
bool widths_differ(double program, double dictionary) { return std::fabs(program - dictionary) > 1.0; }

// Glyph units to text space: the em size the reader derives from the font
// matrix (1000 units for the usual 0.001 matrix).
double cff_text_scale(std::string_view bytes) {
    // When FreeType cannot open the bytes as CFF, or reports an em size of zero, the scale falls
    // back to 1.0, which treats glyph units as text-space units. An em of 2048 gives about 0.488.
    FreeTypeFace face(bytes, "cff");
    if (!face.get() || face.get()->units_per_EM == 0) return 1.0;
    return 1000.0 / face.get()->units_per_EM;
}

}  // namespace

// The cache lives in a mutable member, so this works on a const use. It is filled on the first
// call and never refreshed, so bytes added to `shown` after that call are not reflected in it.
const std::array<bool, 256>& FontUse::unique_shown_bytes() const {
    if (!unique_shown_bytes_) {
        unique_shown_bytes_ = shown.flags();
    }
    return *unique_shown_bytes_;
}

// ----------------------------------------------------------- the caches

PdfResult<CachedType1Program*> Scanner::cached_type1_program(const EmbeddedProgram& program) {
    // A program reached through a reference is cached under its object id, so fonts that share it
    // parse it only once.
    if (program.id) {
        if (auto it = type1_programs_.find(*program.id); it != type1_programs_.end()) return &it->second;
    }
    // Stream decoding errors propagate unchanged to the caller.
    auto bytes = streams_.bytes(program.id, *program.stream);
    if (!bytes) return std::unexpected(bytes.error());
    // A direct stream has no id to look it up by, so each call appends a new entry. The list never
    // moves its elements, which keeps the returned pointer valid for the rest of the run.
    if (!program.id) return &direct_type1_programs_.emplace_back(bytes->bytes);
    return &type1_programs_.emplace(*program.id, CachedType1Program(bytes->bytes)).first->second;
}

PdfResult<CachedCffProgram*> Scanner::cached_cff_program(const EmbeddedProgram& program) {
    if (program.id) {
        if (auto it = cff_programs_.find(*program.id); it != cff_programs_.end()) return &it->second;
    }
    auto bytes = streams_.bytes(program.id, *program.stream);
    if (!bytes) return std::unexpected(bytes.error());
    if (!program.id) return &direct_cff_programs_.emplace_back(bytes->bytes);
    return &cff_programs_.emplace(*program.id, CachedCffProgram(bytes->bytes)).first->second;
}

// Both outcomes of the parse are cached: a program that fails to parse is stored as nullopt and is
// not parsed again.
PdfResult<const RawTrueType*> Scanner::cached_truetype_program(const EmbeddedProgram& program) {
    const std::optional<RawTrueType>* parsed = nullptr;
    if (program.id) {
        if (auto it = truetype_programs_.find(*program.id); it != truetype_programs_.end()) parsed = &it->second;
    }
    if (!parsed) {
        auto bytes = streams_.bytes(program.id, *program.stream);
        if (!bytes) return std::unexpected(bytes.error());
        auto raw = RawTrueType::parse(*bytes->bytes);
        parsed = program.id ? &truetype_programs_.emplace(*program.id, std::move(raw)).first->second
                            : &direct_truetype_programs_.emplace_back(std::move(raw));
    }
    // A null pointer means the program could not be parsed. Callers take this to mean the font
    // cannot be judged, and skip it.
    return *parsed ? &**parsed : nullptr;
}

// The returned pointer points either into the map or at the shared empty decoder. Both stay valid
// for the run, because std::map nodes do not move.
PdfResult<const CmapDecoder*> Scanner::cmap_decoder(const FontUse& use) {
    // Keyed by what /Encoding names: a predefined CMap shared by many fonts
    // is parsed once, an embedded one once per stream.
    static const CmapDecoder kUnavailable;
    // A font without /Encoding, or whose reference resolves to nothing, gets the shared empty
    // decoder.
    const pdf::Object* encoding = use.dictionary->get("Encoding");
    if (!encoding) return &kUnavailable;
    auto resolved = resolve_optional(document_, *encoding, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved) return &kUnavailable;
    std::string key;
    // The name test runs on the resolved value and the reference test on the entry as written. An
    // indirect reference to a name is therefore keyed like the name itself, such as "/Identity-H".
    // A referenced stream is keyed by "12 0" for object 12, generation 0.
    if (const pdf::Name* name = (*resolved)->as_name()) {
        key = "/" + name->bytes;
    } else if (const pdf::Reference* r = encoding->as_reference()) {
        key = std::to_string(r->number) + " " + std::to_string(r->generation);
    } else {
        // A direct stream or another value: not shared.
        key = "@" + use.description;
    }
    if (auto it = cmap_decoders_.find(key); it != cmap_decoders_.end()) return &it->second;
    auto decoder = resolve_cmap_decoder(document_, *encoding, limits_);
    if (!decoder) return std::unexpected(decoder.error());
    return &cmap_decoders_.emplace(std::move(key), std::move(*decoder)).first->second;
}

// The outer optional means the result has been computed; the inner one means every run decoded.
// The pointer returned points into `use`, so it lives as long as the use does.
PdfResult<const std::optional<std::vector<std::uint16_t>>*> Scanner::rendered_cids(FontUse& use) {
    if (use.unique_rendered_cids) return &*use.unique_rendered_cids;
    auto decoder = cmap_decoder(use);
    if (!decoder) return std::unexpected(decoder.error());
    // A flag per 16-bit CID. Collecting the CIDs from it yields them in ascending order with no
    // duplicates, at the fixed cost of 65536 steps.
    std::vector<bool> seen(65536, false);
    bool decodable = true;
    use.for_each_counted_run([&](const FontTextRun& run) {
        if (!decodable) return;
        auto cids = (*decoder)->decode(use.content->run_bytes(run));
        // A single undecodable run makes the whole result nullopt, and the later runs are skipped.
        if (!cids) {
            decodable = false;
            return;
        }
        for (std::uint16_t cid : *cids) seen[cid] = true;
    });
    std::optional<std::vector<std::uint16_t>> cids;
    if (decodable) {
        cids.emplace();
        for (std::uint32_t cid = 0; cid < seen.size(); ++cid)
            if (seen[cid]) cids->push_back(static_cast<std::uint16_t>(cid));
    }
    // The nullopt result is cached too, so an undecodable font is not decoded again by the later
    // checks.
    use.unique_rendered_cids = std::move(cids);
    return &*use.unique_rendered_cids;
}

// An absent entry, a reference to nothing, null, or /Identity each give the identity mapping. A
// stream gives a table made of its decoded bytes. Any other value gives a default-constructed map.
PdfResult<CidToGidMap> Scanner::resolve_cid_to_gid_map(const pdf::Dictionary& cid_font) {
    const pdf::Object* entry = cid_font.get("CIDToGIDMap");
    if (!entry) return CidToGidMap{CidToGidMap::Kind::Identity, {}};
    auto resolved = resolve_optional(document_, *entry, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved || (*resolved)->is_null() || (*resolved)->is_name("Identity"))
        return CidToGidMap{CidToGidMap::Kind::Identity, {}};
    if (const pdf::Stream* stream = (*resolved)->as_stream()) {
        std::optional<PdfObjectId> id;
        if (const pdf::Reference* r = entry->as_reference()) id = PdfObjectId::from(*r);
        auto bytes = streams_.bytes(id, *stream);
        if (!bytes) return std::unexpected(bytes.error());
        return CidToGidMap{CidToGidMap::Kind::Table, *bytes->bytes};
    }
    return CidToGidMap{};
}

// Returns the CIDs the embedded program actually provides, or nullopt when they cannot be
// determined. That happens when there is no program, when the parse fails, when the map is
// unavailable, or when the subtype and font file do not pair as CIDFontType0 with FontFile3 or
// CIDFontType2 with FontFile2.
PdfResult<std::optional<std::set<std::uint32_t>>> Scanner::cid_font_program_cids(const pdf::Dictionary& cid_font) {
    auto subtype = resolved_name(document_, cid_font, "Subtype", limits_.max_reference_depth);
    if (!subtype) return std::unexpected(subtype.error());
    auto program = embedded_program(cid_font);
    if (!program) return std::unexpected(program.error());
    if (!*program) return std::nullopt;
    std::set<std::uint32_t> cids;
    if (*subtype == "CIDFontType0" && (*program)->key == FontFileKey::FontFile3) {
        auto cff = cached_cff_program(**program);
        if (!cff) return std::unexpected(cff.error());
        const ParsedCffProgram* parsed = (*cff)->parsed();
        if (!parsed) return std::nullopt;
        for (const auto& [cid, glyph] : parsed->glyph_by_cid) cids.insert(cid);
        return cids;
    }
    if (*subtype == "CIDFontType2" && (*program)->key == FontFileKey::FontFile2) {
        auto truetype = cached_truetype_program(**program);
        if (!truetype) return std::unexpected(truetype.error());
        if (!*truetype || !(*truetype)->glyph_count) return std::nullopt;
        const std::uint32_t glyphs = *(*truetype)->glyph_count;
        auto map = resolve_cid_to_gid_map(cid_font);
        if (!map) return std::unexpected(map.error());
        if (map->kind == CidToGidMap::Kind::Unavailable) return std::nullopt;
        // With the identity map, CIDs stop at the glyph count: 300 glyphs give CIDs 0 to 299. With
        // a table, the first CID the table does not map ends the walk. Other kinds skip CIDs that
        // have no glyph.
        for (std::uint32_t cid = 0; cid < 65536; ++cid) {
            if (map->kind == CidToGidMap::Kind::Identity && cid >= glyphs) break;
            const auto glyph = map->glyph_for(cid);
            if (!glyph) {
                if (map->kind == CidToGidMap::Kind::Table) break;
                continue;
            }
            // A mapped glyph counts only when it lies below the program's glyph count. CID 0 is
            // included whenever it maps.
            if (*glyph < glyphs) cids.insert(cid);
        }
        return cids;
    }
    return std::nullopt;
}

// Returns the decoded /CIDSet bytes, or nullopt when there is no descriptor or the descriptor
// names no /CIDSet stream.
PdfResult<std::optional<std::string>> Scanner::cid_set_bytes(const pdf::Dictionary& cid_font) {
    auto descriptor = font_descriptor(cid_font);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (!*descriptor) return std::nullopt;
    auto stream = descriptor_stream(**descriptor, "CIDSet");
    if (!stream) return std::unexpected(stream.error());
    if (!*stream) return std::nullopt;
    auto bytes = streams_.bytes((*stream)->second, *(*stream)->first);
    if (!bytes) return std::unexpected(bytes.error());
    return *bytes->bytes;
}

PdfResult<bool> Scanner::is_symbolic(const pdf::Dictionary& font) {
    auto descriptor = font_descriptor(font);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (!*descriptor) return false;
    auto flags = resolved_integer(document_, **descriptor, "Flags", limits_.max_reference_depth);
    if (!flags) return std::unexpected(flags.error());
    // Bit 3 of /Flags, value 4, is the Symbolic flag. A missing descriptor or a missing /Flags
    // counts as non-symbolic.
    return *flags && (**flags & 4) != 0;
}

// Only shown bytes get a name; all other slots stay empty. A FontFile key selects the Type 1 path,
// and any other key is read as CFF.
PdfResult<std::array<std::optional<std::string>, 256>> Scanner::rendered_glyph_names(FontUse& use,
                                                                                   const EmbeddedProgram& program) {
    std::array<std::optional<std::string>, 256> names;
    auto encoding = simple_font_encoding(document_, *use.dictionary, limits_);
    if (!encoding) return std::unexpected(encoding.error());
    const bool type1 = program.key == FontFileKey::FontFile;
    CachedType1Program* type1_program = nullptr;
    const ParsedCffProgram* cff = nullptr;
    if (type1) {
        auto cached = cached_type1_program(program);
        if (!cached) return std::unexpected(cached.error());
        type1_program = *cached;
    } else {
        auto cached = cached_cff_program(program);
        if (!cached) return std::unexpected(cached.error());
        cff = (*cached)->parsed();
    }
    const auto& shown = use.unique_shown_bytes();
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (!shown[byte]) continue;
        const auto code = static_cast<std::uint8_t>(byte);
        // The font's /Encoding takes precedence, and the program's built-in encoding fills in only
        // the codes it leaves unnamed.
        if (auto name = encoding->glyph_name(code)) {
            names[byte] = std::string(*name);
            continue;
        }
        // The program's built-in encoding.
        if (type1_program) {
            const Type1ProgramEncoding& builtin = type1_program->encoding();
            if (auto it = builtin.names.find(code); it != builtin.names.end()) {
                names[byte] = it->second;
            } else if (builtin.standard_base) {
                if (auto name = encoding_glyph_name(PredefinedEncoding::Standard, code)) names[byte] = std::string(*name);
            }
        } else if (cff && cff->glyph_by_byte[byte] && *cff->glyph_by_byte[byte] < cff->glyph_names.size()) {
            names[byte] = cff->glyph_names[*cff->glyph_by_byte[byte]];
        }
    }
    return names;
}

// ------------------------------------------------------- simple fonts

PdfResult<void> Scanner::inspect_rendered_truetype_glyphs(FontUse& use) {
    // Only visible TrueType fonts with a FontFile2 program are checked; all others return without
    // findings.
    if (use.subtype != "TrueType" || !use.visible) return {};
    auto program = embedded_program(*use.dictionary);
    if (!program) return std::unexpected(program.error());
    if (!*program || (*program)->key != FontFileKey::FontFile2) return {};
    auto truetype = cached_truetype_program(**program);
    if (!truetype) return std::unexpected(truetype.error());
    // Without an em size no glyph can be judged: the font is left alone.
    if (!*truetype || !(*truetype)->units_per_em || *(*truetype)->units_per_em == 0) return {};
    const RawTrueType& font = **truetype;

    const std::size_t depth = limits_.max_reference_depth;
    auto first_char = resolved_integer(document_, *use.dictionary, "FirstChar", depth);
    if (!first_char) return std::unexpected(first_char.error());
    auto widths = present_entry(document_, *use.dictionary, "Widths", depth);
    if (!widths) return std::unexpected(widths.error());
    const pdf::Array* width_list = *widths ? (*widths)->as_array() : nullptr;
    auto symbolic = is_symbolic(*use.dictionary);
    if (!symbolic) return std::unexpected(symbolic.error());
    auto encoding = simple_font_encoding(document_, *use.dictionary, limits_);
    if (!encoding) return std::unexpected(encoding.error());

    // A missing /FirstChar counts as 0. The loop starts at FirstChar, so with FirstChar 32 a shown
    // byte 10 is checked neither for presence nor for width.
    const std::int64_t first = first_char->value_or(0);
    const auto& shown = use.unique_shown_bytes();
    for (std::int64_t byte = std::max<std::int64_t>(first, 0); byte < 256; ++byte) {
        if (!shown[static_cast<std::size_t>(byte)]) continue;
        const auto code = static_cast<std::uint8_t>(byte);
        std::optional<std::uint32_t> glyph;
        // Symbolic fonts look the byte up directly. Otherwise the encoding's glyph name is turned
        // into Unicode: byte 65 named "A" becomes U+0041. When no Unicode is found, the raw code
        // is used instead.
        if (*symbolic) {
            glyph = font.glyph_index_for_symbolic_byte(code);
        } else {
            std::uint32_t lookup = code;
            if (auto name = encoding->glyph_name(code))
                if (auto unicode = glyph_name_unicode(*name)) lookup = *unicode;
            glyph = font.glyph_index(lookup);
        }
        // Glyph 0 is .notdef, so mapping to it counts as missing, the same as having no mapping.
        if (!glyph || *glyph == 0) {
            record(lists_.missing_truetype_glyphs, use,
                   "has no embedded TrueType glyph for rendered byte " + std::to_string(byte));
            continue;
        }
        const auto advance = font.glyph_hor_advance(*glyph);
        if (!advance || !width_list) continue;
        // The loop start makes `byte` no less than `first`, so the index cannot go negative:
        // FirstChar 32 and byte 65 give index 33.
        const std::size_t index = static_cast<std::size_t>(byte - first);
        if (index >= width_list->size()) continue;
        auto entry = resolve_optional(document_, (*width_list)[index], depth);
        if (!entry) return std::unexpected(entry.error());
        const auto declared = *entry ? object_number(**entry) : std::nullopt;
        if (!declared) continue;
        // Scales the advance to a 1000-unit em. An advance of 1229 with 2048 units per em gives
        // 600.098.
        const double program_width = *advance * 1000.0 / *font.units_per_em;
        if (widths_differ(program_width, *declared))
            record(lists_.inconsistent_truetype_widths, use,
                   "has rendered byte " + std::to_string(byte) + " width " + width_text(program_width) +
                       " in its embedded TrueType program but " + width_text(*declared) + " in /Widths");
    }
    return {};
}

// Simple Type1 and Type3 fonts record into both lists. Type0 fonts record only into the PDF/UA-1
// list here; the CIDFont check adds their entries to the other list.
PdfResult<void> Scanner::inspect_rendered_notdef_glyphs(FontUse& use) {
    if (!use.visible) return {};
    bool notdef = false;
    if (use.subtype == "Type1" || use.subtype == "MMType1") {
        auto program = embedded_program(*use.dictionary);
        if (!program) return std::unexpected(program.error());
        if (!*program || !(*program)->names_glyphs()) return {};
        auto names = rendered_glyph_names(use, **program);
        if (!names) return std::unexpected(names.error());
        notdef = std::any_of(names->begin(), names->end(), [](const auto& n) { return n && *n == ".notdef"; });
        if (notdef) record(lists_.notdef_glyphs, use, "references the .notdef glyph for a rendered byte");
    } else if (use.subtype == "Type3") {
        auto encoding = simple_font_encoding(document_, *use.dictionary, limits_);
        if (!encoding) return std::unexpected(encoding.error());
        const auto& shown = use.unique_shown_bytes();
        // The loop stops at the first .notdef, since one is enough for the single finding.
        for (std::size_t byte = 0; byte < 256 && !notdef; ++byte)
            notdef = shown[byte] && encoding->glyph_name(static_cast<std::uint8_t>(byte)) == ".notdef";
        if (notdef) record(lists_.notdef_glyphs, use, "references the .notdef glyph for a rendered byte");
    } else if (use.subtype == "Type0" && use.descendant) {
        // A CID that selects glyph 0.
        auto cids = rendered_cids(use);
        if (!cids) return std::unexpected(cids.error());
        auto subtype = resolved_name(document_, *use.descendant, "Subtype", limits_.max_reference_depth);
        if (!subtype) return std::unexpected(subtype.error());
        auto program = embedded_program(*use.descendant);
        if (!program) return std::unexpected(program.error());
        // Runs only when every run decoded and the descendant embeds a program. A CIDToGIDMap
        // entry with no glyph compares unequal to 0, so it is not counted as .notdef.
        if (**cids && *program) {
            if (*subtype == "CIDFontType2" && (*program)->key == FontFileKey::FontFile2) {
                auto map = resolve_cid_to_gid_map(*use.descendant);
                if (!map) return std::unexpected(map.error());
                for (std::uint16_t cid : ***cids)
                    if (map->glyph_for(cid) == 0u) notdef = true;
            } else if (*subtype == "CIDFontType0" && (*program)->subtype == "CIDFontType0C") {
                auto cff = cached_cff_program(**program);
                if (!cff) return std::unexpected(cff.error());
                if (const ParsedCffProgram* parsed = (*cff)->parsed())
                    for (std::uint16_t cid : ***cids)
                        if (auto it = parsed->glyph_by_cid.find(cid); it != parsed->glyph_by_cid.end() && it->second == 0)
                            notdef = true;
            }
        }
    }
    if (notdef)
        record(lists_.notdef_glyphs_pdfua1, use, "references the .notdef glyph from a PDF/UA-1 text showing operator");
    return {};
}

// Only FontFile programs are checked here. Bytes named .notdef are left to the .notdef check. Each
// unnamed byte, or each name missing from the program's charstrings, is recorded separately.
PdfResult<void> Scanner::inspect_rendered_type1_glyphs(FontUse& use) {
    if (use.subtype != "Type1" && use.subtype != "MMType1") return {};
    auto program = embedded_program(*use.dictionary);
    if (!program) return std::unexpected(program.error());
    if (!*program || (*program)->key != FontFileKey::FontFile) return {};
    auto names = rendered_glyph_names(use, **program);
    if (!names) return std::unexpected(names.error());
    auto type1 = cached_type1_program(**program);
    if (!type1) return std::unexpected(type1.error());
    const auto& defined = (*type1)->char_names();
    const auto& shown = use.unique_shown_bytes();
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (!shown[byte]) continue;
        const auto& name = (*names)[byte];
        if (name && *name == ".notdef") continue;
        if (!name || !defined.contains(*name))
            record(lists_.missing_type1_glyphs, use,
                   "has no embedded Type1 glyph for rendered byte " + std::to_string(byte));
    }
    return {};
}

// Every non-.notdef shown byte needs its name as a key in /CharProcs. Without a /CharProcs
// dictionary, each such byte is recorded.
PdfResult<void> Scanner::inspect_rendered_type3_glyphs(FontUse& use) {
    if (use.subtype != "Type3") return {};
    auto encoding = simple_font_encoding(document_, *use.dictionary, limits_);
    if (!encoding) return std::unexpected(encoding.error());
    auto procs = present_entry(document_, *use.dictionary, "CharProcs", limits_.max_reference_depth);
    if (!procs) return std::unexpected(procs.error());
    const pdf::Dictionary* char_procs = *procs ? (*procs)->as_dictionary() : nullptr;
    const auto& shown = use.unique_shown_bytes();
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (!shown[byte]) continue;
        const auto name = encoding->glyph_name(static_cast<std::uint8_t>(byte));
        if (name && *name == ".notdef") continue;
        if (!name || !char_procs || !char_procs->get(*name))
            record(lists_.missing_type1_glyphs, use,
                   "has no Type3 /CharProcs entry for rendered byte " + std::to_string(byte));
    }
    return {};
}

PdfResult<void> Scanner::inspect_rendered_cff_type1_glyphs(FontUse& use) {
    if (use.subtype != "Type1" && use.subtype != "MMType1") return {};
    auto program = embedded_program(*use.dictionary);
    if (!program) return std::unexpected(program.error());
    if (!*program || (*program)->key != FontFileKey::FontFile3 || (*program)->subtype != "Type1C") return {};
    auto cff = cached_cff_program(**program);
    if (!cff) return std::unexpected(cff.error());
    const ParsedCffProgram* parsed = (*cff)->parsed();
    // A program that cannot be parsed gives no findings at all, not even missing glyphs.
    if (!parsed) return {};
    auto names = rendered_glyph_names(use, **program);
    if (!names) return std::unexpected(names.error());
    const std::size_t depth = limits_.max_reference_depth;
    auto first_char = resolved_integer(document_, *use.dictionary, "FirstChar", depth);
    if (!first_char) return std::unexpected(first_char.error());
    auto widths = present_entry(document_, *use.dictionary, "Widths", depth);
    if (!widths) return std::unexpected(widths.error());
    const pdf::Array* width_list = *widths ? (*widths)->as_array() : nullptr;

    // Presence first; the widths of the glyphs found are then read with
    // one opening of the program.
    struct Compared {
        std::size_t byte;
        std::uint32_t glyph;
        double declared;
    };
    std::vector<Compared> compared;
    const auto& shown = use.unique_shown_bytes();
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (!shown[byte]) continue;
        const auto& name = (*names)[byte];
        if (name && *name == ".notdef") continue;
        const auto glyph = name ? parsed->glyph_by_name.find(*name) : parsed->glyph_by_name.end();
        if (glyph == parsed->glyph_by_name.end()) {
            record(lists_.missing_type1_glyphs, use,
                   "has no embedded Type1C glyph for rendered byte " + std::to_string(byte));
            continue;
        }
        // Unlike the TrueType check, comparing widths here needs an explicit /FirstChar. An index
        // outside /Widths, or a value that is not a number, skips the comparison.
        if (!first_char->has_value() || !width_list) continue;
        const std::int64_t index = static_cast<std::int64_t>(byte) - **first_char;
        if (index < 0 || static_cast<std::size_t>(index) >= width_list->size()) continue;
        auto entry = resolve_optional(document_, (*width_list)[static_cast<std::size_t>(index)], depth);
        if (!entry) return std::unexpected(entry.error());
        if (const auto declared = *entry ? object_number(**entry) : std::nullopt)
            compared.push_back({byte, glyph->second, *declared});
    }
    if (compared.empty()) return {};
    std::vector<std::uint32_t> glyphs;
    for (const Compared& c : compared) glyphs.push_back(c.glyph);
    // All widths are fetched in one batch. The results line up with `glyphs` by position, and the
    // loop stops at the shorter of the two lists.
    const auto advances = cff_type1_glyph_widths((*cff)->bytes(), glyphs);
    const double scale = cff_text_scale((*cff)->bytes());
    for (std::size_t i = 0; i < compared.size() && i < advances.size(); ++i) {
        if (!advances[i]) continue;
        const double program_width = *advances[i] * scale;
        // Width mismatches share the TrueType width list.
        if (widths_differ(program_width, compared[i].declared))
            record(lists_.inconsistent_truetype_widths, use,
                   "has rendered byte " + std::to_string(compared[i].byte) + " width " + width_text(program_width) +
                       " in its embedded Type1C program but " + width_text(compared[i].declared) + " in /Widths");
    }
    return {};
}

// ------------------------------------------------------------ CIDFonts

PdfResult<void> Scanner::inspect_rendered_cidfont_glyphs(FontUse& use) {
    // Runs only when the descendant embeds a program and every run decoded. A CIDFontType2 entry
    // is recorded as missing when the map gives no glyph, when the glyph count is unknown, or when
    // the glyph lies beyond that count; glyph 0 is recorded as .notdef.
    if (use.subtype != "Type0" || !use.descendant) return {};
    const pdf::Dictionary& cid_font = *use.descendant;
    auto subtype = resolved_name(document_, cid_font, "Subtype", limits_.max_reference_depth);
    if (!subtype) return std::unexpected(subtype.error());
    auto program = embedded_program(cid_font);
    if (!program) return std::unexpected(program.error());
    if (!*program) return {};
    auto cids = rendered_cids(use);
    if (!cids) return std::unexpected(cids.error());
    if (!**cids) return {};
    const auto& rendered = ***cids;

    if (*subtype == "CIDFontType2" && (*program)->key == FontFileKey::FontFile2) {
        auto truetype = cached_truetype_program(**program);
        if (!truetype) return std::unexpected(truetype.error());
        if (!*truetype) return {};
        auto map = resolve_cid_to_gid_map(cid_font);
        if (!map) return std::unexpected(map.error());
        const auto glyphs = (*truetype)->glyph_count;
        for (std::uint16_t cid : rendered) {
            const auto glyph = map->glyph_for(cid);
            if (!glyph || !glyphs || *glyph >= *glyphs)
                record(lists_.missing_truetype_glyphs, use,
                       "has no embedded CIDFontType2 glyph for rendered CID " + std::to_string(cid));
            else if (*glyph == 0)
                record(lists_.notdef_glyphs, use, "references the .notdef glyph for a rendered CID");
        }
        return {};
    }
    if (*subtype == "CIDFontType0" && (*program)->subtype == "CIDFontType0C") {
        auto cff = cached_cff_program(**program);
        if (!cff) return std::unexpected(cff.error());
        const ParsedCffProgram* parsed = (*cff)->parsed();
        if (!parsed) return {};
        // The declared widths come from /W and /DW. A CID without a declared width, or without a
        // program advance, is skipped.
        auto widths = parse_cid_widths(document_, cid_font, limits_);
        if (!widths) return std::unexpected(widths.error());
        const double scale = cff_text_scale((*cff)->bytes());
        for (std::uint16_t cid : rendered) {
            const auto glyph = parsed->glyph_by_cid.find(cid);
            if (glyph == parsed->glyph_by_cid.end()) {
                record(lists_.missing_truetype_glyphs, use,
                       "has no embedded CIDFontType0C glyph for rendered CID " + std::to_string(cid));
                continue;
            }
            if (glyph->second == 0) {
                record(lists_.notdef_glyphs, use, "references the .notdef glyph for a rendered CID");
                continue;
            }
            const auto declared = widths->width_for(cid);
            const auto advance = cff_cid_glyph_width((*cff)->bytes(), glyph->second);
            if (!declared || !advance) continue;
            const double program_width = *advance * scale;
            if (widths_differ(program_width, *declared))
                record(lists_.inconsistent_truetype_widths, use,
                       "has rendered CID " + std::to_string(cid) + " width " + width_text(program_width) +
                           " in its embedded CIDFontType0C program but " + width_text(*declared) + " in /W or /DW");
        }
    }
    return {};
}

// ----------------------------------------------------------- subsets

PdfResult<void> Scanner::inspect_rendered_type1_subset_charsets(FontUse& use) {
    // Checks only subset-named fonts whose descriptor has a string /CharSet. A single finding is
    // recorded per font, at the first shown glyph whose name the /CharSet does not list.
    if (use.subtype != "Type1" && use.subtype != "MMType1") return {};
    const std::size_t depth = limits_.max_reference_depth;
    auto base_font = resolved_name(document_, *use.dictionary, "BaseFont", depth);
    if (!base_font) return std::unexpected(base_font.error());
    if (!*base_font || !is_subset_font_name(**base_font)) return {};
    auto descriptor = font_descriptor(*use.dictionary);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (!*descriptor) return {};
    auto char_set = present_entry(document_, **descriptor, "CharSet", depth);
    if (!char_set) return std::unexpected(char_set.error());
    if (!*char_set || !(*char_set)->as_string()) return {};
    auto program = embedded_program(*use.dictionary);
    if (!program) return std::unexpected(program.error());
    if (!*program || !(*program)->names_glyphs()) return {};
    auto names = rendered_glyph_names(use, **program);
    if (!names) return std::unexpected(names.error());
    const auto listed_names = type1_charset_names((*char_set)->as_string()->bytes);
    const std::set<std::string, std::less<>> listed(listed_names.begin(), listed_names.end());
    for (const auto& name : *names) {
        if (name && *name != ".notdef" && !listed.contains(*name)) {
            record(lists_.invalid_type1_subset_charsets, use,
                   "has a rendered Type1 glyph absent from its descriptor /CharSet");
            break;
        }
    }
    return {};
}

PdfResult<void> Scanner::inspect_rendered_cid_subset_sets(FontUse& use) {
    if (use.subtype != "Type0" || !use.descendant) return {};
    const pdf::Dictionary& cid_font = *use.descendant;
    auto base_font = resolved_name(document_, cid_font, "BaseFont", limits_.max_reference_depth);
    if (!base_font) return std::unexpected(base_font.error());
    if (!*base_font || !is_subset_font_name(**base_font)) return {};
    auto cid_set = cid_set_bytes(cid_font);
    if (!cid_set) return std::unexpected(cid_set.error());
    if (!*cid_set) return {};
    const std::string& bits = **cid_set;
    // Bits are read most significant first, and a CID past the last byte counts as absent. CID 10,
    // for example, is byte 1 shifted right by 7 - 2 = 5, which tests mask 0x20.
    const auto present = [&](std::uint32_t cid) {
        const std::size_t byte = cid / 8;
        return byte < bits.size() && ((static_cast<unsigned char>(bits[byte]) >> (7 - cid % 8)) & 1u) != 0;
    };
    // Rendered CIDs are checked against /CIDSet only for visible fonts. The program's CIDs are
    // checked whatever the rendering mode.
    if (use.visible) {
        auto cids = rendered_cids(use);
        if (!cids) return std::unexpected(cids.error());
        if (**cids && !std::all_of((***cids).begin(), (***cids).end(), present))
            record(lists_.invalid_cid_subset_cidsets, use, "has a rendered CID absent from its descriptor /CIDSet");
    }
    auto program_cids = cid_font_program_cids(cid_font);
    if (!program_cids) return std::unexpected(program_cids.error());
    if (*program_cids && !std::all_of((**program_cids).begin(), (**program_cids).end(), present))
        record(lists_.invalid_cid_subset_cidsets_pdfua1, use,
               "does not identify every CID present in its embedded font program");
    return {};
}

// ------------------------------------------------------------- order

PdfResult<void> Scanner::inspect_rendered(const ActualTextCoverage& actual_text_coverage) {
    // Runs one check over the fonts in first-use order. The first error ends the whole inspection,
    // and later checks do not run.
    const auto each = [&](PdfResult<void> (Scanner::*check)(FontUse&)) -> PdfResult<void> {
        for (const ResourceKey& key : order_)
            if (auto r = (this->*check)(uses_.at(key)); !r) return r;
        return {};
    };
    if (auto r = each(&Scanner::inspect_rendered_truetype_glyphs); !r) return r;
    if (auto r = each(&Scanner::inspect_rendered_notdef_glyphs); !r) return r;
    if (auto r = each(&Scanner::inspect_rendered_type1_glyphs); !r) return r;
    if (auto r = each(&Scanner::inspect_rendered_type3_glyphs); !r) return r;
    // Sorts both .notdef lists and drops equal entries, so a finding recorded more than once
    // appears only once. Entries the CIDFont check appends later are not part of this pass.
    for (auto* list : {&lists_.notdef_glyphs, &lists_.notdef_glyphs_pdfua1}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    if (auto r = each(&Scanner::inspect_rendered_cff_type1_glyphs); !r) return r;
    if (auto r = each(&Scanner::inspect_rendered_cidfont_glyphs); !r) return r;
    // Keys whose mapping check recorded a reserved-code finding are kept here. They are handed to
    // the value check, so the mapping loop must finish before the value loop starts.
    std::set<ResourceKey> reserved_recorded;
    for (const ResourceKey& key : order_) {
        bool recorded = false;
        if (auto r = inspect_rendered_unicode_mappings(uses_.at(key), recorded); !r) return r;
        if (recorded) reserved_recorded.insert(key);
    }
    for (const ResourceKey& key : order_)
        if (auto r = inspect_unicode_values(uses_.at(key), reserved_recorded.contains(key)); !r) return r;
    for (const ResourceKey& key : order_)
        if (auto r = inspect_unicode_pua_actual_text(uses_.at(key), actual_text_coverage); !r) return r;
    if (auto r = each(&Scanner::inspect_rendered_type1_subset_charsets); !r) return r;
    // The CID subset check runs last, and its result is the result of the whole inspection.
    return each(&Scanner::inspect_rendered_cid_subset_sets);
}

}  // namespace tarn::fonts
