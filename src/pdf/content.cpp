#include "pdf/content.hpp"

#include "pdf/lexer.hpp"
#include "pdf/parser.hpp"

namespace tarn::pdf {

namespace {

bool is_eol_delimiter(unsigned char c) { return is_pdf_whitespace(c) || is_pdf_delimiter(c); }

// End of inline image data: the first "EI" with a white-space or delimiter
// byte before it and one (or the end) after it. Returns the position after
// "EI", or the end of the content.
std::size_t skip_inline_image_data(std::string_view content, std::size_t pos) {
    for (std::size_t p = content.find("EI", pos); p != std::string_view::npos; p = content.find("EI", p + 1)) {
        if (p == 0 || !is_eol_delimiter(static_cast<unsigned char>(content[p - 1]))) continue;
        if (p + 2 < content.size() && !is_eol_delimiter(static_cast<unsigned char>(content[p + 2]))) continue;
        return p + 2;
    }
    return content.size();
}

// true, false and null are values, every other keyword an operator.
bool is_value_keyword(std::string_view text) {
    switch (text.size()) {
    case 4: return text == "true" || text == "null";
    case 5: return text == "false";
    default: return false;
    }
}

}  // namespace

OperationReader::OperationReader(std::string_view content) : content_(content), lexer_(content) {}

Result<bool> OperationReader::next(Operation& op) {
    constexpr std::size_t kSpareStrings = 8;
    for (Object& operand : op.operands) {
        if (spare_strings_.size() >= kSpareStrings) break;
        if (auto* string = std::get_if<String>(&operand.value())) spare_strings_.push_back(std::move(string->bytes));
    }
    op.operands.clear();
    const ValueOptions options{ParseMode::Lenient, false};
    const std::string_view data = content_;
    for (;;) {
        // Numbers and operators are most of any content: they are read here
        // straight from the bytes, without building a token. White-space
        // between them is mostly one byte, skipped here too.
        std::size_t start = lexer_.position();
        while (start < data.size() && is_pdf_whitespace(static_cast<unsigned char>(data[start]))) ++start;
        if (start < data.size() && data[start] == '%') {
            lexer_.seek(start);
            lexer_.skip_whitespace();
            start = lexer_.position();
        }
        if (start < data.size() && is_pdf_regular(static_cast<unsigned char>(data[start]))) {
            std::size_t end = start + 1;
            while (end < data.size() && is_pdf_regular(static_cast<unsigned char>(data[end]))) ++end;
            const std::string_view text = data.substr(start, end - start);
            lexer_.seek(end);
            const unsigned char first = static_cast<unsigned char>(text[0]);
            if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
                bool is_integer = false;
                std::int64_t integer = 0;
                float real = 0;
                if (parse_number(text, is_integer, integer, real)) {
                    if (is_integer) op.operands.emplace_back(integer, start);
                    else op.operands.emplace_back(real, start);
                    continue;
                }
            }
            if (is_value_keyword(text)) {
                if (text[0] == 'n') op.operands.emplace_back(Null{}, start);
                else op.operands.emplace_back(text[0] == 't', start);
                continue;
            }
            if (text != "BI") {
                op.offset = start;
                set_operator_name(op.op, text);
                return true;
            }
        }
        lexer_.seek(start);
        if (start < data.size() && data[start] == '(') {
            if (!spare_strings_.empty()) {
                scratch_.text = std::move(spare_strings_.back());
                spare_strings_.pop_back();
            }
            // Shown text is mostly a run of plain bytes closed by ")": taken
            // whole here, as the lexer would take it. Anything else in the
            // string (an escape, a nested parenthesis, a CR to normalise) is
            // the lexer's.
            const std::size_t run = literal_string_run_end(data, start + 1, true);
            if (run < data.size() && data[run] == ')') {
                scratch_.text.assign(data.data() + start + 1, run - start - 1);
                lexer_.seek(run + 1);
            } else {
                lexer_.next_into(scratch_);
            }
            op.operands.emplace_back(String{std::move(scratch_.text), false}, start);
            continue;
        }
        Token t = lexer_.next();
        if (t.type == TokenType::Name) {
            op.operands.emplace_back(Name{std::move(t.text)}, t.offset);
            continue;
        }
        if (t.type == TokenType::End) return false;  // operands without an operator are dropped
        if (t.type == TokenType::Keyword && !is_value_keyword(t.text)) {
            op.offset = t.offset;
            if (t.text.size() == 2 && t.text[0] == 'B' && t.text[1] == 'I') {
                // Key/value pairs up to "ID", then one byte of white-space
                // and the data.
                std::vector<DictEntry> pairs;
                for (;;) {
                    Token k = lexer_.next();
                    if (k.type == TokenType::End) break;
                    if (k.type == TokenType::Keyword && k.text == "ID") {
                        std::size_t data_start = lexer_.position() + 1;
                        lexer_.seek(skip_inline_image_data(content_, data_start));
                        break;
                    }
                    if (k.type != TokenType::Name) continue;
                    Token v = lexer_.next();
                    if (v.type == TokenType::End) break;
                    if (v.type == TokenType::Keyword && v.text == "ID") {
                        lexer_.seek(v.offset);
                        continue;
                    }
                    auto value = parse_value(lexer_, std::move(v), options, 1);
                    if (!value) {
                        if (value.error().kind == ErrorKind::Limit) return std::unexpected(value.error());
                        continue;
                    }
                    pairs.push_back(DictEntry{std::move(k.text), std::move(*value)});
                }
                op.operands.clear();
                op.op = "BI";
                op.operands.push_back(Object(Dictionary::from_pairs(std::move(pairs)), t.offset));
            } else {
                set_operator_name(op.op, t.text);
            }
            return true;
        }
        auto value = parse_value(lexer_, std::move(t), options);
        if (!value) {
            if (value.error().kind == ErrorKind::Limit) return std::unexpected(value.error());
            continue;  // junk token
        }
        op.operands.push_back(std::move(*value));
    }
}

Result<std::vector<Operation>> decode_operations(std::string_view content) {
    std::vector<Operation> ops;
    OperationReader reader(content);
    for (;;) {
        Operation op;
        auto more = reader.next(op);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        ops.push_back(std::move(op));
    }
    return ops;
}

}  // namespace tarn::pdf
