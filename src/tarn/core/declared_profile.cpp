#include "tarn/core/declared_profile.hpp"

namespace tarn {

ValidationResult<ValidationProfile> declared_profile(const PdfDocument& document) {
    if (document.xmp_parse_error)
        return std::unexpected(ValidationError(
            ValidationError::InvalidProfileDeclaration{"XMP metadata could not be parsed: " + *document.xmp_parse_error}));
    // The identification schemas are read from the parsed packet; until the
    // packet parser fills `XmpMetadata`, no document can declare a profile.
    return std::unexpected(ValidationError(ValidationError::MissingProfileDeclaration{}));
}

}  // namespace tarn
