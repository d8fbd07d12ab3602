#pragma once
/// Loading a document through the object-model parser: size and object
/// limits first, then the repaired copy and the input in strict and lenient
/// modes, in a fixed order.

#include <memory>
#include <string_view>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/scan/raw_scanner.hpp"

namespace tarn {

/// The loaded object model. It owns the repaired copy when that was loaded;
/// otherwise it borrows `bytes`, which must outlive it.
std::expected<pdf::Document, PdfError> load_document(std::string_view bytes, const SafetyLimits& limits,
                                                     const RawScanIndex& index);

}  // namespace tarn
