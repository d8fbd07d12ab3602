// The `_tarn` extension module: entry point and public name list.

#include "binding.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_tarn, m) {
    // Text signatures are written by hand into each doc; pybind11's own
    // signature lines would replace them.
    py::options options;
    options.disable_function_signatures();

    tarn::python::init_errors(m);
    tarn::python::init_limits(m);
    tarn::python::init_report(m);
    tarn::python::init_functions(m);

    // Callers rely on this order (it is the order the names were added in).
    py::list all;
    for (const char* name :
         {"ValidationError", "ParseError", "SafetyLimitError", "ProfileError", "SafetyLimits",
          "PdfObjectId", "ValidationFailure", "ValidationCounts", "ValidationCheckCounts",
          "PdfDocument", "ValidationReport", "is_pdf_compliant", "is_pdf_compliant_bytes",
          "validate_pdf", "validate_pdf_bytes"}) {
        all.append(name);
    }
    m.attr("__all__") = all;
}
