// Puts the input behind a font descriptor as /FontFile, /FontFile2 or
// /FontFile3 (with each /Subtype) and validates a page that shows text with
// it; the font-table readers also see the bytes directly. The first input
// byte chooses the entry.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "tarn/fonts/font_program.hpp"
#include "tarn/validation/driver.hpp"

namespace {

// One way to embed the program: the font dictionary's /Subtype, the descriptor key that holds the
// stream, and extra entries for the stream dictionary, which stay empty for /FontFile and
// /FontFile2.
struct Choice {
    const char* font_subtype;
    const char* entry;
    const char* file_subtype;
};

// The first input byte modulo 6 picks an entry; for example, byte 9 gives 9 % 6 = 3, which is a
// CIDFontType0 font with a /FontFile3 stream of /Subtype /CIDFontType0C.
constexpr Choice kChoices[] = {
    {"Type1", "FontFile", ""},
    {"TrueType", "FontFile2", ""},
    {"Type1", "FontFile3", "/Subtype /Type1C"},
    {"CIDFontType0", "FontFile3", "/Subtype /CIDFontType0C"},
    {"TrueType", "FontFile3", "/Subtype /OpenType"},
    {"CIDFontType2", "FontFile2", ""},
};

// Objects are collected in a map keyed by number, so they are written in ascending order. Each
// offset is taken just before its "N 0 obj" line, and the cross-reference entries then point at
// those lines.
std::string document_with(const Choice& choice, std::string_view program) {
    std::map<int, std::string> objects;
    // A CIDFont subtype makes the page font a Type0 font using Identity-H, with the CID font as
    // object 8 and its only descendant.
    const bool composite = std::string_view(choice.font_subtype).starts_with("CIDFont");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> >>";
    // Under Identity-H the hex string holds two-byte codes, 0x0001 and 0x0041. The simple font
    // shows bytes 65 and 66, which fall inside /FirstChar 65 to /LastChar 66 and match the two
    // widths.
    const std::string content = composite ? "BT /F1 1 Tf <00010041> Tj ET" : "BT /F1 1 Tf (AB) Tj ET";
    objects[4] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    const std::string simple = std::string("<< /Type /Font /Subtype /") + choice.font_subtype +
                               " /BaseFont /ABCDEF+Test /FirstChar 65 /LastChar 66 /Widths [500 500]"
                               " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";
    if (composite) {
        objects[5] = "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [8 0 R] >>";
        objects[8] = std::string("<< /Type /Font /Subtype /") + choice.font_subtype +
                     " /BaseFont /ABCDEF+Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                     " /FontDescriptor 6 0 R /CIDToGIDMap /Identity >>";
    } else {
        objects[5] = simple;
    }
    objects[6] = std::string("<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 32 /") + choice.entry +
                 " 7 0 R >>";
    // /Length is the program's exact byte count, so the stream holds exactly the input after the
    // choice byte, even when that is empty.
    objects[7] = "<< /Length " + std::to_string(program.size()) + " " + choice.file_subtype + " >>\nstream\n" +
                 std::string(program) + "\nendstream";
    std::string out = "%PDF-1.7\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [number, body] : objects) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table always covers objects 0 to 8. For simple fonts object 8 is never written, so its
    // entry is marked free.
    out += "xref\n0 9\n0000000000 65535 f \n";
    for (int number = 1; number <= 8; ++number) {
        char line[32];
        if (offsets.contains(number))
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[number]);
        else
            std::snprintf(line, sizeof line, "0000000000 00000 f \n");
        out += line;
    }
    out += "trailer\n<< /Size 9 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no byte to choose an entry with.
    if (size == 0) return 0;
    const Choice& choice = kChoices[data[0] % (sizeof kChoices / sizeof kChoices[0])];
    // Everything after the choice byte goes to the font-table readers as it is, and then into the
    // font stream.
    const std::string_view program(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)tarn::accepts_sfnt(program);
    (void)tarn::accepts_cff(program);
    (void)tarn::truetype_cmap_summary_of(program);
    (void)tarn::is_type1_program(program);

    const std::string pdf = document_with(choice, program);
    tarn::SafetyLimits limits;
    // Each decoded stream is capped at 1 MiB and all decoded content together at 4 MiB.
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_total_decoded_content_size = 4 << 20;
    // The same document is validated exhaustively against PDF/A-1b and then PDF/UA-1. When a
    // report comes back, it is also serialized to JSON.
    for (auto profile : {tarn::ValidationProfile::PdfA1b, tarn::ValidationProfile::PdfUa1}) {
        auto report = tarn::validate_bytes_with_mode(pdf, profile, limits, tarn::ValidationMode::Exhaustive);
        if (report) (void)report->to_json();
    }
    return 0;
}
