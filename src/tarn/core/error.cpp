/*
 * Classifies and renders the validator's two error variants. A PdfError is sorted into safety
 * limit or not and turned into text, and a ValidationError is mapped to the kind the binding uses
 * and rendered, passing a wrapped PdfError's text through unchanged. Each query is one std::visit
 * over the stored variant with an overload set built by the local Overloaded helper, so a visit
 * that leaves an alternative without a handler does not compile. Messages are assembled by concat
 * from literal pieces and decimal numbers.
 */
#include "tarn/core/error.hpp"

#include <string>
#include <system_error>

namespace tarn {

namespace {

// Merges several lambdas into one callable whose operator() overloads are all visible, so
// std::visit picks the handler by the alternative's type.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Deduction guide, so Overloaded{lambda, lambda} deduces its bases from the lambdas without
// template arguments.
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Sums the lengths first so the result is allocated once; an empty list gives an empty string.
std::string concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (auto part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (auto part : parts) out.append(part);
    return out;
}

std::string dec(std::uint64_t value) { return std::to_string(value); }

}  // namespace

// The two exact-type lambdas beat the generic one in overload resolution. Parse and
// UnexpectedObject are therefore decided by them, and every other alternative falls into the
// generic lambda and counts as a limit. A new alternative that is not a limit needs its own entry
// here. Parse counts only when the object model's error kind is DecodeLimit.
bool PdfError::is_safety_limit() const {
    return std::visit(
        Overloaded{
            [](const Parse& parse) { return parse.error.kind == pdf::ErrorKind::DecodeLimit; },
            [](const UnexpectedObject&) { return false; },
            [](const auto&) { return true; },
        },
        value_);
}

// Each alternative has its own lambda that fills in its payload fields, e.g. TableGridLimit{2000,
// 10, 1024, 1024, 1000000} reads "table grid dimensions 2000x10 violate configured limits: at most
// 1024 rows, 1024 columns, and 1000000 cells".
std::string PdfError::display() const {
    return std::visit(
        Overloaded{
            [](const InputTooLarge& e) {
                return concat({"input is ", dec(e.actual), " bytes, exceeding the ", dec(e.limit),
                               "-byte limit"});
            },
            [](const Parse& e) {
                return concat({"PDF parser rejected the input: ", e.error.message});
            },
            [](const TooManyObjects& e) {
                return concat({"PDF contains ", dec(e.actual), " objects, exceeding the ",
                               dec(e.limit), "-object limit"});
            },
            [](const ReferenceDepth& e) {
                return concat({"reference chain exceeds the configured depth of ", dec(e.limit)});
            },
            [](const UnexpectedObject& e) {
                return concat({"required object has an unexpected type: ", e.expected});
            },
            [](const XmpDecodeLimit& e) {
                return concat({"XMP metadata stream exceeds the decoded-size limit: ", e.detail});
            },
            [](const IccDecodeLimit& e) {
                return concat({"ICC profile stream exceeds the decoded-size limit: ", e.detail});
            },
            [](const ContentDecodeLimit& e) {
                return concat({"a content stream exceeds the decoded-size limit of ", dec(e.limit),
                               " bytes"});
            },
            [](const TotalContentDecodeLimit& e) {
                return concat({"content streams exceed the total decoded-size limit of ",
                               dec(e.limit), " bytes"});
            },
            [](const TotalDecodedStreamLimit& e) {
                return concat({"decoded content and retained font streams exceed the total "
                               "decoded-size limit of ",
                               dec(e.limit), " bytes"});
            },
            [](const FormInvocationLimit& e) {
                return concat({"Form XObject invocations exceed the configured limit of ",
                               dec(e.limit)});
            },
            [](const TableSpanLimit& e) {
                return concat({"table cell span ", dec(e.actual), " exceeds the configured ",
                               dec(e.limit), " span limit"});
            },
            [](const TableGridLimit& e) {
                return concat({"table grid dimensions ", dec(e.rows), "x", dec(e.columns),
                               " violate configured limits: at most ", dec(e.max_rows),
                               " rows, ", dec(e.max_columns), " columns, and ",
                               dec(e.max_cells), " cells"});
            },
            [](const UnicodeCmapMappingLimit& e) {
                return concat({"ToUnicode CMap expands to ", dec(e.actual),
                               " mappings, exceeding the configured ", dec(e.limit),
                               "-mapping limit"});
            },
            [](const FontDecodeLimit& e) {
                return concat({"embedded font program exceeds the decoded-size limit of ",
                               dec(e.limit), " bytes"});
            },
            [](const XfaDecodeLimit& e) {
                return concat({"an XFA stream exceeds the decoded-size limit of ", dec(e.limit),
                               " bytes"});
            },
        },
        value_);
}

std::string ValidationError::InputIo::text() const {
    // Description first and raw number last: description D with code 2 reads "D (os error 2)".
    return concat({description, " (os error ", std::to_string(code), ")"});
}

ValidationError ValidationError::input_io(int code) {
    // system_category's message comes from strerror_r, so it is the same
    // wording the C library gives and safe to call from several threads.
    return ValidationError(InputIo{code, std::system_category().message(code)});
}

// Pdf errors split by is_safety_limit, so ReferenceDepth becomes SafetyLimit and UnexpectedObject
// becomes Parser; both profile alternatives share Profile.
ValidationErrorKind ValidationError::kind() const {
    return std::visit(
        Overloaded{
            [](const InputIo&) { return ValidationErrorKind::InputIo; },
            [](const Pdf& pdf) {
                return pdf.error.is_safety_limit() ? ValidationErrorKind::SafetyLimit
                                                   : ValidationErrorKind::Parser;
            },
            [](const MissingProfileDeclaration&) { return ValidationErrorKind::Profile; },
            [](const InvalidProfileDeclaration&) { return ValidationErrorKind::Profile; },
        },
        value_);
}

// InputIo gets a fixed prefix before its own text, Pdf delegates to PdfError::display with no
// prefix, and MissingProfileDeclaration has no payload, so its message is a fixed literal.
std::string ValidationError::display() const {
    return std::visit(
        Overloaded{
            [](const InputIo& io) { return concat({"could not read input: ", io.text()}); },
            [](const Pdf& pdf) { return pdf.error.display(); },
            [](const MissingProfileDeclaration&) {
                return std::string(
                    "document does not declare a PDF/A or PDF/UA validation profile; an "
                    "explicit profile is required");
            },
            [](const InvalidProfileDeclaration& e) {
                return concat(
                    {"document has an invalid validation profile declaration: ", e.message});
            },
        },
        value_);
}

}  // namespace tarn
