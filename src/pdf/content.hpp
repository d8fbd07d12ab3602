#pragma once
/// Content-stream operations: operands followed by an operator.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/error.hpp"
#include "pdf/lexer.hpp"
#include "pdf/object.hpp"

namespace tarn::pdf {

struct Operation {
    std::string op;
    std::vector<Object> operands;
    /// Offset of the operator in the decoded content.
    std::size_t offset = 0;
};

/// Sets the operator of an operation that is being reused: nearly always
/// within the string's own buffer, so only the bytes are copied.
inline void set_operator_name(std::string& to, std::string_view text) {
    // The size handed to the callback is not used: growing a string, this
    // library version passes the new capacity, which can exceed the size.
    to.resize_and_overwrite(text.size(), [text](char* bytes, std::size_t) {
        const std::size_t size = text.size();
        // At most three bytes but for junk: too few for a call to memcpy.
        if (size > 3) {
            std::memcpy(bytes, text.data(), size);
        } else {
            if (size > 0) bytes[0] = text[0];
            if (size > 1) bytes[1] = text[1];
            if (size > 2) bytes[2] = text[2];
        }
        return size;
    });
}

/// Reads the operations of content bytes one at a time, as
/// `decode_operations` describes them, into an `Operation` the caller keeps:
/// its operand storage is reused from one operation to the next, so reading
/// allocates next to nothing once warm. `content` must outlive the reader.
class OperationReader {
public:
    explicit OperationReader(std::string_view content);
    /// The next operation into `op`; false at the end. Fails only when
    /// nesting exceeds the parser's bound (`ErrorKind::Limit`).
    Result<bool> next(Operation& op);

private:
    std::string_view content_;
    Lexer lexer_;
    // String buffers of the previous operation's operands, handed to the
    // next strings read: shown text is one string per operation or two.
    std::vector<std::string> spare_strings_;
    Token scratch_;
};

/// Decodes content bytes into operations. Junk is tolerated: unreadable
/// tokens and stray closing brackets are skipped, operands left at the end
/// without an operator are dropped. An inline image ("BI" dictionary "ID"
/// data "EI") becomes one "BI" operation whose single operand is the image
/// dictionary; its data are skipped. Fails only when nesting exceeds the
/// parser's bound (`ErrorKind::Limit`).
Result<std::vector<Operation>> decode_operations(std::string_view content);

}  // namespace tarn::pdf
