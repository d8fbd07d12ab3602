#pragma once
/// The few facts of JPEG 2000 data the image rules judge: channel count,
/// colour boxes and bit depths. Read from a JP2 file's boxes or
/// from a raw codestream's SIZ marker segment; nothing is decoded.
///
/// Pure functions over bytes with no dependency beyond the standard library,
/// so that the fuzz target builds from this file alone. Every read is
/// bounded by the data: work is linear in its size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::jpeg2000 {

struct Jpeg2000Facts {
    /// From the last ihdr box, or the codestream's Csiz.
    std::optional<std::uint16_t> channels;
    /// The method byte of every colr box that was long enough to hold one.
    std::vector<std::uint8_t> colour_methods;
    /// colr boxes whose APPROX byte is 1.
    std::size_t approx_one_count = 0;
    /// From the last colr box of method 1 that holds one.
    std::optional<std::uint32_t> enumerated_colour_space;
    /// Bit depths (1 to 128) in reading order: one per ihdr box, or one per
    /// codestream component.
    std::vector<std::uint8_t> depths;

    friend bool operator==(const Jpeg2000Facts&, const Jpeg2000Facts&) = default;
};

/// Containers nested deeper than this are not entered.
inline constexpr std::size_t kMaxBoxDepth = 16;

/// A raw codestream (more than one byte, starting FF 4F) is read through its
/// SIZ segment; anything else as a sequence of JP2 boxes.
Jpeg2000Facts read_facts(std::string_view data);
/// The first SIZ segment of a codestream, found wherever it is.
Jpeg2000Facts read_codestream(std::string_view data);
/// The boxes from offset 0, entering jp2h and jp2c.
Jpeg2000Facts read_boxes(std::string_view data);

/// The rule each finding belongs to; the index into the per-rule lists.
enum class Jpeg2000Rule : std::size_t {
    Channels = 0,
    ApproximateColour = 1,
    ColourMethod = 2,
    ColourSpace = 3,
    BitDepth = 4,
};
inline constexpr std::size_t kJpeg2000RuleCount = 5;

/// The text of each rule's finding ("has 2 colour channels", ...), none when
/// the facts pass it. Callers prefix the image's description.
std::array<std::optional<std::string>, kJpeg2000RuleCount> findings(const Jpeg2000Facts& facts);

}  // namespace tarn::jpeg2000
