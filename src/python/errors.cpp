// The exception classes and the one translator from the core's error kinds
// to Python exceptions.

#include <cerrno>

#include "binding.hpp"

namespace tarn::python {

namespace {

py::handle new_exception(const char* qualified_name, py::handle base) {
    // Kept for the life of the process: the classes must stay the same
    // objects however often the module is imported.
    PyObject* type = PyErr_NewException(qualified_name, base.ptr(), nullptr);
    if (type == nullptr) throw py::error_already_set();
    return py::handle(type);
}

}  // namespace

py::handle validation_error_type() {
    static py::handle type = new_exception("_tarn.ValidationError", PyExc_Exception);
    return type;
}

py::handle parse_error_type() {
    static py::handle type = new_exception("_tarn.ParseError", validation_error_type());
    return type;
}

py::handle safety_limit_error_type() {
    static py::handle type = new_exception("_tarn.SafetyLimitError", validation_error_type());
    return type;
}

py::handle profile_error_type() {
    static py::handle type = new_exception("_tarn.ProfileError", validation_error_type());
    return type;
}

py::str text(std::string_view utf8) {
    PyObject* s = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

py::module_ enums_module() {
    static PyObject* const name = PyUnicode_InternFromString("tarn._enums");
    if (name == nullptr) throw py::error_already_set();
    PyObject* module = PyImport_GetModule(name);
    if (module == nullptr && PyErr_Occurred()) throw py::error_already_set();
    // Absent, or None (an import that is blocked): the import says why.
    if (module == nullptr || module == Py_None) {
        Py_XDECREF(module);
        return py::module_::import("tarn._enums");
    }
    return py::reinterpret_steal<py::module_>(module);
}

py::object python_enum_value(const char* enum_name, std::string_view value) {
    return enums_module().attr(enum_name)(text(value));
}

void raise(py::handle type, const std::string& message) {
    // One positional argument, the message, for every class including the
    // OSError family: OSError(errno, strerror) would render differently.
    PyErr_SetObject(type.ptr(), text(message).ptr());
    throw py::error_already_set();
}

void reraise_with_prefix(const std::string& prefix) {
    py::error_already_set pending;
    std::string message = prefix + py::str(pending.value()).cast<std::string>();
    raise(pending.type(), message);
}

void raise_validation_error(const ValidationError& error) {
    switch (error.kind()) {
        case ValidationErrorKind::InputIo: {
            const auto* io = error.get_if<ValidationError::InputIo>();
            // The message is the I/O error's own text, without the
            // "could not read input: " of the display form.
            raise(io->code == ENOENT ? PyExc_FileNotFoundError : PyExc_OSError, io->text());
        }
        case ValidationErrorKind::SafetyLimit:
            raise(safety_limit_error_type(), error.display());
        case ValidationErrorKind::Profile:
            raise(profile_error_type(), error.display());
        case ValidationErrorKind::Parser:
            break;
    }
    raise(parse_error_type(), error.display());
}

void init_errors(py::module_& m) {
    m.add_object("ValidationError", validation_error_type());
    m.add_object("ParseError", parse_error_type());
    m.add_object("SafetyLimitError", safety_limit_error_type());
    m.add_object("ProfileError", profile_error_type());
}

}  // namespace tarn::python
