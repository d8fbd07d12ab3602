#pragma once
/// The two error types of the validator. A run returns its report or exactly
/// one of these; rule violations are never errors. Nothing here throws: the
/// values travel up in `std::expected` and only the binding turns them into
/// exceptions.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "pdf/error.hpp"

namespace tarn {

namespace detail {
template <typename T, typename Variant>
struct is_alternative_of : std::false_type {};
template <typename T, typename... Ts>
struct is_alternative_of<T, std::variant<Ts...>>
    : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
}  // namespace detail

/// An error of anything that works on the document: the parser refused it,
/// a required object is of the wrong kind, or a safety limit was exceeded.
///
/// The alternatives are kept in a closed variant whose index is the variant
/// number callers may rely on (0 `InputTooLarge` ... 15 `XfaDecodeLimit`).
/// Single-size payloads hold the configured limit that was exceeded.
class PdfError {
public:
    struct InputTooLarge {
        std::uint64_t actual = 0;
        std::uint64_t limit = 0;
    };
    /// The object model's own error, owned.
    struct Parse {
        pdf::Error error;
    };
    struct TooManyObjects {
        std::size_t actual = 0;
        std::size_t limit = 0;
    };
    struct ReferenceDepth {
        std::size_t limit = 0;
    };
    /// `expected` names the object that was required; always a literal.
    struct UnexpectedObject {
        std::string_view expected;
    };
    /// The text says which stream, written by the code that decoded it.
    struct XmpDecodeLimit {
        std::string detail;
    };
    struct IccDecodeLimit {
        std::string detail;
    };
    struct ContentDecodeLimit {
        std::size_t limit = 0;
    };
    struct TotalContentDecodeLimit {
        std::size_t limit = 0;
    };
    struct TotalDecodedStreamLimit {
        std::size_t limit = 0;
    };
    struct FormInvocationLimit {
        std::size_t limit = 0;
    };
    struct TableSpanLimit {
        std::size_t actual = 0;
        std::size_t limit = 0;
    };
    struct TableGridLimit {
        std::size_t rows = 0;
        std::size_t columns = 0;
        std::size_t max_rows = 0;
        std::size_t max_columns = 0;
        std::size_t max_cells = 0;
    };
    struct UnicodeCmapMappingLimit {
        std::size_t actual = 0;
        std::size_t limit = 0;
    };
    struct FontDecodeLimit {
        std::size_t limit = 0;
    };
    struct XfaDecodeLimit {
        std::size_t limit = 0;
    };

    using Value = std::variant<InputTooLarge, Parse, TooManyObjects, ReferenceDepth,
                               UnexpectedObject, XmpDecodeLimit, IccDecodeLimit,
                               ContentDecodeLimit, TotalContentDecodeLimit,
                               TotalDecodedStreamLimit, FormInvocationLimit, TableSpanLimit,
                               TableGridLimit, UnicodeCmapMappingLimit, FontDecodeLimit,
                               XfaDecodeLimit>;

    /// Implicit from exactly one of the alternatives, so `return std::unexpected(PdfError(
    /// PdfError::ReferenceDepth{limit}))` and friends read naturally.
    template <typename Alternative>
        requires detail::is_alternative_of<std::remove_cvref_t<Alternative>, Value>::value
    PdfError(Alternative&& alternative) : value_(std::forward<Alternative>(alternative)) {}

    /// Wraps an error of the object model.
    static PdfError parse(pdf::Error error) { return PdfError(Parse{std::move(error)}); }

    /// The variant number (0 to 15).
    std::size_t index() const { return value_.index(); }
    const Value& value() const { return value_; }

    template <typename Alternative>
    bool is() const { return std::holds_alternative<Alternative>(value_); }
    template <typename Alternative>
    const Alternative* get_if() const { return std::get_if<Alternative>(&value_); }

    /// True for the limit variants (input size, object count, reference
    /// depth, 5 to 15) and for a `Parse` that is the object model's
    /// decompression-cap error; false for `UnexpectedObject` and other parse
    /// failures.
    bool is_safety_limit() const;

    /// The message shown to callers.
    std::string display() const;

private:
    Value value_;
};

/// What the binding maps to its exception classes.
enum class ValidationErrorKind : std::uint8_t {
    InputIo = 0,
    Parser = 1,
    SafetyLimit = 2,
    Profile = 3,
};

/// The error of a whole run: reading the input, any `PdfError`, or a profile
/// that cannot be settled from the document's own declaration.
class ValidationError {
public:
    /// The operating system's error while reading the input.
    struct InputIo {
        /// errno value; the binding maps ENOENT to FileNotFoundError.
        int code = 0;
        /// The system's description of `code` ("No such file or directory").
        std::string description;

        /// The I/O error's own text: description, then " (os error N)".
        std::string text() const;
    };
    struct Pdf {
        PdfError error;
    };
    struct MissingProfileDeclaration {};
    struct InvalidProfileDeclaration {
        std::string message;
    };

    using Value = std::variant<InputIo, Pdf, MissingProfileDeclaration, InvalidProfileDeclaration>;

    template <typename Alternative>
        requires detail::is_alternative_of<std::remove_cvref_t<Alternative>, Value>::value
    ValidationError(Alternative&& alternative) : value_(std::forward<Alternative>(alternative)) {}

    /// Every document error is a validation error, so code returning
    /// `ValidationError` can pass a `PdfError` straight up (TARN_TRY included).
    ValidationError(PdfError error) : value_(Pdf{std::move(error)}) {}

    /// An I/O failure with errno `code`; the description comes from the
    /// system's message table.
    static ValidationError input_io(int code);

    ValidationErrorKind kind() const;
    std::size_t index() const { return value_.index(); }
    const Value& value() const { return value_; }

    template <typename Alternative>
    bool is() const { return std::holds_alternative<Alternative>(value_); }
    template <typename Alternative>
    const Alternative* get_if() const { return std::get_if<Alternative>(&value_); }

    /// The message shown to callers. For `InputIo` the binding uses the I/O
    /// error's own text instead (`InputIo::text`).
    std::string display() const;

private:
    Value value_;
};

template <typename T>
using PdfResult = std::expected<T, PdfError>;

template <typename T>
using ValidationResult = std::expected<T, ValidationError>;

}  // namespace tarn
