#pragma once
/// Validation preparation: every expensive, shared piece of work done once
/// per run (raw scan, loading, page list, normalisation) and the raw syntax
/// inspection of the prepared document.

#include <optional>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/scan/raw_scanner.hpp"
#include "tarn/syntax/syntax_summary.hpp"
#include "tarn/validation/plan.hpp"

namespace tarn {

/// The prepared document of one run.
struct ValidationPreparation {
    PdfDocument normalized;
    /// Borrows the caller's bytes unless it holds a repaired copy.
    pdf::Document document;
    /// Scanned without its values: their object-limit findings are in
    /// `raw_values`.
    RawScanIndex raw_scan;
    RawValueFindings raw_values;
    /// Absent when there is no catalog.
    std::optional<std::vector<PageEntry>> pages;
};

/// Scan, load, catalog and pages, normalisation; `include_font_summary`
/// decides whether the font counts are computed.
PdfResult<ValidationPreparation> prepare_for_validation(std::string_view bytes, const SafetyLimits& limits,
                                                        bool include_font_summary = true);
/// Decodes every page's content streams, without executing them, only to
/// enforce the content-decoding limits: the compliance-only path answers
/// early for documents that fail a cheap condition, and must still end with
/// the limit error a full run would raise for oversized content.
PdfResult<void> check_content_limits(const ValidationPreparation& preparation, const SafetyLimits& limits);

/// The raw syntax inspection of the prepared document.
SyntaxSummary with_syntax(const ValidationPreparation& preparation, std::string_view bytes,
                          const SafetyLimits& limits);

}  // namespace tarn
