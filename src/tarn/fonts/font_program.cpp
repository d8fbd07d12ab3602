/*
 * Decodes embedded font file streams and checks their programs: `decode_font_stream` bounds the
 * decoding, the FreeType probes and the Type 1 signature test judge the bytes, and
 * `truetype_cmap_summary_of` reads the encoding records of an sfnt `cmap` table. `FontStreamCache`
 * sits in front of them all. It decodes each stream object once, charges its size against a
 * document-wide decoded-size budget, and keeps per-entry verdicts and the cmap summary, so
 * repeated questions about one stream cost one decode.
 */
#include "tarn/fonts/font_program.hpp"

#include "tarn/fonts/freetype_face.hpp"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <limits>
#include <vector>

namespace tarn {

namespace {

// Big-endian 16-bit read; the caller guarantees two readable bytes at `p`.
std::uint16_t read_u16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

PdfResult<FontStreamBytes> decode_font_stream(const pdf::Document& document, const pdf::Stream& stream,
                                              const SafetyLimits& limits) {
    const std::size_t bound = limits.max_decoded_stream_size;
    auto decoded = document.decode_stream(stream, bound);
    if (decoded) return FontStreamBytes{std::make_shared<const std::string>(std::move(*decoded)), false};
    // Only a failure other than the decode limit falls back to the stored bytes, and only when
    // those fit the bound; the result is then marked raw.
    if (decoded.error().kind == pdf::ErrorKind::DecodeLimit || stream.data.size() > bound)
        return std::unexpected(PdfError(PdfError::FontDecodeLimit{bound}));
    return FontStreamBytes{std::make_shared<const std::string>(stream.data), true};
}

std::optional<TrueTypeCmapSummary> truetype_cmap_summary_of(std::string_view data) {
    FreeTypeFace face(data, nullptr);
    if (!face.get() || !FT_IS_SFNT(face.get())) return std::nullopt;
    FT_ULong length = 0;
    // With a null buffer, FreeType only reports the table's length; the second call below loads
    // it.
    if (FT_Load_Sfnt_Table(face.get(), TTAG_cmap, 0, nullptr, &length) != 0) return std::nullopt;
    if (length < 4) return std::nullopt;
    // The header and the records are all that is read: 4 + 8 per record.
    std::vector<unsigned char> table(length);
    if (FT_Load_Sfnt_Table(face.get(), TTAG_cmap, 0, table.data(), &length) != 0) return std::nullopt;
    const std::size_t count = read_u16(table.data() + 2);
    // The table must hold the 4-byte header plus 8 bytes per record it declares; for example, a
    // count of 2 needs at least 20 bytes.
    if (table.size() < 4 + 8 * count) return std::nullopt;
    TrueTypeCmapSummary summary;
    summary.record_count = count;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* record = table.data() + 4 + 8 * i;
        const std::uint16_t platform = read_u16(record);
        const std::uint16_t encoding = read_u16(record + 2);
        // Platform 3 is Microsoft; encoding 0 is Symbol and encoding 1 is Unicode BMP.
        if (platform == 3 && encoding == 0) summary.has_microsoft_symbol = true;
        if (platform == 3 && encoding == 1) summary.has_microsoft_unicode = true;
    }
    return summary;
}

bool accepts_sfnt(std::string_view data) {
    FreeTypeFace face(data, nullptr);
    return face.get() && FT_IS_SFNT(face.get());
}

bool accepts_cff(std::string_view data) {
    // Through the CFF driver only, and not wrapped in an sfnt: a bare CFF
    // font is what the Type1C and CIDFontType0C subtypes declare.
    FreeTypeFace face(data, "cff");
    return face.get() && !FT_IS_SFNT(face.get());
}

bool is_type1_program(std::string_view data) {
    // A PFA text program starts with its `%!PS-AdobeFont` header and contains `eexec`. A PFB
    // binary starts with segment marker 0x80 0x01 and contains a later 0x80 0x02.
    if (data.size() > 13 && data.starts_with("%!PS-AdobeFont") && data.find("eexec") != std::string_view::npos)
        return true;
    return data.starts_with("\x80\x01") && data.find("\x80\x02") != std::string_view::npos;
}

PdfResult<FontStreamCache::Entry*> FontStreamCache::entry(std::optional<PdfObjectId> id, const pdf::Stream& stream) {
    // Only indirect streams are remembered. A direct stream is decoded on every call, and each
    // such call replaces `direct_`.
    if (id) {
        if (auto it = entries_.find(*id); it != entries_.end()) return &it->second;
    }
    auto decoded = decode_font_stream(document_, stream, limits_);
    // Counts every decode attempt, including those that fail.
    ++decode_count_;
    if (!decoded) return std::unexpected(std::move(decoded).error());
    const std::size_t size = decoded->bytes->size();
    const std::size_t budget = limits_.max_total_decoded_content_size;
    // Written as a subtraction so the sum cannot overflow; for example, with a budget of 100 and
    // 70 already decoded, a 40-byte stream fails because 70 > 60. A refused stream adds nothing to
    // the total.
    if (size > budget || decoded_total_ > budget - size)
        return std::unexpected(PdfError(PdfError::TotalDecodedStreamLimit{limits_.max_total_decoded_content_size}));
    decoded_total_ += size;
    if (!id) {
        direct_ = Entry{std::move(*decoded), {}, {}};
        return &direct_;
    }
    return &entries_.emplace(*id, Entry{std::move(*decoded), {}, {}}).first->second;
}

PdfResult<FontStreamBytes> FontStreamCache::bytes(std::optional<PdfObjectId> id, const pdf::Stream& stream) {
    auto e = entry(id, stream);
    if (!e) return std::unexpected(std::move(e).error());
    return (*e)->stream;
}

PdfResult<bool> FontStreamCache::valid_program(std::optional<PdfObjectId> id, const pdf::Stream& stream,
                                               FontFileKey key, std::string_view subtype) {
    auto e = entry(id, stream);
    if (!e) return std::unexpected(std::move(e).error());
    std::optional<bool>& verdict = (*e)->valid[static_cast<std::size_t>(key)];
    // One verdict per font file key is kept, so the program check runs once per key.
    if (verdict) return *verdict;
    // Bytes the filters could not decode are no program.
    if ((*e)->stream.raw) return *(verdict = false);
    const std::string_view data = *(*e)->stream.bytes;
    bool valid = false;
    switch (key) {
    case FontFileKey::FontFile: valid = is_type1_program(data); break;
    case FontFileKey::FontFile2: valid = accepts_sfnt(data); break;
    case FontFileKey::FontFile3: {
        // FontFile3 accepts a bare CFF only for `Type1C` and `CIDFontType0C`, and an sfnt only for
        // `OpenType`; every other subtype is invalid.
        if (subtype == "Type1C" || subtype == "CIDFontType0C")
            valid = accepts_cff(data);
        else
            valid = subtype == "OpenType" && accepts_sfnt(data);
        break;
    }
    }
    return *(verdict = valid);
}

PdfResult<std::optional<TrueTypeCmapSummary>> FontStreamCache::truetype_cmap_summary(std::optional<PdfObjectId> id,
                                                                                     const pdf::Stream& stream) {
    auto e = entry(id, stream);
    if (!e) return std::unexpected(std::move(e).error());
    // Computed on the first request from the entry's bytes, raw or not, and reused afterwards.
    if (!(*e)->cmap) (*e)->cmap = truetype_cmap_summary_of(*(*e)->stream.bytes);
    return *(*e)->cmap;
}

}  // namespace tarn
