/*
 * Records each font that content uses, once per resource key, and checks its dictionary,
 * descriptor, embedded program, encoding and CMap, adding a `RuleFailure` to the matching list of
 * the shared failure lists for each breach. `record_font` is the entry point: it runs the
 * dictionary checks, then the checks for the font's subtype, then embedding, and for a Type0 font
 * it follows the first descendant by calling itself. `inspect` feeds every font from the content
 * summary to one `Scanner` in content order, scans all embedded CMaps, runs the rendered-text
 * checks and calls `finish`. `finish` adds the visible fonts without an embedded program and sorts
 * that list.
 */
#include "tarn/fonts/inspection.hpp"

#include <algorithm>
#include <array>
#include <deque>

#include "tarn/core/pdf_text.hpp"
#include "tarn/fonts/encodings.hpp"
#include "tarn/fonts/predefined_cmaps.hpp"

namespace tarn {

namespace fonts {

namespace {

// `record_font` skips any font whose /Subtype is missing or not one of these: no use is recorded,
// so it gets no failure at all, not even the one for a missing program in `finish`.
constexpr std::array<std::string_view, 7> kRecognisedSubtypes = {
    "Type0", "Type1", "MMType1", "Type3", "TrueType", "CIDFontType0", "CIDFontType2"};

// Goes to the two encoding lists that need an unmodified standard encoding; the longer text below
// goes to the PDF/UA-1 list only.
constexpr std::string_view kLacksUnmodifiedEncoding =
    "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
constexpr std::string_view kNoCorrectEncodingMapping =
    "is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping to the Adobe Glyph "
    "List and Microsoft Unicode cmap";

// Only these two exact names count. A /CMapName with one of them makes an embedded CMap stream
// skip the checks just as an Identity name does.
bool is_identity_cmap_name(std::string_view name) { return name == "Identity-H" || name == "Identity-V"; }

}  // namespace

// Exact, case-sensitive match against the fourteen names: "Helvetica" is exempt from the /Widths
// check in `inspect_font_dictionary`, but "helvetica" and "Helvetica,Bold" are not.
bool is_standard_14_font(std::string_view base_font) {
    static constexpr std::array<std::string_view, 14> kNames = {
        "Times-Roman",  "Times-Bold",          "Times-Italic", "Times-BoldItalic", "Helvetica",
        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier", "Courier-Bold",
        "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats"};
    return std::find(kNames.begin(), kNames.end(), base_font) != kNames.end();
}

// A subset tag is six uppercase ASCII letters followed by '+'. "ABCDEF+Times" passes;
// "ABCDE+Times" fails because index 6 holds 'T'; "abcdef+X" fails on the letters. The size test
// keeps index 6 in range.
bool is_subset_font_name(std::string_view base_font) {
    if (base_font.size() < 7 || base_font[6] != '+') return false;
    return std::all_of(base_font.begin(), base_font.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A null value or a non-dictionary gives no info rather than an error; only failures to resolve
// are errors. Both /Registry and /Ordering must be strings. /Supplement goes through
// `resolved_integer` and may be absent, which `inspect_cmap` treats as incompatible for the
// supplement check.
PdfResult<std::optional<CidSystemInfo>> read_cid_system_info(const pdf::Document& document, const pdf::Object* value,
                                                            const SafetyLimits& limits) {
    if (!value) return std::nullopt;
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    const pdf::Dictionary* info = *resolved ? (*resolved)->as_dictionary() : nullptr;
    if (!info) return std::nullopt;
    auto registry = present_entry(document, *info, "Registry", limits.max_reference_depth);
    if (!registry) return std::unexpected(registry.error());
    auto ordering = present_entry(document, *info, "Ordering", limits.max_reference_depth);
    if (!ordering) return std::unexpected(ordering.error());
    if (!*registry || !(*registry)->as_string() || !*ordering || !(*ordering)->as_string()) return std::nullopt;
    auto supplement = resolved_integer(document, *info, "Supplement", limits.max_reference_depth);
    if (!supplement) return std::unexpected(supplement.error());
    return CidSystemInfo{(*registry)->as_string()->bytes, (*ordering)->as_string()->bytes, *supplement};
}

// Builds "<use description> <text>", so "font F1" and "has a missing /BaseFont" give "font F1 has
// a missing /BaseFont"; the reserve fits that size exactly.
void Scanner::record(std::vector<RuleFailure>& list, const FontUse& use, std::string_view text) {
    std::string description;
    description.reserve(use.description.size() + 1 + text.size());
    description.append(use.description).append(" ").append(text);
    list.push_back(RuleFailure{use.object_id, std::move(description)});
}

// A missing entry, or one that is not a dictionary, gives null with no error; callers read null as
// "no descriptor".
PdfResult<const pdf::Dictionary*> Scanner::font_descriptor(const pdf::Dictionary& font) {
    auto descriptor = present_entry(document_, font, "FontDescriptor", limits_.max_reference_depth);
    if (!descriptor) return std::unexpected(descriptor.error());
    return *descriptor ? (*descriptor)->as_dictionary() : nullptr;
}

// Gives nothing when the key is absent or does not resolve to a stream. The id is set only when
// the entry itself is a reference, so a direct stream reaches the stream cache with no id and is
// not kept there.
PdfResult<std::optional<std::pair<const pdf::Stream*, std::optional<PdfObjectId>>>> Scanner::descriptor_stream(
    const pdf::Dictionary& descriptor, std::string_view key) {
    const pdf::Object* entry = descriptor.get(key);
    if (!entry) return std::nullopt;
    auto resolved = resolve_optional(document_, *entry, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved || !(*resolved)->as_stream()) return std::nullopt;
    std::optional<PdfObjectId> id;
    if (const pdf::Reference* r = entry->as_reference()) id = PdfObjectId::from(*r);
    return std::pair{(*resolved)->as_stream(), id};
}

// Looks only at element 0. A missing or empty array gives both fields null. `entry` keeps the raw
// element, which may be a reference, so `record_font` can key the descendant by its object number.
PdfResult<Scanner::FirstDescendant> Scanner::first_descendant(const pdf::Dictionary& type0) {
    auto descendants = present_entry(document_, type0, "DescendantFonts", limits_.max_reference_depth);
    if (!descendants) return std::unexpected(descendants.error());
    const pdf::Array* list = *descendants ? (*descendants)->as_array() : nullptr;
    if (!list || list->empty()) return FirstDescendant{};
    auto resolved = resolve_optional(document_, (*list)[0], limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    return FirstDescendant{&(*list)[0], *resolved ? (*resolved)->as_dictionary() : nullptr};
}

// ------------------------------------------------------------ recording

PdfResult<void> Scanner::record_font(const SelectedFont& font, std::int64_t rendering_mode,
                                     const ShownBytes& shown, const tarn::FontUse* content) {
    // A key already recorded is never inspected again. Later uses only fill in a missing content
    // pointer and merge in shown bytes that are not invisible (mode 3). Merging resets the cached
    // unique shown bytes so they are worked out again from the larger set. `visible` stays as the
    // first use set it.
    if (auto it = uses_.find(font.key); it != uses_.end()) {
        FontUse& use = it->second;
        if (content && !use.content) use.content = content;
        if (rendering_mode != 3 && !shown.empty()) {
            use.shown.merge(shown);
            use.unique_shown_bytes_.reset();
        }
        return {};
    }
    // Without a font object, a dictionary or a recognised subtype, the call returns success and
    // records nothing, so `order_` never lists the font.
    if (!font.object) return {};
    auto resolved = resolve_optional(document_, *font.object, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    const pdf::Dictionary* dictionary = *resolved ? (*resolved)->as_dictionary() : nullptr;
    if (!dictionary) return {};
    auto subtype = resolved_name(document_, *dictionary, "Subtype", limits_.max_reference_depth);
    if (!subtype) return std::unexpected(subtype.error());
    if (!*subtype ||
        std::find(kRecognisedSubtypes.begin(), kRecognisedSubtypes.end(), **subtype) == kRecognisedSubtypes.end())
        return {};
    const std::string& kind = **subtype;

    // `visible` follows the rendering mode of this first use: mode 3 draws no glyphs.
    FontUse use;
    use.object_id = font.key.object_id();
    use.dictionary = dictionary;
    use.description = font.description;
    use.subtype = kind;
    use.visible = rendering_mode != 3;
    use.content = content;

    // The order matters. The dictionary checks come first. `inspect_truetype_font` reads
    // `use.embedded`, so it must run after `font_is_embedded` has set it. Any error returns before
    // the use is stored.
    if (auto r = inspect_font_dictionary(*dictionary, kind, use); !r) return r;
    if (kind == "Type0") {
        if (auto r = inspect_composite_font(*dictionary, use, rendering_mode); !r) return r;
    } else if (kind == "Type1" || kind == "MMType1") {
        if (auto r = inspect_type1_subset_font(*dictionary, use); !r) return r;
    }
    // Type0 and Type3 fonts are never judged embedded here, and `finish` skips them as well. A
    // Type0 font's descendant is recorded as a use of its own below.
    if (kind != "Type0" && kind != "Type3") {
        auto embedded = font_is_embedded(*dictionary);
        if (!embedded) return std::unexpected(embedded.error());
        use.embedded = *embedded;
    }
    if (kind == "TrueType") {
        if (auto r = inspect_truetype_font(*dictionary, use, use.embedded); !r) return r;
    }
    // `parent_description` is copied here because `use` is moved into `uses_` a few lines on, and
    // the move may leave `use.description` empty.
    use.shown = shown;
    const std::string parent_description = use.description;
    FirstDescendant first_descendant_font;
    if (kind == "Type0") {
        auto found = first_descendant(*dictionary);
        if (!found) return std::unexpected(found.error());
        first_descendant_font = *found;
    }
    // The use is stored before the descendant is followed. If the recursion reaches this key
    // again, it stops at the early return for keys already recorded.
    use.descendant = first_descendant_font.dictionary;
    uses_.emplace(font.key, std::move(use));
    order_.push_back(font.key);

    // `active_descendant_fonts_` holds the Type0 keys whose descendant is being recorded on the
    // current call chain. Only a Type0 font with a first array element goes on.
    if (kind != "Type0" || active_descendant_fonts_.contains(font.key) || !first_descendant_font.entry) return {};
    const pdf::Object& first = *first_descendant_font.entry;
    SelectedFont descendant;
    descendant.object = &first;
    // An indirect descendant is keyed by its object number and generation, so two Type0 fonts that
    // share it share one use. A direct one is keyed by the parent: "font F1" gives the key "font
    // F1/direct" and the description "direct descendant font of font F1".
    if (const pdf::Reference* r = first.as_reference()) {
        descendant.key = ResourceKey{ResourceKey::Indirect{r->number, r->generation}};
        descendant.description =
            "descendant font object " + std::to_string(r->number) + " " + std::to_string(r->generation);
    } else {
        descendant.key = ResourceKey{ResourceKey::Direct{parent_description + "/direct"}};
        descendant.description = "direct descendant font of " + parent_description;
    }
    // The key is erased even when the recursive call fails, because its result is held in `r` and
    // returned only after the erase. The descendant takes the parent's rendering mode but no shown
    // bytes and no content pointer.
    active_descendant_fonts_.insert(font.key);
    auto r = record_font(descendant, rendering_mode, ShownBytes{}, nullptr);
    active_descendant_fonts_.erase(font.key);
    return r;
}

// ---------------------------------------------------- dictionary checks

PdfResult<void> Scanner::inspect_font_dictionary(const pdf::Dictionary& font, std::string_view subtype,
                                                 const FontUse& use) {
    // A missing /Type fails the same way as a wrong one, since an absent name never equals "Font".
    // /BaseFont is required for every subtype except Type3.
    const std::size_t depth = limits_.max_reference_depth;
    auto type = resolved_name(document_, font, "Type", depth);
    if (!type) return std::unexpected(type.error());
    if (*type != "Font") record(lists_.invalid_types, use, "has a missing or invalid /Type instead of /Font");

    auto base_font = resolved_name(document_, font, "BaseFont", depth);
    if (!base_font) return std::unexpected(base_font.error());
    if (subtype != "Type3" && !*base_font)
        record(lists_.invalid_base_fonts, use, "has a missing or invalid /BaseFont");

    const bool simple_type1 = subtype == "Type1" || subtype == "MMType1";
    // /Widths is checked for TrueType, for Type3, and for Type1 or MMType1 fonts whose /BaseFont
    // is not a standard 14 name. Type0 and CID fonts are never checked.
    const bool widths_required =
        (simple_type1 && !(*base_font && is_standard_14_font(**base_font))) || subtype == "TrueType" ||
        subtype == "Type3";
    if (widths_required) {
        auto first = resolved_integer(document_, font, "FirstChar", depth);
        if (!first) return std::unexpected(first.error());
        auto last = resolved_integer(document_, font, "LastChar", depth);
        if (!last) return std::unexpected(last.error());
        auto widths = present_entry(document_, font, "Widths", depth);
        if (!widths) return std::unexpected(widths.error());
        if (!*first) record(lists_.invalid_first_chars, use, "has a missing or invalid /FirstChar");
        if (!*last) record(lists_.invalid_last_chars, use, "has a missing or invalid /LastChar");
        bool widths_valid = false;
        // FirstChar 32 and LastChar 126 give a count of 95, so /Widths must hold exactly 95
        // entries. LastChar below FirstChar gives a count of zero or less, which always fails.
        if (*first && *last && *widths && (*widths)->as_array()) {
            // Wide arithmetic: no pair of 64-bit values can overflow it.
            const __int128 count = static_cast<__int128>(**last) - static_cast<__int128>(**first) + 1;
            widths_valid = count > 0 && count == static_cast<__int128>((*widths)->as_array()->size());
        }
        if (!widths_valid)
            record(lists_.invalid_widths, use,
                   "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1");
    }

    auto descriptor = font_descriptor(font);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (!*descriptor) return {};
    // A font-file stream with no /Subtype, or with Type1C or CIDFontType0C, passes. Any other name
    // goes to the first list, and to the PDF/A-2 list too unless it is OpenType. The break keeps
    // it to one record per font, for the first offending entry.
    for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
        auto stream = descriptor_stream(**descriptor, key);
        if (!stream) return std::unexpected(stream.error());
        if (!*stream) continue;
        auto name = resolved_name(document_, (*stream)->first->dict, "Subtype", depth);
        if (!name) return std::unexpected(name.error());
        if (!*name || **name == "Type1C" || **name == "CIDFontType0C") continue;
        const std::string text = "uses unsupported embedded font subtype /" + utf8_lossy(**name);
        record(lists_.invalid_font_file_subtypes, use, text);
        if (**name != "OpenType") record(lists_.invalid_font_file_subtypes_pdfa2, use, text);
        break;
    }
    return {};
}

// Tries FontFile, FontFile2 and FontFile3 in that order and returns the first program the stream
// cache accepts. A descriptor with a rejected /FontFile but an accepted /FontFile2 still counts as
// embedded. Only /FontFile3 reads the stream /Subtype; for the others it stays empty.
PdfResult<std::optional<EmbeddedProgram>> Scanner::embedded_program(const pdf::Dictionary& font) {
    auto descriptor = font_descriptor(font);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (!*descriptor) return std::nullopt;
    constexpr std::pair<std::string_view, FontFileKey> kEntries[] = {
        {"FontFile", FontFileKey::FontFile}, {"FontFile2", FontFileKey::FontFile2}, {"FontFile3", FontFileKey::FontFile3}};
    for (const auto& [key, kind] : kEntries) {
        auto stream = descriptor_stream(**descriptor, key);
        if (!stream) return std::unexpected(stream.error());
        if (!*stream) continue;
        std::string subtype;
        if (kind == FontFileKey::FontFile3) {
            auto name = resolved_name(document_, (*stream)->first->dict, "Subtype", limits_.max_reference_depth);
            if (!name) return std::unexpected(name.error());
            if (*name) subtype = std::move(**name);
        }
        auto valid = streams_.valid_program((*stream)->second, *(*stream)->first, kind, subtype);
        if (!valid) return std::unexpected(valid.error());
        if (*valid) return EmbeddedProgram{kind, (*stream)->first, (*stream)->second, std::move(subtype)};
    }
    return std::nullopt;
}

// Embedded means at least one font-file entry holds a program that passes its acceptance test;
// there being a stream is not enough.
PdfResult<bool> Scanner::font_is_embedded(const pdf::Dictionary& font) {
    auto program = embedded_program(font);
    if (!program) return std::unexpected(program.error());
    return program->has_value();
}

// ------------------------------------------------------------ TrueType

PdfResult<bool> Scanner::differences_are_unicode_compliant(const pdf::Dictionary& font,
                                                           const pdf::Array& differences) {
    // Only name items are tested; the integer codes between them are skipped. One name that is
    // neither in the glyph list nor a symbol glyph name makes the array non-compliant. An array
    // with no names is compliant.
    bool names_a_glyph = false;
    for (const pdf::Object& item : differences) {
        auto resolved = resolve_optional(document_, item, limits_.max_reference_depth);
        if (!resolved) return std::unexpected(resolved.error());
        const pdf::Name* name = *resolved ? (*resolved)->as_name() : nullptr;
        if (!name) continue;
        names_a_glyph = true;
        if (!glyph_name_maps_to_unicode(name->bytes) && !is_symbol_glyph_name(name->bytes)) return false;
    }
    // Names that pass still need a (3, 1) cmap in the /FontFile2 program. A missing descriptor or
    // /FontFile2 leaves the array compliant, but a program with no readable `cmap` table makes it
    // non-compliant.
    if (!names_a_glyph) return true;
    auto descriptor = font_descriptor(font);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (!*descriptor) return true;
    auto stream = descriptor_stream(**descriptor, "FontFile2");
    if (!stream) return std::unexpected(stream.error());
    if (!*stream) return true;
    auto cmap = streams_.truetype_cmap_summary((*stream)->second, *(*stream)->first);
    if (!cmap) return std::unexpected(cmap.error());
    return *cmap && (*cmap)->has_microsoft_unicode;
}

// The font is symbolic when /Flags has the bit of value 4 set: 4 and 36 are symbolic, 32 is not. A
// missing descriptor or /Flags means non-symbolic.
PdfResult<void> Scanner::inspect_truetype_font(const pdf::Dictionary& font, const FontUse& use, bool embedded) {
    const std::size_t depth = limits_.max_reference_depth;
    auto descriptor = font_descriptor(font);
    if (!descriptor) return std::unexpected(descriptor.error());
    bool symbolic = false;
    if (*descriptor) {
        auto flags = resolved_integer(document_, **descriptor, "Flags", depth);
        if (!flags) return std::unexpected(flags.error());
        symbolic = *flags && (**flags & 4) != 0;
    }

    // The encoding summary.
    std::optional<std::string> base_name;
    bool has_differences = false;
    bool differences_compliant = true;
    auto encoding = present_entry(document_, font, "Encoding", depth);
    if (!encoding) return std::unexpected(encoding.error());
    // A name /Encoding gives the base directly. A dictionary gives its /BaseEncoding, which may be
    // absent, and its /Differences. Any /Differences entry sets `has_differences`, but compliance
    // is only judged for an array. Any other /Encoding leaves no base.
    if (*encoding && (*encoding)->as_name()) {
        base_name = (*encoding)->as_name()->bytes;
    } else if (*encoding && (*encoding)->as_dictionary()) {
        const pdf::Dictionary& dictionary = *(*encoding)->as_dictionary();
        auto base = resolved_name(document_, dictionary, "BaseEncoding", depth);
        if (!base) return std::unexpected(base.error());
        base_name = std::move(*base);
        auto differences = present_entry(document_, dictionary, "Differences", depth);
        if (!differences) return std::unexpected(differences.error());
        has_differences = *differences != nullptr;
        if (*differences && (*differences)->as_array()) {
            auto compliant = differences_are_unicode_compliant(font, *(*differences)->as_array());
            if (!compliant) return std::unexpected(compliant.error());
            differences_compliant = *compliant;
        }
    }

    // The cmap summary, from /FontFile2 only.
    std::optional<TrueTypeCmapSummary> cmap;
    // The `cmap` facts are read whenever a /FontFile2 stream exists, even if its program was not
    // accepted. Filters that fail leave the stored bytes to be read. The non-symbolic `cmap` test
    // below also needs `embedded`.
    if (*descriptor) {
        auto stream = descriptor_stream(**descriptor, "FontFile2");
        if (!stream) return std::unexpected(stream.error());
        if (*stream) {
            auto summary = streams_.truetype_cmap_summary((*stream)->second, *(*stream)->first);
            if (!summary) return std::unexpected(summary.error());
            cmap = *summary;
        }
    }

    // Any base name fails a symbolic font, but a dictionary holding only /Differences does not. A
    // `cmap` table must have exactly one record. With two records, one of them (3, 0), only the
    // first list gets the failure. Symbolic fonts return here, before the encoding checks.
    if (symbolic) {
        if (base_name) record(lists_.invalid_symbolic_truetype_encodings, use, "is symbolic but specifies an /Encoding");
        if (cmap && cmap->record_count != 1) {
            const std::string text = "is symbolic but its embedded TrueType program contains " +
                                     std::to_string(cmap->record_count) + " cmap subtables";
            record(lists_.invalid_symbolic_truetype_cmaps, use, text);
            if (!cmap->has_microsoft_symbol) record(lists_.invalid_symbolic_truetype_cmaps_pdfa2, use, text);
        }
        return {};
    }

    // With a (3, 0) record, at least two records are needed; without one, at least one. A single
    // (3, 0) record fails, and a single (3, 1) record passes.
    if (embedded && cmap) {
        const bool with_symbol = cmap->has_microsoft_symbol;
        if ((with_symbol && cmap->record_count < 2) || (!with_symbol && cmap->record_count == 0))
            record(lists_.invalid_nonsymbolic_truetype_cmaps, use,
                   "is non-symbolic but its embedded TrueType program has " + std::to_string(cmap->record_count) +
                       " cmap subtables" +
                       (with_symbol ? " including a Microsoft Symbol cmap" : " and no Microsoft Symbol cmap"));
    }
    // Three cases. No standard base name fails all three lists. A standard base with /Differences
    // fails the first list, and the other two only if the differences are not compliant. A plain
    // standard base fails only PDF/UA-1, and only when the embedded program's `cmap` table has no
    // (3, 1) record.
    const bool standard_base = base_name && (*base_name == "WinAnsiEncoding" || *base_name == "MacRomanEncoding");
    if (!standard_base) {
        record(lists_.invalid_nonsymbolic_truetype_encodings, use, kLacksUnmodifiedEncoding);
        record(lists_.invalid_nonsymbolic_truetype_encodings_pdfa2, use, kLacksUnmodifiedEncoding);
        record(lists_.invalid_nonsymbolic_truetype_encodings_pdfua1, use, kNoCorrectEncodingMapping);
    } else if (has_differences) {
        record(lists_.invalid_nonsymbolic_truetype_encodings, use, kLacksUnmodifiedEncoding);
        if (!differences_compliant) {
            record(lists_.invalid_nonsymbolic_truetype_encodings_pdfa2, use, kLacksUnmodifiedEncoding);
            record(lists_.invalid_nonsymbolic_truetype_encodings_pdfua1, use, kNoCorrectEncodingMapping);
        }
    } else if (embedded && cmap && !cmap->has_microsoft_unicode) {
        record(lists_.invalid_nonsymbolic_truetype_encodings_pdfua1, use, kNoCorrectEncodingMapping);
    }
    return {};
}

// ------------------------------------------------------- composite fonts

PdfResult<void> Scanner::inspect_composite_font(const pdf::Dictionary& font, const FontUse& use,
                                                std::int64_t rendering_mode) {
    // Only the first descendant is checked. A missing descendant leaves `descendant_info` empty,
    // which `inspect_cmap` reports as incompatible system info.
    const std::size_t depth = limits_.max_reference_depth;
    auto found = first_descendant(font);
    if (!found) return std::unexpected(found.error());
    const pdf::Dictionary* descendant = found->dictionary;

    std::optional<CidSystemInfo> descendant_info;
    if (descendant) {
        auto base_font = resolved_name(document_, *descendant, "BaseFont", depth);
        if (!base_font) return std::unexpected(base_font.error());
        auto descriptor = font_descriptor(*descendant);
        if (!descriptor) return std::unexpected(descriptor.error());
        // A subset-tagged CIDFont needs a /CIDSet stream in its descriptor. A missing descriptor
        // counts as a missing /CIDSet.
        if (*base_font && is_subset_font_name(**base_font)) {
            bool has_cid_set = false;
            if (*descriptor) {
                auto cid_set = present_entry(document_, **descriptor, "CIDSet", depth);
                if (!cid_set) return std::unexpected(cid_set.error());
                has_cid_set = *cid_set && (*cid_set)->as_stream();
            }
            if (!has_cid_set)
                record(lists_.missing_cid_subset_cidsets, use, "has a CIDFont subset without a descriptor /CIDSet stream");
        }
        auto subtype = resolved_name(document_, *descendant, "Subtype", depth);
        if (!subtype) return std::unexpected(subtype.error());
        // Only an embedded CIDFontType2 needs /CIDToGIDMap, either the name Identity or a stream.
        // The PDF/A-2 list gets every failure, the other list only when this first use is not
        // invisible text.
        if (*subtype == "CIDFontType2") {
            auto embedded = font_is_embedded(*descendant);
            if (!embedded) return std::unexpected(embedded.error());
            if (*embedded) {
                auto map = present_entry(document_, *descendant, "CIDToGIDMap", depth);
                if (!map) return std::unexpected(map.error());
                const bool valid = *map && ((*map)->is_name("Identity") || (*map)->as_stream());
                if (!valid) {
                    constexpr std::string_view text = "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap";
                    record(lists_.invalid_cid_to_gid_maps_pdfa2, use, text);
                    if (rendering_mode != 3) record(lists_.invalid_cid_to_gid_maps, use, text);
                }
            }
        }
        // /CIDSystemInfo is read for every descendant dictionary, whether or not it is a subset.
        auto info = read_cid_system_info(document_, descendant->get("CIDSystemInfo"), limits_);
        if (!info) return std::unexpected(info.error());
        descendant_info = std::move(*info);
    }

    // Passed on as `present_entry` gives it, null when /Encoding is absent.
    auto encoding = present_entry(document_, font, "Encoding", depth);
    if (!encoding) return std::unexpected(encoding.error());
    return inspect_cmap(font, *encoding, descendant_info, use);
}

PdfResult<void> Scanner::inspect_cmap(const pdf::Dictionary& font, const pdf::Object* encoding,
                                      const std::optional<CidSystemInfo>& descendant_info, const FontUse& use) {
    const std::size_t depth = limits_.max_reference_depth;
    // An Identity encoding name skips every CMap and system-info check, and so does an embedded
    // CMap whose /CMapName is Identity.
    if (encoding && encoding->as_name() && is_identity_cmap_name(encoding->as_name()->bytes)) return {};

    std::optional<CidSystemInfo> cmap_info;
    // For an embedded CMap, each finding of `inspect_embedded_cmap` goes to its own list, and the
    // system info comes from the stream dictionary.
    if (encoding && encoding->as_stream()) {
        const pdf::Stream& stream = *encoding->as_stream();
        auto name = resolved_name(document_, stream.dict, "CMapName", depth);
        if (!name) return std::unexpected(name.error());
        if (*name && is_identity_cmap_name(**name)) return {};
        auto findings = inspect_embedded_cmap(document_, stream, limits_);
        if (!findings) return std::unexpected(findings.error());
        if (findings->invalid_reference) record(lists_.invalid_cmap_references, use, kCmapReferenceText);
        if (findings->cid_over_limit) record(lists_.invalid_cmap_cids, use, kCmapCidRangeText);
        if (findings->wmode_mismatch_text) record(lists_.invalid_cmap_wmodes, use, *findings->wmode_mismatch_text);
        auto info = read_cid_system_info(document_, stream.dict.get("CIDSystemInfo"), limits_);
        if (!info) return std::unexpected(info.error());
        cmap_info = std::move(*info);
    } else {
        // Any non-stream encoding falls here, a missing one included. Names on the PDF/A-2 and
        // PDF/A-3 predefined list go to their own list. A name with stored CMap data supplies
        // system info from those bytes; without it `cmap_info` stays empty and the comparison
        // below fails.
        constexpr std::string_view text = "uses a non-Identity CMap that is not embedded";
        const pdf::Name* name = encoding ? encoding->as_name() : nullptr;
        if (name && is_pdfa_2_3_predefined_cmap(name->bytes))
            record(lists_.unembedded_predefined_cmaps, use, text);
        else
            record(lists_.unembedded_cmaps, use, text);
        if (name) {
            if (auto stored = predefined_cmaps::get(name->bytes)) cmap_info = cmap_bytes_system_info(*stored);
        }
    }

    // The first list compares only Registry and Ordering. When they match, both infos exist, so
    // the second test's dereferences are guarded by the `||` order. It also requires both
    // supplements and a CMap supplement no lower than the CIDFont's: Adobe-Japan1 at 4 against a
    // CIDFont at 6 fails only the second pair of lists.
    const bool registry_or_ordering_differs =
        !descendant_info || !cmap_info || descendant_info->registry != cmap_info->registry ||
        descendant_info->ordering != cmap_info->ordering;
    if (registry_or_ordering_differs)
        record(lists_.incompatible_type0_system_info, use,
               "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap");
    if (registry_or_ordering_differs || !descendant_info->supplement || !cmap_info->supplement ||
        *cmap_info->supplement < *descendant_info->supplement) {
        constexpr std::string_view text =
            "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and CMap";
        record(lists_.incompatible_type0_system_info_pdfa2, use, text);
        record(lists_.incompatible_type0_system_info_pdfua1, use, text);
    }
    return {};
}

// ------------------------------------------------------ subset Type 1

PdfResult<void> Scanner::inspect_type1_subset_font(const pdf::Dictionary& font, const FontUse& use) {
    // Only subset-tagged Type1 fonts are checked. Without a /CharSet string the font is recorded
    // once and the glyph comparison is skipped.
    auto base_font = resolved_name(document_, font, "BaseFont", limits_.max_reference_depth);
    if (!base_font) return std::unexpected(base_font.error());
    if (!*base_font || !is_subset_font_name(**base_font)) return {};
    auto descriptor = font_descriptor(font);
    if (!descriptor) return std::unexpected(descriptor.error());
    bool has_char_set = false;
    if (*descriptor) {
        auto char_set = present_entry(document_, **descriptor, "CharSet", limits_.max_reference_depth);
        if (!char_set) return std::unexpected(char_set.error());
        has_char_set = *char_set && (*char_set)->as_string();
    }
    if (!has_char_set) {
        record(lists_.invalid_type1_subset_charsets, use, "is a Type1 subset without a descriptor /CharSet string");
        return {};
    }
    // Every glyph of the program, .notdef aside, must be listed.
    auto program = embedded_program(font);
    if (!program) return std::unexpected(program.error());
    if (!*program) return {};
    std::set<std::string, std::less<>> defined;
    // Glyph names are compared only for a /FontFile program or a /FontFile3 Type1C program. For
    // the Type1C program, glyphs with no name are left out. Any other program ends the check with
    // no finding.
    if ((*program)->key == FontFileKey::FontFile) {
        auto type1 = cached_type1_program(**program);
        if (!type1) return std::unexpected(type1.error());
        const auto& names = (*type1)->char_names();
        defined.insert(names.begin(), names.end());
    } else if ((*program)->key == FontFileKey::FontFile3 && (*program)->subtype == "Type1C") {
        auto cff = cached_cff_program(**program);
        if (!cff) return std::unexpected(cff.error());
        if (const ParsedCffProgram* parsed = (*cff)->parsed())
            for (const auto& name : parsed->glyph_names)
                if (name) defined.insert(*name);
    } else {
        return {};
    }
    // Read again rather than kept: reaching here means `has_char_set` was true, so the descriptor
    // exists and /CharSet is a string, and both dereferences hold.
    auto char_set = present_entry(document_, **descriptor, "CharSet", limits_.max_reference_depth);
    if (!char_set) return std::unexpected(char_set.error());
    const auto listed_names = type1_charset_names((*char_set)->as_string()->bytes);
    const std::set<std::string, std::less<>> listed(listed_names.begin(), listed_names.end());
    // Only glyphs the program defines but /CharSet omits fail, with one record per font. Extra
    // names in /CharSet are not reported.
    for (const std::string& name : defined) {
        if (name != ".notdef" && !listed.contains(name)) {
            record(lists_.invalid_type1_charsets_pdfua1, use,
                   "has a descriptor /CharSet that omits a glyph from its embedded Type1 program");
            break;
        }
    }
    return {};
}

// ----------------------------------------------------------- finishing

void Scanner::finish() {
    // Runs in first-record order, descendants included. A visible simple or CID font without an
    // accepted program gets a failure carrying only its description. The sort then orders this
    // list by `RuleFailure`'s ordering, not by record order.
    for (const ResourceKey& key : order_) {
        const FontUse& use = uses_.at(key);
        if (use.visible && !use.embedded && use.subtype != "Type3" && use.subtype != "Type0")
            lists_.failures.push_back(RuleFailure{use.object_id, use.description});
    }
    std::sort(lists_.failures.begin(), lists_.failures.end());
}

}  // namespace fonts

// With no fonts used, the scanner is skipped, but the graphics-state nesting flag and the
// oversized CMap CIDs over every embedded CMap are still filled in. `decoded_content_total` seeds
// the scanner's decode budget. Each font goes in with its first rendering mode and counted bytes.
// An error returns at once and leaves `summary` partly filled.
PdfResult<void> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                        const SafetyLimits& limits, bool no_fonts_used, std::size_t decoded_content_total,
                        const ActualTextCoverage& actual_text_coverage, FontEmbeddingSummary& summary) {
    if (no_fonts_used) {
        summary.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
        auto cmaps = inspect_all_embedded_cmap_cids(document, limits);
        if (!cmaps) return std::unexpected(cmaps.error());
        summary.oversized_cmap_cids = std::move(*cmaps);
        return {};
    }

    fonts::Scanner scanner(document, limits, decoded_content_total, summary);
    for (const FontUse& use : content.fonts) {
        const fonts::SelectedFont selected{use.key, &use.object, use.description};
        if (auto r = scanner.record_font(selected, use.first_rendering_mode, use.counted_bytes(), &use); !r) return r;
    }
    auto cmaps = inspect_all_embedded_cmap_cids(document, limits);
    if (!cmaps) return std::unexpected(cmaps.error());
    summary.oversized_cmap_cids = std::move(*cmaps);
    if (auto r = scanner.inspect_rendered(actual_text_coverage); !r) return r;
    scanner.finish();
    summary.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
    return {};
}

// Returns the summary only when every step succeeds; otherwise only the error is passed on.
PdfResult<FontEmbeddingSummary> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                        const SafetyLimits& limits, bool no_fonts_used,
                                        std::size_t decoded_content_total,
                                        const ActualTextCoverage& actual_text_coverage) {
    FontEmbeddingSummary summary;
    if (auto r = inspect(document, content, limits, no_fonts_used, decoded_content_total, actual_text_coverage, summary);
        !r)
        return std::unexpected(std::move(r).error());
    return summary;
}

}  // namespace tarn
