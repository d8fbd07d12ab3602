/*
 * Tests the error types. Each PdfError alternative has an index, a text and a flag that says
 * whether it is a safety limit, and these are checked case by case. Converting a PdfError to a
 * ValidationError keeps its text and picks the SafetyLimit or Parser kind from that flag. The
 * profile and I/O errors of ValidationError are checked for kind and text, and InputIo keeps its
 * errno. The last test shows that TARN_TRY carries a PdfError out of a function that returns a
 * ValidationResult.
 */
#include "tarn/core/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace tarn {
namespace {

using E = PdfError;

// variant is the expected alternative index within PdfError, and safety_limit the expected
// is_safety_limit result.
struct PdfErrorCase {
    PdfError error;
    std::size_t variant;
    bool safety_limit;
    std::string text;
};

TEST(PdfError, VariantsTextsAndSafetyLimit) {
    // The cases appear in alternative order, indices 0 to 15, so a reordered alternative shows up
    // as an index mismatch.
    const PdfErrorCase cases[] = {
        {E::InputTooLarge{300, 100}, 0, true,
         "input is 300 bytes, exceeding the 100-byte limit"},
        {E::InputTooLarge{18446744073709551615ull, 0}, 0, true,
         "input is 18446744073709551615 bytes, exceeding the 0-byte limit"},
        {E::parse(pdf::Error(pdf::ErrorKind::Structure, "no trailer found")), 1, false,
         "PDF parser rejected the input: no trailer found"},
        {E::parse(pdf::Error(pdf::ErrorKind::IndirectObject, "bad object 4 0")), 1, false,
         "PDF parser rejected the input: bad object 4 0"},
        {E::parse(pdf::Error(pdf::ErrorKind::DecodeLimit, "stream exceeds 10 bytes")), 1, true,
         "PDF parser rejected the input: stream exceeds 10 bytes"},
        {E::TooManyObjects{1000001, 1000000}, 2, true,
         "PDF contains 1000001 objects, exceeding the 1000000-object limit"},
        {E::ReferenceDepth{256}, 3, true, "reference chain exceeds the configured depth of 256"},
        {E::UnexpectedObject{"page tree node"}, 4, false,
         "required object has an unexpected type: page tree node"},
        {E::XmpDecodeLimit{"object 7 0"}, 5, true,
         "XMP metadata stream exceeds the decoded-size limit: object 7 0"},
        {E::IccDecodeLimit{"ICCBased profile: page 1"}, 6, true,
         "ICC profile stream exceeds the decoded-size limit: ICCBased profile: page 1"},
        {E::ContentDecodeLimit{33554432}, 7, true,
         "a content stream exceeds the decoded-size limit of 33554432 bytes"},
        {E::TotalContentDecodeLimit{268435456}, 8, true,
         "content streams exceed the total decoded-size limit of 268435456 bytes"},
        {E::TotalDecodedStreamLimit{5}, 9, true,
         "decoded content and retained font streams exceed the total decoded-size limit of 5 "
         "bytes"},
        {E::FormInvocationLimit{10000}, 10, true,
         "Form XObject invocations exceed the configured limit of 10000"},
        {E::TableSpanLimit{2048, 1024}, 11, true,
         "table cell span 2048 exceeds the configured 1024 span limit"},
        {E::TableGridLimit{5, 2000, 1024, 1024, 1000000}, 12, true,
         "table grid dimensions 5x2000 violate configured limits: at most 1024 rows, 1024 "
         "columns, and 1000000 cells"},
        {E::UnicodeCmapMappingLimit{65536, 1000}, 13, true,
         "ToUnicode CMap expands to 65536 mappings, exceeding the configured 1000-mapping limit"},
        {E::FontDecodeLimit{0}, 14, true,
         "embedded font program exceeds the decoded-size limit of 0 bytes"},
        {E::XfaDecodeLimit{1234567}, 15, true,
         "an XFA stream exceeds the decoded-size limit of 1234567 bytes"},
    };
    for (const PdfErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        // index() is the variant alternative position, so it pins the order of the alternatives.
        EXPECT_EQ(c.error.index(), c.variant);
        EXPECT_EQ(c.error.is_safety_limit(), c.safety_limit);
        EXPECT_EQ(c.error.display(), c.text);

        // Wrapped into a run's error: same text, kind from the limit flag.
        const ValidationError wrapped = c.error;
        EXPECT_TRUE(wrapped.is<ValidationError::Pdf>());
        EXPECT_EQ(wrapped.display(), c.text);
        EXPECT_EQ(wrapped.kind(), c.safety_limit ? ValidationErrorKind::SafetyLimit
                                                 : ValidationErrorKind::Parser);
    }
}

// parse keeps the whole pdf::Error, both kind and message, inside the Parse alternative.
TEST(PdfError, ParseKeepsTheParserError) {
    const PdfError error = PdfError::parse(pdf::Error(pdf::ErrorKind::Decode, "bad flate data"));
    // get_if returns a pointer to the alternative, or null when the error holds another one.
    const auto* parse = error.get_if<PdfError::Parse>();
    ASSERT_NE(parse, nullptr);
    EXPECT_EQ(parse->error.kind, pdf::ErrorKind::Decode);
    EXPECT_EQ(parse->error.message, "bad flate data");
}

// The missing and invalid declaration errors share the Profile kind. The invalid one appends its
// reason after a colon.
TEST(ValidationError, ProfileAndIoVariants) {
    const struct {
        ValidationError error;
        ValidationErrorKind kind;
        std::string text;
    } cases[] = {
        {ValidationError::MissingProfileDeclaration{}, ValidationErrorKind::Profile,
         "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile "
         "is required"},
        {ValidationError::InvalidProfileDeclaration{
             "both PDF/A and PDF/UA identification schemas are present"},
         ValidationErrorKind::Profile,
         "document has an invalid validation profile declaration: both PDF/A and PDF/UA "
         "identification schemas are present"},
        {ValidationError::input_io(ENOENT), ValidationErrorKind::InputIo,
         "could not read input: No such file or directory (os error 2)"},
        {ValidationError::input_io(EACCES), ValidationErrorKind::InputIo,
         "could not read input: Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.display(), c.text);
    }
}

// The code and its text are kept separately so that a caller can use either one.
TEST(ValidationError, InputIoKeepsCodeAndTextForTheBinding) {
    const ValidationError error = ValidationError::input_io(ENOENT);
    const auto* io = error.get_if<ValidationError::InputIo>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->code, ENOENT);
    EXPECT_EQ(io->text(), "No such file or directory (os error 2)");
}

// A document error passes straight up through a function that returns the
// run's error type.
PdfResult<int> too_deep() { return std::unexpected(PdfError(PdfError::ReferenceDepth{3})); }

ValidationResult<int> run_that_calls_too_deep() {
    // TARN_TRY either binds the value or returns the error at once, converted to ValidationError,
    // so the addition below is never reached here.
    TARN_TRY(int value, too_deep());
    return value + 1;
}

TEST(ValidationError, PdfErrorsPropagateThroughTry) {
    const ValidationResult<int> result = run_that_calls_too_deep();
    ASSERT_FALSE(result.has_value());
    // The kind is SafetyLimit because ReferenceDepth is a limit error, and the text survives the
    // conversion unchanged.
    EXPECT_EQ(result.error().kind(), ValidationErrorKind::SafetyLimit);
    EXPECT_EQ(result.error().display(), "reference chain exceeds the configured depth of 3");
}

}  // namespace
}  // namespace tarn
