// The result classes: read-only views of a run's report. None can be built
// or subclassed from Python; every getter hands out a new object so callers
// never share state with the report.

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>

#include "binding.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/pdf_text.hpp"

namespace tarn::python {

namespace {

/// The document facts a report shows; copied out so that a `PdfDocument`
/// handed to Python does not keep the whole normalised model alive.
struct DocumentFacts {
    // Stored as the report holds it; the getter and repr pass it through text(), so stray bytes
    // show as U+FFFD.
    std::string version;
    bool encrypted = false;
    std::size_t page_count = 0;
    std::size_t object_count = 0;
};

/// The text between double quotes with the repr escapes: the usual short
/// escapes, \u{hex} for anything else that would not print, and every
/// printable character (non-ASCII included) as it is.
std::string quoted(std::string_view utf8) {
    // Decoding with replacement means invalid UTF-8 reaches the loop as U+FFFD, which is printable
    // and written out as it is.
    py::str decoded = text(utf8);
    PyObject* s = decoded.ptr();
    // Reading through the string's kind and data gives one whole code point per index, whatever
    // storage width the string uses.
    const int kind = PyUnicode_KIND(s);
    const void* data = PyUnicode_DATA(s);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(s);
    std::string out = "\"";
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (Py_UNICODE_ISPRINTABLE(c)) {
            // Printable code points, accented letters included, are re-encoded into the output as
            // UTF-8.
            tarn::append_utf8(out, static_cast<char32_t>(c));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
            out += buf;
        }
    }
    out += '"';
    return out;
}

// The reprs use lowercase true and false, not Python's True and False.
const char* boolean(bool value) { return value ? "true" : "false"; }

void init_object_id(py::module_& m) {
    // Each binder first reuses a class already bound in this process and skips the definitions
    // when there is one.
    if (add_bound_class<PdfObjectId>(m, "PdfObjectId")) return;
    py::class_<PdfObjectId>(m, "PdfObjectId", py::is_final())
        .def_property_readonly("object_number", [](const PdfObjectId& id) { return id.object_number; })
        .def_property_readonly("generation", [](const PdfObjectId& id) { return id.generation; })
        .def("__repr__", [](const PdfObjectId& id) {
            // Gives, for example, PdfObjectId(12, 0). Only digits go in, so a plain std::string
            // result is enough here; string fields go through text().
            return "PdfObjectId(" + std::to_string(id.object_number) + ", " +
                   std::to_string(id.generation) + ")";
        });
}

void init_failure(py::module_& m) {
    if (add_bound_class<ValidationFailure>(m, "ValidationFailure")) return;
    py::class_<ValidationFailure>(m, "ValidationFailure", py::is_final())
        .def_property_readonly("rule_id", [](const ValidationFailure& f) { return text(f.rule_id); })
        .def_property_readonly("message", [](const ValidationFailure& f) { return text(f.message); })
        .def_property_readonly("object_id",
                               [](const ValidationFailure& f) -> py::object {
                                   // An absent object id becomes None.
                                   if (!f.object_id) return py::none();
                                   return py::cast(*f.object_id);
                               })
        .def_property_readonly("category",
                               [](const ValidationFailure& f) {
                                   // The category goes out by its as_str name to the package's
                                   // FailureCategory enum, which is looked up again on each call.
                                   return python_enum_value("FailureCategory", as_str(f.category));
                               })
        .def("__repr__", [](const ValidationFailure& f) {
            std::string out = "ValidationFailure(rule_id=" + quoted(f.rule_id) + ", category=";
            // The category is written in its display form without quotes, while rule_id and
            // message are quoted.
            out += display(f.category);
            out += ", message=" + quoted(f.message) + ")";
            return text(out);
        });
}

void init_counts(py::module_& m) {
    if (add_bound_class<ValidationCounts>(m, "ValidationCounts")) return;
    py::class_<ValidationCounts>(m, "ValidationCounts", py::is_final())
        .def_property_readonly("total", [](const ValidationCounts& c) { return c.total; })
        .def_property_readonly("passed", [](const ValidationCounts& c) { return c.passed; })
        .def_property_readonly("failed", [](const ValidationCounts& c) { return c.failed; })
        .def("__repr__", [](const ValidationCounts& c) {
            return "ValidationCounts(total=" + std::to_string(c.total) +
                   ", passed=" + std::to_string(c.passed) + ", failed=" + std::to_string(c.failed) +
                   ")";
        });
}

void init_check_counts(py::module_& m) {
    if (add_bound_class<ValidationCheckCounts>(m, "ValidationCheckCounts")) return;
    py::class_<ValidationCheckCounts>(m, "ValidationCheckCounts", py::is_final())
        .def_property_readonly("failed", [](const ValidationCheckCounts& c) { return c.failed; })
        .def("__repr__", [](const ValidationCheckCounts& c) {
            return "ValidationCheckCounts(failed=" + std::to_string(c.failed) + ")";
        });
}

void init_document(py::module_& m) {
    // The Python class PdfDocument is bound to DocumentFacts, not to the core's document type; the
    // report's document getter builds one.
    if (add_bound_class<DocumentFacts>(m, "PdfDocument")) return;
    py::class_<DocumentFacts>(m, "PdfDocument", py::is_final())
        .def_property_readonly("version", [](const DocumentFacts& d) { return text(d.version); })
        .def_property_readonly("encrypted", [](const DocumentFacts& d) { return d.encrypted; })
        .def_property_readonly("page_count", [](const DocumentFacts& d) { return d.page_count; })
        .def_property_readonly("object_count", [](const DocumentFacts& d) { return d.object_count; })
        .def("__repr__", [](const DocumentFacts& d) {
            // Gives, for example, PdfDocument(version="1.7", encrypted=false, page_count=3,
            // object_count=42).
            return text("PdfDocument(version=" + quoted(d.version) +
                        ", encrypted=" + boolean(d.encrypted) +
                        ", page_count=" + std::to_string(d.page_count) +
                        ", object_count=" + std::to_string(d.object_count) + ")");
        });
}

void init_validation_report(py::module_& m) {
    if (add_bound_class<ValidationReport>(m, "ValidationReport")) return;
    py::class_<ValidationReport>(m, "ValidationReport", py::is_final())
        .def_property_readonly("source",
                               [](const ValidationReport& r) -> py::object {
                                   // A report without a source gives None.
                                   if (!r.source) return py::none();
                                   return text(*r.source);
                               })
        .def_property_readonly("profile",
                               [](const ValidationReport& r) {
                                   return python_enum_value("ValidationProfile", as_str(r.profile));
                               })
        .def_property_readonly("is_compliant", [](const ValidationReport& r) { return r.is_compliant; })
        .def_property_readonly("rules", [](const ValidationReport& r) { return r.rules; })
        .def_property_readonly("checks", [](const ValidationReport& r) { return r.checks; })
        .def_property_readonly("failures",
                               [](const ValidationReport& r) {
                                   // The list is created at its final length and filled by index.
                                   // The copy policy makes each failure a separate object that
                                   // stays valid after the report is gone.
                                   py::list list(r.failures.size());
                                   for (std::size_t i = 0; i < r.failures.size(); ++i) {
                                       list[i] = py::cast(r.failures[i], py::return_value_policy::copy);
                                   }
                                   return list;
                               })
        .def_property_readonly("document",
                               [](const ValidationReport& r) {
                                   // The four facts are copied field by field, so the new
                                   // PdfDocument holds nothing else from the report.
                                   return DocumentFacts{r.document.version, r.document.encrypted,
                                                        r.document.page_count,
                                                        r.document.object_count};
                               })
        .def("to_json", [](const ValidationReport& r) { return text(r.to_json()); },
             "to_json($self)\n--\n\n")
        .def("__str__", [](const ValidationReport& r) { return text(r.display()); })
        .def("__repr__", [](const ValidationReport& r) {
            // Shows the profile's short name quoted and only the number of failures, not the
            // failures themselves.
            return "ValidationReport(profile=" + quoted(as_str(r.profile)) +
                   ", is_compliant=" + boolean(r.is_compliant) +
                   ", failures=" + std::to_string(r.failures.size()) + ")";
        });
}

}  // namespace

// Classes are bound in the same order as their names appear in the module's __all__.
void init_report(py::module_& m) {
    init_object_id(m);
    init_failure(m);
    init_counts(m);
    init_check_counts(m);
    init_document(m);
    init_validation_report(m);
}

}  // namespace tarn::python
