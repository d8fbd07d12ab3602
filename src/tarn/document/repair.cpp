#include "tarn/document/repair.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/lexer.hpp"
#include "tarn/scan/raw_lexer.hpp"
#include "tarn/scan/raw_parser.hpp"
#include "tarn/scan/raw_scanner.hpp"

namespace tarn {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The bytes the repairs read and write: the input until a repair first
// writes, a copy of it from then on. A file that needs no repair, which is
// nearly every file, is then never copied.
class RepairBuffer {
public:
    explicit RepairBuffer(std::string_view input) : input_(input) {}

    /// The bytes as they stand. Take it again after a write: a view taken
    /// before the first write still shows the input.
    std::string_view view() const { return copy_ ? std::string_view(*copy_) : input_; }
    std::size_t size() const { return view().size(); }
    char operator[](std::size_t at) const { return view()[at]; }
    /// The bytes to write to, copied from the input on first use.
    std::string& write() {
        if (!copy_) copy_.emplace(input_);
        return *copy_;
    }
    /// The copy, when some repair wrote.
    std::optional<std::string>& written() { return copy_; }

private:
    std::string_view input_;
    std::optional<std::string> copy_;
};

namespace {

// Lines split at LF or CR: [start, end) and the start of the next line.
struct SimpleLine {
    std::size_t start, end, next;
};
SimpleLine simple_line(std::string_view s, std::size_t pos) {
    std::size_t end = pos;
    while (end < s.size() && s[end] != '\n' && s[end] != '\r') ++end;
    return {pos, end, end < s.size() ? end + 1 : s.size()};
}

// "0000000017 00000 n": ten digits, space, five bytes, space, n or f.
bool is_table_entry(std::string_view line) {
    if (line.size() < 18) return false;
    for (std::size_t i = 0; i < 10; ++i)
        if (!is_digit(line[i])) return false;
    return line[10] == ' ' && line[16] == ' ' && (line[17] == 'n' || line[17] == 'f');
}

std::uint64_t ten_digits(std::string_view line) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 10; ++i) v = v * 10 + static_cast<std::uint64_t>(line[i] - '0');
    return v;
}

bool write_ten_digits(RepairBuffer& copy, std::size_t at, std::uint64_t value) {
    if (value > 9999999999ULL) return false;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%010llu", static_cast<unsigned long long>(value));
    if (copy.view().compare(at, 10, std::string_view(buf, 10)) == 0) return false;
    copy.write().replace(at, 10, buf, 10);
    return true;
}

bool starts_with_at(std::string_view s, std::size_t pos, std::string_view what) {
    return pos <= s.size() && s.size() - pos >= what.size() && s.compare(pos, what.size(), what) == 0;
}

// Follows the classic cross-reference sections from the final startxref,
// calling `section(pos_of_xref)`; the callback returns the next section's
// offset (from the trailer's Prev) or nothing.
template <typename SectionFn>
void walk_sections(const RepairBuffer& copy, SectionFn&& section) {
    auto start = final_startxref(copy.view());
    if (!start) return;
    std::set<std::uint64_t> visited;
    std::optional<std::uint64_t> next = *start;
    while (next) {
        std::uint64_t pos = *next;
        if (pos >= copy.size() || !visited.insert(pos).second) return;
        if (!starts_with_at(copy.view(), static_cast<std::size_t>(pos), "xref")) return;
        next = section(static_cast<std::size_t>(pos));
    }
}

// The value of the last /Prev entry of a top-level dictionary, when it is
// an integer: what the trailer walk needs, read without building the
// trailer's values.
class PrevEntry final : public RawValueVisitor {
public:
    bool is_dictionary = false;
    std::optional<__int128> prev;

    void integer(__int128 value) override { value_at_top(value); }
    void real(double) override { value_at_top(std::nullopt); }
    void name(std::size_t) override { value_at_top(std::nullopt); }
    void string(const RawValue::String&) override { value_at_top(std::nullopt); }
    void other() override { value_at_top(std::nullopt); }
    void begin_array() override {
        value_at_top(std::nullopt);
        ++level_;
    }
    void end_array(std::size_t) override { --level_; }
    void begin_dictionary() override {
        if (level_ == 0) is_dictionary = true;
        value_at_top(std::nullopt);
        ++level_;
    }
    void key(std::string_view key) override {
        if (level_ == 1) prev_key_ = key == "Prev";
    }
    void end_dictionary() override { --level_; }

private:
    // A later /Prev overrides an earlier one, whatever its type.
    void value_at_top(std::optional<__int128> value) {
        if (level_ != 1 || !prev_key_) return;
        prev = value;
        prev_key_ = false;
    }

    std::size_t level_ = 0;
    bool prev_key_ = false;
};

// The trailer dictionary after a "trailer" line: its integer Prev when it
// lies inside the file.
std::optional<std::uint64_t> trailer_prev(std::string_view copy, std::size_t after_trailer) {
    RawParser parser = RawParser::bounded(copy, after_trailer);
    PrevEntry entry;
    if (!parser.visit_value(entry) || !entry.is_dictionary || !entry.prev) return std::nullopt;
    const __int128 v = *entry.prev;
    if (v < 0 || v >= static_cast<__int128>(copy.size())) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

}  // namespace

namespace {

bool header_syntax(RepairBuffer& copy) {
    std::size_t header = copy.view().find("%PDF-");
    if (header == std::string::npos) return false;
    bool changed = header > 0;
    if (header > 0) copy.write().erase(0, header);
    std::size_t eol = copy.view().find_first_of("\n\r", 5);
    if (eol == std::string::npos) return changed;
    if (copy.size() >= 8 && copy[6] == '.' && is_digit(copy[7]) && !is_digit(copy[5])) {
        copy.write()[5] = '1';
        changed = true;
    }
    if (eol >= 9) {
        bool blank = true;
        for (std::size_t i = 8; i < eol; ++i)
            if (copy[i] != ' ' && copy[i] != '\t' && copy[i] != '\r') blank = false;
        if (blank && copy[8] != '\n') {
            copy.write()[8] = '\n';
            changed = true;
        }
    }
    return changed;
}

bool offsets_for_header(RepairBuffer& copy, std::size_t header_offset) {
    if (header_offset == 0) return false;
    bool changed = false;
    bool in_table = false;
    for (std::size_t pos = 0; pos < copy.size();) {
        SimpleLine line = simple_line(copy.view(), pos);
        std::string_view text = copy.view().substr(line.start, line.end - line.start);
        if (text == "xref") {
            in_table = true;
        } else if (text == "trailer") {
            in_table = false;
        } else if (in_table && is_table_entry(text)) {
            std::uint64_t offset = ten_digits(text);
            if (offset >= header_offset) changed |= write_ten_digits(copy, line.start, offset - header_offset);
        }
        pos = line.next;
    }
    std::size_t sx = copy.view().rfind("startxref");
    if (sx != std::string::npos) {
        std::size_t d = sx + 9;
        while (d < copy.size() && !is_digit(copy[d])) ++d;
        std::size_t e = d;
        std::uint64_t value = 0;
        bool overflow = false;
        while (e < copy.size() && is_digit(copy[e])) {
            if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) overflow = true;
            value = value * 10 + static_cast<std::uint64_t>(copy[e] - '0');
            ++e;
        }
        if (e > d && !overflow && value >= header_offset) {
            std::string replacement = std::to_string(value - header_offset);
            if (copy.view().compare(d, e - d, replacement) != 0) {
                copy.write().replace(d, e - d, replacement);
                changed = true;
            }
        }
    }
    return changed;
}

bool startxref_whitespace(RepairBuffer& copy) {
    auto parts = final_startxref_parts(copy.view());
    if (!parts || parts->value >= copy.size()) return false;
    std::size_t pos = static_cast<std::size_t>(parts->value);
    while (pos < copy.size() && is_pdf_whitespace(static_cast<unsigned char>(copy[pos]))) ++pos;
    if (pos == parts->value || !starts_with_at(copy.view(), pos, "xref")) return false;
    std::string digits = std::to_string(pos);
    if (digits.size() != parts->digits_end - parts->digits_start) return false;
    copy.write().replace(parts->digits_start, digits.size(), digits);
    return true;
}

bool xref_entry_eols(RepairBuffer& buffer) {
    // Only reads until the one rewrite at the end.
    const std::string_view copy = buffer.view();
    auto start = final_startxref(copy);
    if (!start || *start >= copy.size() || !starts_with_at(copy, static_cast<std::size_t>(*start), "xref"))
        return false;
    // Positions where a space goes, collected first so that a large table is
    // rewritten in one pass.
    std::vector<std::size_t> inserts;
    RawLine first = read_line(copy, static_cast<std::size_t>(*start));
    for (std::size_t pos = first.next; pos < copy.size();) {
        RawLine line = read_line(copy, pos);
        if (line.text == "trailer") break;
        const std::size_t line_end = pos + line.text.size();
        const bool ends_with_space = !line.text.empty() && line.text.back() == ' ';
        const bool crlf = line_end + 1 < copy.size() && copy[line_end] == '\r' && copy[line_end + 1] == '\n';
        // An entry ending in a space or CR LF is two bytes long already.
        if (ends_with_space || crlf) {
            if (line.next <= pos) break;
            pos = line.next;
            continue;
        }
        std::size_t tokens = 0;
        std::string_view third;
        for (std::size_t i = 0; i < line.text.size();) {
            while (i < line.text.size() && is_pdf_whitespace(static_cast<unsigned char>(line.text[i])) &&
                   line.text[i] != 0)
                ++i;
            if (i >= line.text.size()) break;
            std::size_t b = i;
            while (i < line.text.size() && !(is_pdf_whitespace(static_cast<unsigned char>(line.text[i])) &&
                                             line.text[i] != 0))
                ++i;
            if (++tokens == 3) third = line.text.substr(b, i - b);
        }
        if (tokens >= 3 && (third == "n" || third == "f")) inserts.push_back(line_end);
        if (line.next <= pos) break;
        pos = line.next;
    }
    if (inserts.empty()) return false;
    std::string out;
    out.reserve(copy.size() + inserts.size());
    std::size_t from = 0;
    for (std::size_t at : inserts) {
        out.append(copy.substr(from, at - from));
        out += ' ';
        from = at;
    }
    out.append(copy.substr(from));
    buffer.write() = std::move(out);
    return true;
}

bool xref_syntax(RepairBuffer& copy) {
    bool changed = false;
    walk_sections(copy, [&](std::size_t xref) -> std::optional<std::uint64_t> {
        if (xref + 5 < copy.size() && copy[xref + 4] == '\n' && copy[xref + 5] == '\n') {
            copy.write()[xref + 4] = ' ';
            changed = true;
        }
        std::size_t lf = copy.view().find('\n', xref + 4);
        if (lf == std::string::npos) return std::nullopt;
        std::size_t pos = lf + 1;
        // A first line indented by white-space before its digits.
        std::size_t run = pos;
        while (run < copy.size() && (copy[run] == '\t' || copy[run] == '\n' || copy[run] == '\f' ||
                                     copy[run] == '\r' || copy[run] == ' '))
            ++run;
        if (run > pos && run < copy.size() && is_digit(copy[run])) {
            std::string& bytes = copy.write();
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.begin() + static_cast<std::ptrdiff_t>(run), '0');
            changed = true;
        }
        while (pos < copy.size()) {
            RawLine line = read_line(copy.view(), pos);
            std::size_t next = line.next;
            if (line.text.empty()) {
                if (next <= pos) return std::nullopt;
                pos = next;
                continue;
            }
            if (line.text == "trailer") return trailer_prev(copy.view(), next);
            // A subsection header: digits, a separator, digits.
            std::size_t i = 0;
            while (i < line.text.size() && is_digit(line.text[i])) ++i;
            if (i == 0) return std::nullopt;
            std::size_t j = i;
            while (j < line.text.size() && !is_digit(line.text[j])) ++j;
            if (j - i > 0 && !(j - i == 1 && line.text[i] == ' ')) {
                std::string& bytes = copy.write();
                bytes[pos + i] = ' ';
                for (std::size_t k = i + 1; k < j; ++k) bytes[pos + k] = '0';
                changed = true;
            }
            auto header = parse_subsection_header(copy.view().substr(pos, line.text.size()));
            if (!header) return std::nullopt;
            pos = next;
            for (std::uint64_t e = 0; e < header->count && pos < copy.size(); ++e) {
                RawLine entry = read_line(copy.view(), pos);
                if (entry.next <= pos) break;
                pos = entry.next;
            }
        }
        return std::nullopt;
    });
    return changed;
}

namespace {

using ObjectKey = std::pair<std::uint32_t, std::uint16_t>;

// Calls `entry(key, line_offset, entry_text)` for every in-use entry of the
// classic sections reachable from the final startxref whose numbers fit;
// `entry` returns false to stop the walk.
template <typename EntryFn>
void for_each_in_use_entry(const RepairBuffer& copy, EntryFn&& entry) {
    walk_sections(copy, [&](std::size_t xref) -> std::optional<std::uint64_t> {
        std::size_t lf = copy.view().find('\n', xref + 4);
        if (lf == std::string::npos) return std::nullopt;
        std::size_t p = lf + 1;
        while (p < copy.size()) {
            RawLine line = read_line(copy.view(), p);
            std::size_t next = line.next;
            if (line.text.empty()) {
                if (next <= p) return std::nullopt;
                p = next;
                continue;
            }
            if (line.text == "trailer") return trailer_prev(copy.view(), next);
            auto sub = parse_subsection_header(line.text);
            if (!sub) return std::nullopt;
            p = next;
            for (std::uint64_t e = 0; e < sub->count && p < copy.size(); ++e) {
                RawLine entry_line = read_line(copy.view(), p);
                if (entry_line.next <= p) break;
                if (is_table_entry(entry_line.text) && entry_line.text[17] == 'n') {
                    const std::uint64_t number = sub->first + e;
                    std::uint64_t gen = 0;
                    bool gen_ok = true;
                    for (std::size_t k = 11; k < 16; ++k) {
                        if (!is_digit(entry_line.text[k])) gen_ok = false;
                        else gen = gen * 10 + static_cast<std::uint64_t>(entry_line.text[k] - '0');
                    }
                    if (gen_ok && number <= std::numeric_limits<std::uint32_t>::max() && gen <= 65535) {
                        const ObjectKey key{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(gen)};
                        if (!entry(key, p, entry_line.text)) return std::nullopt;
                    }
                }
                p = entry_line.next;
            }
        }
        return std::nullopt;
    });
}

// `known` when given, else the copy's own positions, indexed into `own`.
const RawKeywordPositions& keyword_positions_of(std::string_view copy, const RawKeywordPositions* known,
                                                std::optional<RawKeywordPositions>& own) {
    if (known != nullptr) return *known;
    own = index_keyword_positions(copy);
    return *own;
}

// True when the offset repair below cannot change anything: every object
// header at any line start (stream data included, so a superset of the
// headers the repair finds) names an object no other such header names, and
// every in-use entry whose object has such a header points at it. Far
// cheaper than the repair's own scan, which reads each value to skip stream
// data, and it holds for every file whose table is right. `known_headers`,
// when given, are the raw scan's headers of the copy as it stands.
bool xref_offsets_consistent(const RepairBuffer& buffer, const std::vector<std::size_t>* known_headers) {
    const std::string_view copy = buffer.view();
    std::unordered_map<std::uint64_t, std::size_t> headers;
    const auto key_of = [](ObjectKey key) { return (std::uint64_t{key.first} << 16) | key.second; };
    // False when a second header names the same object.
    const auto add = [&](std::size_t pos) {
        const auto header = indirect_object_header(copy, pos);
        return !header || headers.emplace(key_of({header->object_number, header->generation}), pos).second;
    };
    if (known_headers) {
        // The raw scan's headers may have white-space before them on their
        // line; those right at a line start are the ones this check reads.
        for (const std::size_t pos : *known_headers)
            if ((pos == 0 || copy[pos - 1] == '\n' || copy[pos - 1] == '\r') && !add(pos)) return false;
    } else {
        // The next LF and CR at or after the current line, each found with
        // memchr and kept until passed, so the walk stays linear whichever
        // end-of-line the file uses.
        const char* const data = copy.data();
        const std::size_t size = copy.size();
        const auto next_of = [&](char c, std::size_t from) {
            const void* hit = std::memchr(data + from, c, size - from);
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : size;
        };
        std::size_t next_lf = next_of('\n', 0);
        std::size_t next_cr = next_of('\r', 0);
        for (std::size_t pos = 0; pos < size;) {
            if (!add(pos)) return false;
            if (next_lf < pos) next_lf = next_of('\n', pos);
            if (next_cr < pos) next_cr = next_of('\r', pos);
            pos = std::min(next_lf, next_cr) + 1;
        }
    }
    bool consistent = true;
    for_each_in_use_entry(buffer, [&](ObjectKey key, std::size_t, std::string_view text) {
        const auto it = headers.find(key_of(key));
        consistent = it == headers.end() || it->second == ten_digits(text);
        return consistent;
    });
    return consistent;
}

}  // namespace

bool xref_offsets(RepairBuffer& buffer, const RawKeywordPositions* known_keywords,
                  const std::vector<std::size_t>* known_headers) {
    if (xref_offsets_consistent(buffer, known_headers)) return false;
    // Object header positions at line starts, skipping stream data. Only
    // reads until the entries are rewritten at the end.
    const std::string_view copy = buffer.view();
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::size_t> headers;
    std::optional<RawKeywordPositions> own_keywords;
    const RawKeywordPositions& keywords = keyword_positions_of(copy, known_keywords, own_keywords);
    // Values are parsed only to skip stream data; a budget keeps hostile
    // files (thousands of headers before one unterminated string) linear.
    std::size_t parse_budget = copy.size() * 4 + (1u << 20);
    std::size_t pos = 0;
    while (pos < copy.size()) {
        std::size_t resume = simple_line(copy, pos).next;
        if (auto header = indirect_object_header(copy, pos)) {
            headers[{header->object_number, header->generation}] = pos;
            if (parse_budget > 0) {
                RawParser parser = RawParser::bounded(copy, header->after_obj);
                auto value = parser.parse_value();
                std::size_t consumed = parser.position > header->after_obj ? parser.position - header->after_obj : 1;
                parse_budget = consumed >= parse_budget ? 0 : parse_budget - consumed;
                if (value && value->is<RawValue::Dictionary>()) {
                    parser.skip_whitespace_and_comments();
                    if (bounded_keyword_at(copy, parser.position, "stream")) {
                        std::size_t data = parser.position + 6;
                        if (auto eol = single_eol_end(copy, data)) data = *eol;
                        std::optional<std::size_t> end;
                        const RawValue* length = value->dictionary_value("Length");
                        if (length && length->integer() && *length->integer() >= 0 &&
                            *length->integer() <= static_cast<__int128>(copy.size() - std::min(data, copy.size())))
                            end = data + static_cast<std::size_t>(*length->integer());
                        else
                            end = keywords.next_endstream(data);
                        if (end && *end > pos) resume = std::max(resume, std::min(*end, copy.size()));
                    }
                }
            }
        }
        // Continue at the next line start at or after `resume`.
        if (resume > pos && resume < copy.size() && resume > 0 && copy[resume - 1] != '\n' && copy[resume - 1] != '\r') {
            resume = simple_line(copy, resume).next;
        }
        pos = resume > pos ? resume : pos + 1;
    }
    if (headers.empty()) return false;

    bool changed = false;
    for_each_in_use_entry(buffer, [&](ObjectKey key, std::size_t line, std::string_view text) {
        auto it = headers.find(key);
        if (it != headers.end() && it->second != ten_digits(text)) changed |= write_ten_digits(buffer, line, it->second);
        return true;
    });
    return changed;
}

// The first byte at or after `pos` that the hex-string scan acts on outside
// literal strings: "(", "%", "s" (of "stream") or "<"; else the size.
std::size_t next_hex_scan_stop(std::string_view bytes, std::size_t pos) {
    return pdf::find_first_of_four(bytes, pos, '(', '%', 's', '<');
}

bool hex_strings(RepairBuffer& buffer, const RawKeywordPositions* known_keywords) {
    std::optional<RawKeywordPositions> own_keywords;
    const RawKeywordPositions& keywords = keyword_positions_of(buffer.view(), known_keywords, own_keywords);
    // Writes change single bytes in place, so positions and the length hold
    // and the view is taken again only after a write.
    std::string_view copy = buffer.view();
    bool changed = false;
    std::size_t depth = 0;  // literal-string nesting
    const std::size_t n = copy.size();
    std::size_t i = 0;
    while (i < n) {
        if (depth > 0) {
            // Only a backslash or a parenthesis changes anything here.
            i = pdf::literal_string_run_end(copy, i, false);
            if (i >= n) break;
            const char c = copy[i];
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == '(') ++depth;
            if (c == ')') --depth;
            ++i;
            continue;
        }
        i = next_hex_scan_stop(copy, i);
        if (i >= n) break;
        const unsigned char c = static_cast<unsigned char>(copy[i]);
        if (c == '(') {
            depth = 1;
            ++i;
        } else if (c == '%') {
            while (i < n && copy[i] != '\n' && copy[i] != '\r') ++i;
        } else if (c == 's' && copy.compare(i, 6, "stream") == 0 && i > 0 &&
                   is_pdf_boundary(static_cast<unsigned char>(copy[i - 1])) &&
                   (i + 6 >= n || is_pdf_boundary(static_cast<unsigned char>(copy[i + 6])))) {
            auto end = keywords.next_endstream(i + 6);
            if (!end) break;
            i = *end + 9;
        } else if (c == '<') {
            if (i + 1 < n && copy[i + 1] == '<') {
                i += 2;
                continue;
            }
            ++i;
            while (i < n && copy[i] != '>') {
                unsigned char h = static_cast<unsigned char>(copy[i]);
                if (pdf::hex_digit_value(h) < 0 && !is_pdf_whitespace(h)) {
                    buffer.write()[i] = '0';
                    copy = buffer.view();
                    changed = true;
                }
                ++i;
            }
            if (i < n) ++i;
        } else {
            ++i;
        }
    }
    return changed;
}

// A repair that works on a buffer, run on a string the caller owns.
template <typename Repair>
bool on_string(std::string& bytes, Repair&& repair) {
    RepairBuffer buffer(bytes);
    const bool changed = repair(buffer);
    if (buffer.written()) bytes = std::move(*buffer.written());
    return changed;
}

}  // namespace

bool repair_header_syntax(std::string& copy) { return on_string(copy, header_syntax); }
bool repair_offsets_for_header(std::string& copy, std::size_t header_offset) {
    return on_string(copy, [&](RepairBuffer& buffer) { return offsets_for_header(buffer, header_offset); });
}
bool repair_startxref_whitespace(std::string& copy) { return on_string(copy, startxref_whitespace); }
bool repair_xref_entry_eols(std::string& copy) { return on_string(copy, xref_entry_eols); }
bool repair_xref_syntax(std::string& copy) { return on_string(copy, xref_syntax); }
bool repair_xref_offsets(std::string& copy, const RawKeywordPositions* keywords) {
    return on_string(copy, [&](RepairBuffer& buffer) { return xref_offsets(buffer, keywords, nullptr); });
}
bool repair_hex_strings(std::string& copy, const RawKeywordPositions* keywords) {
    return on_string(copy, [&](RepairBuffer& buffer) { return hex_strings(buffer, keywords); });
}

std::optional<std::string> repair_for_parser(std::string_view bytes, const RawKeywordPositions* keywords,
                                             const std::vector<std::size_t>* headers) {
    RepairBuffer copy(bytes);
    const std::size_t found = bytes.find("%PDF-");
    const std::size_t header_offset = found == std::string_view::npos ? 0 : found;
    bool changed = false;
    changed |= header_syntax(copy);
    changed |= offsets_for_header(copy, header_offset);
    changed |= startxref_whitespace(copy);
    changed |= xref_entry_eols(copy);
    changed |= xref_syntax(copy);
    // The input's keyword positions hold for the copy until a repair has
    // changed it.
    changed |= xref_offsets(copy, changed ? nullptr : keywords, changed ? nullptr : headers);
    changed |= hex_strings(copy, changed ? nullptr : keywords);
    if (!changed) return std::nullopt;
    return std::move(copy.written());
}

}  // namespace tarn
