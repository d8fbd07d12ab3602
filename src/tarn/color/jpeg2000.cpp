/*
 * Extracts a few facts from JPEG 2000 bytes (channel count, colour specification bytes and bit
 * depths) and turns them into at most one finding per rule. read_facts picks a reader from the
 * first two bytes. read_codestream scans for the SIZ marker and reads its component depths.
 * read_boxes walks JP2 boxes with an explicit stack and hands ihdr and colr payloads to small
 * parsers that fill one shared Jpeg2000Facts. findings reads only the gathered facts, so it judges
 * the output of either reader the same way.
 */
#include "tarn/color/jpeg2000.hpp"

#include <algorithm>

namespace tarn::jpeg2000 {

namespace {

// Callers check the offset against the data first; the cast keeps bytes above 0x7F from becoming
// negative.
std::uint8_t byte_at(std::string_view data, std::size_t offset) { return static_cast<std::uint8_t>(data[offset]); }

// Reads width bytes most significant first, e.g. bytes 00 00 01 02 with width 4 give 258.
std::uint64_t big_endian(std::string_view data, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | byte_at(data, offset + i);
    return value;
}

// Depth fields store the depth minus one in the low seven bits; the top bit
// is the sign.
std::uint8_t depth_of(std::uint8_t field) { return static_cast<std::uint8_t>((field & 0x7F) + 1); }

// Lbox and TBox take four bytes each; an Lbox of 1 adds an eight-byte XLBox, which gives the
// 16-byte header.
constexpr std::size_t kBoxHeader = 8;
constexpr std::size_t kExtendedBoxHeader = 16;
// Lsiz counts itself and the fixed fields up to Csiz; each component then
// takes three bytes, the first being Ssiz.
constexpr std::size_t kSizFixedLength = 38;

// The ihdr payload holds height and width of four bytes each, then the two-byte component count at
// offset 8 and the depth byte at offset 10, so shorter payloads add nothing. Each ihdr appends one
// depth, so two ihdr boxes give two depths to compare.
void read_ihdr(std::string_view content, Jpeg2000Facts& facts) {
    if (content.size() < 11) return;
    facts.channels = static_cast<std::uint16_t>(big_endian(content, 8, 2));
    facts.depths.push_back(depth_of(byte_at(content, 10)));
}

// The colr payload starts with METH, PREC and APPROX; only method 1 carries the four-byte
// enumerated space at offset 3, and the last such box wins.
void read_colr(std::string_view content, Jpeg2000Facts& facts) {
    if (content.size() < 3) return;
    const std::uint8_t method = byte_at(content, 0);
    facts.colour_methods.push_back(method);
    if (byte_at(content, 2) == 1) ++facts.approx_one_count;
    if (method == 1 && content.size() >= 7)
        facts.enumerated_colour_space = static_cast<std::uint32_t>(big_endian(content, 3, 4));
}

}  // namespace

Jpeg2000Facts read_codestream(std::string_view data) {
    Jpeg2000Facts facts;
    // Scans byte by byte for FF 51, the SIZ marker; with none, m stops at the last byte, fewer
    // than four bytes remain, and no facts are returned.
    std::size_t m = 0;
    while (m + 1 < data.size() && !(byte_at(data, m) == 0xFF && byte_at(data, m + 1) == 0x51)) ++m;
    if (data.size() - m < 4) return facts;
    // Lsiz is counted from its own first byte at m + 2, so it must fit in what remains from there;
    // below 38 the Csiz field at m + 38 would lie outside the segment.
    const std::size_t lsiz = big_endian(data, m + 2, 2);
    if (lsiz < kSizFixedLength || lsiz > data.size() - (m + 2)) return facts;
    const std::size_t csiz = big_endian(data, m + 38, 2);
    // A component list running past the segment leaves the whole segment
    // unread rather than half of it.
    if (csiz > 0 && kSizFixedLength + 3 * (csiz - 1) >= lsiz) return facts;
    // Component k's Ssiz sits at m + 40 + 3k; e.g. Csiz 3 needs Lsiz above 44 (38 + 3·2) and reads
    // m + 40, m + 43 and m + 46.
    facts.channels = static_cast<std::uint16_t>(csiz);
    facts.depths.reserve(csiz);
    for (std::size_t k = 0; k < csiz; ++k) facts.depths.push_back(depth_of(byte_at(data, m + 40 + 3 * k)));
    return facts;
}

Jpeg2000Facts read_boxes(std::string_view data) {
    Jpeg2000Facts facts;
    // The boxes still to read at each open level, innermost last: an
    // explicit stack keeps document order without recursion.
    struct Level {
        std::size_t position;
        std::size_t end;
        std::size_t depth;
    };
    std::vector<Level> levels{{0, data.size(), 0}};
    while (!levels.empty()) {
        // Copied rather than referenced, because pushing a child level below may reallocate the
        // vector.
        const Level level = levels.back();
        const std::size_t available = level.end - level.position;
        if (available < kBoxHeader) {
            levels.pop_back();
            continue;
        }
        const std::uint64_t lbox = big_endian(data, level.position, 4);
        const std::string_view type = data.substr(level.position + 4, 4);
        std::size_t header = kBoxHeader;
        std::uint64_t length = lbox;
        // Lbox 0 runs the box to the end of its level; Lbox 1 takes the length from the next eight
        // bytes, which needs 16 bytes available, else the length becomes 0 and the box is rejected
        // below.
        if (lbox == 0) {
            length = available;
        } else if (lbox == 1) {
            header = kExtendedBoxHeader;
            length = available < kExtendedBoxHeader ? 0 : big_endian(data, level.position + 8, 8);
        }
        // A malformed box leaves the rest of its level unreadable.
        if (length < header || length > available) {
            levels.pop_back();
            continue;
        }
        const std::size_t size = static_cast<std::size_t>(length);
        const std::string_view content = data.substr(level.position + header, size - header);
        // The parent moves past the whole box before any child level is pushed, so reading resumes
        // after the container once its contents run out.
        levels.back().position += size;
        if (type == "jp2h" || type == "jp2c") {
            // At the depth bound the container is still skipped as a whole; only its contents go
            // unread.
            if (level.depth < kMaxBoxDepth)
                levels.push_back({level.position + header, level.position + size, level.depth + 1});
        } else if (type == "ihdr") {
            read_ihdr(content, facts);
        } else if (type == "colr") {
            read_colr(content, facts);
        }
    }
    return facts;
}

Jpeg2000Facts read_facts(std::string_view data) {
    if (data.size() > 1 && byte_at(data, 0) == 0xFF && byte_at(data, 1) == 0x4F) return read_codestream(data);
    return read_boxes(data);
}

// Each rule's slot stays empty unless the facts break it; e.g. 2 channels gives "has 2 colour
// channels", while an unknown channel count passes.
std::array<std::optional<std::string>, kJpeg2000RuleCount> findings(const Jpeg2000Facts& facts) {
    std::array<std::optional<std::string>, kJpeg2000RuleCount> out;
    auto set = [&](Jpeg2000Rule rule, std::string text) { out[static_cast<std::size_t>(rule)] = std::move(text); };
    if (facts.channels && *facts.channels != 1 && *facts.channels != 3 && *facts.channels != 4)
        set(Jpeg2000Rule::Channels, "has " + std::to_string(*facts.channels) + " colour channels");
    // A single colr box passes whatever its APPROX; with two or more, exactly one must have APPROX
    // 1.
    if (facts.colour_methods.size() > 1 && facts.approx_one_count != 1)
        set(Jpeg2000Rule::ApproximateColour, "has an invalid number of APPROX=1 colour specifications");
    if (std::any_of(facts.colour_methods.begin(), facts.colour_methods.end(),
                    [](std::uint8_t method) { return method == 0 || method > 3; }))
        set(Jpeg2000Rule::ColourMethod, "has an invalid JPEG2000 colour method");
    if (facts.enumerated_colour_space == 19u)
        set(Jpeg2000Rule::ColourSpace, "uses enumerated colour space 19 (CIEJab)");
    // Depths must all equal the first and lie in 1 to 38; e.g. 8, 8, 16 fail, as does an ihdr
    // depth byte 0xFF, which is read as 128.
    if (!facts.depths.empty()) {
        const std::uint8_t first = facts.depths.front();
        const bool invalid = std::any_of(facts.depths.begin(), facts.depths.end(), [first](std::uint8_t depth) {
            return depth < 1 || depth > 38 || depth != first;
        });
        if (invalid) set(Jpeg2000Rule::BitDepth, "has an invalid or inconsistent bit depth");
    }
    return out;
}

}  // namespace tarn::jpeg2000
