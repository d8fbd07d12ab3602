#pragma once
/// The CIDFont structures around an embedded program: the CID-to-glyph map
/// and the CID widths of /W and /DW.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"

namespace tarn {

/// How a CIDFontType2 maps CIDs to glyphs.
struct CidToGidMap {
    enum class Kind : std::uint8_t { Identity, Table, Unavailable };
    Kind kind = Kind::Unavailable;
    /// The map stream's decoded bytes (`Table`).
    std::string table;

    /// Identity: the CID; Table: the big-endian 16-bit value at 2 × CID when
    /// the table is long enough; otherwise nothing.
    std::optional<std::uint32_t> glyph_for(std::uint32_t cid) const;
};

/// The /CIDToGIDMap value, resolved, is the name /Identity or a stream.
PdfResult<bool> valid_cid_to_gid_map(const pdf::Document& document, const pdf::Object* value,
                                     const SafetyLimits& limits);

/// The CID widths of a CIDFont.
struct CidWidths {
    struct Singles {
        std::uint16_t first = 0;
        /// One per consecutive CID; a width that is not a number is unknown.
        std::vector<std::optional<double>> widths;
    };
    struct Range {
        std::uint16_t first = 0;
        std::uint16_t last = 0;
        double width = 0;
    };
    std::optional<double> default_width;
    std::vector<std::variant<Singles, Range>> groups;
    /// The /W array was not read to its end.
    bool truncated = false;

    /// The first group covering the CID; else nothing when the array was cut
    /// short, else the default width.
    std::optional<double> width_for(std::uint32_t cid) const;
};

/// Reads /DW and /W element by element; the first element that does not fit
/// the grammar stops the reading.
PdfResult<CidWidths> parse_cid_widths(const pdf::Document& document, const pdf::Dictionary& cid_font,
                                      const SafetyLimits& limits);

}  // namespace tarn
