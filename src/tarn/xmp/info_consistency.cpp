#include "tarn/xmp/info_consistency.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/quoted.hpp"
#include "tarn/core/report.hpp"
#include "tarn/xmp/date.hpp"

namespace tarn {
namespace {

// Rule identifiers are taken from the declared table.
consteval std::string_view info_rule(std::string_view id) { return declared_rule(kInfoConsistencyRules, id); }

enum class Equivalence { Bytes, Date };

bool equivalent(Equivalence kind, std::string_view info, std::string_view xmp) {
    return kind == Equivalence::Bytes ? info == xmp : dates_equivalent(info, xmp);
}

const std::string* info_entry(const PdfDocument& document, std::string_view key) {
    const auto it = document.info.values.find(std::string(key));
    return it == document.info.values.end() ? nullptr : &it->second;
}

/// One Info entry against its XMP values (null when there is no XMP). It
/// passes only with exactly one XMP value equivalent to the Info text: a
/// repeated property is as ambiguous as a missing one.
void compare_field(const PdfDocument& document, std::string_view key, const std::vector<std::string>* xmp_values,
                   std::string_view label, std::string_view rule, Equivalence kind, ValidationFailures& failures) {
    const std::string* info = info_entry(document, key);
    if (info == nullptr) return;
    if (xmp_values != nullptr && xmp_values->size() == 1 && equivalent(kind, *info, xmp_values->front())) return;
    static const std::vector<std::string> kNone;
    std::string message = "Info ";
    message += key;
    message += ' ';
    message += quoted_value(*info);
    message += " is not equivalent to ";
    message += label;
    message += ' ';
    message += quoted_values(xmp_values != nullptr ? *xmp_values : kNone);
    failures.push(failure(rule, std::move(message), document.info_object, FailureCategory::Metadata));
}

/// Author maps to dc:creator, an ordered list: the Info text must be its only
/// entry, in a single dc:creator property, not a joined rendering of several.
void compare_author(const PdfDocument& document, ValidationFailures& failures) {
    const std::string* info = info_entry(document, "Author");
    if (info == nullptr) return;
    const auto& xmp = document.xmp;
    if (xmp && xmp->creator_container_count == 1 && xmp->creators.size() == 1 && xmp->creators.front() == *info) {
        return;
    }
    std::string message = "Info Author " + quoted_value(*info) + " does not equal the sole dc:creator entry ";
    message += xmp ? "Some(" + quoted_values(xmp->creators) + ")" : std::string("None");
    failures.push(failure(info_rule("PDFA1B-INFO-AUTHOR-001"), std::move(message), document.info_object,
                          FailureCategory::Metadata));
}

/// A date pair is judged only on a single well-formed XMP value; a value of
/// the wrong shape is reported by the XMP value-type rule instead.
void compare_date(const PdfDocument& document, std::string_view key, const std::vector<std::string>& xmp_values,
                  std::string_view shape_entry, std::string_view label, std::string_view rule,
                  ValidationFailures& failures) {
    if (xmp_values.empty()) return;
    if (document.xmp->invalid_predefined_xmp_value_types.contains(std::string(shape_entry))) return;
    compare_field(document, key, &xmp_values, label, rule, Equivalence::Date, failures);
}

}  // namespace

void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures) {
    const XmpMetadata* xmp = document.xmp ? &*document.xmp : nullptr;
    const auto values = [xmp](const std::vector<std::string> XmpMetadata::*list) -> const std::vector<std::string>* {
        return xmp != nullptr ? &(xmp->*list) : nullptr;
    };
    compare_field(document, "Title", values(&XmpMetadata::title_x_default), "dc:title['x-default']",
                  info_rule("PDFA1B-INFO-TITLE-001"), Equivalence::Bytes, failures);
    compare_author(document, failures);
    compare_field(document, "Subject", values(&XmpMetadata::description_x_default), "dc:description['x-default']",
                  info_rule("PDFA1B-INFO-SUBJECT-001"), Equivalence::Bytes, failures);
    compare_field(document, "Keywords", values(&XmpMetadata::keywords), "pdf:Keywords",
                  info_rule("PDFA1B-INFO-KEYWORDS-001"), Equivalence::Bytes, failures);
    compare_field(document, "Creator", values(&XmpMetadata::creator_tools), "xmp:CreatorTool",
                  info_rule("PDFA1B-INFO-CREATOR-001"), Equivalence::Bytes, failures);
    compare_field(document, "Producer", values(&XmpMetadata::producers), "pdf:Producer",
                  info_rule("PDFA1B-INFO-PRODUCER-001"), Equivalence::Bytes, failures);
    if (xmp == nullptr) return;
    compare_date(document, "CreationDate", xmp->create_dates, "{http://ns.adobe.com/xap/1.0/}CreateDate (date)",
                 "xmp:CreateDate", info_rule("PDFA1B-INFO-CREATIONDATE-001"), failures);
    compare_date(document, "ModDate", xmp->modify_dates, "{http://ns.adobe.com/xap/1.0/}ModifyDate (date)",
                 "xmp:ModifyDate", info_rule("PDFA1B-INFO-MODDATE-001"), failures);
}

}  // namespace tarn
