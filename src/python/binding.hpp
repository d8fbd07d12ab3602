#pragma once
/// Shared pieces of the `_tarn` extension module. The core never includes
/// this header; only the files under src/python/ do.

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <typeinfo>

#include "tarn/core/error.hpp"

namespace tarn::python {

namespace py = pybind11;

/// A new `str` from UTF-8 text. The core promises UTF-8, but texts taken
/// from documents and paths may still carry stray bytes; those become
/// U+FFFD instead of an exception from a getter.
py::str text(std::string_view utf8);

/// `tarn._enums` as `sys.modules` holds it, imported when it is not there:
/// after the first call a dictionary lookup, where an import runs the import
/// machinery every time. Import errors propagate.
py::module_ enums_module();

/// `tarn._enums.<enum_name>(value)`, looked up on every call so that the
/// package owns the enumerations. Import, lookup and call errors propagate.
py::object python_enum_value(const char* enum_name, std::string_view value);

/// The four exception classes. Created once per process on first need and
/// kept for its life, so a second import of the module hands out the same
/// classes.
py::handle validation_error_type();
py::handle parse_error_type();
py::handle safety_limit_error_type();
py::handle profile_error_type();

/// Raises the Python exception for a run's error. Must be called with the
/// interpreter lock held; always throws.
[[noreturn]] void raise_validation_error(const ValidationError& error);

/// Raises `type` with a single message argument.
[[noreturn]] void raise(py::handle type, const std::string& message);

/// Re-raises the pending Python error with `prefix` in front of its message,
/// keeping its type (OverflowError stays OverflowError).
[[noreturn]] void reraise_with_prefix(const std::string& prefix);

/// Adds the class already bound for `T` and returns true when the module is
/// initialised a second time in the process (loaded under another name):
/// pybind11 refuses to bind a type twice, and the class objects are meant to
/// exist once per process anyway.
template <typename T>
bool add_bound_class(py::module_& m, const char* name) {
    auto* info = py::detail::get_type_info(typeid(T));
    if (info == nullptr) return false;
    m.add_object(name, py::handle(reinterpret_cast<PyObject*>(info->type)));
    return true;
}

/// Each adds its objects to the module in the module's public order.
void init_errors(py::module_& m);
void init_limits(py::module_& m);
void init_report(py::module_& m);
void init_functions(py::module_& m);

}  // namespace tarn::python
