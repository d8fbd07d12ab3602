#include "tarn/fonts/type1_program.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace tarn {
namespace {

constexpr std::uint16_t kEexecKey = 55665;
constexpr std::uint16_t kCharstringKey = 4330;
constexpr std::size_t kEexecSkip = 4;
constexpr std::int64_t kDefaultLenIv = 4;

bool is_ps_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool is_ps_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decrypt(std::string_view ciphertext, std::uint16_t key, std::size_t skip) {
    std::string plain;
    if (ciphertext.size() > skip) plain.reserve(ciphertext.size() - skip);
    std::uint16_t r = key;
    for (std::size_t i = 0; i < ciphertext.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(ciphertext[i]);
        const auto p = static_cast<std::uint8_t>(c ^ (r >> 8));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        if (i >= skip) plain.push_back(static_cast<char>(p));
    }
    return plain;
}

// ---------------------------------------------------------------------------
// A PostScript-ish tokenizer: enough to find names, numbers and procedure
// braces in the clear-text and private parts. Strings and comments are
// stepped over so their contents never pose as tokens; binary charstring
// data is skipped by the caller, which knows its length.

enum class TokenKind : std::uint8_t { Literal, Executable, Open, Close, Other };

struct Token {
    TokenKind kind = TokenKind::Other;
    std::string_view text;  // without the "/" for a literal name
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    std::optional<Token> next() {
        skip_space_and_comments();
        if (pos_ >= text_.size()) return std::nullopt;
        const std::size_t start = pos_;
        const char c = text_[pos_];
        switch (c) {
        case '{':
            ++pos_;
            return Token{TokenKind::Open, text_.substr(start, 1)};
        case '}':
            ++pos_;
            return Token{TokenKind::Close, text_.substr(start, 1)};
        case '[':
        case ']':
        case ')':
        case '>':
            ++pos_;
            if (c == '>' && pos_ < text_.size() && text_[pos_] == '>') ++pos_;
            return Token{TokenKind::Other, text_.substr(start, pos_ - start)};
        case '(':
            skip_string();
            return Token{TokenKind::Other, text_.substr(start, pos_ - start)};
        case '<':
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '<') {
                ++pos_;
            } else {
                while (pos_ < text_.size() && text_[pos_] != '>') ++pos_;
                if (pos_ < text_.size()) ++pos_;
            }
            return Token{TokenKind::Other, text_.substr(start, pos_ - start)};
        case '/': {
            ++pos_;
            const std::size_t name_start = pos_;
            skip_regular();
            return Token{TokenKind::Literal, text_.substr(name_start, pos_ - name_start)};
        }
        default:
            skip_regular();
            return Token{TokenKind::Executable, text_.substr(start, pos_ - start)};
        }
    }

    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }

private:
    void skip_space_and_comments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_ps_whitespace(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    void skip_regular() {
        while (pos_ < text_.size() && !is_ps_whitespace(text_[pos_]) && !is_ps_delimiter(text_[pos_])) ++pos_;
    }

    // A literal string with balanced parentheses and backslash escapes; an
    // unterminated one runs to the end.
    void skip_string() {
        std::size_t depth = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '\\') {
                if (pos_ < text_.size()) ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) return;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_executable(const std::optional<Token>& t, std::string_view text) {
    return t && t->kind == TokenKind::Executable && t->text == text;
}

// A decimal integer with an optional sign; absent when the token is not one
// or does not fit.
std::optional<std::int64_t> parse_integer(const std::optional<Token>& t) {
    if (!t || t->kind != TokenKind::Executable || t->text.empty()) return std::nullopt;
    std::string_view s = t->text;
    bool negative = false;
    if (s.front() == '-' || s.front() == '+') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Whether the token is made of decimal digits only (a length too large to
// parse still is one, and then runs past any data).
bool is_digits(const std::optional<Token>& t) {
    if (!t || t->kind != TokenKind::Executable || t->text.empty()) return false;
    for (char c : t->text)
        if (c < '0' || c > '9') return false;
    return true;
}

// ---------------------------------------------------------------------------
// The private part: /lenIV, /Subrs entries "dup <i> <len> RD <bytes> NP" and
// /CharStrings entries "/<name> <len> RD <bytes> ND". RD stands for the
// procedure that reads binary data: the customary names RD and -|, and any
// name defined as a procedure that calls readstring.

detail::Type1PrivatePart parse_private_part(std::string text) {
    detail::Type1PrivatePart part;
    part.text = std::move(text);
    const std::string_view view = part.text;

    Tokenizer tokens(view);
    std::set<std::string_view> readers = {"RD", "-|"};
    bool len_iv_seen = false;
    bool in_charstrings = false;
    // The three tokens before the current one.
    std::optional<Token> back1, back2, back3;
    // A procedure being defined ("/name {") and the brace depth inside it.
    std::string_view defining;
    std::size_t depth = 0;

    while (auto token = tokens.next()) {
        if (token->kind == TokenKind::Open) {
            if (depth == 0 && back1 && back1->kind == TokenKind::Literal) defining = back1->text;
            ++depth;
        } else if (token->kind == TokenKind::Close) {
            if (depth > 0 && --depth == 0) defining = {};
        } else if (depth > 0 && is_executable(token, "readstring") && !defining.empty()) {
            readers.insert(defining);
        }

        if (back1 && back1->kind == TokenKind::Literal && back1->text == "lenIV" && !len_iv_seen) {
            if (auto n = parse_integer(token)) {
                part.len_iv = *n;
                len_iv_seen = true;
            }
        }
        if (token->kind == TokenKind::Literal && token->text == "CharStrings") in_charstrings = true;
        if (in_charstrings && is_executable(token, "end")) in_charstrings = false;

        // Binary data is stepped over wherever it appears, so that its bytes
        // never pose as tokens.
        if (token->kind == TokenKind::Executable && readers.contains(token->text) && is_digits(back1)) {
            // Binary data follows the reader's name and one space.
            std::size_t start = tokens.position();
            if (start < view.size() && is_ps_whitespace(view[start])) ++start;
            const auto length = parse_integer(back1);
            if (!length || static_cast<std::uint64_t>(*length) > view.size() - start) break;
            const detail::Type1PrivatePart::Span span{start, static_cast<std::size_t>(*length)};
            if (in_charstrings && back2 && back2->kind == TokenKind::Literal) {
                part.charstrings.emplace_back(std::string(back2->text), span);
            } else if (is_executable(back3, "dup")) {
                if (auto index = parse_integer(back2)) part.subrs[*index] = span;
            }
            tokens.seek(start + span.size);
            back1.reset();
            back2.reset();
            back3.reset();
            continue;
        }
        back3 = back2;
        back2 = back1;
        back1 = token;
    }
    return part;
}

// ---------------------------------------------------------------------------
// The charstring interpreter: just far enough to reach hsbw or sbw.

class WidthInterpreter {
public:
    explicit WidthInterpreter(const detail::Type1PrivatePart& part) : part_(part) {}

    std::optional<double> width_of(detail::Type1PrivatePart::Span span) {
        operands_ = 0;
        results_ = 0;
        steps_ = 0;
        width_.reset();
        (void)run(decrypted(span), 0);
        return width_;
    }

private:
    enum class Flow : std::uint8_t { Return, Stop };

    std::string decrypted(detail::Type1PrivatePart::Span span) const {
        const std::string_view code = std::string_view(part_.text).substr(span.offset, span.size);
        if (part_.len_iv < 0) return std::string(code);
        const auto skip = static_cast<std::uint64_t>(part_.len_iv) >= code.size()
                              ? code.size()
                              : static_cast<std::size_t>(part_.len_iv);
        return decrypt(code, kCharstringKey, skip);
    }

    const std::string* subr(double value) {
        if (!(value >= 0 && value <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) ||
            value != std::floor(value))
            return nullptr;
        const auto index = static_cast<std::int64_t>(value);
        if (auto it = subr_cache_.find(index); it != subr_cache_.end()) return &it->second;
        const auto found = part_.subrs.find(index);
        if (found == part_.subrs.end()) return nullptr;
        return &subr_cache_.emplace(index, decrypted(found->second)).first->second;
    }

    bool push(double value) {
        if (operands_ >= kMaxType1Operands) return false;
        stack_[operands_++] = value;
        return true;
    }

    // Returns when the code ends or returns; Stop ends the whole charstring
    // (a width found, an endchar, or anything malformed or over a bound).
    Flow run(std::string_view code, std::size_t depth) {
        std::size_t i = 0;
        while (i < code.size()) {
            if (++steps_ > kMaxType1CharstringSteps) return Flow::Stop;
            const auto v = static_cast<std::uint8_t>(code[i++]);
            if (v >= 32) {
                double number = 0;
                if (v <= 246) {
                    number = static_cast<int>(v) - 139;
                } else if (v <= 254) {
                    if (i >= code.size()) return Flow::Stop;
                    const int w = static_cast<std::uint8_t>(code[i++]);
                    number = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
                } else {
                    if (code.size() - i < 4) return Flow::Stop;
                    std::uint32_t u = 0;
                    for (int k = 0; k < 4; ++k) u = (u << 8) | static_cast<std::uint8_t>(code[i++]);
                    number = static_cast<std::int32_t>(u);
                }
                if (!push(number)) return Flow::Stop;
                continue;
            }
            if (v == 12) {
                if (i >= code.size()) return Flow::Stop;
                const auto op = static_cast<std::uint8_t>(code[i++]);
                switch (op) {
                case 0:   // dotsection
                case 1:   // vstem3
                case 2:   // hstem3
                case 33:  // setcurrentpoint
                    operands_ = 0;
                    break;
                case 7:  // sbx sby wx wy sbw
                    if (operands_ >= 4) width_ = stack_[operands_ - 2];
                    return Flow::Stop;
                case 12: {  // div
                    if (operands_ < 2) return Flow::Stop;
                    const double divisor = stack_[--operands_];
                    const double dividend = stack_[operands_ - 1];
                    // Chained divisions can overflow; a width is a finite number.
                    const double quotient = divisor == 0 ? 0 : dividend / divisor;
                    if (divisor == 0 || !std::isfinite(quotient)) return Flow::Stop;
                    stack_[operands_ - 1] = quotient;
                    break;
                }
                case 16: {  // arg1 .. argn n othersubr# callothersubr
                    if (operands_ < 2) return Flow::Stop;
                    operands_ -= 1;  // the othersubr number; none is run here
                    const double count = stack_[--operands_];
                    if (!(count >= 0 && count <= static_cast<double>(operands_))) return Flow::Stop;
                    // The arguments go to the PostScript stack, where pop
                    // takes them back, last first.
                    for (auto n = static_cast<std::size_t>(count); n > 0; --n) {
                        if (results_ >= kMaxType1Operands) return Flow::Stop;
                        results_stack_[results_++] = stack_[operands_ - n];
                    }
                    operands_ -= static_cast<std::size_t>(count);
                    break;
                }
                case 17:  // pop
                    if (results_ == 0 || !push(results_stack_[--results_])) return Flow::Stop;
                    break;
                default:  // seac, or a reserved command: no width here
                    return Flow::Stop;
                }
                continue;
            }
            switch (v) {
            case 13:  // sbx wx hsbw
                if (operands_ >= 2) width_ = stack_[operands_ - 1];
                return Flow::Stop;
            case 10: {  // subr# callsubr
                if (operands_ == 0 || depth >= kMaxType1SubrDepth) return Flow::Stop;
                const std::string* body = subr(stack_[--operands_]);
                if (!body || run(*body, depth + 1) == Flow::Stop) return Flow::Stop;
                break;
            }
            case 11:  // return
                return Flow::Return;
            case 1:   // hstem
            case 3:   // vstem
            case 4:   // vmoveto
            case 5:   // rlineto
            case 6:   // hlineto
            case 7:   // vlineto
            case 8:   // rrcurveto
            case 9:   // closepath
            case 21:  // rmoveto
            case 22:  // hmoveto
            case 30:  // vhcurveto
            case 31:  // hvcurveto
                // Out of place before the side bearing; the operands go as
                // the command would take them, and reading goes on.
                operands_ = 0;
                break;
            default:  // endchar, or a reserved command
                return Flow::Stop;
            }
        }
        return Flow::Return;
    }

    const detail::Type1PrivatePart& part_;
    std::map<std::int64_t, std::string> subr_cache_;
    double stack_[kMaxType1Operands] = {};
    std::size_t operands_ = 0;
    double results_stack_[kMaxType1Operands] = {};
    std::size_t results_ = 0;
    std::size_t steps_ = 0;
    std::optional<double> width_;
};

std::string_view clear_text_of(std::string_view payload) {
    const std::size_t at = payload.find("eexec");
    return at == std::string_view::npos ? payload : payload.substr(0, at);
}

}  // namespace

std::string type1_pfb_payload(std::string_view bytes) {
    if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != 0x80 || bytes[1] != 0x01)
        return std::string(bytes);
    std::string payload;
    std::size_t pos = 0;
    constexpr std::size_t kHeader = 6;
    while (bytes.size() - pos >= 2 && static_cast<std::uint8_t>(bytes[pos]) == 0x80 && bytes[pos + 1] != 0x03) {
        if (bytes.size() - pos < kHeader) break;
        std::uint32_t length = 0;
        for (int k = 3; k >= 0; --k) length = (length << 8) | static_cast<std::uint8_t>(bytes[pos + 2 + k]);
        if (length > bytes.size() - pos - kHeader) break;
        payload.append(bytes.substr(pos + kHeader, length));
        pos += kHeader + length;
    }
    return payload;
}

std::string type1_eexec_ciphertext(std::string_view bytes) {
    std::size_t pos = bytes.find("eexec");
    if (pos == std::string_view::npos) return {};
    pos += 5;
    while (pos < bytes.size() && is_ps_whitespace(bytes[pos])) ++pos;
    const std::string_view rest = bytes.substr(pos);

    // The hexadecimal form is recognised as the format says: its first four
    // characters are hex digits, which the binary form's never all are.
    bool hex = rest.size() >= 4;
    for (std::size_t k = 0; hex && k < 4; ++k) hex = hex_value(rest[k]) >= 0;
    if (!hex) return std::string(rest);

    std::string out;
    out.reserve(rest.size() / 2);
    int high = -1;
    for (char c : rest) {
        if (is_ps_whitespace(c)) continue;
        const int v = hex_value(c);
        if (v < 0) break;  // the end of the encrypted part (cleartomark)
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>((high << 4) | v));
            high = -1;
        }
    }
    return out;
}

std::string type1_eexec_decrypt(std::string_view ciphertext) { return decrypt(ciphertext, kEexecKey, kEexecSkip); }

std::string type1_charstring_decrypt(std::string_view ciphertext, std::size_t len_iv) {
    return decrypt(ciphertext, kCharstringKey, len_iv);
}

CachedType1Program::CachedType1Program(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {
    if (!bytes_) bytes_ = std::make_shared<const std::string>();
}

const detail::Type1PrivatePart& CachedType1Program::private_part() {
    if (!private_) {
        const std::string payload = type1_pfb_payload(*bytes_);
        private_ = parse_private_part(type1_eexec_decrypt(type1_eexec_ciphertext(payload)));
    }
    return *private_;
}

const std::set<std::string>& CachedType1Program::char_names() {
    if (!char_names_) {
        std::set<std::string> names;
        for (const auto& [name, span] : private_part().charstrings) names.insert(name);
        char_names_ = std::move(names);
        // The decrypted text is kept only while a value still needs it.
        if (widths_) private_.reset();
    }
    return *char_names_;
}

const std::map<std::string, double>& CachedType1Program::charstring_widths() {
    if (!widths_) {
        std::map<std::string, double> widths;
        const detail::Type1PrivatePart& part = private_part();
        WidthInterpreter interpreter(part);
        for (const auto& [name, span] : part.charstrings) {
            // A later definition of a name replaces an earlier one.
            if (auto width = interpreter.width_of(span)) {
                widths.insert_or_assign(name, *width);
            } else {
                widths.erase(name);
            }
        }
        widths_ = std::move(widths);
        if (char_names_) private_.reset();
    }
    return *widths_;
}

const Type1ProgramEncoding& CachedType1Program::encoding() {
    if (!encoding_) {
        Type1ProgramEncoding encoding;
        const std::string payload = type1_pfb_payload(*bytes_);
        Tokenizer tokens(clear_text_of(payload));
        std::optional<Token> back1, back2, back3;
        while (auto token = tokens.next()) {
            if (is_executable(token, "put") && is_executable(back3, "dup") && back1 &&
                back1->kind == TokenKind::Literal) {
                if (auto code = parse_integer(back2); code && *code >= 0 && *code <= 255)
                    encoding.names.insert_or_assign(static_cast<std::uint8_t>(*code), std::string(back1->text));
            }
            if (is_executable(token, "def") && back2 && back2->kind == TokenKind::Literal &&
                back2->text == "Encoding" && is_executable(back1, "StandardEncoding"))
                encoding.standard_base = true;
            back3 = back2;
            back2 = back1;
            back1 = token;
        }
        encoding_ = std::move(encoding);
    }
    return *encoding_;
}

std::vector<std::string> type1_charset_names(std::string_view charset) {
    std::vector<std::string> names;
    std::size_t slash = charset.find('/');
    while (slash != std::string_view::npos) {
        const std::size_t start = slash + 1;
        const std::size_t next = charset.find('/', start);
        std::string_view piece = charset.substr(start, next == std::string_view::npos ? std::string_view::npos
                                                                                     : next - start);
        std::size_t cut = 0;
        while (cut < piece.size() && !is_ps_whitespace(piece[cut])) ++cut;
        if (cut > 0) names.emplace_back(piece.substr(0, cut));
        slash = next;
    }
    return names;
}

}  // namespace tarn
