#pragma once
/// Content read in one pass. Most content streams hold only numbers, names,
/// plain literal strings, arrays of those and operators: for them the syntax
/// pass can report nothing and changes nothing, so its separate reading of
/// the bytes is skipped and the operations are read straight away.
///
/// Anything else (a dictionary, a hex string, a comment, an inline image, a
/// "d0"/"d1" operator, a stray or unmatched delimiter, an unclosed string, a
/// name, string or token long enough to reach a limit, a number outside the
/// PDF/A ranges, deep nesting, a large stream) makes the reader give up, and
/// the caller takes the general path: giving up is always safe, so the
/// subset can stay small.
///
/// Operands are not built as objects: names and strings are views of the
/// content (or of the buffer, when escapes changed their bytes), numbers
/// are kept only as far as anything reads them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object.hpp"

namespace tarn {

/// One operand, or one element of an array operand.
struct PlainValue {
    enum class Kind : std::uint8_t { Integer, Real, Boolean, Null, Name, String, Array };
    Kind kind = Kind::Null;
    /// Name and String: the bytes are in the buffer's `text`, not in the
    /// content (an escape changed them).
    bool in_buffer_text = false;
    bool boolean = false;
    /// Where the value starts in the content.
    std::uint32_t offset = 0;
    /// Name and String: where the bytes start (in the content or in the
    /// buffer's `text`) and how many; Real: the token as written; Array:
    /// its elements in the buffer's `elements`.
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::int64_t integer = 0;
};

/// One operation: the operator as written at `offset`, and its operands,
/// `count` of the buffer's `operands` from `first`.
struct PlainOperation {
    std::uint32_t offset = 0;
    std::uint32_t name_size = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

/// Operations read by `read_plain_content`. Kept from one stream to the next
/// so that its vectors are reused.
struct OperationBuffer {
    std::vector<PlainOperation> operations;
    std::vector<PlainValue> operands;
    /// Array elements, each array's contiguous.
    std::vector<PlainValue> elements;
    /// Bytes of names and strings whose escapes changed them.
    std::string text;
    /// Elements of the arrays being read.
    std::vector<PlainValue> pending;
};

/// Larger content takes the general path, which reads one operation at a
/// time; this keeps a buffer's size bounded.
inline constexpr std::size_t kPlainContentMaxBytes = 256 * 1024;

/// Reads every operation of `content` into `buffer` when the content is
/// plain (see above) and no larger than `kPlainContentMaxBytes`. The
/// operations are those `pdf::decode_operations` returns for the same bytes,
/// offsets included (`plain_object` builds an operand as it would), the
/// syntax pass would find the content balanced, shallow, free of findings
/// and in no need of a rewrite, and no number operand is outside the PDF/A
/// ranges. False otherwise; `buffer` is then left in an unspecified but
/// valid state.
bool read_plain_content(std::string_view content, OperationBuffer& buffer);

/// Drops the storage of a buffer that has held a large stream, so that what
/// stays allocated between streams is that of a small one. Call after each
/// stream, plain or not.
void trim_operation_buffer(OperationBuffer& buffer);

/// Frees all the storage of a buffer.
void release_operation_buffer(OperationBuffer& buffer);

/// The operands of one operation of a buffer read from `content`, as the
/// content executor reads them.
class PlainOperands {
public:
    PlainOperands(const OperationBuffer& buffer, std::string_view content, const PlainOperation& operation)
        : buffer_(&buffer), content_(content), first_(operation.first), count_(operation.count) {}

    std::size_t size() const { return count_; }
    std::optional<std::string_view> name(std::size_t i) const { return bytes_of(at(i), PlainValue::Kind::Name); }
    std::optional<std::string_view> string(std::size_t i) const {
        return bytes_of(at(i), PlainValue::Kind::String);
    }
    std::optional<std::int64_t> integer(std::size_t i) const {
        const PlainValue& value = at(i);
        if (value.kind != PlainValue::Kind::Integer) return std::nullopt;
        return value.integer;
    }
    /// Appends the strings among the elements of operand `i`, when it is an
    /// array.
    void append_array_strings(std::size_t i, std::string& out) const {
        const PlainValue& value = at(i);
        if (value.kind != PlainValue::Kind::Array) return;
        for (std::size_t k = value.start; k < value.start + value.size; ++k)
            if (auto bytes = bytes_of(buffer_->elements[k], PlainValue::Kind::String)) out += *bytes;
    }
    /// Plain content holds no dictionaries.
    const pdf::Dictionary* dictionary(std::size_t) const { return nullptr; }

private:
    const PlainValue& at(std::size_t i) const { return buffer_->operands[first_ + i]; }
    std::optional<std::string_view> bytes_of(const PlainValue& value, PlainValue::Kind kind) const {
        if (value.kind != kind) return std::nullopt;
        const std::string_view from = value.in_buffer_text ? std::string_view(buffer_->text) : content_;
        return from.substr(value.start, value.size);
    }

    const OperationBuffer* buffer_;
    std::string_view content_;
    std::size_t first_;
    std::size_t count_;
};

/// The object the general reader builds for `value` (read from `content`
/// into `buffer`), offsets included.
pdf::Object plain_object(const OperationBuffer& buffer, std::string_view content, const PlainValue& value);

}  // namespace tarn
