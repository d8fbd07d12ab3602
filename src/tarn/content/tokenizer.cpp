#include "tarn/content/tokenizer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pdf/lexer.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

namespace {

constexpr bool is_white(unsigned char c) { return pdf::is_pdf_whitespace(c); }
constexpr bool is_regular(unsigned char c) { return pdf::is_pdf_regular(c); }
constexpr bool is_white_or_delimiter(unsigned char c) {
    return pdf::is_pdf_whitespace(c) || pdf::is_pdf_delimiter(c);
}


// The limits a literal string, a name and a real are measured against.
constexpr std::size_t kMaxStringBytes = 65535;
constexpr std::size_t kMaxStringBytesPdfa2 = 32767;
constexpr std::size_t kMaxNameBytes = 127;
constexpr double kSmallestNormalReal = 1.175e-38;
constexpr double kMaxRealMagnitude = 32767.0;

// The lexer behind every scan of this file. It tells apart what the public
// token folds into `Other`, and whether a string was closed.
enum class Lex : std::uint8_t {
    Name, Bare, OpenArray, CloseArray, LiteralString, HexString, OpenDict, CloseDict, Stray
};

struct RawToken {
    Lex kind = Lex::Stray;
    std::size_t start = 0;
    std::size_t end = 0;
    bool closed = true;
};

[[gnu::always_inline]] inline std::size_t skip_white_and_comments(std::string_view bytes, std::size_t pos) {
    while (pos < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (is_white(c)) {
            ++pos;
        } else if (c == '%') {
            while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
        } else {
            break;
        }
    }
    return pos;
}

// Reads the token starting at `pos` (not white-space, inside the bytes).
[[gnu::always_inline]] inline RawToken lex_at(std::string_view bytes, std::size_t pos) {
    const std::size_t size = bytes.size();
    RawToken t;
    t.start = pos;
    switch (bytes[pos]) {
    case '/': {
        std::size_t end = pos + 1;
        while (end < size && is_regular(static_cast<unsigned char>(bytes[end]))) ++end;
        t.kind = Lex::Name;
        t.end = end;
        return t;
    }
    case '(': {
        // Nested parentheses count; a backslash protects the byte after it.
        std::size_t depth = 1;
        std::size_t p = pos + 1;
        while (p < size) {
            p = pdf::literal_string_run_end(bytes, p, false);
            if (p >= size) break;
            const char c = bytes[p];
            if (c == '\\') {
                p += 2;
                continue;
            }
            ++p;
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                break;
            }
        }
        t.kind = Lex::LiteralString;
        t.closed = depth == 0;
        t.end = std::min(p, size);
        return t;
    }
    case '<': {
        if (pos + 1 < size && bytes[pos + 1] == '<') {
            t.kind = Lex::OpenDict;
            t.end = pos + 2;
            return t;
        }
        const auto close = bytes.find('>', pos + 1);
        t.kind = Lex::HexString;
        t.closed = close != std::string_view::npos;
        t.end = t.closed ? close + 1 : size;
        return t;
    }
    case '>':
        if (pos + 1 < size && bytes[pos + 1] == '>') {
            t.kind = Lex::CloseDict;
            t.end = pos + 2;
            return t;
        }
        t.end = pos + 1;
        return t;
    case '[':
        t.kind = Lex::OpenArray;
        t.end = pos + 1;
        return t;
    case ']':
        t.kind = Lex::CloseArray;
        t.end = pos + 1;
        return t;
    case ')':
    case '{':
    case '}':
        t.end = pos + 1;
        return t;
    default: {
        std::size_t end = pos;
        while (end < size && is_regular(static_cast<unsigned char>(bytes[end]))) ++end;
        t.kind = Lex::Bare;
        t.end = end;
        return t;
    }
    }
}

[[gnu::always_inline]] inline std::optional<RawToken> next_raw(std::string_view bytes, std::size_t offset) {
    const std::size_t pos = skip_white_and_comments(bytes, offset);
    if (pos >= bytes.size()) return std::nullopt;
    return lex_at(bytes, pos);
}

// "." then 37 zeros and a digit (1e-38): the shortest real text whose
// nonzero value lies below the smallest normal float.
constexpr std::size_t kShortestUnderflowingReal = 39;

// PDF real syntax: an optional sign, digits with exactly one ".", at least
// one digit. Integers are not reals.
bool is_real_syntax(std::string_view text) {
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    bool dot = false;
    bool digit = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    return dot && digit;
}

// The value of a real token. A value too small for a double reads as 0 and
// one too large as infinite, as the decimal text means.
double real_value(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        const auto integer_part = text.substr(0, text.find('.'));
        const bool large = integer_part.find_first_not_of('0') != std::string_view::npos;
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc{}) {
        value = 0;
    }
    return negative ? -value : value;
}

// A float or double in plain decimal: the shortest digits that read back to
// the same value, never with an exponent ("40000", "0.00001", "inf").
template <typename Float>
std::string plain_decimal(Float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string out;
    if (!text.empty() && text[0] == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    auto exponent_text = text.substr(e + 1);
    if (!exponent_text.empty() && exponent_text[0] == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
    const long count = static_cast<long>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

RuleFailure finding(std::string_view location, std::string_view text) {
    std::string description(location);
    description += text;
    return RuleFailure{std::nullopt, std::move(description)};
}

void record_string_length(std::size_t length, std::string_view location, ContentExecutionSummary& summary) {
    if (length <= kMaxStringBytesPdfa2) return;
    auto failure = finding(location, " contains a string of " + std::to_string(length) + " bytes");
    if (length > kMaxStringBytes) summary.overlong_strings.push_back(failure);
    summary.overlong_strings_pdfa_2.push_back(std::move(failure));
}

void check_operand(const pdf::Object& operand, std::string_view location, ContentExecutionSummary& summary,
                   OperandStrings strings) {
    if (const auto* integer = operand.as_integer()) {
        if (*integer < std::numeric_limits<std::int32_t>::min() || *integer > std::numeric_limits<std::int32_t>::max())
            summary.out_of_range_integers.push_back(finding(
                location, " contains integer value " + std::to_string(*integer) + " outside the PDF/A range"));
    } else if (const auto* real = operand.as_real()) {
        if (!std::isfinite(*real) || std::fabs(*real) > kMaxRealMagnitude)
            summary.out_of_range_reals.push_back(
                finding(location, " contains real value " + plain_decimal(*real) + " outside the PDF/A-1 range"));
    } else if (const auto* string = operand.as_string()) {
        if (string->hex || strings == OperandStrings::All)
            record_string_length(string->bytes.size(), location, summary);
    }
}

// The identifier of the object a reference chain from `value` ends at.
// Only called once the chain is known to resolve.
std::optional<PdfObjectId> chain_target_id(const pdf::Document& model, const pdf::Object& value) {
    std::optional<PdfObjectId> id;
    const pdf::Object* current = &value;
    while (current != nullptr && current->is_reference()) {
        const auto& reference = *current->as_reference();
        id = PdfObjectId::from(reference);
        current = model.find(reference.id());
    }
    return id;
}

// The operators of the PDF 1.4 operator summary, in byte order for the
// binary search.

}  // namespace

std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t offset) {
    auto raw = next_raw(bytes, offset);
    if (!raw) return std::nullopt;
    ContentToken token;
    token.start = raw->start;
    token.end = raw->end;
    switch (raw->kind) {
    case Lex::Name:
        token.kind = ContentTokenKind::Name;
        token.text = bytes.substr(raw->start + 1, raw->end - raw->start - 1);
        break;
    case Lex::Bare:
        token.kind = ContentTokenKind::Bare;
        token.text = bytes.substr(raw->start, raw->end - raw->start);
        break;
    case Lex::OpenArray: token.kind = ContentTokenKind::OpenArray; break;
    case Lex::CloseArray: token.kind = ContentTokenKind::CloseArray; break;
    default: token.kind = ContentTokenKind::Other; break;
    }
    return token;
}

PdfResult<ContentBuffer> decode_content_stream_cached(const pdf::Document& model, const pdf::Stream& stream,
                                                      std::optional<PdfObjectId> id, ContentCache& cache,
                                                      std::size_t max_decoded_stream_size,
                                                      std::size_t max_total_decoded_content_size,
                                                      std::size_t& running_total) {
    if (id) {
        if (auto it = cache.buffers.find(*id); it != cache.buffers.end()) return it->second;
    }
    const auto too_large = [&] {
        return std::unexpected(PdfError(PdfError::ContentDecodeLimit{max_decoded_stream_size}));
    };
    auto decoded = model.decode_stream(stream, max_decoded_stream_size);
    std::string bytes;
    if (decoded) {
        bytes = std::move(*decoded);
    } else if (decoded.error().kind == pdf::ErrorKind::DecodeLimit || stream.data.size() > max_decoded_stream_size) {
        return too_large();
    } else {
        // Filters the object model cannot (or will not) decode still leave
        // the stored bytes for the syntax checks.
        bytes.assign(stream.data);
    }
    if (bytes.size() > max_decoded_stream_size) return too_large();
    // A released stream met again was counted the first time.
    const bool counted = id && cache.released.erase(*id) > 0;
    if (!counted) {
        if (bytes.size() > std::numeric_limits<std::size_t>::max() - running_total ||
            running_total + bytes.size() > max_total_decoded_content_size) {
            return std::unexpected(PdfError(PdfError::TotalContentDecodeLimit{max_total_decoded_content_size}));
        }
        running_total += bytes.size();
    }
    auto buffer = std::make_shared<const std::string>(std::move(bytes));
    if (id) cache.buffers.emplace(*id, buffer);
    return buffer;
}

void release_content_stream(ContentCache& cache, PdfObjectId id) {
    if (cache.buffers.erase(id) > 0) cache.released.insert(id);
}

PdfResult<void> check_content_streams(const pdf::Document& model, const pdf::Object& contents,
                                      ContentCache& cache, const SafetyLimits& limits,
                                      std::size_t& running_total, std::size_t depth) {
    // Walked with an explicit stack: the nesting is as deep as the file makes
    // it. Each indirect array is walked once; meeting it again only needs the
    // depth its subtree reaches (`heights`), since its streams are cached. An
    // array met again inside itself would nest without end, which is the
    // depth error the walk would reach anyway.
    struct Frame {
        const pdf::Array* array = nullptr;
        std::optional<PdfObjectId> id;
        std::size_t level = 0;
        std::size_t next = 0;
        std::size_t height = 0;  // levels below this array reached so far
    };
    const std::size_t max_depth = limits.max_reference_depth;
    const auto too_deep = [&] { return std::unexpected(PdfError(PdfError::ReferenceDepth{max_depth})); };
    std::vector<Frame> stack;
    std::map<PdfObjectId, std::size_t> heights;
    std::set<PdfObjectId> open;

    // The height of a value handled at once, or nothing when an array was
    // pushed to be walked.
    const auto visit = [&](const pdf::Object& value, std::size_t level) -> PdfResult<std::optional<std::size_t>> {
        if (level > max_depth) return too_deep();
        TARN_TRY(const pdf::Object* resolved, resolve_optional(model, value, max_depth));
        if (resolved == nullptr) return std::optional<std::size_t>(0);
        const auto id = chain_target_id(model, value);
        if (const auto* stream = resolved->as_stream()) {
            TARN_TRY_VOID(decode_content_stream_cached(model, *stream, id, cache, limits.max_decoded_stream_size,
                                                       limits.max_total_decoded_content_size, running_total));
            return std::optional<std::size_t>(0);
        }
        const auto* array = resolved->as_array();
        if (array == nullptr) return std::optional<std::size_t>(0);
        if (id) {
            if (auto it = heights.find(*id); it != heights.end()) {
                if (it->second > max_depth - level) return too_deep();
                return std::optional<std::size_t>(it->second);
            }
            if (!open.insert(*id).second) return too_deep();
        }
        stack.push_back(Frame{array, id, level});
        return std::optional<std::size_t>();
    };

    TARN_TRY_VOID(visit(contents, depth));
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.array->size()) {
            const pdf::Object& element = (*top.array)[top.next++];
            const std::size_t level = top.level + 1;
            TARN_TRY(auto height, visit(element, level));
            // Nothing was pushed when the height is known, so the back is
            // still the array holding the element.
            if (height) stack.back().height = std::max(stack.back().height, *height + 1);
            continue;
        }
        const Frame done = top;
        stack.pop_back();
        if (done.id) {
            open.erase(*done.id);
            heights.emplace(*done.id, done.height);
        }
        if (!stack.empty()) stack.back().height = std::max(stack.back().height, done.height + 1);
    }
    return {};
}

namespace {

struct HexDigitCount {
    std::size_t digits = 0;
    /// A byte that is neither a hex digit nor white-space.
    bool other = false;
};

// Shown text of composite fonts is mostly hex strings, so their bodies are
// classified sixteen bytes at a time.
HexDigitCount count_hex_digits(std::string_view body) {
    HexDigitCount count;
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto in_range = [](__m128i v, char low, char high) {
        // Unsigned low <= v <= high as one subtraction and a minimum.
        const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(high - low))), shifted);
    };
    for (; i + 16 <= body.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body.data() + i));
        const __m128i digit =
            _mm_or_si128(in_range(v, '0', '9'), in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'f'));
        __m128i white = _mm_cmpeq_epi8(v, _mm_setzero_si128());
        for (const char w : {'\t', '\n', '\f', '\r', ' '})
            white = _mm_or_si128(white, _mm_cmpeq_epi8(v, _mm_set1_epi8(w)));
        const auto digits = static_cast<unsigned>(_mm_movemask_epi8(digit));
        const auto whites = static_cast<unsigned>(_mm_movemask_epi8(white));
        count.digits += static_cast<std::size_t>(std::popcount(digits));
        if ((digits | whites) != 0xFFFFu) count.other = true;
    }
#endif
    for (; i < body.size(); ++i) {
        const signed char v = pdf::detail::kHexClasses[static_cast<unsigned char>(body[i])];
        count.digits += v >= 0;
        if (v == pdf::detail::kHexInvalid) count.other = true;
    }
    return count;
}

}  // namespace

ContentSyntaxScan scan_content_syntax(std::string_view bytes, std::string_view location) {
    ContentSyntaxScan scan;
    ContentSyntaxScan::Findings& found = scan.findings;
    std::size_t dictionaries = 0;
    std::size_t arrays = 0;
    std::size_t pos = 0;
    while (auto t = next_raw(bytes, pos)) {
        pos = t->end;
        switch (t->kind) {
        case Lex::OpenDict:
            ++dictionaries;
            scan.max_nesting = std::max(scan.max_nesting, dictionaries + arrays);
            break;
        case Lex::CloseDict:
            if (dictionaries == 0) scan.balanced = false;
            else --dictionaries;
            break;
        case Lex::OpenArray:
            ++arrays;
            scan.max_nesting = std::max(scan.max_nesting, dictionaries + arrays);
            break;
        case Lex::CloseArray:
            if (arrays == 0) scan.balanced = false;
            else --arrays;
            break;
        case Lex::LiteralString: {
            if (!t->closed) scan.balanced = false;
            // Between the outer parentheses, escapes as written.
            const std::size_t length = t->end - t->start - (t->closed ? 2 : 1);
            if (length > kMaxStringBytes) {
                auto failure = finding(location, " contains a literal string longer than 65535 bytes");
                found.overlong_strings.push_back(failure);
                found.overlong_strings_pdfa_2.push_back(std::move(failure));
            } else if (length > kMaxStringBytesPdfa2) {
                found.overlong_strings_pdfa_2.push_back(
                    finding(location, " contains a literal string longer than 32767 bytes"));
            }
            break;
        }
        case Lex::HexString: {
            if (!t->closed) scan.balanced = false;
            const auto body = bytes.substr(t->start + 1, t->end - t->start - (t->closed ? 2 : 1));
            const HexDigitCount count = count_hex_digits(body);
            if (count.other) found.has_non_hex_character = true;
            if (count.digits % 2 != 0) found.has_odd_hex_string = true;
            break;
        }
        case Lex::Name: {
            // A "#xx" escape only shortens a name: one written within the
            // limit is within it decoded.
            const auto written = bytes.substr(t->start + 1, t->end - t->start - 1);
            if (written.size() <= kMaxNameBytes) break;
            const auto name = decode_pdf_name(written);
            if (name.size() > kMaxNameBytes)
                found.overlong_names.push_back(finding(location, " contains a name of " + std::to_string(name.size()) +
                                                                     " bytes, exceeding the 127-byte limit"));
            break;
        }
        case Lex::Bare: {
            const auto text = bytes.substr(t->start, t->end - t->start);
            if (text == "d0" || text == "d1" || text == "BI") scan.needs_decoder_rewrite = true;
            // Written without an exponent, a nonzero real below the minimum
            // needs 37 zeros after its point: shorter tokens cannot be one.
            if (text.size() < kShortestUnderflowingReal || !is_real_syntax(text)) break;
            const double value = real_value(text);
            if (value != 0 && std::fabs(value) < kSmallestNormalReal)
                found.underflow_reals_pdfa_2.push_back(finding(
                    location, " contains nonzero real value " + plain_decimal(value) + " below the PDF/A-2/3 minimum"));
            break;
        }
        default: break;
        }
    }
    if (dictionaries != 0 || arrays != 0) scan.balanced = false;
    return scan;
}

void ContentSyntaxScan::Findings::record_into(ContentExecutionSummary& summary) && {
    const auto append = [](std::vector<RuleFailure>& to, std::vector<RuleFailure>& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    append(summary.overlong_strings, overlong_strings);
    append(summary.overlong_strings_pdfa_2, overlong_strings_pdfa_2);
    append(summary.overlong_names, overlong_names);
    append(summary.underflow_reals_pdfa_2, underflow_reals_pdfa_2);
    summary.has_odd_hex_string = summary.has_odd_hex_string || has_odd_hex_string;
    summary.has_non_hex_character = summary.has_non_hex_character || has_non_hex_character;
}

bool content_syntax_is_balanced(std::string_view bytes) { return scan_content_syntax(bytes, {}).balanced; }

void inspect_content_syntax_limits(std::string_view bytes, std::string_view location,
                                   ContentExecutionSummary& summary) {
    scan_content_syntax(bytes, location).findings.record_into(summary);
}

namespace {

bool is_dictionary_open(std::string_view bytes, const ContentToken& token) {
    return token.kind == ContentTokenKind::Other && bytes.substr(token.start, 2) == "<<";
}
bool is_dictionary_close(std::string_view bytes, const ContentToken& token) {
    return token.kind == ContentTokenKind::Other && bytes.substr(token.start, 2) == ">>";
}

// Skips the rest of an array or dictionary whose opener was `opener`;
// returns the offset after its closer (or the end).
std::size_t skip_compound(std::string_view bytes, const ContentToken& opener) {
    std::size_t depth = 1;
    std::size_t pos = opener.end;
    while (depth > 0) {
        auto t = next_content_token(bytes, pos);
        if (!t) return bytes.size();
        pos = t->end;
        if (t->kind == ContentTokenKind::OpenArray || is_dictionary_open(bytes, *t)) {
            ++depth;
        } else if (t->kind == ContentTokenKind::CloseArray || is_dictionary_close(bytes, *t)) {
            --depth;
        }
    }
    return pos;
}

void record_filter(std::string_view raw_name, InlineImage& image) {
    const auto name = decode_pdf_name(raw_name);
    if (name == "LZWDecode" || name == "LZW") image.has_lzw = true;
    if (!is_pdfa2_inline_filter(name)) image.has_invalid_pdfa2_filter = true;
}

// The end of inline image data starting at `data`: after the first "EI"
// with a white-space or delimiter byte before it and one (or the end) after
// it; the end of the content when there is none.
std::size_t inline_image_end(std::string_view bytes, std::size_t data) {
    for (auto p = bytes.find("EI", data); p != std::string_view::npos; p = bytes.find("EI", p + 1)) {
        if (p == 0 || !is_white_or_delimiter(static_cast<unsigned char>(bytes[p - 1]))) continue;
        if (p + 2 < bytes.size() && !is_white_or_delimiter(static_cast<unsigned char>(bytes[p + 2]))) continue;
        return p + 2;
    }
    return bytes.size();
}

// Reads the dictionary after "BI" up to "ID"; returns the image facts and
// the offset where its data begin (the end when there is no "ID").
std::pair<InlineImage, std::size_t> read_inline_image_dictionary(std::string_view bytes, std::size_t pos) {
    InlineImage image;
    const auto is_id = [](const ContentToken& t) { return t.kind == ContentTokenKind::Bare && t.text == "ID"; };
    for (;;) {
        auto key = next_content_token(bytes, pos);
        if (!key) return {std::move(image), bytes.size()};
        pos = key->end;
        if (is_id(*key)) return {std::move(image), std::min(key->end + 1, bytes.size())};
        if (key->kind == ContentTokenKind::OpenArray || is_dictionary_open(bytes, *key)) {
            pos = skip_compound(bytes, *key);
            continue;
        }
        if (key->kind != ContentTokenKind::Name) continue;
        auto value = next_content_token(bytes, pos);
        if (!value) return {std::move(image), bytes.size()};
        if (is_id(*value)) return {std::move(image), std::min(value->end + 1, bytes.size())};
        pos = value->end;
        const auto name = decode_pdf_name(key->text);
        const bool is_filter = name == "F" || name == "Filter";
        if (is_filter && value->kind == ContentTokenKind::OpenArray) {
            // Names up to the closing bracket; anything nested is skipped.
            for (;;) {
                auto element = next_content_token(bytes, pos);
                if (!element) return {std::move(image), bytes.size()};
                if (element->kind == ContentTokenKind::CloseArray) {
                    pos = element->end;
                    break;
                }
                if (element->kind == ContentTokenKind::OpenArray || is_dictionary_open(bytes, *element)) {
                    pos = skip_compound(bytes, *element);
                    continue;
                }
                pos = element->end;
                if (element->kind == ContentTokenKind::Name) record_filter(element->text, image);
            }
        } else if (is_filter) {
            if (value->kind == ContentTokenKind::Name) record_filter(value->text, image);
        } else if (name == "CS" || name == "ColorSpace") {
            if (value->kind == ContentTokenKind::Name) image.color_space = decode_pdf_name(value->text);
        } else if (name == "Intent") {
            if (value->kind == ContentTokenKind::Name) image.rendering_intent = decode_pdf_name(value->text);
        } else if (name == "I" || name == "Interpolate") {
            if (value->kind == ContentTokenKind::Bare && value->text == "true") image.has_interpolate = true;
        }
        // Values of other entries (decode arrays, parameter dictionaries)
        // are skipped whole so their contents are not read as entries.
        if ((value->kind == ContentTokenKind::OpenArray && !is_filter) || is_dictionary_open(bytes, *value))
            pos = skip_compound(bytes, *value);
    }
}

}  // namespace

InlineImageTokenization tokenize_inline_images(const ContentBuffer& content) {
    const std::string_view bytes = content ? std::string_view(*content) : std::string_view();
    InlineImageTokenization result;
    // An image needs a "BI" operator; most content has none, and a search
    // for the two bytes costs far less than tokenizing.
    if (bytes.find("BI") == std::string_view::npos) {
        result.ordinary_content = content ? content : std::make_shared<const std::string>();
        return result;
    }
    std::string ordinary;
    std::size_t copied = 0;  // bytes before this offset are already in `ordinary`
    std::size_t arrays = 0;
    std::size_t pos = 0;
    while (auto t = next_content_token(bytes, pos)) {
        pos = t->end;
        if (t->kind == ContentTokenKind::OpenArray) {
            ++arrays;
        } else if (t->kind == ContentTokenKind::CloseArray) {
            if (arrays > 0) --arrays;
        } else if (t->kind == ContentTokenKind::Bare && t->text == "BI" && arrays == 0) {
            auto [image, data] = read_inline_image_dictionary(bytes, t->end);
            const std::size_t end = data >= bytes.size() ? bytes.size() : inline_image_end(bytes, data);
            result.images.push_back(std::move(image));
            ordinary.append(bytes.substr(copied, t->start - copied));
            ordinary += " BI ";
            copied = end;
            pos = end;
        }
    }
    if (result.images.empty()) {
        result.ordinary_content = content ? content : std::make_shared<const std::string>();
    } else {
        ordinary.append(bytes.substr(copied));
        result.ordinary_content = std::make_shared<const std::string>(std::move(ordinary));
    }
    return result;
}

std::string normalize_digit_suffixed_operators(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t copied = 0;
    std::size_t pos = 0;
    while (auto t = next_raw(bytes, pos)) {
        pos = t->end;
        if (t->kind != Lex::Bare || t->end - t->start != 2) continue;
        const auto text = bytes.substr(t->start, 2);
        if (text != "d0" && text != "d1") continue;
        out.append(bytes.substr(copied, t->start - copied));
        out += 'n';
        copied = t->end;
    }
    out.append(bytes.substr(copied));
    return out;
}

std::string operation_decoder_input(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t copied = 0;
    std::size_t arrays = 0;
    std::size_t pos = 0;
    while (auto t = next_raw(bytes, pos)) {
        pos = t->end;
        if (t->kind == Lex::OpenArray) {
            ++arrays;
            continue;
        }
        if (t->kind == Lex::CloseArray) {
            if (arrays > 0) --arrays;
            continue;
        }
        if (t->kind != Lex::Bare || t->end - t->start != 2) continue;
        const auto text = bytes.substr(t->start, 2);
        if (text == "d0" || text == "d1") {
            out.append(bytes.substr(copied, t->start - copied));
            out += 'n';
            copied = t->end;
        } else if (text == "BI" && arrays == 0) {
            // The decoder takes the one byte after "ID" as the separator and
            // the data up to the delimited "EI": here, none.
            out.append(bytes.substr(copied, t->end - copied));
            out += " ID EI ";
            copied = t->end;
        }
    }
    out.append(bytes.substr(copied));
    return out;
}

void collect_content_object_limit_findings(const pdf::Object& operand, std::string_view location,
                                           ContentExecutionSummary& summary, OperandStrings strings) {
    // Operands nest as deeply as the parser allowed; walk arrays with a
    // stack of (array, next index) rather than recursion.
    check_operand(operand, location, summary, strings);
    const auto* outer = operand.as_array();
    if (outer == nullptr) return;
    std::vector<std::pair<const pdf::Array*, std::size_t>> stack{{outer, 0}};
    while (!stack.empty()) {
        auto& [array, next] = stack.back();
        if (next >= array->size()) {
            stack.pop_back();
            continue;
        }
        const pdf::Object& element = (*array)[next++];
        check_operand(element, location, summary, strings);
        if (const auto* inner = element.as_array()) stack.emplace_back(inner, 0);
    }
}

std::string decode_pdf_name(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '#' && i + 2 < bytes.size()) {
            const int high = pdf::hex_digit_value(static_cast<unsigned char>(bytes[i + 1]));
            const int low = pdf::hex_digit_value(static_cast<unsigned char>(bytes[i + 2]));
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += bytes[i];
    }
    return out;
}

bool is_pdfa2_inline_filter(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kAllowed = {
        "ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode", "CCITTFaxDecode", "DCTDecode",
        "AHx",            "A85",           "Fl",          "RL",              "CCF",            "DCT",
    };
    return std::ranges::find(kAllowed, name) != kAllowed.end();
}


}  // namespace tarn
