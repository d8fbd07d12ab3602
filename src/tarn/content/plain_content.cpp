#include "tarn/content/plain_content.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include "pdf/lexer.hpp"
#include "pdf/object.hpp"

namespace tarn {

namespace {

using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;

// Within these the syntax pass has nothing to report: a literal string of
// at most 32767 bytes as written, a name of at most 127 bytes as written,
// and a regular token too short to be a real that underflows a float.
constexpr std::size_t kMaxStringBytes = 32767;
constexpr std::size_t kMaxNameBytes = 127;
constexpr std::size_t kMaxRegularBytes = 38;
// Far below the syntax pass's bound for reading one operation at a time and
// the parser's nesting bound.
constexpr std::size_t kMaxArrayDepth = 32;
// A buffer that held more than this is dropped after use.
constexpr std::size_t kRetainedOperations = 4096;
constexpr std::size_t kRetainedValues = 16384;

class PlainReader {
public:
    explicit PlainReader(std::string_view data) : data_(data), lexer_(data) {}

    bool read(OperationBuffer& buffer) {
        auto& operations = buffer.operations;
        std::size_t count = 0;
        for (;;) {
            if (count == operations.size()) operations.emplace_back();
            pdf::Operation& op = operations[count];
            std::size_t used = 0;
            for (;;) {
                skip_whitespace();
                if (pos_ >= data_.size()) {
                    // Operands left without an operator are dropped.
                    buffer.size = count;
                    return true;
                }
                const auto byte = static_cast<unsigned char>(data_[pos_]);
                if (!is_pdf_regular(byte)) {
                    if (!read_value(byte, slot(op, used++), 0)) return false;
                    continue;
                }
                const std::size_t start = pos_;
                const std::string_view text = regular_run();
                if (text.size() > kMaxRegularBytes) return false;
                const Regular token = classify(text);
                if (token.kind != Regular::Kind::Operator) {
                    store(token, start, slot(op, used++));
                    continue;
                }
                // An operator. "BI", "d0" and "d1" need the syntax pass's
                // rewrite.
                if (text.size() == 2 && ((text[0] == 'B' && text[1] == 'I') ||
                                         (text[0] == 'd' && (text[1] == '0' || text[1] == '1'))))
                    return false;
                if (op.operands.size() > used)
                    op.operands.erase(op.operands.begin() + static_cast<std::ptrdiff_t>(used), op.operands.end());
                pdf::set_operator_name(op.op, text);
                op.offset = start;
                ++count;
                break;
            }
        }
    }

    std::size_t values() const { return values_; }

private:
    void skip_whitespace() {
        while (pos_ < data_.size() && is_pdf_whitespace(static_cast<unsigned char>(data_[pos_]))) ++pos_;
    }

    std::string_view regular_run() {
        const std::size_t start = pos_;
        while (pos_ < data_.size() && is_pdf_regular(static_cast<unsigned char>(data_[pos_]))) ++pos_;
        return data_.substr(start, pos_ - start);
    }

    // The next operand place of `op`: an operand of an earlier operation,
    // whose storage is reused, or a new one.
    pdf::Object& slot(pdf::Operation& op, std::size_t index) {
        ++values_;
        return index < op.operands.size() ? op.operands[index] : op.operands.emplace_back();
    }

    // What a regular token is to the operation reader: a number, true,
    // false, null, or else an operator.
    struct Regular {
        enum class Kind : std::uint8_t { Integer, Real, True, False, Null, Operator } kind;
        std::int64_t integer = 0;
        float real = 0;
    };
    static Regular classify(std::string_view text) {
        using Kind = Regular::Kind;
        Regular token{Kind::Operator};
        const auto first = static_cast<unsigned char>(text[0]);
        if (first >= '0' && first <= '9' && text.size() <= 9) {
            // Most numbers are short unsigned integers: no call to the
            // general reader, and nine digits cannot overflow.
            std::int64_t value = 0;
            std::size_t i = 0;
            for (; i < text.size(); ++i) {
                const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0');
                if (digit > 9) break;
                value = value * 10 + digit;
            }
            if (i == text.size()) {
                token.kind = Kind::Integer;
                token.integer = value;
                return token;
            }
        }
        if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
            bool is_integer = false;
            if (pdf::parse_number(text, is_integer, token.integer, token.real))
                token.kind = is_integer ? Kind::Integer : Kind::Real;
        } else if (text == "true") {
            token.kind = Kind::True;
        } else if (text == "false") {
            token.kind = Kind::False;
        } else if (text == "null") {
            token.kind = Kind::Null;
        }
        return token;
    }
    // A token `classify` found to be a value, into `to`.
    static void store(const Regular& token, std::size_t start, pdf::Object& to) {
        using Kind = Regular::Kind;
        switch (token.kind) {
        case Kind::Integer: to.value().emplace<std::int64_t>(token.integer); break;
        case Kind::Real: to.value().emplace<float>(token.real); break;
        case Kind::True: to.value().emplace<bool>(true); break;
        case Kind::False: to.value().emplace<bool>(false); break;
        case Kind::Null: to.value().emplace<pdf::Null>(); break;
        case Kind::Operator: break;
        }
        to.set_offset(start);
    }

    // A string, name or array starting with `byte` into `to`; false when the
    // value is outside the plain subset.
    bool read_value(unsigned char byte, pdf::Object& to, std::size_t depth) {
        switch (byte) {
        case '(': return read_string(to);
        case '/': return read_name(to);
        case '[': return read_array(to, depth);
        default: return false;
        }
    }

    bool read_string(pdf::Object& to) {
        const std::size_t start = pos_;
        auto* string = std::get_if<pdf::String>(&to.value());
        if (string == nullptr) string = &to.value().emplace<pdf::String>();
        string->hex = false;
        to.set_offset(start);
        // Shown text is mostly plain bytes up to ")"; escapes, nested
        // parentheses and carriage returns are the lexer's.
        const std::size_t run = pdf::literal_string_run_end(data_, start + 1, true);
        if (run < data_.size() && data_[run] == ')') {
            if (run - start - 1 > kMaxStringBytes) return false;
            // Copied into the buffer the operand kept from the last stream,
            // without the general assignment's overlap checks. (The size
            // the callback gets can be the capacity: it is not used.)
            const char* from = data_.data() + start + 1;
            const std::size_t size = run - start - 1;
            string->bytes.resize_and_overwrite(size, [from, size](char* to, std::size_t) {
                std::memcpy(to, from, size);
                return size;
            });
            pos_ = run + 1;
            return true;
        }
        lexer_.seek(start);
        lexer_.next_into(scratch_);
        if (scratch_.type != pdf::TokenType::LiteralString) return false;  // unclosed
        if (lexer_.position() - start - 2 > kMaxStringBytes) return false;
        string->bytes.swap(scratch_.text);
        pos_ = lexer_.position();
        return true;
    }

    bool read_name(pdf::Object& to) {
        const std::size_t start = pos_++;
        const std::string_view written = regular_run();
        if (written.size() > kMaxNameBytes) return false;
        auto* name = std::get_if<pdf::Name>(&to.value());
        if (name == nullptr) name = &to.value().emplace<pdf::Name>();
        to.set_offset(start);
        if (written.find('#') == std::string_view::npos) {
            name->bytes.assign(written);
            return true;
        }
        lexer_.seek(start);
        lexer_.next_into(scratch_);
        name->bytes.swap(scratch_.text);
        return true;
    }

    bool read_array(pdf::Object& to, std::size_t depth) {
        if (depth + 1 >= kMaxArrayDepth) return false;
        const std::size_t start = pos_++;
        auto* items = std::get_if<pdf::Array>(&to.value());
        if (items == nullptr) {
            items = &to.value().emplace<pdf::Array>();
            items->reserve(4);
        }
        to.set_offset(start);
        // Elements are built anew: a shown array's strings differ in number
        // from one operation to the next.
        items->clear();
        for (;;) {
            skip_whitespace();
            if (pos_ >= data_.size()) return false;  // unclosed
            const auto byte = static_cast<unsigned char>(data_[pos_]);
            if (byte == ']') {
                ++pos_;
                return true;
            }
            ++values_;
            if (is_pdf_regular(byte)) {
                const std::size_t token_start = pos_;
                const std::string_view text = regular_run();
                if (text.size() > kMaxRegularBytes) return false;
                const Regular token = classify(text);
                // An operator inside an array is junk to the parser.
                if (token.kind == Regular::Kind::Operator) return false;
                store(token, token_start, items->emplace_back());
                continue;
            }
            if (!read_value(byte, items->emplace_back(), depth + 1)) return false;
        }
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    std::size_t values_ = 0;
    pdf::Lexer lexer_;
    pdf::Token scratch_;
};

}  // namespace

bool read_plain_content(std::string_view content, OperationBuffer& buffer) {
    if (content.size() > kPlainContentMaxBytes) return false;
    PlainReader reader(content);
    const bool plain = reader.read(buffer);
    buffer.values = reader.values();
    return plain;
}

void trim_operation_buffer(OperationBuffer& buffer) {
    if (buffer.operations.size() > kRetainedOperations || buffer.values > kRetainedValues) buffer = OperationBuffer{};
}

}  // namespace tarn
