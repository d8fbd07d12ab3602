#pragma once
/// The profile a document declares for itself in its XMP identification.

#include <vector>

#include "tarn/core/error.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// The declared profile, or `MissingProfileDeclaration` /
/// `InvalidProfileDeclaration`. Never guesses.
ValidationResult<ValidationProfile> declared_profile(const PdfDocument& document);

/// Every profile the document declares: its one declared profile, or, when
/// it carries both a PDF/A and the PDF/UA identification, the PDF/A profile
/// and PDF/UA-1 (each declaration must be valid on its own).
ValidationResult<std::vector<ValidationProfile>> declared_profiles(const PdfDocument& document);

}  // namespace tarn
