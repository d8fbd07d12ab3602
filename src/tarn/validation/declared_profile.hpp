#pragma once
/// The profile a document declares for itself in its XMP identification.

#include "tarn/core/error.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// The declared profile, or `MissingProfileDeclaration` /
/// `InvalidProfileDeclaration`. Never guesses.
ValidationResult<ValidationProfile> declared_profile(const PdfDocument& document);

}  // namespace tarn
