#include "tarn/content/plain_content.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "pdf/lexer.hpp"

namespace tarn {

namespace {

using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;
using Kind = PlainValue::Kind;

// Within these the syntax pass has nothing to report: a literal string of
// at most 32767 bytes as written, a name of at most 127 bytes as written,
// and a regular token too short to be a real that underflows a float.
constexpr std::size_t kMaxStringBytes = 32767;
constexpr std::size_t kMaxNameBytes = 127;
constexpr std::size_t kMaxRegularBytes = 38;
// The operand ranges of the PDF/A limit checks: a number outside them makes
// the reader give up, so that the general path reports it.
constexpr double kMaxRealMagnitude = 32767.0;
// A real with at most this many significant digits before the point is
// below 10,000, well inside the range: it needs no conversion at all.
constexpr std::size_t kSurelyInRangeRealDigits = 4;
// Far below the syntax pass's bound for reading one operation at a time and
// the parser's nesting bound.
constexpr std::size_t kMaxArrayDepth = 32;
// A buffer that held more than this is dropped after use.
constexpr std::size_t kRetainedOperations = 4096;
constexpr std::size_t kRetainedValues = 16384;
constexpr std::size_t kRetainedTextBytes = 64 * 1024;

// What a regular token is to the operation reader.
enum class Regular : std::uint8_t { Value, Operator, OutOfRange };

class PlainReader {
public:
    PlainReader(std::string_view data, OperationBuffer& buffer) : data_(data), buffer_(buffer), lexer_(data) {}

    [[gnu::flatten]] bool read() {
        auto& operations = buffer_.operations;
        auto& operands = buffer_.operands;
        operations.clear();
        operands.clear();
        buffer_.elements.clear();
        buffer_.text.clear();
        buffer_.pending.clear();
        std::size_t first = 0;
        for (;;) {
            skip_whitespace();
            // Operands left without an operator are dropped.
            if (pos_ >= data_.size()) return true;
            const auto byte = static_cast<unsigned char>(data_[pos_]);
            PlainValue value;
            if (!is_pdf_regular(byte)) {
                if (!read_value(byte, value, 0)) return false;
                operands.push_back(value);
                continue;
            }
            const std::size_t start = pos_;
            const std::string_view text = regular_run();
            if (text.size() > kMaxRegularBytes) return false;
            const Regular token = classify(text, start, value);
            if (token == Regular::OutOfRange) return false;
            if (token == Regular::Value) {
                operands.push_back(value);
                continue;
            }
            // An operator. "BI", "d0" and "d1" need the syntax pass's
            // rewrite.
            if (text.size() == 2 && ((text[0] == 'B' && text[1] == 'I') ||
                                     (text[0] == 'd' && (text[1] == '0' || text[1] == '1'))))
                return false;
            operations.push_back(PlainOperation{static_cast<std::uint32_t>(start),
                                                static_cast<std::uint32_t>(text.size()),
                                                static_cast<std::uint32_t>(first),
                                                static_cast<std::uint32_t>(operands.size() - first)});
            first = operands.size();
        }
    }

private:
    void skip_whitespace() {
        while (pos_ < data_.size() && is_pdf_whitespace(static_cast<unsigned char>(data_[pos_]))) ++pos_;
    }

    std::string_view regular_run() {
        const std::size_t start = pos_;
        while (pos_ < data_.size() && is_pdf_regular(static_cast<unsigned char>(data_[pos_]))) ++pos_;
        return data_.substr(start, pos_ - start);
    }

    // A number, true, false or null into `value`, or else an operator (what
    // the general reader takes for one: anything `pdf::parse_number` does
    // not read). A number outside the limit checks' ranges is reported as
    // such rather than read.
    static Regular classify(std::string_view text, std::size_t start, PlainValue& value) {
        value.offset = static_cast<std::uint32_t>(start);
        const auto first = static_cast<unsigned char>(text[0]);
        if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
            // The grammar `pdf::parse_number` reads: a sign, then digits and
            // at most one point, with at least one digit.
            const bool negative = first == '-';
            std::size_t i = first == '+' || first == '-' ? 1 : 0;
            std::size_t digits = 0;
            std::size_t integral_digits = 0;  // significant, before the point
            bool point = false;
            std::uint64_t small = 0;  // wraps harmlessly past 9 digits, where it is not used
            for (; i < text.size(); ++i) {
                const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0');
                if (digit <= 9) {
                    ++digits;
                    if (!point && (digit != 0 || integral_digits != 0)) ++integral_digits;
                    small = small * 10 + digit;
                } else if (text[i] == '.' && !point) {
                    point = true;
                } else {
                    return Regular::Operator;
                }
            }
            if (digits == 0) return Regular::Operator;
            if (!point && digits <= 9) {
                // Nine digits are within both ranges.
                value.kind = Kind::Integer;
                value.integer = negative ? -static_cast<std::int64_t>(small) : static_cast<std::int64_t>(small);
                return Regular::Value;
            }
            if (point && integral_digits <= kSurelyInRangeRealDigits) {
                value.kind = Kind::Real;
                value.start = static_cast<std::uint32_t>(start);
                value.size = static_cast<std::uint32_t>(text.size());
                return Regular::Value;
            }
            bool is_integer = false;
            std::int64_t integer = 0;
            float real = 0;
            if (!pdf::parse_number(text, is_integer, integer, real)) return Regular::Operator;
            if (is_integer) {
                if (integer < std::numeric_limits<std::int32_t>::min() ||
                    integer > std::numeric_limits<std::int32_t>::max())
                    return Regular::OutOfRange;
                value.kind = Kind::Integer;
                value.integer = integer;
                return Regular::Value;
            }
            if (!std::isfinite(real) || std::fabs(real) > kMaxRealMagnitude) return Regular::OutOfRange;
            value.kind = Kind::Real;
            value.start = static_cast<std::uint32_t>(start);
            value.size = static_cast<std::uint32_t>(text.size());
            return Regular::Value;
        }
        if (text == "true" || text == "false") {
            value.kind = Kind::Boolean;
            value.boolean = text[0] == 't';
            return Regular::Value;
        }
        if (text == "null") {
            value.kind = Kind::Null;
            return Regular::Value;
        }
        return Regular::Operator;
    }

    // A string, name or array starting with `byte` into `value`; false when
    // the value is outside the plain subset.
    bool read_value(unsigned char byte, PlainValue& value, std::size_t depth) {
        switch (byte) {
        case '(': return read_string(value);
        case '/': return read_name(value);
        case '[': return read_array(value, depth);
        default: return false;
        }
    }

    // The bytes the lexer decoded for the token at `start`, into the
    // buffer's text.
    void take_lexer_text(PlainValue& value) {
        value.in_buffer_text = true;
        value.start = static_cast<std::uint32_t>(buffer_.text.size());
        value.size = static_cast<std::uint32_t>(scratch_.text.size());
        buffer_.text += scratch_.text;
    }

    bool read_string(PlainValue& value) {
        const std::size_t start = pos_;
        value.kind = Kind::String;
        value.offset = static_cast<std::uint32_t>(start);
        // Shown text is mostly plain bytes up to ")": a view of the content.
        // Escapes, nested parentheses and carriage returns are the lexer's.
        const std::size_t run = pdf::literal_string_run_end(data_, start + 1, true);
        if (run < data_.size() && data_[run] == ')') {
            if (run - start - 1 > kMaxStringBytes) return false;
            value.start = static_cast<std::uint32_t>(start + 1);
            value.size = static_cast<std::uint32_t>(run - start - 1);
            pos_ = run + 1;
            return true;
        }
        lexer_.seek(start);
        lexer_.next_into(scratch_);
        if (scratch_.type != pdf::TokenType::LiteralString) return false;  // unclosed
        if (lexer_.position() - start - 2 > kMaxStringBytes) return false;
        take_lexer_text(value);
        pos_ = lexer_.position();
        return true;
    }

    bool read_name(PlainValue& value) {
        const std::size_t start = pos_++;
        const std::string_view written = regular_run();
        if (written.size() > kMaxNameBytes) return false;
        value.kind = Kind::Name;
        value.offset = static_cast<std::uint32_t>(start);
        if (written.find('#') == std::string_view::npos) {
            value.start = static_cast<std::uint32_t>(start + 1);
            value.size = static_cast<std::uint32_t>(written.size());
            return true;
        }
        lexer_.seek(start);
        lexer_.next_into(scratch_);
        take_lexer_text(value);
        return true;
    }

    bool read_array(PlainValue& value, std::size_t depth) {
        if (depth + 1 >= kMaxArrayDepth) return false;
        const std::size_t start = pos_++;
        value.kind = Kind::Array;
        value.offset = static_cast<std::uint32_t>(start);
        // Elements wait on the pending stack until the array closes, then
        // move to `elements` together: an inner array's elements land there
        // first, and every array's stay contiguous.
        auto& pending = buffer_.pending;
        const std::size_t mark = pending.size();
        for (;;) {
            skip_whitespace();
            if (pos_ >= data_.size()) return false;  // unclosed
            const auto byte = static_cast<unsigned char>(data_[pos_]);
            if (byte == ']') {
                ++pos_;
                auto& elements = buffer_.elements;
                value.start = static_cast<std::uint32_t>(elements.size());
                value.size = static_cast<std::uint32_t>(pending.size() - mark);
                elements.insert(elements.end(), pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
                pending.resize(mark);
                return true;
            }
            PlainValue element;
            if (is_pdf_regular(byte)) {
                const std::size_t token_start = pos_;
                const std::string_view text = regular_run();
                if (text.size() > kMaxRegularBytes) return false;
                // An operator inside an array is junk to the parser.
                if (classify(text, token_start, element) != Regular::Value) return false;
            } else if (!read_value(byte, element, depth + 1)) {
                return false;
            }
            pending.push_back(element);
        }
    }

    std::string_view data_;
    OperationBuffer& buffer_;
    std::size_t pos_ = 0;
    pdf::Lexer lexer_;
    pdf::Token scratch_;
};

}  // namespace

bool read_plain_content(std::string_view content, OperationBuffer& buffer) {
    if (content.size() > kPlainContentMaxBytes) return false;
    return PlainReader(content, buffer).read();
}

void trim_operation_buffer(OperationBuffer& buffer) {
    if (buffer.operations.capacity() > kRetainedOperations ||
        buffer.operands.capacity() + buffer.elements.capacity() + buffer.pending.capacity() > kRetainedValues ||
        buffer.text.capacity() > kRetainedTextBytes)
        release_operation_buffer(buffer);
}

void release_operation_buffer(OperationBuffer& buffer) {
    // Swapped rather than assigned: assigning an empty string keeps the old
    // one's storage.
    OperationBuffer empty;
    std::swap(buffer, empty);
}

pdf::Object plain_object(const OperationBuffer& buffer, std::string_view content, const PlainValue& value) {
    const auto bytes = [&] {
        const std::string_view from = value.in_buffer_text ? std::string_view(buffer.text) : content;
        return std::string(from.substr(value.start, value.size));
    };
    pdf::Object object;
    switch (value.kind) {
    case Kind::Integer: object = pdf::Object(value.integer); break;
    case Kind::Real: {
        bool is_integer = false;
        std::int64_t integer = 0;
        float real = 0;
        (void)pdf::parse_number(content.substr(value.start, value.size), is_integer, integer, real);
        object = pdf::Object(real);
        break;
    }
    case Kind::Boolean: object = pdf::Object(value.boolean); break;
    case Kind::Null: object = pdf::Object(pdf::Null{}); break;
    case Kind::Name: object = pdf::Object(pdf::Name{bytes()}); break;
    case Kind::String: object = pdf::Object(pdf::String{bytes(), false}); break;
    case Kind::Array: {
        pdf::Array items;
        for (std::size_t k = value.start; k < value.start + value.size; ++k)
            items.push_back(plain_object(buffer, content, buffer.elements[k]));
        object = pdf::Object(std::move(items));
        break;
    }
    }
    object.set_offset(value.offset);
    return object;
}

}  // namespace tarn
