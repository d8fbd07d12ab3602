/*
 * Reads PDF values straight from raw bytes with one cursor, in two ways. parse_value builds a
 * RawValue tree of strings, names, numbers, arrays and dictionaries. visit_value walks the same
 * grammar and reports events to a RawValueVisitor, reading strings and names through LengthOnly so
 * their bytes are never kept. Both share the cursor `position`, the node counter `nodes`, and the
 * depth and node limits set at construction: for_index takes them from the safety limits, bounded
 * from fixed constants. The number, string and name readers are shared by both paths, so both
 * accept the same input. A failed value returns nothing or false and leaves the cursor where
 * reading stopped.
 */
#include "tarn/scan/raw_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "tarn/scan/raw_lexer.hpp"

#include "pdf/lexer.hpp"

namespace tarn {

namespace {

// This is the largest signed 128-bit value, made by shifting the all-ones unsigned value right by
// one. Integers of more than 18 digits saturate at it.
constexpr __int128 kInt128Max = static_cast<__int128>((~static_cast<unsigned __int128>(0)) >> 1);

constexpr bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Takes a string's or name's bytes as `std::string` would, keeping only how
// many there were.
struct LengthOnly {
    // Lets the templated string and name readers run under visit_value without building bytes: it
    // only counts what would have been appended.
    std::size_t length = 0;
    void push_back(char) { ++length; }
    void append(const char*, std::size_t count) { length += count; }
    std::size_t size() const { return length; }
};


}  // namespace

// Only an Integer value yields a number; a Real or any other kind gives nothing.
std::optional<__int128> RawValue::integer() const {
    if (const auto* value = get_if<Integer>()) return value->value;
    return std::nullopt;
}

const RawValue* RawValue::dictionary_value(std::string_view key) const {
    const auto* dictionary = get_if<Dictionary>();
    if (dictionary == nullptr) return nullptr;
    // The search runs from the back, so when a key is duplicated the last entry read wins.
    for (auto it = dictionary->entries.rbegin(); it != dictionary->entries.rend(); ++it) {
        if (it->first == key) return &it->second;
    }
    return nullptr;
}

// The start position is clamped to the input and the depth limit to kDepthCeiling, so no caller
// can raise the depth past that ceiling.
RawParser::RawParser(std::string_view bytes, std::size_t position, std::size_t maximum_depth,
                     std::size_t maximum_nodes)
    : bytes(bytes),
      position(std::min(position, bytes.size())),
      maximum_depth(std::min(maximum_depth, kDepthCeiling)),
      maximum_nodes(maximum_nodes) {}

RawParser RawParser::for_index(std::string_view bytes, std::size_t position, const SafetyLimits& limits) {
    // The node limit is at least kMinimumIndexNodes, so a small max_object_count still leaves room
    // to read an index.
    return RawParser(bytes, position, limits.max_reference_depth,
                     std::max(limits.max_object_count, kMinimumIndexNodes));
}

RawParser RawParser::bounded(std::string_view bytes, std::size_t position) {
    return RawParser(bytes, position, kBoundedDepth, kBoundedNodes);
}

void RawParser::skip_whitespace_and_comments() {
    while (position < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[position]);
        if (is_pdf_whitespace(byte)) {
            ++position;
        } else if (byte == '%') {
            while (position < bytes.size() && bytes[position] != '\n' && bytes[position] != '\r') ++position;
        } else {
            return;
        }
    }
}

std::optional<RawValue> RawParser::parse_value(std::size_t depth) {
    // Limits are tested before anything is consumed, so at a limit the cursor stays put and the
    // value fails. Every value counts one node, and `nodes` only grows, so the node limit covers
    // all values read through one parser.
    if (depth > maximum_depth || nodes >= maximum_nodes) return std::nullopt;
    skip_whitespace_and_comments();
    if (position >= bytes.size()) return std::nullopt;
    ++nodes;
    const auto byte = static_cast<unsigned char>(bytes[position]);
    switch (byte) {
        case '(':
            return parse_literal_string();
        case '/':
            return parse_name();
        case '[':
            return parse_array(depth);
        case '<':
            // A single '<' opens a hex string; "<<" opens a dictionary.
            if (position + 1 < bytes.size() && bytes[position + 1] == '<') return parse_dictionary(depth);
            return parse_hex_string();
        case '+':
        case '-':
        case '.':
            return parse_number();
        default:
            break;
    }
    if (is_digit(byte)) return parse_number();
    // Keywords must be bounded, so "trueish" is not a boolean; it falls through to skip_other as
    // one Other token.
    if (bounded_keyword_at(bytes, position, "true")) {
        position += 4;
        return RawValue(RawValue::Boolean{true});
    }
    if (bounded_keyword_at(bytes, position, "false")) {
        position += 5;
        return RawValue(RawValue::Boolean{false});
    }
    if (bounded_keyword_at(bytes, position, "null")) {
        position += 4;
        return RawValue(RawValue::Null{});
    }
    return skip_other();
}

RawValue RawParser::skip_other() {
    // Consumes a run of regular bytes, so "abc" or "+x" each become one Other value.
    const std::size_t start = position;
    while (position < bytes.size() && !is_pdf_boundary(static_cast<unsigned char>(bytes[position]))) ++position;
    // A delimiter the grammar does not expect here (")", ">", "]", "{", "}")
    // is a token of its own; consuming it keeps every loop moving.
    if (position == start) ++position;
    return RawValue(RawValue::Other{});
}

std::optional<RawValue> RawParser::parse_number() {
    const NumberToken token = read_number();
    switch (token.kind) {
    case NumberToken::Kind::Integer: return RawValue(RawValue::Integer{token.integer});
    case NumberToken::Kind::Real: return RawValue(RawValue::Real{token.real});
    case NumberToken::Kind::Reference: return RawValue(RawValue::Reference{});
    case NumberToken::Kind::Other: break;
    }
    return RawValue(RawValue::Other{});
}

RawParser::NumberToken RawParser::read_number() {
    using Kind = NumberToken::Kind;
    const std::size_t start = position;
    std::size_t i = position;
    bool negative = false;
    // The sign is optional. from_chars later receives only a "-", never a "+".
    if (bytes[i] == '+' || bytes[i] == '-') {
        negative = bytes[i] == '-';
        ++i;
    }
    const std::size_t digits_start = i;
    std::size_t digits = 0;
    // `point` admits one '.' into the run. A second '.' ends the token, so "1.2.3" reads as 1.2
    // and leaves ".3" for the next value.
    bool point = false;
    bool integral_nonzero = false;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (is_digit(byte)) {
            ++digits;
            // integral_nonzero records a nonzero digit before the point. It decides below whether
            // an out-of-range real overflowed or underflowed.
            if (!point && byte != '0') integral_nonzero = true;
        } else if (byte == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++i;
    }
    // A sign or point with no digit, such as "-" or "+.", is skipped as one run of regular bytes,
    // and a default token is returned.
    if (digits == 0) {
        skip_other();
        return {};
    }

    // With few enough digits, the mantissa is built as an integer and divided once by a tabled
    // power of ten. For "12.50", the mantissa is 1250 and `fraction` is 2.
    if (point && digits <= pdf::detail::kExactDecimalDigits) {
        // Exact: see `kExactPowersOfTen`.
        position = i;
        std::uint64_t mantissa = 0;
        std::size_t fraction = 0;
        bool after_point = false;
        for (std::size_t k = digits_start; k < i; ++k) {
            if (bytes[k] == '.') {
                after_point = true;
                continue;
            }
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(bytes[k] - '0');
            fraction += after_point ? 1 : 0;
        }
        const double value = static_cast<double>(mantissa) / pdf::detail::kExactPowersOfTen[fraction];
        return {Kind::Real, 0, negative ? -value : value};
    }
    if (point) {
        position = i;
        double value = 0;
        // from_chars takes a leading "-" but not "+".
        const char* first = bytes.data() + (negative ? start : digits_start);
        // The run up to i is already measured, so the end pointer from_chars reports is not
        // needed.
        const auto [end, error] = std::from_chars(first, bytes.data() + i, value);
        (void)end;
        if (error == std::errc::result_out_of_range) {
            // No exponent is written, so the value overflows only with a long
            // integral part; otherwise it is a nonzero value below the
            // smallest double. Either way it stays out of every range check.
            value = integral_nonzero ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::denorm_min();
            if (negative) value = -value;
        } else if (error != std::errc{}) {
            // Any other parse error leaves the value at 0.
            value = 0;
        }
        return {Kind::Real, 0, value};
    }

    // "N G R": white-space, a digit run, white-space and a bounded "R".
    std::size_t j = i;
    while (j < bytes.size() && is_pdf_whitespace(static_cast<unsigned char>(bytes[j]))) ++j;
    // Only an integer gets here, since reals have already returned. "12 0 R" moves the cursor past
    // "R" and gives a Reference with no numbers. "12 0" or "12 0 Rx" leaves the cursor right after
    // "12".
    if (j > i) {
        const std::size_t generation_start = j;
        while (j < bytes.size() && is_digit(static_cast<unsigned char>(bytes[j]))) ++j;
        if (j > generation_start) {
            const std::size_t generation_end = j;
            while (j < bytes.size() && is_pdf_whitespace(static_cast<unsigned char>(bytes[j]))) ++j;
            if (j > generation_end && bounded_keyword_at(bytes, j, "R")) {
                position = j + 1;
                return {Kind::Reference};
            }
        }
    }

    position = i;
    // Eighteen digits stay below 10^18, well inside 64 bits, so they are summed in 64 bits and
    // widened once.
    if (digits <= 18) {
        // Cannot overflow 64 bits, so no 128-bit arithmetic per digit.
        std::uint64_t small = 0;
        for (std::size_t k = digits_start; k < i; ++k) small = small * 10 + static_cast<std::uint64_t>(bytes[k] - '0');
        const auto value = static_cast<__int128>(small);
        return {Kind::Integer, negative ? -value : value};
    }
    __int128 value = 0;
    for (std::size_t k = digits_start; k < i; ++k) {
        const int digit = bytes[k] - '0';
        // Longer runs saturate: a 40-digit run stops at kInt128Max, and a minus sign gives its
        // negation.
        if (value > (kInt128Max - digit) / 10) {
            value = kInt128Max;
            break;
        }
        value = value * 10 + digit;
    }
    return {Kind::Integer, negative ? -value : value};
}

template <typename Out>
bool RawParser::read_literal_string(Out& out) {
    // `nesting` counts unescaped '(' inside the string. Each level counts against maximum_depth,
    // so deeply nested parentheses fail the way a deep array would.
    std::size_t nesting = 0;
    std::size_t i = position + 1;
    while (i < bytes.size()) {
        const char byte = bytes[i];
        if (byte == '\\') {
            ++i;
            // A backslash as the last byte of the input ends the loop, and the string fails as
            // unterminated.
            if (i >= bytes.size()) break;
            const char escaped = bytes[i];
            switch (escaped) {
                case 'n': out.push_back('\n'); ++i; break;
                case 'r': out.push_back('\r'); ++i; break;
                case 't': out.push_back('\t'); ++i; break;
                case 'b': out.push_back('\b'); ++i; break;
                case 'f': out.push_back('\f'); ++i; break;
                case '\r':
                    // A line continuation: the backslash and the marker vanish.
                    ++i;
                    if (i < bytes.size() && bytes[i] == '\n') ++i;
                    break;
                case '\n':
                    ++i;
                    break;
                default:
                    // Up to three octal digits form one byte, keeping the low eight bits: "\101"
                    // is 65, and "\777" (511) becomes 255.
                    if (escaped >= '0' && escaped <= '7') {
                        unsigned value = 0;
                        for (int n = 0; n < 3 && i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '7'; ++n, ++i)
                            value = value * 8 + static_cast<unsigned>(bytes[i] - '0');
                        out.push_back(static_cast<char>(value & 0xFF));
                    } else {
                        // "\(", "\)", "\\" and any other byte: the byte itself.
                        out.push_back(escaped);
                        ++i;
                    }
                    break;
            }
        } else if (byte == '(') {
            if (++nesting > maximum_depth) {
                // Leave the cursor where reading stopped, so callers see how
                // much a failed value cost.
                position = i;
                return false;
            }
            out.push_back('(');
            ++i;
        } else if (byte == ')') {
            ++i;
            // Only the ')' that closes the outermost level ends the string; inner ones are kept as
            // data.
            if (nesting == 0) {
                position = i;
                return true;
            }
            --nesting;
            out.push_back(')');
        } else if (byte == '\r') {
            // An unescaped CR, or CR LF, inside the string is stored as a single LF.
            out.push_back('\n');
            ++i;
            if (i < bytes.size() && bytes[i] == '\n') ++i;
        } else {
            // Other bytes are appended in one piece, up to the end that literal_string_run_end
            // gives.
            const std::size_t run = pdf::literal_string_run_end(bytes, i, true);
            out.append(bytes.data() + i, run - i);
            i = run;
        }
    }
    // If no closing ')' appears, the cursor moves to the end of the input and the string fails.
    position = bytes.size();
    return false;
}

std::optional<RawValue> RawParser::parse_literal_string() {
    std::string out;
    // decoded_length is the byte count after escapes are resolved.
    if (!read_literal_string(out)) return std::nullopt;
    RawValue::String string;
    string.decoded_length = out.size();
    string.bytes = std::move(out);
    return RawValue(std::move(string));
}

template <typename Out>
bool RawParser::read_hex_string(Out& out, RawValue::String& facts) {
    facts.is_hex = true;
    // `high` holds a pending first nibble, or -1 when none is pending.
    int high = -1;
    for (std::size_t i = position + 1; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '>') {
            // An odd digit count pads the last nibble with zero: "<ABC>" gives the two bytes 0xAB
            // and 0xC0.
            if (high >= 0) out.push_back(static_cast<char>(high << 4));
            facts.decoded_length = out.size();
            position = i + 1;
            return true;
        }
        if (is_pdf_whitespace(byte)) continue;
        // hex_count counts every non-white byte before the '>'. A byte that is not a hex digit is
        // read as nibble 0 and clears contains_only_hex.
        ++facts.hex_count;
        int nibble = pdf::hex_digit_value(byte);
        if (nibble < 0) {
            nibble = 0;
            facts.contains_only_hex = false;
        }
        if (high < 0) {
            high = nibble;
        } else {
            out.push_back(static_cast<char>((high << 4) | nibble));
            high = -1;
        }
    }
    // An unterminated hex string moves the cursor to the end, and its decoded_length is left
    // unset.
    position = bytes.size();
    return false;
}

std::optional<RawValue> RawParser::parse_hex_string() {
    RawValue::String string;
    std::string out;
    if (!read_hex_string(out, string)) return std::nullopt;
    string.bytes = std::move(out);
    return RawValue(std::move(string));
}

template <typename Out>
void RawParser::read_name(Out& out) {
    // Bytes that stand for themselves are appended a run at a time; only a
    // "#" escape breaks a run.
    std::size_t i = position + 1;
    std::size_t run = i;
    while (i < bytes.size() && !is_pdf_boundary(static_cast<unsigned char>(bytes[i]))) {
        // A "#" followed by two hex digits becomes one byte, so "/A#20B" yields three bytes. A "#"
        // without two hex digits after it stays as written.
        if (bytes[i] == '#' && i + 2 < bytes.size()) {
            const int high = pdf::hex_digit_value(static_cast<unsigned char>(bytes[i + 1]));
            const int low = pdf::hex_digit_value(static_cast<unsigned char>(bytes[i + 2]));
            if (high >= 0 && low >= 0) {
                out.append(bytes.data() + run, i - run);
                out.push_back(static_cast<char>((high << 4) | low));
                i += 3;
                run = i;
                continue;
            }
        }
        ++i;
    }
    out.append(bytes.data() + run, i - run);
    position = i;
}

RawValue RawParser::parse_name() {
    std::string out;
    read_name(out);
    return RawValue(RawValue::Name{std::move(out)});
}

std::optional<RawValue> RawParser::parse_array(std::size_t depth) {
    ++position;
    RawValue::Array array;
    // One allocation for the usual short array instead of one per doubling.
    array.items.reserve(4);
    while (true) {
        skip_whitespace_and_comments();
        if (position >= bytes.size()) return std::nullopt;
        if (bytes[position] == ']') {
            ++position;
            return RawValue(std::move(array));
        }
        auto item = parse_value(depth + 1);
        if (!item) return std::nullopt;
        array.items.push_back(std::move(*item));
    }
}

std::optional<RawValue> RawParser::parse_dictionary(std::size_t depth) {
    position += 2;
    RawValue::Dictionary dictionary;
    dictionary.entries.reserve(8);
    while (true) {
        skip_whitespace_and_comments();
        if (position >= bytes.size()) return std::nullopt;
        if (bytes[position] == '>' && position + 1 < bytes.size() && bytes[position + 1] == '>') {
            position += 2;
            return RawValue(std::move(dictionary));
        }
        // Keys must be names; anything else fails the whole dictionary. Because the key starts
        // with '/', a successful parse_value on it always yields a Name, which the std::get below
        // relies on.
        if (bytes[position] != '/') return std::nullopt;
        auto key = parse_value(depth + 1);
        if (!key) return std::nullopt;
        auto value = parse_value(depth + 1);
        if (!value) return std::nullopt;
        // Entries are appended in read order and duplicates are kept; dictionary_value picks the
        // last one.
        dictionary.entries.emplace_back(std::move(std::get<RawValue::Name>(key->kind).bytes), std::move(*value));
    }
}

[[gnu::flatten]] bool RawParser::visit_value(RawValueVisitor& visitor, std::size_t depth) {
    // The grammar, limits and cursor moves of `parse_value`, case by case.
    if (depth > maximum_depth || nodes >= maximum_nodes) return false;
    skip_whitespace_and_comments();
    if (position >= bytes.size()) return false;
    ++nodes;
    // Integers and reals reach the visitor with their values. References and tokens that are not
    // numbers reach it as other.
    const auto number = [&visitor](const NumberToken& token) {
        if (token.kind == NumberToken::Kind::Integer) visitor.integer(token.integer);
        else if (token.kind == NumberToken::Kind::Real) visitor.real(token.real);
        else visitor.other();
        return true;
    };
    const auto byte = static_cast<unsigned char>(bytes[position]);
    switch (byte) {
        case '(': {
            // LengthOnly keeps only the decoded length, so the visitor sees the string's facts
            // without its bytes.
            LengthOnly length;
            if (!read_literal_string(length)) return false;
            RawValue::String facts;
            facts.decoded_length = length.size();
            visitor.string(facts);
            return true;
        }
        case '/': {
            LengthOnly length;
            read_name(length);
            visitor.name(length.size());
            return true;
        }
        case '[':
            return visit_array(visitor, depth);
        case '<': {
            if (position + 1 < bytes.size() && bytes[position + 1] == '<') return visit_dictionary(visitor, depth);
            LengthOnly length;
            RawValue::String facts;
            if (!read_hex_string(length, facts)) return false;
            visitor.string(facts);
            return true;
        }
        case '+':
        case '-':
        case '.':
            return number(read_number());
        default:
            break;
    }
    if (is_digit(byte)) return number(read_number());
    // Booleans and null are all reported as other, whereas parse_value keeps them distinct.
    for (const std::string_view keyword : {"true", "false", "null"}) {
        if (bounded_keyword_at(bytes, position, keyword)) {
            position += keyword.size();
            visitor.other();
            return true;
        }
    }
    skip_other();
    visitor.other();
    return true;
}

bool RawParser::visit_array(RawValueVisitor& visitor, std::size_t depth) {
    ++position;
    visitor.begin_array();
    // The item count is passed to end_array once the closing ']' is read.
    std::size_t items = 0;
    while (true) {
        skip_whitespace_and_comments();
        if (position >= bytes.size()) return false;
        if (bytes[position] == ']') {
            ++position;
            visitor.end_array(items);
            return true;
        }
        if (!visit_value(visitor, depth + 1)) return false;
        ++items;
    }
}

bool RawParser::visit_dictionary(RawValueVisitor& visitor, std::size_t depth) {
    position += 2;
    visitor.begin_dictionary();
    while (true) {
        skip_whitespace_and_comments();
        if (position >= bytes.size()) return false;
        if (bytes[position] == '>' && position + 1 < bytes.size() && bytes[position + 1] == '>') {
            position += 2;
            visitor.end_dictionary();
            return true;
        }
        if (bytes[position] != '/') return false;
        // The key is a value of its own to `parse_value`: it counts against
        // the same depth and node limits.
        if (depth + 1 > maximum_depth || nodes >= maximum_nodes) return false;
        ++nodes;
        // key_ is one member buffer reused for every key, so its contents are overwritten when the
        // next key is read.
        key_.clear();
        read_name(key_);
        visitor.key(key_);
        // A failure inside a value returns at once, so the visitor gets no end_dictionary for this
        // dictionary.
        if (!visit_value(visitor, depth + 1)) return false;
    }
}

std::optional<std::string> trailer_id(const RawValue& trailer) {
    // Returns nothing when the trailer is not a dictionary, has no /ID, or /ID is not an array.
    const RawValue* id = trailer.dictionary_value("ID");
    if (id == nullptr) return std::nullopt;
    const auto* array = id->get_if<RawValue::Array>();
    if (array == nullptr) return std::nullopt;
    std::string bytes;
    // The string items' bytes are joined in order and other items are skipped. An array with no
    // strings therefore gives an empty string, not nothing.
    for (const auto& item : array->items) {
        if (const auto* string = item.get_if<RawValue::String>()) bytes += string->bytes;
    }
    return bytes;
}

}  // namespace tarn
