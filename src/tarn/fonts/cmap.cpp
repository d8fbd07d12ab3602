/*
 * Reads PostScript-style CMap text, turns it into CID decoders and inspects embedded CMap streams.
 * CmapTokenizer splits the text, and walk_cmap feeds counted codespace, cidchar, cidrange,
 * notdefchar and notdefrange entries to parse_own_text. parse_cmap_with_bases then merges in a
 * predefined base named by usecmap, guarding against cycles and deep chains. CmapDecoder::parsed
 * builds Tables once per code length, so decode splits a byte string by code space and maps each
 * code through single codes, then ranges, then the notdef fallbacks. The inspection functions scan
 * the same text for base names, the largest CID and WMode, and compare them with the stream
 * dictionary.
 */
#include "tarn/fonts/cmap.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "tarn/document/resolution.hpp"
#include "tarn/fonts/predefined_cmaps.hpp"

namespace tarn {

namespace {

// The largest CID the parsed structures hold in 16 bits: the parser drops entries beyond it, while
// inspection reports them.
constexpr std::uint32_t kMaxCid = 0xFFFF;

// PostScript white space, NUL included.
bool is_white_space(unsigned char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(unsigned char c) {
    switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
    }
}

// Names, numbers and operators are runs of regular characters; any white space or delimiter ends
// such a token.
bool is_regular(unsigned char c) { return !is_white_space(c) && !is_delimiter(c); }

}  // namespace

// Each call skips white space and comments and returns the next token as a view into the text, or
// nothing at the end. Every branch moves past at least one byte, so a loop over next() ends after
// at most one token per byte.
std::optional<std::string_view> CmapTokenizer::next() {
    const std::size_t n = text_.size();
    while (pos_ < n) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (is_white_space(c)) {
            ++pos_;
            continue;
        }
        if (c == '%') {
            while (pos_ < n && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            continue;
        }
        const std::size_t start = pos_;
        switch (c) {
            case '(':
                skip_literal_string();
                break;
            case '<':
                // A dictionary bracket '<<' is one token; otherwise a hex string takes regular
                // characters up to its closing '>', so white space inside it, as in <00 01>,
                // splits it and the pieces fail to parse as codes.
                if (pos_ + 1 < n && text_[pos_ + 1] == '<') {
                    pos_ += 2;
                } else {
                    ++pos_;
                    while (pos_ < n && is_regular(static_cast<unsigned char>(text_[pos_]))) ++pos_;
                    if (pos_ < n && text_[pos_] == '>') ++pos_;
                }
                break;
            case '>':
                // A lone '>' or a closing dictionary bracket '>>'.
                pos_ += (pos_ + 1 < n && text_[pos_ + 1] == '>') ? 2 : 1;
                break;
            case '/':
                ++pos_;
                while (pos_ < n && is_regular(static_cast<unsigned char>(text_[pos_]))) ++pos_;
                break;
            case ')': case '[': case ']': case '{': case '}':
                ++pos_;
                break;
            default:
                while (pos_ < n && is_regular(static_cast<unsigned char>(text_[pos_]))) ++pos_;
                break;
        }
        return text_.substr(start, pos_ - start);
    }
    return std::nullopt;
}

// A string that never balances runs to the end of the text, as a PostScript
// reader would take it; scanning it once keeps tokenizing linear.
void CmapTokenizer::skip_literal_string() {
    const std::size_t n = text_.size();
    // Depth rises at the opening '(' (the first byte read), so the token ends just after the
    // parenthesis that brings it back to zero and includes both parentheses.
    std::size_t depth = 0;
    while (pos_ < n) {
        const char c = text_[pos_++];
        // A backslash hides the next byte, so an escaped parenthesis does not count toward
        // nesting.
        if (c == '\\') {
            if (pos_ < n) ++pos_;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return;
        }
    }
}

namespace {

// -1 marks a non-hex byte; callers reject the whole token on it.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal digits with an optional '+', saturating at 2^32 - 1: what a CID
// operand names even when it does not fit.
std::optional<std::uint32_t> saturating_cmap_integer(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        // Example: 4294967296 gives 4294967295, so inspection still sees a CID that is too large.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(value);
}

// An optional sign and decimal digits; nothing on overflow.
std::optional<std::int64_t> signed_integer(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    if (token.empty()) return std::nullopt;
    // Accumulated negatively so that the most negative value fits.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checked before the step, so value * 10 - digit never goes below the int64 minimum.
        // -9223372036854775808 reaches the minimum exactly and is kept; 9223372036854775808
        // without a sign reaches it too, but has no positive counterpart and is rejected below.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == lowest) return std::nullopt;
    return -value;
}

bool is_name_token(std::string_view token) { return !token.empty() && token.front() == '/'; }

bool is_identity_name(std::string_view name) { return name == "Identity-H" || name == "Identity-V"; }

// The text of a `(...)` token with its escapes resolved.
std::string literal_string_value(std::string_view token) {
    // The opening '(' is always there; the closing ')' is missing only when the string never
    // balanced and ran to the end of the text.
    token.remove_prefix(1);
    if (!token.empty() && token.back() == ')') token.remove_suffix(1);
    std::string out;
    out.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        // A backslash as the last byte stays as it is.
        if (c != '\\' || i + 1 == token.size()) {
            out.push_back(c);
            continue;
        }
        c = token[++i];
        switch (c) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            // A backslash before a line break (CR, LF or CR LF) continues the line and adds
            // nothing.
            case '\r':
                if (i + 1 < token.size() && token[i + 1] == '\n') ++i;
                break;
            case '\n':
                break;
            default:
                // Up to three octal digits, with anything over a byte masked off: \101 gives 0x41
                // and \777 gives 0xFF. Any other escaped byte, such as a parenthesis or a
                // backslash, stands for itself.
                if (c >= '0' && c <= '7') {
                    unsigned value = static_cast<unsigned>(c - '0');
                    for (int k = 0; k < 2 && i + 1 < token.size() && token[i + 1] >= '0' && token[i + 1] <= '7'; ++k)
                        value = value * 8 + static_cast<unsigned>(token[++i] - '0');
                    out.push_back(static_cast<char>(value & 0xFF));
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

// Literal strings are unescaped and hex strings decoded; any other token, a name for instance,
// gives nothing.
std::optional<std::string> string_operand(std::string_view token) {
    if (!token.empty() && token.front() == '(') return literal_string_value(token);
    return parse_cmap_bytes(token);
}

enum class Section : std::uint8_t { CodeSpace, CidChar, CidRange, NotDefChar, NotDefRange };

std::optional<Section> section_of(std::string_view op) {
    if (op == "begincodespacerange") return Section::CodeSpace;
    if (op == "begincidchar") return Section::CidChar;
    if (op == "begincidrange") return Section::CidRange;
    if (op == "beginnotdefchar") return Section::NotDefChar;
    if (op == "beginnotdefrange") return Section::NotDefRange;
    return std::nullopt;
}

// Range sections take low code, high code and CID; codespace takes low and high, and the char
// sections a code and a CID.
std::size_t arity(Section section) {
    return section == Section::CidRange || section == Section::NotDefRange ? 3 : 2;
}

// Walks a CMap text the way the parser reads it: every token goes to
// `on_token`; a count followed by a section operator reads that many
// entries (pairs or triples), fewer when the tokens run out, each given to
// `on_entry`. Counts cost nothing beyond the tokens that are really there.
template <typename OnToken, typename OnEntry>
void walk_cmap(std::string_view text, OnToken&& on_token, OnEntry&& on_entry) {
    CmapTokenizer tokens(text);
    auto pull = [&]() {
        auto token = tokens.next();
        if (token) on_token(*token);
        return token;
    };
    std::optional<std::string_view> token = pull();
    while (token) {
        // Any unsigned integer token may be a count; only the token after it decides whether a
        // section starts.
        const auto count = parse_cmap_integer(*token);
        if (!count) {
            token = pull();
            continue;
        }
        std::optional<std::string_view> following = pull();
        if (!following) return;
        const auto section = section_of(*following);
        if (!section) {
            // The next token may itself be the count of a section.
            token = following;
            continue;
        }
        const std::size_t size = arity(*section);
        // Reused across entries; for two-part sections the third slot keeps a stale token, which
        // only three-part sections read.
        std::array<std::string_view, 3> entry{};
        // Entries are taken purely by count: the end operator is not checked and is later seen as
        // an ordinary token, and an entry cut short by the end of the text is never reported. A
        // huge count stops when the tokens run out.
        for (std::uint32_t read = 0; read < *count; ++read) {
            for (std::size_t k = 0; k < size; ++k) {
                auto part = pull();
                if (!part) return;
                entry[k] = *part;
            }
            on_entry(*section, entry);
        }
        token = pull();
    }
}

// The first name token directly followed by `usecmap`, without its '/'.
// The tracker sees every token, entries included.
class UsecmapTracker {
public:
    // Once a name is found it stays; until then every token except usecmap becomes the candidate,
    // so /Foo usecmap yields Foo.
    void operator()(std::string_view token) {
        if (found_) return;
        if (token == "usecmap" && is_name_token(previous_)) {
            found_ = previous_.substr(1);
            return;
        }
        previous_ = token;
    }
    std::optional<std::string_view> name() const { return found_; }

private:
    std::string_view previous_;
    std::optional<std::string_view> found_;
};

// What the text itself defines, before any base is taken in.
struct OwnCmap {
    ParsedCmap cmap;
    // A view into the text given to parse_own_text, which must outlive it.
    std::optional<std::string_view> base;
};

OwnCmap parse_own_text(std::string_view text) {
    OwnCmap own;
    ParsedCmap& cmap = own.cmap;
    std::vector<CmapChar> chars;
    std::vector<CmapChar> notdef_chars;
    UsecmapTracker usecmap;
    // An entry whose first code is not a 1- to 4-byte hex code is dropped on its own; the rest of
    // the section is still read.
    walk_cmap(text, usecmap, [&](Section section, const std::array<std::string_view, 3>& entry) {
        const auto low = parse_cmap_code(entry[0]);
        if (!low) return;
        switch (section) {
            case Section::CodeSpace: {
                const auto high = parse_cmap_code(entry[1]);
                // A code space needs bounds of the same byte length, in order.
                if (high && high->bytes == low->bytes && high->value >= low->value)
                    cmap.code_spaces.push_back({low->bytes, low->value, high->value});
                break;
            }
            case Section::CidChar:
            case Section::NotDefChar: {
                const auto cid = parse_cmap_integer(entry[1]);
                // A CID beyond 16 bits drops the entry.
                if (!cid || *cid > kMaxCid) return;
                auto& target = section == Section::CidChar ? chars : notdef_chars;
                target.push_back({low->bytes, low->value, static_cast<std::uint16_t>(*cid)});
                break;
            }
            case Section::CidRange:
            case Section::NotDefRange: {
                const auto high = parse_cmap_code(entry[1]);
                const auto cid = parse_cmap_integer(entry[2]);
                if (!high || !cid || high->bytes != low->bytes || high->value < low->value) return;
                if (section == Section::CidRange) {
                    // The whole range is dropped when its last CID would pass the limit: <0000>
                    // <00FF> 65300 would end at 65555. The sum is taken in 64 bits so that a large
                    // first CID cannot wrap.
                    if (std::uint64_t{*cid} + (high->value - low->value) > kMaxCid) return;
                    cmap.ranges.push_back({low->bytes, low->value, high->value, static_cast<std::uint16_t>(*cid)});
                } else {
                    // A notdef range maps every code to one CID, so only that CID is checked.
                    if (*cid > kMaxCid) return;
                    cmap.notdef_ranges.push_back(
                        {low->bytes, low->value, high->value, static_cast<std::uint16_t>(*cid)});
                }
                break;
            }
        }
    });
    // Grouped by code length, keeping definition order within a length, which the first-wins
    // flattening in Tables relies on.
    std::stable_sort(cmap.code_spaces.begin(), cmap.code_spaces.end(),
                     [](const CmapCodeSpace& a, const CmapCodeSpace& b) { return a.bytes < b.bytes; });
    // For single codes the last definition of a code wins, unlike ranges, where the first
    // definition wins.
    cmap.chars = CmapCharTable::from_definitions(std::move(chars));
    cmap.notdef_chars = CmapCharTable::from_definitions(std::move(notdef_chars));
    own.base = usecmap.name();
    return own;
}

// Adds nothing to an Identity base: no mappings and no code space other
// than the identity one.
bool adds_nothing_to_identity(const ParsedCmap& own) {
    if (!own.chars.empty() || !own.notdef_chars.empty() || !own.ranges.empty() || !own.notdef_ranges.empty())
        return false;
    // Exactly the two-byte space from 0000 to FFFF; a text with no code space of its own also
    // passes.
    const CmapCodeSpace identity{2, 0x0000, 0xFFFF};
    return std::all_of(own.code_spaces.begin(), own.code_spaces.end(),
                       [&](const CmapCodeSpace& space) { return space == identity; });
}

// Up to four bytes fit: bytes 01 02 give 0x0102.
std::uint32_t big_endian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// Flattens intervals given in order of definition into disjoint pieces,
// each piece going to the earliest interval that covers it: a sweep over the
// interval bounds with a heap of the intervals open at the sweep position,
// O(n log n) however the intervals overlap. `start_of`, `end_of` read an
// interval; `emit(start, end, index)` receives the pieces in code order,
// neighbours from the same interval joined.
template <typename Item, typename StartOf, typename EndOf, typename Emit>
void flatten_first_wins(const std::vector<Item>& items, StartOf&& start_of, EndOf&& end_of, Emit&& emit) {
    std::vector<std::size_t> by_start;
    std::vector<std::uint64_t> bounds;
    by_start.reserve(items.size());
    bounds.reserve(items.size() * 2);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Reversed intervals are skipped.
        if (end_of(items[i]) < start_of(items[i])) continue;
        by_start.push_back(i);
        bounds.push_back(start_of(items[i]));
        // The bound after an interval is end + 1 in 64 bits, so an interval ending at 0xFFFFFFFF
        // does not wrap to 0.
        bounds.push_back(std::uint64_t{end_of(items[i])} + 1);
    }
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::size_t a, std::size_t b) { return start_of(items[a]) < start_of(items[b]); });
    // The sorted distinct bounds cut the codes into segments from bounds[b] to bounds[b+1] - 1,
    // over each of which the set of open intervals does not change.
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<std::size_t> open;  // min-heap of item indices
    // With greater, the heap top is the smallest index, that is the earliest defined interval.
    const auto later = std::greater<std::size_t>();
    std::size_t next = 0;
    std::optional<std::size_t> pending;
    std::uint64_t pending_start = 0;
    std::uint64_t pending_end = 0;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        const std::uint64_t here = bounds[b];
        // Every start is a bound, so each interval enters the heap exactly when the sweep reaches
        // its start.
        while (next < by_start.size() && start_of(items[by_start[next]]) == here) {
            open.push_back(by_start[next++]);
            std::push_heap(open.begin(), open.end(), later);
        }
        // Closed intervals are removed only when they reach the top; a buried one cannot be the
        // winner, and each interval costs one push and at most one pop.
        while (!open.empty() && end_of(items[open.front()]) < here) {
            std::pop_heap(open.begin(), open.end(), later);
            open.pop_back();
        }
        // A gap covered by no interval emits nothing; pending stays, and the gap keeps it from
        // joining the next piece.
        if (open.empty()) continue;
        const std::size_t winner = open.front();
        const std::uint64_t piece_end = bounds[b + 1] - 1;
        // Example: A = [0,10] defined first and B = [5,20] give bounds 0, 5, 11, 21; segments
        // [0,4] and [5,10] both go to A and join into [0,10], then [11,20] goes to B.
        if (pending && *pending == winner && pending_end + 1 == here) {
            pending_end = piece_end;
            continue;
        }
        if (pending)
            emit(static_cast<std::uint32_t>(pending_start), static_cast<std::uint32_t>(pending_end), *pending);
        pending = winner;
        pending_start = here;
        pending_end = piece_end;
    }
    if (pending) emit(static_cast<std::uint32_t>(pending_start), static_cast<std::uint32_t>(pending_end), *pending);
}

// A piece of a range that no earlier range claims, from code `start` to
// `end`: `cid` is the CID of `start` (a cidrange piece counts up from it, a
// notdef piece maps every code to it).
struct RangePiece {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t cid = 0;
};

template <typename Piece>
const Piece* find_piece(const std::vector<Piece>& pieces, std::uint32_t code) {
    auto it = std::upper_bound(pieces.begin(), pieces.end(), code,
                               [](std::uint32_t value, const Piece& piece) { return value < piece.start; });
    if (it == pieces.begin()) return nullptr;
    --it;
    return code <= it->end ? &*it : nullptr;
}

}  // namespace

// --- Tables ----------------------------------------------------------------

CmapCharTable CmapCharTable::from_definitions(std::vector<CmapChar> entries) {
    // Stable, so that among equal codes the later definition stays last.
    std::stable_sort(entries.begin(), entries.end(), [](const CmapChar& a, const CmapChar& b) {
        return std::pair(a.bytes, a.code) < std::pair(b.bytes, b.code);
    });
    CmapCharTable table;
    table.entries_.reserve(entries.size());
    // Equal keys are adjacent after the sort and each overwrites the one before, so the last
    // definition of a code wins and the table stays sorted and unique, as find needs.
    for (const CmapChar& entry : entries) {
        if (!table.entries_.empty() && table.entries_.back().bytes == entry.bytes &&
            table.entries_.back().code == entry.code)
            table.entries_.back() = entry;
        else
            table.entries_.push_back(entry);
    }
    return table;
}

std::optional<std::uint16_t> CmapCharTable::find(std::uint8_t bytes, std::uint32_t code) const {
    // Binary search on (byte length, code): the same value under another length is another code.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), std::pair(bytes, code),
                               [](const CmapChar& entry, const std::pair<std::uint8_t, std::uint32_t>& key) {
                                   return std::pair(entry.bytes, entry.code) < key;
                               });
    if (it == entries_.end() || it->bytes != bytes || it->code != code) return std::nullopt;
    return it->cid;
}

// Merges two sorted, unique tables; for a code defined in both, the own entry is kept and the base
// entry dropped.
void CmapCharTable::inherit(const CmapCharTable& base) {
    std::vector<CmapChar> merged;
    merged.reserve(entries_.size() + base.entries_.size());
    auto key = [](const CmapChar& entry) { return std::pair(entry.bytes, entry.code); };
    auto own = entries_.begin();
    auto inherited = base.entries_.begin();
    while (own != entries_.end() || inherited != base.entries_.end()) {
        if (inherited == base.entries_.end() || (own != entries_.end() && key(*own) < key(*inherited))) {
            merged.push_back(*own++);
        } else if (own == entries_.end() || key(*inherited) < key(*own)) {
            merged.push_back(*inherited++);
        } else {
            merged.push_back(*own++);
            ++inherited;
        }
    }
    entries_ = std::move(merged);
}

void ParsedCmap::inherit(const ParsedCmap& base) {
    // Code spaces are pooled and deduplicated; their order no longer matters, because Tables only
    // uses their coverage.
    code_spaces.insert(code_spaces.end(), base.code_spaces.begin(), base.code_spaces.end());
    std::sort(code_spaces.begin(), code_spaces.end());
    code_spaces.erase(std::unique(code_spaces.begin(), code_spaces.end()), code_spaces.end());
    chars.inherit(base.chars);
    notdef_chars.inherit(base.notdef_chars);
    // Base ranges go after the own ones, so the first-wins flattening lets the own text override
    // its base.
    ranges.insert(ranges.end(), base.ranges.begin(), base.ranges.end());
    notdef_ranges.insert(notdef_ranges.end(), base.notdef_ranges.begin(), base.notdef_ranges.end());
}

ParsedCmap identity_parsed_cmap() {
    ParsedCmap cmap;
    // One two-byte space, and one range that maps each code to the CID of the same value.
    cmap.code_spaces.push_back({2, 0x0000, 0xFFFF});
    cmap.ranges.push_back({2, 0x0000, 0xFFFF, 0});
    return cmap;
}

// --- Decoder ---------------------------------------------------------------

// A parsed CMap with the lookup structures built from it once: per code
// length, the code spaces merged and the ranges flattened into disjoint
// pieces in which the first definition of each code wins.
struct CmapDecoder::Tables {
    ParsedCmap cmap;
    // Indexed by code length 1 to 4; slot 0 stays empty.
    std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 5> spaces;
    std::array<std::vector<RangePiece>, 5> ranges;
    std::array<std::vector<RangePiece>, 5> notdef_ranges;

    explicit Tables(ParsedCmap parsed) : cmap(std::move(parsed)) {
        auto start_of = [](const auto& item) { return item.start; };
        auto end_of = [](const auto& item) { return item.end; };
        for (std::uint8_t length = 1; length <= 4; ++length) {
            // Keeps list order, so definition order within one length reaches the flattening.
            auto of_length = [length](const auto& list) {
                std::remove_cvref_t<decltype(list)> selected;
                for (const auto& item : list)
                    if (item.bytes == length) selected.push_back(item);
                return selected;
            };
            const auto length_spaces = of_length(cmap.code_spaces);
            // Code spaces only need coverage, so the winning index is ignored and overlapping
            // spaces become disjoint sorted intervals.
            flatten_first_wins(length_spaces, start_of, end_of, [&](std::uint32_t s, std::uint32_t e, std::size_t) {
                spaces[length].emplace_back(s, e);
            });
            const auto length_ranges = of_length(cmap.ranges);
            // Example: a range <0010> <0020> with CID 100, whose first five codes an earlier range
            // claims, yields a piece from 0x15 with CID 105.
            flatten_first_wins(length_ranges, start_of, end_of, [&](std::uint32_t s, std::uint32_t e, std::size_t i) {
                const CmapCidRange& range = length_ranges[i];
                // Wraps like the CID arithmetic of an unchecked range would;
                // parsed ranges never get there.
                ranges[length].push_back({s, e, static_cast<std::uint16_t>(range.first_cid + (s - range.start))});
            });
            const auto length_notdef_ranges = of_length(cmap.notdef_ranges);
            flatten_first_wins(length_notdef_ranges, start_of, end_of,
                               [&](std::uint32_t s, std::uint32_t e, std::size_t i) {
                                   notdef_ranges[length].push_back({s, e, length_notdef_ranges[i].cid});
                               });
        }
    }

    // The length of the code at the front of `bytes`, shortest code space
    // first; 0 when none matches.
    std::size_t code_length(std::string_view bytes) const {
        // Example: with a one-byte space 00 to 80 and a two-byte space 8140 to FEFE, byte 0x41 is
        // a one-byte code, while 0x81 0x40 fails the one-byte test and matches as two bytes. A
        // longer space that overlaps a matching shorter one is never chosen.
        for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
            const auto& list = spaces[length];
            if (list.empty()) continue;
            const std::uint32_t value = big_endian(bytes.substr(0, length));
            auto it = std::upper_bound(list.begin(), list.end(), value,
                                       [](std::uint32_t v, const auto& space) { return v < space.first; });
            if (it != list.begin() && value <= std::prev(it)->second) return length;
        }
        return 0;
    }

    std::optional<std::uint16_t> cid(std::uint8_t length, std::uint32_t code) const {
        // Mappings come before fallbacks: a cidchar entry beats any range, and notdef entries
        // apply only to codes no CID mapping covers. Within a range piece the CID counts up: a
        // piece from 0x20 with CID 50 gives code 0x23 CID 53.
        if (auto found = cmap.chars.find(length, code)) return found;
        if (const RangePiece* piece = find_piece(ranges[length], code))
            return static_cast<std::uint16_t>(piece->cid + (code - piece->start));
        if (auto found = cmap.notdef_chars.find(length, code)) return found;
        if (const RangePiece* piece = find_piece(notdef_ranges[length], code)) return piece->cid;
        return std::nullopt;
    }
};

CmapDecoder CmapDecoder::identity_bytes() {
    CmapDecoder decoder;
    decoder.kind_ = Kind::IdentityBytes;
    return decoder;
}

CmapDecoder CmapDecoder::parsed(ParsedCmap cmap) {
    CmapDecoder decoder;
    decoder.kind_ = Kind::Parsed;
    // The tables are built once and shared read-only by copies of the decoder.
    decoder.tables_ = std::make_shared<const Tables>(std::move(cmap));
    return decoder;
}

const ParsedCmap* CmapDecoder::parsed_cmap() const {
    return kind_ == Kind::Parsed && tables_ ? &tables_->cmap : nullptr;
}

std::optional<std::vector<std::string>> CmapDecoder::codes(std::string_view bytes) const {
    std::vector<std::string> out;
    switch (kind_) {
        case Kind::Unavailable:
            return std::nullopt;
        case Kind::IdentityBytes:
            out.reserve(bytes.size() / 2);
            // Identity splits into two-byte codes; a trailing odd byte yields no code.
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) out.emplace_back(bytes.substr(i, 2));
            return out;
        case Kind::Parsed:
            break;
    }
    // Each code's length comes from the code spaces at its position; a position that starts no
    // code fails the whole string.
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = tables_->code_length(bytes.substr(i));
        if (length == 0) return std::nullopt;
        out.emplace_back(bytes.substr(i, length));
        i += length;
    }
    return out;
}

std::optional<std::vector<std::uint16_t>> CmapDecoder::decode(std::string_view bytes) const {
    std::vector<std::uint16_t> out;
    switch (kind_) {
        case Kind::Unavailable:
            return std::nullopt;
        case Kind::IdentityBytes:
            out.reserve((bytes.size() + 1) / 2);
            // Here a trailing odd byte still decodes, as its own value: bytes 01 02 03 give 0x0102
            // and 0x0003.
            for (std::size_t i = 0; i < bytes.size(); i += 2)
                out.push_back(static_cast<std::uint16_t>(big_endian(bytes.substr(i, 2))));
            return out;
        case Kind::Parsed:
            break;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = tables_->code_length(bytes.substr(i));
        if (length == 0) return std::nullopt;
        const auto cid = tables_->cid(static_cast<std::uint8_t>(length), big_endian(bytes.substr(i, length)));
        // A code inside a code space that has neither a mapping nor a notdef fallback fails the
        // whole string.
        if (!cid) return std::nullopt;
        out.push_back(*cid);
        i += length;
    }
    return out;
}

// --- Reading CMap text -----------------------------------------------------

std::vector<std::string_view> cmap_tokens(std::string_view bytes) {
    std::vector<std::string_view> out;
    CmapTokenizer tokens(bytes);
    while (auto token = tokens.next()) out.push_back(*token);
    return out;
}

std::optional<std::string> parse_cmap_bytes(std::string_view token) {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>') return std::nullopt;
    const std::string_view digits = token.substr(1, token.size() - 2);
    // An even number of hex digits with nothing else between the brackets: <4142> gives two bytes,
    // 0x41 and 0x42, and <> an empty string.
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex_value(digits[i]);
        const int low = hex_value(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

std::optional<CmapCode> parse_cmap_code(std::string_view token) {
    // Two to eight hex digits, an even count, give a code of one to four bytes: <8140> is a
    // two-byte code with value 0x8140.
    if (token.size() < 4 || token.size() > 10 || token.size() % 2 != 0 || token.front() != '<' ||
        token.back() != '>')
        return std::nullopt;
    const std::string_view digits = token.substr(1, token.size() - 2);
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = hex_value(c);
        if (digit < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return CmapCode{static_cast<std::uint8_t>(digits.size() / 2), value};
}

std::optional<std::uint32_t> parse_cmap_integer(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Unlike the saturating reader, too large a value gives nothing; checking after each digit
        // keeps the 64-bit sum from overflowing.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view bytes, std::set<std::string>& active_names,
                                                std::size_t depth) {
    // Bounds a long chain of predefined bases; a level past the bound gives nothing, and its
    // caller goes on without that base.
    if (depth > kMaxCmapBaseDepth) return std::nullopt;
    OwnCmap own = parse_own_text(bytes);
    ParsedCmap cmap = std::move(own.cmap);
    if (own.base) {
        const std::string_view name = *own.base;
        // Identity bases are built in and need no text.
        if (is_identity_name(name)) {
            cmap.inherit(identity_parsed_cmap());
        } else {
            // active_names holds the base names on the current chain. Meeting one again is a cycle
            // and makes this level give nothing, so its caller keeps its own text without that
            // base; a base that is not predefined or does not parse is skipped the same way.
            const auto [position, inserted] = active_names.emplace(name);
            if (!inserted) return std::nullopt;
            if (const auto text = predefined_cmaps::get(name)) {
                if (const auto base = parse_cmap_with_bases(*text, active_names, depth + 1)) cmap.inherit(*base);
            }
            active_names.erase(position);
        }
    }
    // A CMap that ParsedCmap::empty reports empty, base included, is treated as absent.
    if (cmap.empty()) return std::nullopt;
    return cmap;
}

std::optional<ParsedCmap> parse_cmap(std::string_view bytes) {
    std::set<std::string> active_names;
    return parse_cmap_with_bases(bytes, active_names, 0);
}

std::optional<std::string> cmap_usecmap_name(std::string_view bytes) {
    UsecmapTracker usecmap;
    CmapTokenizer tokens(bytes);
    // Scans tokens without regard to sections and stops at the first /Name usecmap pair.
    while (auto token = tokens.next()) {
        usecmap(*token);
        if (usecmap.name()) return std::string(*usecmap.name());
    }
    return std::nullopt;
}

std::optional<std::int64_t> cmap_content_wmode(std::string_view bytes) {
    CmapTokenizer tokens(bytes);
    while (auto token = tokens.next()) {
        // Only the first /WMode counts: /WMode 1 def gives 1, while a value that is not an integer
        // gives nothing, even if another /WMode follows.
        if (*token != "/WMode") continue;
        const auto value = tokens.next();
        return value ? signed_integer(*value) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> cmap_maximal_cid(std::string_view bytes) {
    std::optional<std::uint32_t> maximum;
    // Saturating integers are used so that CIDs the parser would drop still count.
    auto note = [&](std::uint32_t cid) { maximum = std::max(maximum.value_or(0), cid); };
    walk_cmap(bytes, [](std::string_view) {}, [&](Section section, const std::array<std::string_view, 3>& entry) {
        switch (section) {
            case Section::CodeSpace:
                return;
            case Section::CidChar:
            case Section::NotDefChar:
                if (const auto cid = saturating_cmap_integer(entry[1])) note(*cid);
                return;
            case Section::NotDefRange:
                if (const auto cid = saturating_cmap_integer(entry[2])) note(*cid);
                return;
            case Section::CidRange: {
                const auto first = saturating_cmap_integer(entry[2]);
                if (!first) return;
                const auto low = parse_cmap_code(entry[0]);
                const auto high = parse_cmap_code(entry[1]);
                // A range ends at first + (high - low): <00> <FF> 65400 gives 65655. When the
                // codes do not parse or are reversed, the first CID alone counts.
                std::uint64_t last = *first;
                if (low && high && high->value >= low->value) last += high->value - low->value;
                note(static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(last, std::numeric_limits<std::uint32_t>::max())));
                return;
            }
        }
    });
    // Nothing when the text has no CID entries.
    return maximum;
}

std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view bytes) {
    // The outer optional says the key was seen, the inner one that its value parsed; only the
    // first occurrence of each key is used, even when its value fails.
    std::optional<std::optional<std::string>> registry;
    std::optional<std::optional<std::string>> ordering;
    std::optional<std::optional<std::int64_t>> supplement;
    CmapTokenizer tokens(bytes);
    std::optional<std::string_view> token = tokens.next();
    while (token && !(registry && ordering && supplement)) {
        const std::string_view key = *token;
        token = tokens.next();
        if (!token) break;
        if (key == "/Registry" && !registry) {
            registry = string_operand(*token);
        } else if (key == "/Ordering" && !ordering) {
            ordering = string_operand(*token);
        } else if (key == "/Supplement" && !supplement) {
            supplement = signed_integer(*token);
        } else {
            // Not a key: the token just read is tried as the next key.
            continue;
        }
        token = tokens.next();
    }
    // Registry and Ordering must both be strings; a missing or non-integer Supplement is left
    // unknown.
    if (!registry || !*registry || !ordering || !*ordering) return std::nullopt;
    return CidSystemInfo{std::move(**registry), std::move(**ordering), supplement ? *supplement : std::nullopt};
}

bool is_pdfa_2_3_predefined_cmap(std::string_view name) {
    // ISO 32000-1:2008, Table 118, in its order: Chinese (Simplified),
    // Chinese (Traditional), Japanese, Korean, generic.
    static constexpr std::array<std::string_view, 61> kNames{
        "GB-EUC-H",       "GB-EUC-V",       "GBpc-EUC-H",       "GBpc-EUC-V",       "GBK-EUC-H",
        "GBK-EUC-V",      "GBKp-EUC-H",     "GBKp-EUC-V",       "GBK2K-H",          "GBK2K-V",
        "UniGB-UCS2-H",   "UniGB-UCS2-V",   "UniGB-UTF16-H",    "UniGB-UTF16-V",    "B5pc-H",
        "B5pc-V",         "HKscs-B5-H",     "HKscs-B5-V",       "ETen-B5-H",        "ETen-B5-V",
        "ETenms-B5-H",    "ETenms-B5-V",    "CNS-EUC-H",        "CNS-EUC-V",        "UniCNS-UCS2-H",
        "UniCNS-UCS2-V",  "UniCNS-UTF16-H", "UniCNS-UTF16-V",   "83pv-RKSJ-H",      "90ms-RKSJ-H",
        "90ms-RKSJ-V",    "90msp-RKSJ-H",   "90msp-RKSJ-V",     "90pv-RKSJ-H",      "Add-RKSJ-H",
        "Add-RKSJ-V",     "EUC-H",          "EUC-V",            "Ext-RKSJ-H",       "Ext-RKSJ-V",
        "H",              "V",              "UniJIS-UCS2-H",    "UniJIS-UCS2-V",    "UniJIS-UCS2-HW-H",
        "UniJIS-UCS2-HW-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V", "KSC-EUC-H",        "KSC-EUC-V",
        "KSCms-UHC-H",    "KSCms-UHC-V",    "KSCms-UHC-HW-H",   "KSCms-UHC-HW-V",   "KSCpc-EUC-H",
        "UniKS-UCS2-H",   "UniKS-UCS2-V",   "UniKS-UTF16-H",    "UniKS-UTF16-V",    "Identity-H",
        "Identity-V",
    };
    // Exact, case-sensitive match on the name without its '/'.
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// --- CMaps in a document ---------------------------------------------------

PdfResult<std::string> decode_cmap_stream(const pdf::Document& document, const pdf::Stream& stream,
                                          const SafetyLimits& limits) {
    const std::size_t limit = limits.max_decoded_stream_size;
    auto decoded = document.decode_stream(stream, limit);
    if (decoded) return std::move(*decoded);
    // A filter the object model cannot undo (or broken data) still leaves
    // the stored text, which a CMap written without filters is anyway.
    if (decoded.error().kind != pdf::ErrorKind::DecodeLimit && stream.data.size() <= limit)
        return std::string(stream.data);
    // Decoding that passes the limit, or stored data larger than it, fails with the font decode
    // limit.
    return std::unexpected(PdfError(PdfError::FontDecodeLimit{limit}));
}

PdfResult<CmapDecoder> resolve_cmap_decoder(const pdf::Document& document, const pdf::Object& encoding,
                                            const SafetyLimits& limits) {
    auto resolved = resolve_optional(document, encoding, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    const pdf::Object* value = *resolved;
    // A missing encoding, an unknown name or another kind of object gives an unavailable decoder,
    // not an error; only resolution and stream decoding report errors.
    if (!value) return CmapDecoder::unavailable();
    if (const pdf::Name* name = value->as_name()) {
        if (is_identity_name(name->bytes)) return CmapDecoder::identity_bytes();
        const auto text = predefined_cmaps::get(name->bytes);
        if (!text) return CmapDecoder::unavailable();
        auto parsed = parse_cmap(*text);
        return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
    }
    if (const pdf::Stream* stream = value->as_stream()) {
        auto data = decode_cmap_stream(document, *stream, limits);
        if (!data) return std::unexpected(data.error());
        {
            // A stream that only says it uses Identity-H or Identity-V gets the identity decoder
            // directly, instead of tables for the full 65,536-code range.
            const OwnCmap own = parse_own_text(*data);
            if (own.base && is_identity_name(*own.base) && adds_nothing_to_identity(own.cmap))
                return CmapDecoder::identity_bytes();
        }
        auto parsed = parse_cmap(*data);
        return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
    }
    return CmapDecoder::unavailable();
}

PdfResult<std::optional<std::string>> resolved_cmap_reference_name(const pdf::Document& document,
                                                                   const pdf::Dictionary& stream_dictionary,
                                                                   const SafetyLimits& limits) {
    auto entry = present_entry(document, stream_dictionary, "UseCMap", limits.max_reference_depth);
    if (!entry) return std::unexpected(entry.error());
    const pdf::Object* value = *entry;
    if (!value) return std::optional<std::string>{};
    // /UseCMap may be a name, or a CMap stream whose /CMapName then counts; anything else, or
    // nothing, gives no name.
    if (const pdf::Name* name = value->as_name()) return std::optional<std::string>(name->bytes);
    if (const pdf::Stream* stream = value->as_stream())
        return resolved_name(document, stream->dict, "CMapName", limits.max_reference_depth);
    return std::optional<std::string>{};
}

std::string cmap_wmode_mismatch_text(std::int64_t text_wmode, std::int64_t dictionary_wmode) {
    return "has embedded CMap WMode " + std::to_string(text_wmode) + " but dictionary /WMode " +
           std::to_string(dictionary_wmode);
}

std::string oversized_cmap_cid_description(std::uint32_t object_number, std::uint16_t generation) {
    return "embedded CMap stream " + std::to_string(object_number) + " " + std::to_string(generation) +
           " contains a CID greater than 65,535";
}

PdfResult<EmbeddedCmapFindings> inspect_embedded_cmap(const pdf::Document& document, const pdf::Stream& stream,
                                                      const SafetyLimits& limits) {
    // Decodes with the same fallback to stored data that decoding for use has, then inspects the
    // text.
    auto data = decode_cmap_stream(document, stream, limits);
    if (!data) return std::unexpected(data.error());
    return inspect_embedded_cmap(document, stream.dict, *data, limits);
}

PdfResult<EmbeddedCmapFindings> inspect_embedded_cmap(const pdf::Document& document,
                                                      const pdf::Dictionary& stream_dictionary,
                                                      std::string_view data, const SafetyLimits& limits) {
    EmbeddedCmapFindings findings;
    auto dictionary_name = resolved_cmap_reference_name(document, stream_dictionary, limits);
    if (!dictionary_name) return std::unexpected(dictionary_name.error());
    const auto text_name = cmap_usecmap_name(data);
    // Both the dictionary's /UseCMap and the text's usecmap must name a listed predefined CMap; a
    // referenced stream without /CMapName gives no name and is not flagged.
    findings.invalid_reference = (*dictionary_name && !is_pdfa_2_3_predefined_cmap(**dictionary_name)) ||
                                 (text_name && !is_pdfa_2_3_predefined_cmap(*text_name));

    const auto maximum = cmap_maximal_cid(data);
    findings.cid_over_limit = maximum && *maximum > kMaxCid;

    auto dictionary_wmode = resolved_integer(document, stream_dictionary, "WMode", limits.max_reference_depth);
    if (!dictionary_wmode) return std::unexpected(dictionary_wmode.error());
    // Both sides default to 0: a text with /WMode 1 and no dictionary entry gives "has embedded
    // CMap WMode 1 but dictionary /WMode 0".
    const std::int64_t written = cmap_content_wmode(data).value_or(0);
    const std::int64_t declared = dictionary_wmode->value_or(0);
    if (written != declared) findings.wmode_mismatch_text = cmap_wmode_mismatch_text(written, declared);
    return findings;
}

PdfResult<std::vector<RuleFailure>> inspect_all_embedded_cmap_cids(const pdf::Document& document,
                                                                   const SafetyLimits& limits) {
    std::vector<RuleFailure> failures;
    // Every stream object whose own dictionary has a /CMapName key is taken as a CMap; the first
    // such stream that cannot be decoded ends the scan with its error.
    for (const auto& [id, object] : document.objects()) {
        const pdf::Stream* stream = object.as_stream();
        if (!stream || !stream->dict.contains("CMapName")) continue;
        auto data = decode_cmap_stream(document, *stream, limits);
        if (!data) return std::unexpected(data.error());
        const auto maximum = cmap_maximal_cid(*data);
        if (maximum && *maximum > kMaxCid)
            failures.push_back({PdfObjectId::from(id), oversized_cmap_cid_description(id.number, id.generation)});
    }
    return failures;
}

}  // namespace tarn
