// The report's JSON text.

#include <string>

#include "tarn/core/report.hpp"
#include "tarn/core/pdf_text.hpp"

namespace tarn {

namespace {

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // The range test uses this unsigned copy; with plain char, a byte of 0x80 or more could be
        // negative and would fall below 0x20.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void append_string(std::string& out, std::string_view text) {
    // Invalid UTF-8 is repaired before escaping, so the quoted result is valid UTF-8 even when the
    // input bytes are not.
    append_escaped(out, utf8_lossy(text));
}

void append_number(std::string& out, std::uint64_t value) { out += std::to_string(value); }

}  // namespace

std::string json_string(std::string_view text) {
    std::string out;
    append_string(out, text);
    return out;
}

std::string JsonValidationReport::to_json() const {
    std::string out;
    // Capacity guess of 128 bytes for the fixed fields plus 128 per failure; longer text just
    // makes the string grow.
    out.reserve(128 + failures.size() * 128);
    out += '{';
    // "file" is left out entirely when absent, while "profile" and each failure's "object_id" are
    // written as null; "rules" and "checks" appear only when set.
    if (file) {
        out += "\"file\":";
        append_string(out, *file);
        out += ',';
    }
    out += "\"profile\":";
    if (profile) {
        append_string(out, as_str(*profile));
    } else {
        out += "null";
    }
    out += ",\"compliant\":";
    out += compliant ? "true" : "false";
    if (rules) {
        out += ",\"rules\":{\"total\":";
        append_number(out, rules->total);
        out += ",\"passed\":";
        append_number(out, rules->passed);
        out += ",\"failed\":";
        append_number(out, rules->failed);
        out += '}';
    }
    if (checks) {
        out += ",\"checks\":{\"failed\":";
        append_number(out, checks->failed);
        out += '}';
    }
    out += ",\"failures\":[";
    // first puts commas only between elements, so an empty list gives "failures":[].
    bool first = true;
    for (const JsonFailure& failure : failures) {
        if (!first) out += ',';
        first = false;
        out += "{\"rule\":";
        append_string(out, failure.rule);
        out += ",\"message\":";
        append_string(out, failure.message);
        out += ",\"object_id\":";
        if (failure.object_id) {
            out += "{\"object_number\":";
            append_number(out, failure.object_id->object_number);
            out += ",\"generation\":";
            append_number(out, failure.object_id->generation);
            out += '}';
        } else {
            out += "null";
        }
        out += ",\"category\":";
        append_string(out, as_str(failure.category));
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace tarn
