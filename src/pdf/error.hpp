#pragma once
/// Errors of the object model. Every operation of `tarn::pdf` returns its
/// result or an `Error` value; nothing throws across the interface.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace tarn::pdf {

/// What went wrong, coarse enough for callers to branch on.
enum class ErrorKind : std::uint8_t {
    /// An indirect object (header or body) that strict loading refuses. The
    /// validator retries such files in lenient mode.
    IndirectObject,
    /// The file as a whole is unreadable: no header, no usable cross-reference
    /// data or trailer, a /Prev loop in strict mode.
    Structure,
    /// A stream's decoded output would exceed the caller's cap. Kept apart from
    /// `Decode` because the validator treats it as a safety limit.
    DecodeLimit,
    /// A filter met malformed data or bad parameters.
    Decode,
    /// A filter the object model deliberately does not decode (image codecs)
    /// or does not know.
    UnsupportedFilter,
    /// A fixed internal bound was hit (nesting depth, reference chain).
    Limit,
    /// The security handler could not be set up or a value could not be
    /// decrypted.
    Encryption,
};

/// Stable lower-case name of a kind, as printed by the tools.
const char* error_kind_name(ErrorKind kind);

struct Error {
    ErrorKind kind;
    std::string message;

    Error(ErrorKind k, std::string m) : kind(k), message(std::move(m)) {}
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected<Error>(Error(kind, std::move(message)));
}

}  // namespace tarn::pdf

/// Unwraps a Result inside a function returning a Result, passing errors on.
#define TARN_TRY_CONCAT_(a, b) a##b
#define TARN_TRY_CONCAT(a, b) TARN_TRY_CONCAT_(a, b)
#define TARN_TRY_IMPL(var, decl, expr)                                   \
    auto var = (expr);                                                   \
    if (!var) return std::unexpected(std::move(var).error());            \
    decl = std::move(*var)
#define TARN_TRY(decl, expr) TARN_TRY_IMPL(TARN_TRY_CONCAT(tarn_try_, __LINE__), decl, expr)
/// Like TARN_TRY for results without a value.
#define TARN_TRY_VOID_IMPL(var, expr)                                    \
    if (auto var = (expr); !var) return std::unexpected(std::move(var).error())
#define TARN_TRY_VOID(expr) TARN_TRY_VOID_IMPL(TARN_TRY_CONCAT(tarn_try_, __LINE__), expr)
