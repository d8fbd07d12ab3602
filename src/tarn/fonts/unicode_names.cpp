/*
 * Checks that font /BaseFont names and Separation and DeviceN colourant names are valid UTF-8.
 * inspect uses a document digest to pass over indirect objects that cannot hold such names and
 * hands each remaining object to NameWalk. NameWalk walks every dictionary and array nested inside
 * that object and records a failure against the object's id for each invalid name. The failures
 * are sorted, and validate_unicode_names aggregates them with the structure-type findings under
 * one rule.
 */
#include "tarn/fonts/unicode_names.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "tarn/core/model.hpp"
#include "tarn/core/pdf_text.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

namespace unicode_names {

namespace {

class NameWalk {
public:
    // depth_ bounds each reference chain followed while reading a name.
    NameWalk(const pdf::Document& document, const SafetyLimits& limits)
        : document_(document), depth_(limits.max_reference_depth) {}

    // Dictionaries and arrays nested in one object, with a stack of our own:
    // the parser bounds direct nesting, but nothing here relies on it.
    PdfResult<void> visit(const pdf::Object& root, PdfObjectId holder) {
        // The stack is a member shared by every visit; clear keeps its storage for the next
        // object.
        stack_.clear();
        stack_.push_back(&root);
        while (!stack_.empty()) {
            const pdf::Object* object = stack_.back();
            stack_.pop_back();
            // dictionary_based also yields a stream's dictionary, so stream dictionaries are
            // checked and walked like plain ones.
            if (const pdf::Dictionary* dictionary = object->dictionary_based()) {
                if (auto checked = check_font(*dictionary, holder); !checked) return checked;
                for (const pdf::DictEntry& entry : dictionary->entries()) push(entry.value);
            } else if (const pdf::Array* array = object->as_array()) {
                if (auto checked = check_colour_space(*array, holder); !checked) return checked;
                for (const pdf::Object& element : *array) push(element);
            }
        }
        return {};
    }

    std::vector<RuleFailure> take() { return std::move(failures_); }

private:
    void push(const pdf::Object& object) {
        // References are never pushed, so the walk stays inside its own indirect object.
        if (object.is_dictionary() || object.is_stream() || object.is_array()) stack_.push_back(&object);
    }

    PdfResult<const pdf::Object*> resolved(const pdf::Object& object) const {
        return resolve_optional(document_, object, depth_);
    }

    // A name read through references; nothing for any other value.
    PdfResult<const pdf::Name*> resolved_name(const pdf::Object& object) const {
        auto value = resolved(object);
        if (!value) return std::unexpected(value.error());
        // A missing or non-name value gives nullptr, which check passes over; only reading errors
        // propagate.
        return *value ? (*value)->as_name() : nullptr;
    }

    void check(const pdf::Name* name, std::string_view text, PdfObjectId holder) {
        // One finding per invalid name, charged to the indirect object that holds it.
        if (name && !is_valid_utf8(name->bytes)) failures_.push_back({holder, std::string(text)});
    }

    PdfResult<void> check_font(const pdf::Dictionary& dictionary, PdfObjectId holder) {
        // BaseFont first: most dictionaries lack it, and the miss is cheap.
        const pdf::Object* base_font = dictionary.get("BaseFont");
        if (!base_font) return {};
        const pdf::Object* type = dictionary.get("Type");
        // A dictionary without /Type is not treated as a font, even with a /BaseFont.
        if (!type) return {};
        auto type_name = resolved_name(*type);
        if (!type_name) return std::unexpected(type_name.error());
        if (!*type_name || (*type_name)->bytes != "Font") return {};
        auto name = resolved_name(*base_font);
        if (!name) return std::unexpected(name.error());
        check(*name, kBaseFontText, holder);
        return {};
    }

    PdfResult<void> check_colour_space(const pdf::Array& array, PdfObjectId holder) {
        // A family with no second element has no names to check.
        if (array.size() < 2) return {};
        auto family = resolved_name(array[0]);
        if (!family) return std::unexpected(family.error());
        if (!*family) return {};
        if ((*family)->bytes == "Separation") {
            auto name = resolved_name(array[1]);
            if (!name) return std::unexpected(name.error());
            check(*name, kSeparationText, holder);
        } else if ((*family)->bytes == "DeviceN") {
            auto names = resolved(array[1]);
            if (!names) return std::unexpected(names.error());
            const pdf::Array* list = *names ? (*names)->as_array() : nullptr;
            // A DeviceN second element that is not an array holds no names to check.
            if (!list) return {};
            for (const pdf::Object& element : *list) {
                auto name = resolved_name(element);
                if (!name) return std::unexpected(name.error());
                check(*name, kDeviceNText, holder);
            }
        }
        return {};
    }

    const pdf::Document& document_;
    std::size_t depth_;
    std::vector<const pdf::Object*> stack_;
    std::vector<RuleFailure> failures_;
};

}  // namespace

PdfResult<UnicodeNameSummary> inspect(const pdf::Document& document, const SafetyLimits& limits,
                                      const DocumentDigest* digest) {
    std::optional<DocumentDigest> own;
    // Built only when the caller supplies none, and kept only for this call.
    if (digest == nullptr) digest = &own.emplace(document);
    // Fonts have a /BaseFont; colour spaces start with their family, read
    // through a reference.
    const DigestQuery query{.keys = DigestQuery::bit("BaseFont"),
                            .array_heads = DigestQuery::bit("Separation") | DigestQuery::bit("DeviceN"),
                            .indirect_head = true};
    NameWalk walk(document, limits);
    const auto& objects = document.objects();
    for (std::size_t index = 0; index < objects.size(); ++index) {
        // Objects the digest rules out for this query are never walked.
        if (!digest->may_match(index, query)) continue;
        const auto& [id, object] = objects[index];
        if (auto visited = walk.visit(object, PdfObjectId::from(id)); !visited)
            return std::unexpected(visited.error());
    }
    UnicodeNameSummary summary{walk.take()};
    // Sorted so the findings come out in one fixed order, whatever order the walk met them in.
    std::sort(summary.failures.begin(), summary.failures.end());
    return summary;
}

}  // namespace unicode_names

void validate_unicode_names(const UnicodeNameSummary& summary, std::span<const RuleFailure> structure_types,
                            ValidationFailures& failures) {
    constexpr std::string_view rule = declared_rule(kUnicodeNameRules, "PDFA1B-UNICODE-NAME-001");
    // Without structure-type findings the summary is aggregated as it is, without a copy.
    if (structure_types.empty()) return aggregate_failures(summary.failures, rule, failures);
    // Joined so both kinds of name fall under one aggregated failure.
    std::vector<RuleFailure> joined = summary.failures;
    joined.insert(joined.end(), structure_types.begin(), structure_types.end());
    aggregate_failures(joined, rule, failures);
}

}  // namespace tarn
