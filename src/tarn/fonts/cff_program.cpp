/*
 * Reads CFF font programs two ways. FreeType builds glyph lookups by CID, by name and by built-in
 * byte code, and gives Type 1-style widths. A set of small bounds-checked readers for INDEX, DICT,
 * numbers and FDSelect finds a CID-keyed glyph's width straight from the bytes. That manual path
 * goes from the header to the Name, Top DICT and String INDEXes, then through the Top DICT to the
 * CharStrings, FDSelect and FDArray, then to the chosen Private DICT, and last to the charstring's
 * leading operands. CachedCffProgram holds shared bytes and runs the FreeType parse at most once.
 * Each reader returns nullopt rather than read past its data.
 */
#include "tarn/fonts/cff_program.hpp"

#include "tarn/fonts/freetype_face.hpp"

#include FT_CID_H

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

namespace tarn {

namespace {

// The CharStrings INDEX count is 16 bits: no CFF font has more glyphs.
constexpr std::uint32_t kMaxCffGlyphs = 65536;

// Real operands are a handful of digits; a longer nibble run is no number a
// font writer produces and is refused instead of buffered.
constexpr std::size_t kMaxRealLength = 64;

// Not bounds-checked; callers first establish the range with fits.
std::uint8_t byte_at(std::string_view data, std::size_t pos) { return static_cast<std::uint8_t>(data[pos]); }

// Big-endian, most significant byte first: bytes 01 02 with width 2 give 258. Callers pass widths
// of at most 4, so the value fits in 32 bits.
std::uint32_t read_be(std::string_view data, std::size_t pos, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | byte_at(data, pos + i);
    return value;
}

// Whether [pos, pos + length) lies inside data, without overflow.
bool fits(std::string_view data, std::size_t pos, std::size_t length) {
    // Written as a subtraction so that pos + length cannot wrap around.
    return pos <= data.size() && length <= data.size() - pos;
}

// pos is on the 30 byte. The nibbles that follow are read high half first, and 0xD is refused.
// Example: 1E 1A 2F reads "1", ".", "2" and then the end nibble, giving 1.2, and pos moves past
// the 2F byte. On failure pos is left unchanged.
std::optional<double> read_real(std::string_view data, std::size_t& pos) {
    std::string text;
    std::size_t at = pos + 1;
    for (;; ++at) {
        if (at >= data.size()) return std::nullopt;
        const std::uint8_t b = byte_at(data, at);
        bool end = false;
        // Once the end nibble appears, the low half of that byte is ignored.
        for (const std::uint8_t nibble : {static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>(b & 0xF)}) {
            if (end) break;
            if (nibble <= 9)
                text += static_cast<char>('0' + nibble);
            else if (nibble == 0xA)
                text += '.';
            else if (nibble == 0xB)
                text += 'E';
            else if (nibble == 0xC)
                text += "E-";
            else if (nibble == 0xE)
                text += '-';
            else if (nibble == 0xF)
                end = true;
            else
                return std::nullopt;
        }
        // The check runs once per byte, so text can pass the limit by at most the two characters a
        // byte adds before it is refused.
        if (text.size() > kMaxRealLength) return std::nullopt;
        if (end) break;
    }
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars must use the whole text, so runs like "1.2.3" or a leading "E" are refused rather
    // than cut short.
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    pos = at + 1;
    return value;
}

// A name-keyed font's built-in encoding is one of FreeType's Adobe charmaps.
FT_CharMap adobe_charmap(FT_Face face) {
    // The first Adobe charmap in the face's order is the one used.
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        const FT_Encoding encoding = face->charmaps[i]->encoding;
        if (encoding == FT_ENCODING_ADOBE_STANDARD || encoding == FT_ENCODING_ADOBE_EXPERT ||
            encoding == FT_ENCODING_ADOBE_CUSTOM)
            return face->charmaps[i];
    }
    return nullptr;
}

// Opens bare CFF data with the CFF driver only; an sfnt wrapper is refused.
FT_Face bare_cff(const FreeTypeFace& face) {
    FT_Face f = face.get();
    return f && !FT_IS_SFNT(f) ? f : nullptr;
}

bool is_cid_keyed(FT_Face face) {
    FT_Bool cid_keyed = 0;
    // A FreeType error counts as not CID-keyed.
    return FT_Get_CID_Is_Internally_CID_Keyed(face, &cid_keyed) == 0 && cid_keyed;
}

std::optional<std::uint32_t> non_negative_integer(double value) {
    // The negated comparison also rejects NaN. A fraction fails the round trip: 3.5 truncates to
    // 3, and 3.0 is not 3.5.
    if (!(value >= 0) || value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto integer = static_cast<std::uint32_t>(value);
    if (static_cast<double>(integer) != value) return std::nullopt;
    return integer;
}

}  // namespace

std::optional<ParsedCffProgram> parse_cff_program(std::string_view bytes) {
    // The face lives only for this call; everything kept is copied into program.
    FreeTypeFace holder(bytes, "cff");
    FT_Face face = bare_cff(holder);
    if (!face) return std::nullopt;
    ParsedCffProgram program;
    program.cid_keyed = is_cid_keyed(face);
    if (program.cid_keyed) {
        // FreeType numbers a CID-keyed font's glyphs by CID (num_glyphs is
        // the highest CID + 1); the charset lookup answers for every real
        // glyph index and refuses the first one past the charstrings.
        for (std::uint32_t glyph = 0; glyph < kMaxCffGlyphs; ++glyph) {
            FT_UInt cid = 0;
            if (FT_Get_CID_From_Glyph_Index(face, glyph, &cid) != 0) break;
            program.glyph_by_cid.emplace(cid, glyph);
            ++program.glyph_count;
        }
        return program;
    }
    // A non-positive num_glyphs gives zero glyphs, and anything larger is capped at the 16-bit
    // INDEX limit.
    program.glyph_count =
        face->num_glyphs > 0 ? std::min<std::size_t>(static_cast<std::size_t>(face->num_glyphs), kMaxCffGlyphs) : 0;
    program.glyph_names.resize(program.glyph_count);
    if (FT_HAS_GLYPH_NAMES(face)) {
        // A name is a string of the font (or a short standard string), so
        // none is longer than the data; past 64 KiB it could match no PDF
        // name anyway. FreeType leaves the buffer untouched when the charset
        // points at no string.
        std::vector<char> name(std::min<std::size_t>(bytes.size() + 256, 65536));
        for (std::uint32_t glyph = 0; glyph < program.glyph_count; ++glyph) {
            // Reset each time: an untouched buffer would otherwise still hold the previous glyph's
            // name and report it again.
            name[0] = '\0';
            if (FT_Get_Glyph_Name(face, glyph, name.data(), static_cast<FT_UInt>(name.size())) != 0) continue;
            // strnlen stops at the buffer's end if FreeType left no terminator.
            const std::size_t length = ::strnlen(name.data(), name.size());
            if (length == 0) continue;
            std::string text(name.data(), length);
            program.glyph_by_name.emplace(text, glyph);
            program.glyph_names[glyph] = std::move(text);
        }
    }
    if (FT_CharMap charmap = adobe_charmap(face); charmap && FT_Set_Charmap(face, charmap) == 0) {
        for (FT_ULong code = 0; code < 256; ++code) {
            // Glyph 0 is never recorded, and neither is any glyph index beyond glyph_count.
            const FT_UInt glyph = FT_Get_Char_Index(face, code);
            if (glyph != 0 && glyph < program.glyph_count) program.glyph_by_byte[code] = glyph;
        }
    }
    return program;
}

CachedCffProgram::CachedCffProgram(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

const ParsedCffProgram* CachedCffProgram::parsed() {
    // The outer optional records that a parse was tried, so a failed parse or null bytes is
    // remembered as nullopt and never retried.
    if (!parsed_) parsed_.emplace(bytes_ ? parse_cff_program(*bytes_) : std::nullopt);
    return *parsed_ ? &**parsed_ : nullptr;
}

std::string_view CachedCffProgram::bytes() const { return bytes_ ? std::string_view(*bytes_) : std::string_view(); }

std::vector<std::optional<std::uint16_t>> cff_type1_glyph_widths(std::string_view bytes,
                                                                 std::span<const std::uint32_t> glyphs) {
    // One slot per requested glyph, each nullopt unless its advance loads.
    std::vector<std::optional<std::uint16_t>> widths(glyphs.size());
    FreeTypeFace holder(bytes, "cff");
    FT_Face face = bare_cff(holder);
    // A CID-keyed or non-CFF program leaves every width empty.
    if (!face || is_cid_keyed(face)) return widths;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (face->num_glyphs <= 0 || glyphs[i] >= static_cast<std::uint64_t>(face->num_glyphs)) continue;
        // Unscaled: the evaluator's width in font units, outline unused.
        if (FT_Load_Glyph(face, glyphs[i], FT_LOAD_NO_SCALE) != 0) continue;
        widths[i] = static_cast<std::uint16_t>(face->glyph->metrics.horiAdvance);
    }
    return widths;
}

std::optional<std::uint16_t> cff_type1_glyph_width(std::string_view bytes, std::uint32_t glyph) {
    // front is valid because the vector always has exactly one slot here.
    return cff_type1_glyph_widths(bytes, std::span<const std::uint32_t>(&glyph, 1)).front();
}

std::optional<std::string_view> CffIndex::item(std::uint32_t i) const {
    if (i >= count) return std::nullopt;
    // base is the byte before the item data, since offsets count from 1. With count 2, offset size
    // 1 and offsets_at 3, base is 3 + 3 - 1 = 5, and offsets 1 and 4 give the three bytes starting
    // at 6.
    const std::size_t base = offsets_at + (static_cast<std::size_t>(count) + 1) * offset_size - 1;
    const std::size_t first = read_be(data, offsets_at + static_cast<std::size_t>(i) * offset_size, offset_size);
    const std::size_t last = read_be(data, offsets_at + (static_cast<std::size_t>(i) + 1) * offset_size, offset_size);
    // Offsets count from 1; the INDEX's end was checked against the data
    // when it was opened, so an item inside [1, end] is inside the data.
    if (first == 0 || first > last || base + last > end) return std::nullopt;
    return data.substr(base + first, last - first);
}

std::optional<CffIndex> cff_index(std::string_view data, std::size_t offset) {
    if (!fits(data, offset, 2)) return std::nullopt;
    CffIndex index;
    index.data = data;
    index.count = read_be(data, offset, 2);
    // An empty INDEX is just its 2-byte count, with no offset size or offsets, and the next
    // structure starts right after it.
    if (index.count == 0) {
        index.offsets_at = offset + 2;
        index.end = offset + 2;
        return index;
    }
    if (!fits(data, offset, 3)) return std::nullopt;
    index.offset_size = byte_at(data, offset + 2);
    if (index.offset_size < 1 || index.offset_size > 4) return std::nullopt;
    index.offsets_at = offset + 3;
    const std::size_t offsets_length = (static_cast<std::size_t>(index.count) + 1) * index.offset_size;
    if (!fits(data, index.offsets_at, offsets_length)) return std::nullopt;
    // Example: count 2 and offset size 1 at offset 0 put the offsets at 3..5 and base at 5, so a
    // last offset of 7 makes end 12.
    const std::size_t base = index.offsets_at + offsets_length - 1;
    const std::size_t last = read_be(data, index.offsets_at + offsets_length - index.offset_size, index.offset_size);
    // Only the last offset is checked here; each item's own offsets are checked when it is read.
    if (last == 0 || !fits(data, base, last)) return std::nullopt;
    index.end = base + last;
    return index;
}

std::optional<double> cff_number(std::string_view data, std::size_t& pos) {
    if (pos >= data.size()) return std::nullopt;
    const std::uint8_t b0 = byte_at(data, pos);
    if (b0 >= 32 && b0 <= 246) {
        pos += 1;
        return static_cast<double>(b0) - 139;
    }
    if (b0 >= 247 && b0 <= 254) {
        if (!fits(data, pos, 2)) return std::nullopt;
        const int b1 = byte_at(data, pos + 1);
        pos += 2;
        return b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
    }
    if (b0 == 28) {
        if (!fits(data, pos, 3)) return std::nullopt;
        const auto value = static_cast<std::int16_t>(read_be(data, pos + 1, 2));
        pos += 3;
        return value;
    }
    if (b0 == 29 || b0 == 255) {
        if (!fits(data, pos, 5)) return std::nullopt;
        const auto value = static_cast<std::int32_t>(read_be(data, pos + 1, 4));
        pos += 5;
        return b0 == 29 ? static_cast<double>(value) : static_cast<double>(value) / 65536.0;
    }
    if (b0 == 30) return read_real(data, pos);
    return std::nullopt;
}

// Operands pile up until an operator byte (0..21, or 12 with an escape byte) takes them. A
// repeated operator replaces the earlier operands, and operands left with no operator at the end
// are dropped. Reserved bytes fail through cff_number.
std::optional<CffDict> cff_dict(std::string_view data) {
    CffDict dict;
    std::vector<double> operands;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::uint8_t b = byte_at(data, pos);
        if (b <= 21) {
            std::uint16_t op = b;
            if (b == 12) {
                if (pos + 1 >= data.size()) return std::nullopt;
                op = cff_escaped_operator(byte_at(data, pos + 1));
                pos += 2;
            } else {
                pos += 1;
            }
            // The moved-from vector is cleared so that the next operator starts from an empty
            // list.
            dict[op] = std::move(operands);
            operands.clear();
            continue;
        }
        auto value = cff_number(data, pos);
        // 255 is refused because the fixed-point form is not accepted inside a DICT here.
        if (!value || b == 255) return std::nullopt;
        operands.push_back(*value);
    }
    return dict;
}

std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op) {
    const auto it = dict.find(op);
    if (it == dict.end() || it->second.empty()) return std::nullopt;
    // The last operand is taken, which is the offset for a two-operand entry such as Private
    // (size, offset) and the only operand for CharStrings.
    return non_negative_integer(it->second.back());
}

std::optional<std::uint32_t> cff_fd_select(std::string_view data, std::size_t offset, std::uint32_t glyph,
                                           std::size_t glyph_count) {
    // Format 0 holds one FD byte per glyph. Format 3 holds ranges of a 2-byte first glyph and a
    // 1-byte FD, closed by a sentinel glyph.
    if (glyph >= glyph_count || !fits(data, offset, 1)) return std::nullopt;
    const std::uint8_t format = byte_at(data, offset);
    if (format == 0) {
        if (!fits(data, offset + 1, static_cast<std::size_t>(glyph) + 1)) return std::nullopt;
        return byte_at(data, offset + 1 + glyph);
    }
    if (format != 3 || !fits(data, offset, 3)) return std::nullopt;
    const std::size_t ranges = read_be(data, offset + 1, 2);
    // Each range is 3 bytes, then the 2-byte sentinel.
    if (ranges == 0 || !fits(data, offset + 3, ranges * 3 + 2)) return std::nullopt;
    for (std::size_t i = 0; i < ranges; ++i) {
        const std::size_t at = offset + 3 + i * 3;
        const std::uint32_t first = read_be(data, at, 2);
        const std::uint32_t next = read_be(data, at + 3, 2);  // the next range's first, or the sentinel
        // A glyph below the current range's first one lies before every later range too, since
        // ranges ascend.
        if (glyph < first) return std::nullopt;
        if (glyph < next) return byte_at(data, at + 2);
    }
    return std::nullopt;
}

// Reads operands up to the first operator; the width is present when that operator has one operand
// more than it takes. Example: 20 100 50 rmoveto has three operands, so with nominal 500 the width
// is 520. Any other operator, including an escape with its second byte, gives default_width. A
// charstring with no operator gives nullopt.
std::optional<double> cff_charstring_width(std::string_view charstring, double nominal, double default_width) {
    std::size_t pos = 0;
    std::size_t count = 0;
    double first = 0;
    while (pos < charstring.size()) {
        const std::uint8_t b = byte_at(charstring, pos);
        // 28 is a short integer; every other byte below 32 is an operator.
        if (b < 32 && b != 28) {
            bool carries_width = false;
            switch (b) {
            case 1:   // hstem
            case 3:   // vstem
            case 18:  // hstemhm
            case 23:  // vstemhm
            case 19:  // hintmask
            case 20:  // cntrmask
                // Stem hints take operand pairs, so an odd count means the first operand is a
                // width.
                carries_width = count % 2 == 1;
                break;
            case 21:  // rmoveto
                carries_width = count == 3;
                break;
            case 22:  // hmoveto
            case 4:   // vmoveto
                carries_width = count == 2;
                break;
            case 14:  // endchar
                // endchar takes zero or four operands, so one or five means a width comes first.
                carries_width = count == 1 || count == 5;
                break;
            case 12:  // escape: the operator needs its second byte
                if (pos + 1 >= charstring.size()) return std::nullopt;
                break;
            default:
                break;
            }
            return carries_width ? nominal + first : default_width;
        }
        const auto value = cff_number(charstring, pos);
        if (!value) return std::nullopt;
        if (count == 0) first = *value;
        ++count;
    }
    return std::nullopt;
}

// Only the first Top DICT is used. The String INDEX after it is only checked to be well formed.
// All DICT offsets count from the start of bytes.
std::optional<double> cff_cid_glyph_width(std::string_view bytes, std::uint32_t glyph) {
    // Header: major, minor, header size, offset size.
    if (bytes.size() < 4) return std::nullopt;
    // Byte 2 is the header size, which is where the Name INDEX starts.
    const auto names = cff_index(bytes, byte_at(bytes, 2));
    if (!names) return std::nullopt;
    const auto top_dicts = cff_index(bytes, names->end);
    if (!top_dicts || !cff_index(bytes, top_dicts->end)) return std::nullopt;
    const auto top_data = top_dicts->item(0);
    if (!top_data) return std::nullopt;
    const auto top = cff_dict(*top_data);
    if (!top) return std::nullopt;
    const auto charstrings_at = cff_dict_offset(*top, kCffCharStrings);
    const auto fd_array_at = cff_dict_offset(*top, kCffFdArray);
    const auto fd_select_at = cff_dict_offset(*top, kCffFdSelect);
    if (!charstrings_at || !fd_array_at || !fd_select_at) return std::nullopt;

    const auto charstrings = cff_index(bytes, *charstrings_at);
    if (!charstrings) return std::nullopt;
    const auto charstring = charstrings->item(glyph);
    if (!charstring) return std::nullopt;
    // The CharStrings count is used as the glyph count, so a glyph with no charstring is refused.
    const auto fd = cff_fd_select(bytes, *fd_select_at, glyph, charstrings->count);
    if (!fd) return std::nullopt;
    const auto fd_array = cff_index(bytes, *fd_array_at);
    if (!fd_array) return std::nullopt;
    const auto font_data = fd_array->item(*fd);
    if (!font_data) return std::nullopt;
    const auto font_dict = cff_dict(*font_data);
    if (!font_dict) return std::nullopt;

    double default_width = 0;
    double nominal = 0;
    // Without a Private entry, both the default and the nominal width stay 0.
    if (const auto private_entry = font_dict->find(kCffPrivate); private_entry != font_dict->end()) {
        if (private_entry->second.size() != 2) return std::nullopt;
        const auto size = non_negative_integer(private_entry->second[0]);
        const auto offset = non_negative_integer(private_entry->second[1]);
        if (!size || !offset || !fits(bytes, *offset, *size)) return std::nullopt;
        const auto private_dict = cff_dict(bytes.substr(*offset, *size));
        if (!private_dict) return std::nullopt;
        // An absent operator reads as 0; any operator with a count other than one operand fails
        // the whole lookup.
        const auto operand = [&](std::uint16_t op) -> std::optional<double> {
            const auto it = private_dict->find(op);
            if (it == private_dict->end()) return 0.0;
            if (it->second.size() != 1) return std::nullopt;
            return it->second.front();
        };
        const auto default_operand = operand(kCffDefaultWidthX);
        const auto nominal_operand = operand(kCffNominalWidthX);
        if (!default_operand || !nominal_operand) return std::nullopt;
        default_width = *default_operand;
        nominal = *nominal_operand;
    }
    return cff_charstring_width(*charstring, nominal, default_width);
}

}  // namespace tarn
