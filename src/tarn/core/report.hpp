#pragma once
/// Findings, reported failures and the report of a run, with its two
/// renderings: compact JSON and a short plain text.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/profile.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// One finding of an inspection. Inspections collect these in the named
/// lists of their summaries; the rule collection turns them into
/// `ValidationFailure`s.
///
/// Ordered by object identifier (absent first), then description as bytes,
/// so sets of findings list in a stable order.
struct RuleFailure {
    /// The indirect object concerned; absent for direct objects and
    /// document-level findings.
    std::optional<PdfObjectId> object_id;
    /// Starts with the place concerned, then one blank and the fixed text.
    std::string description;

    friend auto operator<=>(const RuleFailure&, const RuleFailure&) = default;
};

enum class FailureCategory : std::uint8_t {
    Metadata = 0,
    Conformance = 1,
};

/// "Metadata" or "Conformance".
std::string_view display(FailureCategory category);
/// "metadata" or "conformance": the JSON and Python form.
std::string_view as_str(FailureCategory category);

/// One reported failure of one rule.
struct ValidationFailure {
    /// "PDFA1B-HEADER-001" and the like.
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;

    /// "[rule] Category: message", then " (object N G)" when an object is
    /// named. No line break.
    std::string display() const;

    friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

/// Implemented rules of the profile: all, passed and failed.
struct ValidationCounts {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    friend bool operator==(const ValidationCounts&, const ValidationCounts&) = default;
};

/// Individual failed checks (every finding counts, not only one per rule).
struct ValidationCheckCounts {
    std::size_t failed = 0;
    friend bool operator==(const ValidationCheckCounts&, const ValidationCheckCounts&) = default;
};

struct JsonValidationReport;

/// The result of a run. Built once by the driver and not changed afterwards,
/// except that `with_source` may set `source` before it is handed out. Owns
/// all of its parts.
struct ValidationReport {
    /// The path the input was read from, as the file system's bytes; set
    /// only by `with_source`.
    std::optional<std::string> source;
    ValidationProfile profile = ValidationProfile::PdfA1b;
    /// True exactly when `failures` is empty.
    bool is_compliant = true;
    ValidationCounts rules;
    ValidationCheckCounts checks;
    /// The renderings read `version`, `page_count` and `object_count`.
    PdfDocument document;
    /// Sorted by rule identifier.
    std::vector<ValidationFailure> failures;

    static ValidationReport with_source(ValidationReport report, std::string path);
    static JsonValidationReport json_report(const ValidationReport& report);

    /// The compact JSON text of `json_report`.
    std::string to_json() const;
    /// The plain-text summary: six header lines, then one line per failure,
    /// each ended by "\n".
    std::string display() const;
};

/// A failure as serialised: keys in field order.
struct JsonFailure {
    std::string rule;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;
};

/// The value serialised as the report's JSON; field order is key order. An
/// absent `file`, `rules` or `checks` drops its key; an absent `profile` is
/// written as null.
struct JsonValidationReport {
    std::optional<std::string> file;
    std::optional<ValidationProfile> profile;
    bool compliant = false;
    std::optional<ValidationCounts> rules;
    std::optional<ValidationCheckCounts> checks;
    std::vector<JsonFailure> failures;

    /// Compact JSON: no blanks or line breaks.
    std::string to_json() const;
};

/// `text` as a JSON string literal, quotes included: quote and backslash
/// escaped, control characters as \b \f \n \r \t or \u00xx (lower-case
/// hex), everything else unchanged. Bytes that are not valid UTF-8 become
/// U+FFFD so the result is always valid JSON.
std::string json_string(std::string_view text);

}  // namespace tarn
