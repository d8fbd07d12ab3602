#pragma once
/// The encoding of a simple font: a predefined base and /Differences.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/fonts/encodings.hpp"

namespace tarn {

struct SimpleFontEncoding {
    std::optional<PredefinedEncoding> base;
    /// The /Differences names by code, or null: they point into the
    /// document's objects, which outlive the encoding. (A table of 256
    /// strings would be zeroed and moved whole for every font.)
    std::array<const std::string*, 256> differences{};

    /// The difference for the byte, else the base encoding's name, else
    /// nothing.
    std::optional<std::string_view> glyph_name(std::uint8_t byte) const;
};

/// /Encoding as a name gives the base; as a dictionary its /BaseEncoding and
/// its /Differences (an integer sets the next code, each following name
/// takes consecutive codes). Anything else gives neither.
PdfResult<SimpleFontEncoding> simple_font_encoding(const pdf::Document& document, const pdf::Dictionary& font,
                                                   const SafetyLimits& limits);

}  // namespace tarn
