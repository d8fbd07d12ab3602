#pragma once
/// The font inspection: every font the content shows text with is examined
/// once per run (dictionary, embedded program, encodings, CIDFont and CMap),
/// and the findings land in the lists of a `FontEmbeddingSummary`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/content/summary.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/fonts/cff_program.hpp"
#include "tarn/fonts/cid_font.hpp"
#include "tarn/fonts/cmap.hpp"
#include "tarn/fonts/font_program.hpp"
#include "tarn/fonts/simple_encoding.hpp"
#include "tarn/fonts/summary.hpp"
#include "tarn/fonts/truetype_program.hpp"
#include "tarn/fonts/type1_program.hpp"
#include "tarn/fonts/unicode_cmap.hpp"

namespace tarn {

/// Inspects the fonts of the content summary's font uses. Without font uses
/// (`no_fonts_used`) only the document-wide scan of embedded CMap streams
/// runs. `decoded_content_total` is what content decoding already counted
/// against the shared decoded-size budget.
/// (page, marked-content identifier) pairs whose structure element carries
/// /ActualText: text there needs no enclosing /ActualText of its own.
using ActualTextCoverage = std::set<std::pair<PdfObjectId, std::int64_t>>;

/// The findings go into `summary`, which starts empty (filled in place: it
/// is large, and moving it costs more than a short document's fonts).
PdfResult<void> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                        const SafetyLimits& limits, bool no_fonts_used, std::size_t decoded_content_total,
                        const ActualTextCoverage& actual_text_coverage, FontEmbeddingSummary& summary);
/// The same, returning the summary.
PdfResult<FontEmbeddingSummary> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                        const SafetyLimits& limits, bool no_fonts_used,
                                        std::size_t decoded_content_total = 0,
                                        const ActualTextCoverage& actual_text_coverage = {});

namespace fonts {

/// A font as the content selected it.
struct SelectedFont {
    ResourceKey key{ResourceKey::Indirect{}};
    /// The font object as it stands in the resources (possibly a reference).
    const pdf::Object* object = nullptr;
    std::string description;
};

/// The font inspection's record of one font key.
struct FontUse {
    std::optional<PdfObjectId> object_id;
    /// The font dictionary, resolved; borrowed from the document or the
    /// content summary.
    const pdf::Dictionary* dictionary = nullptr;
    std::string description;
    std::optional<std::string> subtype;
    /// Always false for Type0 and Type3 fonts.
    bool embedded = false;
    /// The rendering mode of the first use was not 3.
    bool visible = false;
    /// What was shown with the font: the first use's bytes whatever its
    /// mode, later uses' only when visible.
    ShownBytes shown;
    /// The content record the runs come from (none for a descendant).
    const tarn::FontUse* content = nullptr;
    /// The descendant of a Type0 font.
    const pdf::Dictionary* descendant = nullptr;

    /// The distinct shown bytes, computed on first need.
    const std::array<bool, 256>& unique_shown_bytes() const;
    /// The text runs whose bytes count: the first, then every visible one.
    template <typename F>
    void for_each_counted_run(F&& f) const {
        if (!content) return;
        bool first = true;
        for (const FontTextRun& run : content->text_runs) {
            if (first || !run.invisible) f(run);
            first = false;
        }
    }

    mutable std::optional<std::array<bool, 256>> unique_shown_bytes_;
    /// The distinct rendered CIDs of a Type0 font, ascending; nothing when
    /// some shown string does not decode. Computed once.
    std::optional<std::optional<std::vector<std::uint16_t>>> unique_rendered_cids;
};

/// The embedded program a font's descriptor names: the first font-file entry
/// holding a valid program.
struct EmbeddedProgram {
    FontFileKey key = FontFileKey::FontFile;
    const pdf::Stream* stream = nullptr;
    std::optional<PdfObjectId> id;
    /// The stream's /Subtype (empty without one).
    std::string subtype;

    /// A Type 1 or Type1C program: one whose glyphs have names.
    bool names_glyphs() const {
        return key == FontFileKey::FontFile || (key == FontFileKey::FontFile3 && subtype == "Type1C");
    }
};

/// The working state of one inspection, which records its findings in the
/// summary it is given.
class Scanner {
public:
    Scanner(const pdf::Document& document, const SafetyLimits& limits, std::size_t decoded_content_total,
            FontEmbeddingSummary& lists)
        : document_(document), limits_(limits), streams_(document, limits, decoded_content_total), lists_(lists) {}

    /// Records one use: the first use of a key examines the font; later
    /// uses only add what they showed.
    PdfResult<void> record_font(const SelectedFont& font, std::int64_t rendering_mode, const ShownBytes& shown,
                                const tarn::FontUse* content);
    /// Completes the findings: `failures` is built from the uses.
    void finish();

    /// The checks on what the content rendered, in their fixed order.
    PdfResult<void> inspect_rendered(const ActualTextCoverage& actual_text_coverage);

    FontEmbeddingSummary& lists() { return lists_; }
    const FontStreamCache& streams() const { return streams_; }
    const std::map<ResourceKey, FontUse>& uses() const { return uses_; }

private:
    PdfResult<void> inspect_font_dictionary(const pdf::Dictionary& font, std::string_view subtype,
                                            const FontUse& use);
    PdfResult<bool> font_is_embedded(const pdf::Dictionary& font);
    PdfResult<std::optional<EmbeddedProgram>> embedded_program(const pdf::Dictionary& font);

    // Rendered checks.
    PdfResult<void> inspect_rendered_truetype_glyphs(FontUse& use);
    PdfResult<void> inspect_rendered_notdef_glyphs(FontUse& use);
    PdfResult<void> inspect_rendered_type1_glyphs(FontUse& use);
    PdfResult<void> inspect_rendered_type3_glyphs(FontUse& use);
    PdfResult<void> inspect_rendered_cff_type1_glyphs(FontUse& use);
    PdfResult<void> inspect_rendered_cidfont_glyphs(FontUse& use);
    PdfResult<void> inspect_rendered_type1_subset_charsets(FontUse& use);
    PdfResult<void> inspect_rendered_cid_subset_sets(FontUse& use);
    PdfResult<void> inspect_rendered_unicode_mappings(FontUse& use, bool& reserved_recorded);
    PdfResult<void> inspect_unicode_values(FontUse& use, bool reserved_recorded);
    PdfResult<void> inspect_unicode_pua_actual_text(FontUse& use, const ActualTextCoverage& coverage);

    /// The glyph names a simple Type 1 or Type1C font gives each distinct
    /// shown byte: its encoding's, else the program's built-in one.
    PdfResult<std::array<std::optional<std::string>, 256>> rendered_glyph_names(FontUse& use,
                                                                              const EmbeddedProgram& program);
    PdfResult<CachedType1Program*> cached_type1_program(const EmbeddedProgram& program);
    PdfResult<CachedCffProgram*> cached_cff_program(const EmbeddedProgram& program);
    PdfResult<const RawTrueType*> cached_truetype_program(const EmbeddedProgram& program);
    PdfResult<const CmapDecoder*> cmap_decoder(const FontUse& use);
    PdfResult<const std::optional<std::vector<std::uint16_t>>*> rendered_cids(FontUse& use);
    PdfResult<CidToGidMap> resolve_cid_to_gid_map(const pdf::Dictionary& cid_font);
    PdfResult<std::optional<std::set<std::uint32_t>>> cid_font_program_cids(const pdf::Dictionary& cid_font);
    PdfResult<std::optional<std::string>> cid_set_bytes(const pdf::Dictionary& cid_font);
    PdfResult<bool> unicode_mapping_exception(FontUse& use);
    /// The font's ToUnicode CMap: absent entry, unresolved reference, not a
    /// stream, malformed, or parsed.
    struct ToUnicode {
        enum class State : std::uint8_t { Absent, Unresolved, NotStream, Malformed, Parsed } state = State::Absent;
        const UnicodeCmap* cmap = nullptr;
    };
    PdfResult<ToUnicode> cached_unicode_cmap(const FontUse& use);
    PdfResult<bool> is_symbolic(const pdf::Dictionary& font);
    PdfResult<void> inspect_truetype_font(const pdf::Dictionary& font, const FontUse& use, bool embedded);
    PdfResult<void> inspect_composite_font(const pdf::Dictionary& font, const FontUse& use,
                                           std::int64_t rendering_mode);
    PdfResult<void> inspect_cmap(const pdf::Dictionary& font, const pdf::Object* encoding,
                                 const std::optional<CidSystemInfo>& descendant_info, const FontUse& use);
    PdfResult<void> inspect_type1_subset_font(const pdf::Dictionary& font, const FontUse& use);
    PdfResult<bool> differences_are_unicode_compliant(const pdf::Dictionary& font, const pdf::Array& differences);
    PdfResult<const pdf::Dictionary*> font_descriptor(const pdf::Dictionary& font);
    /// The first element of a Type0 font's /DescendantFonts as written, and
    /// resolved to a dictionary (null when it is none).
    struct FirstDescendant {
        const pdf::Object* entry = nullptr;
        const pdf::Dictionary* dictionary = nullptr;
    };
    PdfResult<FirstDescendant> first_descendant(const pdf::Dictionary& type0);
    /// The stream a descriptor entry names, with the reference it was
    /// reached through.
    PdfResult<std::optional<std::pair<const pdf::Stream*, std::optional<PdfObjectId>>>> descriptor_stream(
        const pdf::Dictionary& descriptor, std::string_view key);
    void record(std::vector<RuleFailure>& list, const FontUse& use, std::string_view text);

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    FontStreamCache streams_;
    std::map<ResourceKey, FontUse> uses_;
    /// The keys in the order fonts were first used.
    std::vector<ResourceKey> order_;
    std::map<PdfObjectId, CachedType1Program> type1_programs_;
    std::map<PdfObjectId, CachedCffProgram> cff_programs_;
    std::map<PdfObjectId, std::optional<RawTrueType>> truetype_programs_;
    /// By predefined name, by stream reference, or per font for anything
    /// direct.
    std::map<std::string, CmapDecoder, std::less<>> cmap_decoders_;
    std::map<PdfObjectId, std::optional<UnicodeCmap>> unicode_cmaps_;
    /// Programs reached through direct streams, kept for the run at stable
    /// addresses. Lists, as they are nearly always empty: a deque allocates
    /// even when nothing is ever added.
    std::list<CachedType1Program> direct_type1_programs_;
    std::list<CachedCffProgram> direct_cff_programs_;
    std::list<std::optional<RawTrueType>> direct_truetype_programs_;
    std::list<std::optional<UnicodeCmap>> direct_unicode_cmaps_;
    std::set<ResourceKey> active_descendant_fonts_;
    FontEmbeddingSummary& lists_;
};

/// The 14 standard Type 1 names, which need no width entries.
bool is_standard_14_font(std::string_view base_font);
/// Six capital letters and "+": the name of a subset font.
bool is_subset_font_name(std::string_view base_font);
/// /Registry and /Ordering strings, optional integer /Supplement; absent
/// when the value is no such dictionary.
PdfResult<std::optional<CidSystemInfo>> read_cid_system_info(const pdf::Document& document, const pdf::Object* value,
                                                            const SafetyLimits& limits);

}  // namespace fonts

}  // namespace tarn
