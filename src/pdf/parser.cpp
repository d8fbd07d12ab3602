/*
 * Turns lexer tokens into Object values and reads whole "N G obj ... endobj" records, including
 * stream data, from a byte buffer. parse_value recurses once per array or dictionary level, with
 * the depth checked against kMaxNestingDepth, and in lenient mode skips or repairs what strict
 * mode reports. parse_indirect_object reads the header with read_indirect_header and the body with
 * parse_value. When that body is a dictionary followed by "stream", it takes the data length from
 * /Length, resolved through the caller's LengthResolver when it is a reference. If that length
 * does not land on "endstream", a lenient parse falls back to a keyword search, which a
 * KeywordIndex can answer. Limit errors are passed up in both modes, so a lenient parse does not
 * swallow a nesting bomb.
 */
#include "pdf/parser.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tarn::pdf {

namespace {

// Every syntax failure becomes an IndirectObject error with the offset appended to the text, e.g.
// "unexpected ']' at offset 17".
std::unexpected<Error> syntax_error(std::size_t offset, std::string what) {
    return fail(ErrorKind::IndirectObject, what + " at offset " + std::to_string(offset));
}

bool is_keyword(const Token& t, std::string_view word) {
    return t.type == TokenType::Keyword && t.text == word;
}

// After an integer, looks for "G R"; on success consumes it.
std::optional<Reference> try_reference(Lexer& lexer, const Token& first) {
    // Both following tokens are read speculatively; on any mismatch the lexer returns to save, so
    // "[1 2 3]" yields the integer 1 and leaves 2 and 3 to be read as the next items.
    std::size_t save = lexer.position();
    Token gen = lexer.next();
    if (gen.type == TokenType::Integer) {
        Token r = lexer.next();
        // Numbers outside the ObjectId field ranges do not form a reference: for "-1 0 R" the
        // integer -1 is returned, then 0 and R are read separately, and R alone fails as an
        // unexpected keyword.
        if (is_keyword(r, "R") && first.integer >= 0 &&
            first.integer <= std::numeric_limits<std::uint32_t>::max() && gen.integer >= 0 &&
            gen.integer <= std::numeric_limits<std::uint16_t>::max()) {
            return Reference{static_cast<std::uint32_t>(first.integer),
                             static_cast<std::uint16_t>(gen.integer)};
        }
    }
    lexer.seek(save);
    return std::nullopt;
}

// Keywords that end an object body; a lenient parse closes open containers
// when it meets one instead of swallowing the next object.
bool is_structural_keyword(const Token& t) {
    return t.type == TokenType::Keyword &&
           (t.text == "endobj" || t.text == "stream" || t.text == "endstream" || t.text == "obj" ||
            t.text == "xref" || t.text == "trailer" || t.text == "startxref");
}

}  // namespace

Result<Object> parse_value(Lexer& lexer, Token first, const ValueOptions& options, int depth) {
    const bool lenient = options.mode == ParseMode::Lenient;
    // The check runs before any token is used; depth is 0 for the outermost value, so the 258th
    // nested "[" is the first one refused.
    if (depth > kMaxNestingDepth)
        return fail(ErrorKind::Limit, "objects nested deeper than " +
                                          std::to_string(kMaxNestingDepth) + " levels at offset " +
                                          std::to_string(first.offset));
    const std::uint64_t offset = first.offset;
    switch (first.type) {
    case TokenType::Integer:
        // With allow_references off, "1 0 R" gives two integers and then the keyword R fails as
        // unexpected.
        if (options.allow_references)
            if (auto ref = try_reference(lexer, first)) return Object(*ref, offset);
        return Object(first.integer, offset);
    case TokenType::Real: return Object(first.real, offset);
    case TokenType::Name: return Object(Name{std::move(first.text)}, offset);
    case TokenType::LiteralString: return Object(String{std::move(first.text), false}, offset);
    case TokenType::HexString: return Object(String{std::move(first.text), true}, offset);
    case TokenType::Keyword:
        if (first.text == "true") return Object(true, offset);
        if (first.text == "false") return Object(false, offset);
        if (first.text == "null") return Object(Null{}, offset);
        // Only the first 32 bytes of the keyword go into the message, so a long run of regular
        // characters cannot bloat it.
        return syntax_error(offset, "unexpected keyword '" + first.text.substr(0, 32) + "'");
    case TokenType::ArrayOpen: {
        Array items;
        // Fewer regrowths for the usual short containers; the capacity is
        // what doubling would reach anyway for three or four entries.
        items.reserve(4);
        for (;;) {
            // before lets a structural keyword be pushed back, so the caller (for instance
            // parse_indirect_object) reads "endobj" itself.
            std::size_t before = lexer.position();
            Token t = lexer.next();
            if (t.type == TokenType::ArrayClose) break;
            if (t.type == TokenType::End) {
                // Lenient: an array cut off by the end of data keeps the items read so far.
                if (lenient) break;
                return syntax_error(offset, "unterminated array");
            }
            if (lenient && is_structural_keyword(t)) {
                lexer.seek(before);
                break;
            }
            auto value = parse_value(lexer, std::move(t), options, depth + 1);
            if (!value) {
                // A malformed item is dropped in lenient mode, but a Limit error is returned in
                // both modes so a depth bomb is reported rather than truncated.
                if (!lenient || value.error().kind == ErrorKind::Limit) return value;
                continue;  // junk token inside an array: skipped
            }
            items.push_back(std::move(*value));
        }
        return Object(std::move(items), offset);
    }
    case TokenType::DictOpen: {
        // Pairs are kept in file order; from_pairs then applies the repeated-key rule, so "/A 1 /A
        // 2" gives one A entry holding 2 at the first position.
        std::vector<DictEntry> pairs;
        pairs.reserve(4);
        for (;;) {
            std::size_t before = lexer.position();
            Token key = lexer.next();
            if (key.type == TokenType::DictClose) break;
            if (key.type == TokenType::End) {
                if (lenient) break;
                return syntax_error(offset, "unterminated dictionary");
            }
            if (lenient && is_structural_keyword(key)) {
                lexer.seek(before);
                break;
            }
            // Lenient mode drops a non-name key and reads the next token as a key, so "<< /A 1 5
            // /B 2 >>" yields A = 1 and B = 2.
            if (key.type != TokenType::Name) {
                if (!lenient) return syntax_error(key.offset, "dictionary key is not a name");
                // A container in key position is parsed whole and discarded, so the names inside
                // it are not taken as keys of this dictionary.
                if (key.type == TokenType::ArrayOpen || key.type == TokenType::DictOpen) {
                    // Skip the whole misplaced container.
                    auto skipped = parse_value(lexer, std::move(key), options, depth + 1);
                    if (!skipped && skipped.error().kind == ErrorKind::Limit) return skipped;
                }
                continue;
            }
            std::size_t value_start = lexer.position();
            Token vt = lexer.next();
            // A key followed directly by ">>", the end of data or (lenient) a structural keyword
            // gets a null at that token's offset; seeking back to value_start makes the next
            // iteration read the same token and close the dictionary.
            if (vt.type == TokenType::DictClose || vt.type == TokenType::End ||
                (lenient && is_structural_keyword(vt))) {
                if (!lenient) return syntax_error(vt.offset, "dictionary key without a value");
                pairs.push_back(DictEntry{std::move(key.text), Object(Null{}, vt.offset)});
                lexer.seek(value_start);
                continue;
            }
            auto value = parse_value(lexer, std::move(vt), options, depth + 1);
            if (!value) {
                if (!lenient || value.error().kind == ErrorKind::Limit) return std::unexpected(value.error());
                // A value that fails to parse keeps its key with a null, so contains() still
                // reports the key.
                pairs.push_back(DictEntry{std::move(key.text), Object(Null{}, value_start)});
                continue;
            }
            pairs.push_back(DictEntry{std::move(key.text), std::move(*value)});
        }
        return Object(Dictionary::from_pairs(std::move(pairs)), offset);
    }
    // Closing delimiters, braces, the end of data and lexer errors cannot start a value; for an
    // Error token the lexer's text becomes the message.
    case TokenType::ArrayClose: return syntax_error(offset, "unexpected ']'");
    case TokenType::DictClose: return syntax_error(offset, "unexpected '>>'");
    case TokenType::BraceOpen:
    case TokenType::BraceClose: return syntax_error(offset, "unexpected brace");
    case TokenType::End: return syntax_error(offset, "unexpected end of data");
    case TokenType::Error: return syntax_error(offset, first.text);
    }
    // Reached only for a token type value none of the cases above handles.
    return syntax_error(offset, "unreadable token");
}

Result<Object> parse_object(std::string_view text, ParseMode mode) {
    Lexer lexer(text);
    Token first = lexer.next();
    // References are allowed and depth starts at 0; any text after the first value is ignored.
    return parse_value(lexer, std::move(first), ValueOptions{mode, true});
}

std::optional<IndirectHeader> read_indirect_header(std::string_view data, std::size_t offset) {
    Lexer lexer(data, offset);
    Token num = lexer.next();
    // Both bounds match ObjectId's field widths, so the casts below cannot truncate.
    if (num.type != TokenType::Integer || num.integer < 0 ||
        num.integer > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    Token gen = lexer.next();
    if (gen.type != TokenType::Integer || gen.integer < 0 ||
        gen.integer > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    // "obj" must be its own token; "12 0 objx" is not a header.
    Token obj = lexer.next();
    if (!is_keyword(obj, "obj")) return std::nullopt;
    // body_offset is just past "obj", where the object's value begins.
    return IndirectHeader{
        ObjectId{static_cast<std::uint32_t>(num.integer), static_cast<std::uint16_t>(gen.integer)},
        lexer.position()};
}

namespace {

// Where "endstream" sits after the data, allowing whitespace before it.
bool endstream_at(std::string_view data, std::size_t pos) {
    while (pos < data.size() && is_pdf_whitespace(static_cast<unsigned char>(data[pos]))) ++pos;
    // substr stops at the buffer end, so a buffer ending in "endstr" fails the comparison instead
    // of reading past it.
    return data.substr(pos, 9) == "endstream";
}

// Stream data up to the next "endstream" (or "endobj", or the end), without
// the end-of-line marker that precedes the keyword.
std::size_t lenient_stream_end(std::string_view data, std::size_t start, const KeywordIndex* index) {
    std::size_t end;
    if (index) {
        end = index->stream_end_after(start);
    } else {
        // Without an index the search order is the same as KeywordIndex::stream_end_after:
        // "endstream", else "endobj", else the end of data.
        end = data.find("endstream", start);
        if (end == std::string_view::npos) end = data.find("endobj", start);
        if (end == std::string_view::npos) end = data.size();
    }
    // One LF and then one CR are stripped, so CRLF, LF or a lone CR are left out; for
    // "abc\r\nendstream" from 0, end goes 5 → 4 → 3, giving "abc". The end > start guards keep an
    // empty stream from stepping before its start.
    if (end > start && data[end - 1] == '\n') --end;
    if (end > start && data[end - 1] == '\r') --end;
    return end;
}

}  // namespace

// A single forward scan fills both lists in ascending order, which the lower_bound searches in
// stream_end_after rely on.
KeywordIndex::KeywordIndex(std::string_view data) : size_(data.size()) {
    // The search resumes 3 bytes after each hit; neither keyword holds "end" again after its first
    // three bytes, so no keyword is skipped.
    for (std::size_t p = data.find("end"); p != std::string_view::npos; p = data.find("end", p + 3)) {
        if (data.substr(p, 9) == "endstream") {
            endstream_.push_back(p);
        } else if (data.substr(p, 6) == "endobj") {
            endobj_.push_back(p);
        }
    }
}

std::size_t KeywordIndex::stream_end_after(std::size_t pos) const {
    // lower_bound returns the first position >= pos, so a keyword starting exactly at pos counts.
    auto it = std::lower_bound(endstream_.begin(), endstream_.end(), pos);
    if (it != endstream_.end()) return *it;
    it = std::lower_bound(endobj_.begin(), endobj_.end(), pos);
    if (it != endobj_.end()) return *it;
    return size_;
}

Result<IndirectObject> parse_indirect_object(std::string_view data, std::size_t offset,
                                             ParseMode mode, const LengthResolver& resolve,
                                             const KeywordIndex* index) {
    const bool lenient = mode == ParseMode::Lenient;
    // An offset at or past the end of data is refused before any lexing.
    if (offset >= data.size())
        return fail(ErrorKind::IndirectObject,
                    "object offset " + std::to_string(offset) + " is beyond the end of the file");
    auto header = read_indirect_header(data, offset);
    if (!header) return syntax_error(offset, "no object header");
    IndirectObject result;
    result.id = header->id;

    Lexer lexer(data, header->body_offset);
    std::size_t body_start = lexer.position();
    Token first = lexer.next();
    // An immediate "endobj" is an empty body: a strict error, or a lenient null whose end_offset
    // is just past the keyword.
    if (is_keyword(first, "endobj")) {
        if (!lenient) return syntax_error(first.offset, "empty object");
        result.object = Object(Null{}, first.offset);
        result.end_offset = lexer.position();
        return result;
    }
    auto value = parse_value(lexer, std::move(first), ValueOptions{mode, true});
    if (!value) {
        // A lenient body that fails to parse becomes null at body_start, and the stream and endobj
        // checks below still run.
        if (!lenient || value.error().kind == ErrorKind::Limit) return std::unexpected(value.error());
        value = Object(Null{}, body_start);
    }
    result.object = std::move(*value);

    std::size_t after_value = lexer.position();
    Token next = lexer.next();
    // Only a dictionary can own stream data; "stream" after any other value fails the endobj check
    // below (strict) or ends the object at after_value (lenient).
    if (is_keyword(next, "stream") && result.object.is_dictionary()) {
        // Data start: "stream" then CRLF or LF (CR alone accepted: the syntax
        // rules report it, the object model just reads the data).
        std::size_t pos = lexer.position();
        if (lenient)
            while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
        // An optional CR then an optional LF: "\r\n", "\n" and "\r" all end the keyword line, and
        // data starting with neither is taken as it is.
        if (pos < data.size() && data[pos] == '\r') ++pos;
        if (pos < data.size() && data[pos] == '\n') ++pos;
        const std::size_t start = pos;

        // The dictionary is moved out, but the object's offset stays, and the stream object built
        // below reuses it.
        Dictionary dict = std::move(*result.object.as_dictionary());
        std::optional<std::int64_t> length;
        // /Length counts only as a direct integer or as a reference the resolver turns into one;
        // anything else, or an empty resolver, leaves length unset.
        if (const Object* l = dict.get("Length")) {
            if (auto i = l->as_integer()) {
                length = *i;
            } else if (auto r = l->as_reference()) {
                if (resolve) length = resolve(*r);
            }
        }
        std::size_t end = 0;
        // The length is used only if it fits the remaining data and lands on "endstream": with
        // data from 100 and /Length 50, the bytes from 150 on must be whitespace and then
        // "endstream".
        bool length_ok = length && *length >= 0 &&
                         static_cast<std::uint64_t>(*length) <= data.size() - start &&
                         endstream_at(data, start + static_cast<std::size_t>(*length));
        if (length_ok) {
            end = start + static_cast<std::size_t>(*length);
        } else if (lenient) {
            // Lenient repair: the data run up to the next "endstream" or "endobj" found by keyword
            // search, without its end-of-line marker.
            end = lenient_stream_end(data, start, index);
        } else if (!length) {
            return syntax_error(start, "stream without a usable /Length");
        } else {
            return syntax_error(start, "stream /Length " + std::to_string(*length) +
                                           " does not end at 'endstream'");
        }
        Stream stream;
        stream.dict = std::move(dict);
        // The view points into data, which must outlive the object.
        stream.data = data.substr(start, end - start);
        stream.data_offset = start;
        result.object = Object(std::move(stream), result.object.offset());

        // Reading resumes where the data ends; when "endstream" is not next, a lenient parse
        // treats the token found there as the one after the value.
        lexer.seek(end);
        Token es = lexer.next();
        if (is_keyword(es, "endstream")) {
            next = lexer.next();
        } else {
            if (!lenient) return syntax_error(es.offset, "missing 'endstream'");
            next = es;
        }
        // after_value becomes the offset of the token after the stream, which a lenient parse uses
        // as end_offset when "endobj" is missing.
        after_value = next.offset;
    }
    // end_offset is just past "endobj" when present; without it, a lenient object ends where the
    // token after its value begins.
    if (is_keyword(next, "endobj")) {
        result.end_offset = lexer.position();
    } else if (!lenient) {
        return syntax_error(next.offset, "missing 'endobj'");
    } else {
        result.end_offset = after_value;
    }
    return result;
}

}  // namespace tarn::pdf
