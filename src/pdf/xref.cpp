/*
 * Reads a PDF file's cross-reference data. find_startxref returns the offset written after the
 * last "startxref" keyword. read_xref_table lexes a classic table at an offset into entries and
 * its trailer dictionary. read_xref_stream_entries unpacks the fixed-width binary rows of an
 * already decoded cross-reference stream using /W and /Index or /Size. Both readers bound their
 * loops by the bytes actually present rather than by declared counts, and they stop at object
 * numbers above the 32-bit range.
 */
#include "pdf/xref.hpp"

#include <limits>
#include <string>

#include "pdf/lexer.hpp"

namespace tarn::pdf {

namespace {

// Table errors come through here so each message carries the byte offset where reading stopped,
// either of the failing token or of the section.
std::unexpected<Error> xref_error(std::size_t offset, const std::string& what) {
    return fail(ErrorKind::Structure,
                "cross-reference table at offset " + std::to_string(offset) + ": " + what);
}

}  // namespace

std::optional<std::uint64_t> find_startxref(std::string_view data) {
    // rfind takes the last occurrence, so in a file with appended revisions the newest "startxref"
    // is the one used.
    std::size_t pos = data.rfind("startxref");
    if (pos == std::string_view::npos) return std::nullopt;
    // pos + 9 skips the keyword's nine characters; the next token must be a non-negative integer
    // or nothing is returned.
    Lexer lexer(data, pos + 9);
    Token t = lexer.next();
    if (t.type != TokenType::Integer || t.integer < 0) return std::nullopt;
    return static_cast<std::uint64_t>(t.integer);
}

Result<XrefSection> read_xref_table(std::string_view data, std::size_t offset, ParseMode mode) {
    // Here the mode decides only whether a short subsection may end early at "trailer", and it is
    // passed on to the trailer's parse.
    const bool lenient = mode == ParseMode::Lenient;
    XrefSection section;
    section.offset = offset;
    Lexer lexer(data, offset);
    Token t = lexer.next();
    if (t.type != TokenType::Keyword || t.text != "xref") return xref_error(offset, "no 'xref' keyword");
    // Each pass reads one "first count" subsection header, until the keyword "trailer" ends the
    // table.
    for (;;) {
        t = lexer.next();
        if (t.type == TokenType::Keyword && t.text == "trailer") break;
        if (t.type != TokenType::Integer)
            return xref_error(t.offset, "expected a subsection header or 'trailer'");
        Token count = lexer.next();
        if (count.type != TokenType::Integer || t.integer < 0 || count.integer < 0 ||
            t.integer > std::numeric_limits<std::uint32_t>::max())
            return xref_error(t.offset, "malformed subsection header");
        // Every entry takes at least 18 bytes, so a count the rest of the file
        // cannot hold is refused before anything is reserved.
        const std::uint64_t remaining = data.size() - lexer.position();
        // With 180 bytes left after the header, at most 180 / 18 + 1 = 11 entries are accepted, so
        // a count of 12 is refused.
        if (static_cast<std::uint64_t>(count.integer) > remaining / 18 + 1)
            return xref_error(t.offset, "subsection count " + std::to_string(count.integer) +
                                            " exceeds what the file holds");
        const auto first = static_cast<std::uint64_t>(t.integer);
        // Each entry is three tokens: offset, generation, and the keyword n (in use) or f (free).
        for (std::int64_t i = 0; i < count.integer; ++i) {
            Token off = lexer.next();
            Token gen = lexer.next();
            Token kind = lexer.next();
            if (off.type != TokenType::Integer || gen.type != TokenType::Integer ||
                kind.type != TokenType::Keyword || (kind.text != "n" && kind.text != "f") ||
                off.integer < 0 || gen.integer < 0) {
                // When "trailer" appears where an entry should start, the subsection holds fewer
                // entries than declared; the lexer is rewound to that token so the outer loop
                // reads it again and stops.
                if (lenient && (off.type == TokenType::Keyword && off.text == "trailer")) {
                    lexer.seek(off.offset);
                    break;
                }
                return xref_error(off.offset, "malformed entry");
            }
            const std::uint64_t number = first + static_cast<std::uint64_t>(i);
            // An object number past 32 bits ends this subsection's loop.
            if (number > std::numeric_limits<std::uint32_t>::max()) break;
            XrefEntry e;
            e.number = static_cast<std::uint32_t>(number);
            e.type = kind.text == "n" ? XrefEntryType::InUse : XrefEntryType::Free;
            // Generations are clamped rather than wrapped: 70000 is stored as 65535.
            e.generation = static_cast<std::uint16_t>(
                std::min<std::int64_t>(gen.integer, std::numeric_limits<std::uint16_t>::max()));
            e.offset = static_cast<std::uint64_t>(off.integer);
            section.entries.push_back(e);
        }
    }
    Token dict_start = lexer.next();
    // The token after "trailer" is handed in as the first token of the value to parse.
    auto trailer = parse_value(lexer, std::move(dict_start), ValueOptions{mode, true});
    if (!trailer || !trailer->is_dictionary())
        return xref_error(offset, "trailer is not a dictionary");
    section.trailer = std::move(*trailer->as_dictionary());
    return section;
}

Result<std::vector<XrefEntry>> read_xref_stream_entries(const Dictionary& dict,
                                                         std::string_view decoded) {
    // Only the first three /W elements are read; any further ones are ignored.
    const Object* w = dict.get("W");
    if (!w || !w->is_array() || w->as_array()->size() < 3)
        return fail(ErrorKind::Structure, "cross-reference stream without a valid /W");
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        const auto* v = (*w->as_array())[static_cast<std::size_t>(i)].as_integer();
        // Each width is limited to 0..8 bytes, so every field fits in 64 bits.
        if (!v || *v < 0 || *v > 8)
            return fail(ErrorKind::Structure, "cross-reference stream /W entry out of range");
        widths[i] = static_cast<int>(*v);
    }
    const std::size_t row = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
    if (row == 0) return fail(ErrorKind::Structure, "cross-reference stream /W is all zero");
    // With /W [1 2 1] a row is 4 bytes; 10 decoded bytes give 2 rows, and the 2 trailing bytes are
    // ignored.
    const std::size_t rows = decoded.size() / row;

    // Subsections: /Index pairs, or one [0 Size].
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const Object* index = dict.get("Index");
    if (index && index->is_array()) {
        const Array& a = *index->as_array();
        // Elements are taken in pairs, so an odd trailing element is ignored; an /Index that is
        // not an array falls back to /Size.
        for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
            auto s = a[i].as_integer();
            auto c = a[i + 1].as_integer();
            if (!s || !c || *s < 0 || *c < 0)
                return fail(ErrorKind::Structure, "cross-reference stream /Index is malformed");
            ranges.emplace_back(static_cast<std::uint64_t>(*s), static_cast<std::uint64_t>(*c));
        }
    } else {
        const Object* size = dict.get("Size");
        auto s = size ? size->as_integer() : nullptr;
        if (!s || *s < 0) return fail(ErrorKind::Structure, "cross-reference stream without /Size");
        ranges.emplace_back(0, static_cast<std::uint64_t>(*s));
    }

    // Reads the field big-endian: width 2 over bytes 0x01 0x02 gives 258. Width 0 gives 0.
    auto field = [&](std::size_t pos, int width) {
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(decoded[pos + static_cast<std::size_t>(i)]);
        return v;
    };

    std::vector<XrefEntry> entries;
    std::size_t r = 0;
    // A /Size or /Index count larger than the data is cut to the rows present:
    // nothing is reserved from the declared numbers.
    for (auto [start, count] : ranges) {
        // r counts rows across all ranges, so each range takes its rows from where the previous
        // range stopped.
        for (std::uint64_t i = 0; i < count && r < rows; ++i, ++r) {
            const std::uint64_t number = start + i;
            if (number > std::numeric_limits<std::uint32_t>::max()) break;
            std::size_t pos = r * row;
            // A type field of width 0 defaults to type 1, in use.
            std::uint64_t type = widths[0] == 0 ? 1 : field(pos, widths[0]);
            std::uint64_t f2 = field(pos + static_cast<std::size_t>(widths[0]), widths[1]);
            std::uint64_t f3 = field(pos + static_cast<std::size_t>(widths[0] + widths[1]), widths[2]);
            XrefEntry e;
            e.number = static_cast<std::uint32_t>(number);
            if (type == 0) {
                e.type = XrefEntryType::Free;
                e.offset = f2;
                e.generation = static_cast<std::uint16_t>(std::min<std::uint64_t>(f3, 65535));
            } else if (type == 1) {
                e.type = XrefEntryType::InUse;
                e.offset = f2;
                e.generation = static_cast<std::uint16_t>(std::min<std::uint64_t>(f3, 65535));
            } else if (type == 2) {
                e.type = XrefEntryType::Compressed;
                e.offset = f2;
                // The index is clamped to the 32-bit range rather than wrapped.
                e.index = static_cast<std::uint32_t>(std::min<std::uint64_t>(f3, std::numeric_limits<std::uint32_t>::max()));
            } else {
                // Unknown types are references to the null object.
                continue;
            }
            entries.push_back(e);
        }
        // Once every row is used, later ranges are not visited.
        if (r >= rows) break;
    }
    return entries;
}

}  // namespace tarn::pdf
