#pragma once
/// Content-stream operations: operands followed by an operator.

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
