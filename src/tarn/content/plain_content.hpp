#pragma once
/// Content read in one pass. Most content streams hold only numbers, names,
/// plain literal strings, arrays of those and operators: for them the syntax
/// pass can report nothing and changes nothing, so its separate reading of
/// the bytes is skipped and the operations are read straight away.
///
/// Anything else (a dictionary, a hex string, a comment, an inline image, a
/// "d0"/"d1" operator, a stray or unmatched delimiter, an unclosed string, a
/// name, string or token long enough to reach a limit, deep nesting, a
/// large stream) makes the reader give up, and the caller takes the general
/// path: giving up is always safe, so the subset can stay small.

#include <cstddef>
#include <string_view>
#include <vector>

#include "pdf/content.hpp"

namespace tarn {

/// Operations read by `read_plain_content`. Kept from one stream to the next
/// so that operand vectors and string buffers are reused.
struct OperationBuffer {
    std::vector<pdf::Operation> operations;
    /// The operations of the last stream read are the first `size`.
    std::size_t size = 0;
    /// Values (operands and array elements) read from the last stream,
    /// whether or not it was plain.
    std::size_t values = 0;
};

/// Larger content takes the general path, which reads one operation at a
/// time; this keeps a buffer's size bounded.
inline constexpr std::size_t kPlainContentMaxBytes = 256 * 1024;

/// Reads every operation of `content` into `buffer` when the content is
/// plain (see above) and no larger than `kPlainContentMaxBytes`. The
/// operations are those `pdf::decode_operations` returns for the same bytes,
/// offsets included, and the syntax pass would find the content balanced,
/// shallow, free of findings and in no need of a rewrite. False otherwise;
/// `buffer` is then left in an unspecified but valid state.
bool read_plain_content(std::string_view content, OperationBuffer& buffer);

/// Drops the storage of a buffer that has held a large stream, so that what
/// stays allocated between streams is that of a small one. Call after each
/// stream, plain or not.
void trim_operation_buffer(OperationBuffer& buffer);

}  // namespace tarn
