// Feeds the input to the font-program readers: as a CFF font (charset,
// encoding, widths through FreeType and through the font's own structures),
// as an sfnt font (tables, cmap lookups, advances), and straight to the
// structure readers (INDEX, DICT, FDSelect, charstring, cmap subtable), so
// that those are reached even when FreeType refuses the data.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarn/fonts/cff_program.hpp"
#include "tarn/fonts/truetype_program.hpp"

namespace {

constexpr std::uint32_t kGlyphs[] = {0, 1, 2, 3, 7, 255, 65535};
constexpr std::uint32_t kCodes[] = {0x20, 0x41, 0x61, 0xFF, 0x100, 0x8140, 0xF041, 0xFFFF, 0x10000, 0x1F600};

void cff(std::string_view bytes) {
    if (const auto program = tarn::parse_cff_program(bytes)) {
        std::size_t checked = 0;
        for (const auto& [cid, glyph] : program->glyph_by_cid) {
            if (++checked > 8) break;
            (void)tarn::cff_cid_glyph_width(bytes, glyph);
        }
    }
    (void)tarn::cff_type1_glyph_widths(bytes, kGlyphs);
    for (const auto glyph : kGlyphs) (void)tarn::cff_cid_glyph_width(bytes, glyph);

    (void)tarn::cff_dict(bytes);
    (void)tarn::cff_charstring_width(bytes, 0, 0);
    if (const auto index = tarn::cff_index(bytes, 0)) {
        for (std::uint32_t i = 0; i < 4; ++i) (void)index->item(i);
        (void)tarn::cff_index(bytes, index->end);
    }
    for (const auto glyph : kGlyphs) (void)tarn::cff_fd_select(bytes, 0, glyph, 65536);
}

void sfnt(std::string_view bytes) {
    if (const auto font = tarn::RawTrueType::parse(bytes)) {
        for (const auto code : kCodes) (void)font->glyph_index(code);
        for (const std::uint8_t byte : {0x00, 0x41, 0x61, 0xFF}) (void)font->glyph_index_for_symbolic_byte(byte);
        for (const auto glyph : kGlyphs) (void)font->glyph_hor_advance(glyph);
    }
    // The input as a cmap table whose subtable starts at once.
    for (const auto code : kCodes) (void)tarn::cmap_glyph_index(bytes, 0, code);
    tarn::RawTrueType as_tables;
    as_tables.cmap.emplace(bytes);
    as_tables.hmtx.emplace(bytes);
    as_tables.glyph_count = 0xFFFF;
    as_tables.number_of_h_metrics = 0x8000;
    for (const auto code : kCodes) (void)as_tables.glyph_index(code);
    (void)as_tables.glyph_index_for_symbolic_byte(0x41);
    for (const auto glyph : kGlyphs) (void)as_tables.glyph_hor_advance(glyph);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    cff(bytes);
    sfnt(bytes);
    return 0;
}
