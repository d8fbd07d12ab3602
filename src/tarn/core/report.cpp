/*
 * Builds the text forms of a failure and turns a finished report into its JSON value. A failure's
 * `display` joins rule, category and message and names the object when there is one. `json_report`
 * copies the report's fields into a `JsonValidationReport`, and `to_json` serialises that value.
 */
#include "tarn/core/report.hpp"

#include "tarn/core/pdf_text.hpp"

#include <utility>

namespace tarn {

std::string_view display(FailureCategory category) {
    return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

std::string_view as_str(FailureCategory category) {
    return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

std::string ValidationFailure::display() const {
    std::string text;
    // The extra bytes leave room for brackets, the category word and the object suffix; longer
    // text simply grows the string.
    text.reserve(rule_id.size() + message.size() + 40);
    text += '[';
    text += rule_id;
    text += "] ";
    text += tarn::display(category);
    text += ": ";
    text += message;
    if (object_id) {
        text += " (object ";
        // Object 12, generation 0, gives " (object 12 0)".
        text += std::to_string(object_id->object_number);
        text += ' ';
        text += std::to_string(object_id->generation);
        text += ')';
    }
    return text;
}

ValidationReport ValidationReport::with_source(ValidationReport report, std::string path) {
    report.source = std::move(path);
    return report;
}

JsonValidationReport ValidationReport::json_report(const ValidationReport& report) {
    JsonValidationReport json;
    // The path holds file-system bytes that may not be UTF-8; the lossy decoding keeps the JSON
    // valid. Without a source, `file` stays absent and its key is dropped.
    if (report.source) json.file = utf8_lossy(*report.source);
    // Always set here, so this path never writes the profile as null.
    json.profile = report.profile;
    json.compliant = report.is_compliant;
    json.rules = report.rules;
    json.checks = report.checks;
    json.failures.reserve(report.failures.size());
    for (const ValidationFailure& failure : report.failures) {
        // The rule identifier fills the `rule` key, and fields keep key order.
        json.failures.push_back(
            JsonFailure{failure.rule_id, failure.message, failure.object_id, failure.category});
    }
    return json;
}

std::string ValidationReport::to_json() const { return json_report(*this).to_json(); }

}  // namespace tarn
