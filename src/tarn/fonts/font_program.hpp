#pragma once
/// Embedded font programs: decoding under the font bounds, the cache that
/// decodes each program once per run, and the acceptance tests of the
/// embedding check.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// A font stream's bytes. `raw` marks bytes kept as stored because the
/// filters failed (not because of the size bound).
struct FontStreamBytes {
    std::shared_ptr<const std::string> bytes;
    bool raw = false;
};

/// Applies the stream's filters with `max_decoded_stream_size` as the bound.
/// A decoded size over the bound is `FontDecodeLimit`; on any other decoding
/// failure the stored bytes are used when they are within the bound, and
/// `FontDecodeLimit` is raised otherwise.
PdfResult<FontStreamBytes> decode_font_stream(const pdf::Document& document, const pdf::Stream& stream,
                                              const SafetyLimits& limits);

/// The facts the font checks read from a TrueType program's `cmap` table.
struct TrueTypeCmapSummary {
    std::size_t record_count = 0;
    /// A (3, 0) record: Microsoft Symbol.
    bool has_microsoft_symbol = false;
    /// A (3, 1) record: Microsoft Unicode.
    bool has_microsoft_unicode = false;
};

/// The `cmap` table facts of sfnt data: absent when the data is not an sfnt
/// file, has no `cmap` table, or the table is too short for its records.
std::optional<TrueTypeCmapSummary> truetype_cmap_summary_of(std::string_view data);

/// Whether the font-table reader accepts the data as an sfnt font file
/// (TrueType or OpenType).
bool accepts_sfnt(std::string_view data);
/// Whether the font-table reader accepts the data as a bare CFF font.
bool accepts_cff(std::string_view data);
/// The header and segment test of a Type 1 program: a PFA text beginning
/// "%!PS-AdobeFont" with "eexec" in it, or a segmented (PFB) file.
bool is_type1_program(std::string_view data);

/// Which font-file entry of a descriptor a program came from.
enum class FontFileKey : std::uint8_t { FontFile, FontFile2, FontFile3 };

/// Decoded font streams of one run, keyed by the reference they were reached
/// through, with the running total of decoded bytes and the acceptance
/// verdicts, so each program is decoded and judged once.
class FontStreamCache {
public:
    /// `decoded_total` starts from what content decoding already counted:
    /// fonts and content share one budget.
    FontStreamCache(const pdf::Document& document, const SafetyLimits& limits, std::size_t decoded_total)
        : document_(document), limits_(limits), decoded_total_(decoded_total) {}

    /// The stream's bytes; `id` is the reference it was reached through
    /// (absent for a direct stream, which is not cached).
    PdfResult<FontStreamBytes> bytes(std::optional<PdfObjectId> id, const pdf::Stream& stream);

    /// The embedding verdict for a program under a font-file entry;
    /// `subtype` is the stream's /Subtype name (empty when it has none).
    PdfResult<bool> valid_program(std::optional<PdfObjectId> id, const pdf::Stream& stream, FontFileKey key,
                                  std::string_view subtype);

    /// The `cmap` facts of a /FontFile2 program (raw bytes when the filters
    /// fail).
    PdfResult<std::optional<TrueTypeCmapSummary>> truetype_cmap_summary(std::optional<PdfObjectId> id,
                                                                        const pdf::Stream& stream);

    std::size_t decoded_total() const { return decoded_total_; }
    /// How many streams were decoded: each cached stream once per run.
    std::size_t decode_count() const { return decode_count_; }

private:
    struct Entry {
        FontStreamBytes stream;
        std::optional<bool> valid[3];
        std::optional<std::optional<TrueTypeCmapSummary>> cmap;
    };
    PdfResult<Entry*> entry(std::optional<PdfObjectId> id, const pdf::Stream& stream);

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    std::size_t decoded_total_ = 0;
    std::size_t decode_count_ = 0;
    std::map<PdfObjectId, Entry> entries_;
    /// The entry of the last direct stream, which is not kept.
    Entry direct_;
};

}  // namespace tarn
