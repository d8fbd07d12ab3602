#pragma once
/// The font inspection: every font the content shows text with is examined
/// once per run (dictionary, embedded program, encodings, CIDFont and CMap),
/// and the findings land in the lists of a `FontEmbeddingSummary`.

#include <cstddef>
#include <cstdint>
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
#include "tarn/fonts/cmap.hpp"
#include "tarn/fonts/font_program.hpp"
#include "tarn/fonts/summary.hpp"

namespace tarn {

/// Inspects the fonts of the content summary's font uses. Without font uses
/// (`no_fonts_used`) only the document-wide scan of embedded CMap streams
/// runs. `decoded_content_total` is what content decoding already counted
/// against the shared decoded-size budget.
PdfResult<FontEmbeddingSummary> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                        const SafetyLimits& limits, bool no_fonts_used,
                                        std::size_t decoded_content_total = 0);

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
    /// Every byte shown with the font: the first use's whatever its mode,
    /// later uses' only when visible. A view of the content record's bytes
    /// while nothing needs appending, so long documents keep their text
    /// once; `owned_shown_bytes` once something does.
    std::string_view shown_bytes;
    std::string owned_shown_bytes;
    /// The content record the runs come from (none for a descendant).
    const tarn::FontUse* content = nullptr;
};

/// The working state of one inspection.
class Scanner {
public:
    Scanner(const pdf::Document& document, const SafetyLimits& limits, std::size_t decoded_content_total)
        : document_(document), limits_(limits), streams_(document, limits, decoded_content_total) {}

    /// Records one use: the first use of a key examines the font; later
    /// uses only add their shown bytes. `shown_bytes` must outlive the
    /// scanner.
    PdfResult<void> record_font(const SelectedFont& font, std::int64_t rendering_mode, std::string_view shown_bytes,
                                const tarn::FontUse* content);
    /// The findings, with `failures` built from the uses.
    FontEmbeddingSummary finish();

    FontEmbeddingSummary& lists() { return lists_; }
    const std::map<ResourceKey, FontUse>& uses() const { return uses_; }

private:
    PdfResult<void> inspect_font_dictionary(const pdf::Dictionary& font, std::string_view subtype,
                                            const FontUse& use);
    PdfResult<bool> font_is_embedded(const pdf::Dictionary& font);
    PdfResult<void> inspect_truetype_font(const pdf::Dictionary& font, const FontUse& use, bool embedded);
    PdfResult<void> inspect_composite_font(const pdf::Dictionary& font, const FontUse& use,
                                           std::int64_t rendering_mode);
    PdfResult<void> inspect_cmap(const pdf::Dictionary& font, const pdf::Object* encoding,
                                 const std::optional<CidSystemInfo>& descendant_info, const FontUse& use);
    PdfResult<void> inspect_type1_subset_font(const pdf::Dictionary& font, const FontUse& use);
    PdfResult<bool> differences_are_unicode_compliant(const pdf::Dictionary& font, const pdf::Array& differences);
    PdfResult<const pdf::Dictionary*> font_descriptor(const pdf::Dictionary& font);
    /// The stream a descriptor entry names, with the reference it was
    /// reached through.
    PdfResult<std::optional<std::pair<const pdf::Stream*, std::optional<PdfObjectId>>>> descriptor_stream(
        const pdf::Dictionary& descriptor, std::string_view key);
    void record(std::vector<RuleFailure>& list, const FontUse& use, std::string_view text);

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    FontStreamCache streams_;
    std::map<ResourceKey, FontUse> uses_;
    std::set<ResourceKey> active_descendant_fonts_;
    FontEmbeddingSummary lists_;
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
