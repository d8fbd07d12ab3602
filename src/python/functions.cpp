// The four entry functions: argument conversion, the options of a run, the
// run itself with the interpreter lock released, and the result or error
// turned into Python objects once the lock is back.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "binding.hpp"
#include "tarn/validation/driver.hpp"

namespace tarn::python {

namespace {

std::string type_name(py::handle object) {
    return py::str(py::type::handle_of(object).attr("__name__"));
}

[[noreturn]] void argument_type_error(const char* function, const char* argument,
                                      const char* expected, py::handle got) {
    throw py::type_error(std::string(function) + "() argument '" + argument + "' must be " +
                         expected + ", not " + type_name(got));
}

/// `os.fspath(path)`, which must give a `str`, encoded with the file-system
/// encoding. Bytes paths are refused: the report's source is text.
std::string convert_path(const char* function, py::handle path) {
    if (!PyUnicode_Check(path.ptr()) && !PyBytes_Check(path.ptr()) &&
        !py::hasattr(py::type::handle_of(path), "__fspath__")) {
        argument_type_error(function, "path", "str or os.PathLike", path);
    }
    py::object converted = py::reinterpret_steal<py::object>(PyOS_FSPath(path.ptr()));
    if (!converted) throw py::error_already_set();
    if (!PyUnicode_Check(converted.ptr())) {
        argument_type_error(function, "path", "str or os.PathLike returning str", converted);
    }
    py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(converted.ptr()));
    if (!encoded) throw py::error_already_set();
    std::string bytes(PyBytes_AS_STRING(encoded.ptr()),
                      static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
    // The operating system would read the path only up to a NUL and so open
    // another file than the one named; refuse it as the os module does.
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
}

/// A view of the bytes object's own buffer: the run reads it in place. The
/// caller keeps the object alive for the call, and bytes are immutable, so
/// the view stays valid with the lock released.
std::string_view convert_data(const char* function, py::handle data) {
    if (!PyBytes_Check(data.ptr())) argument_type_error(function, "data", "bytes", data);
    return std::string_view(PyBytes_AS_STRING(data.ptr()),
                            static_cast<std::size_t>(PyBytes_GET_SIZE(data.ptr())));
}

const SafetyLimits* convert_limits(const char* function, py::handle limits) {
    if (limits.is_none()) return nullptr;
    if (!py::isinstance<SafetyLimits>(limits)) {
        argument_type_error(function, "limits", "SafetyLimits or None", limits);
    }
    return &limits.cast<const SafetyLimits&>();
}

ValidationProfile parse_profile(py::handle name) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
    if (utf8 == nullptr) throw py::error_already_set();
    auto parsed = validation_profile_from_str(std::string_view(utf8, static_cast<std::size_t>(size)));
    if (!parsed) {
        PyErr_SetObject(PyExc_ValueError, text(parsed.error().display()).ptr());
        throw py::error_already_set();
    }
    return *parsed;
}

/// A profile given by name or as a `ValidationProfile` member; anything
/// else is refused with `type_message`.
ValidationProfile convert_profile(py::handle profile, const char* type_message) {
    // Looked up for every profile, strings included, so a broken package
    // fails the same way whatever the caller passed.
    py::object enum_type = enums_module().attr("ValidationProfile");
    if (PyUnicode_Check(profile.ptr())) return parse_profile(profile);
    int is_member = PyObject_IsInstance(profile.ptr(), enum_type.ptr());
    if (is_member < 0) throw py::error_already_set();
    if (is_member == 0) throw py::type_error(type_message);
    py::object value = profile.attr("value");
    if (!PyUnicode_Check(value.ptr())) {
        throw py::type_error("ValidationProfile value must be str, not " + type_name(value));
    }
    return parse_profile(value);
}

/// Everything that can fail here fails before the lock is released and
/// before any input is read.
ValidationOptions validation_options(py::handle profile, const SafetyLimits* limits) {
    ValidationOptions options;
    if (!profile.is_none())
        options.profile = convert_profile(profile, "profile must be a ValidationProfile, a string, or None");
    // Copied, so a change to the Python object during the run cannot reach it.
    options.limits = limits ? *limits : SafetyLimits{};
    return options;
}

py::object report_object(ValidationResult<ValidationReport>&& result) {
    if (!result) raise_validation_error(result.error());
    return py::cast(std::move(*result), py::return_value_policy::move);
}

py::object compliance_object(const ValidationResult<ComplianceResult>& result) {
    if (!result) raise_validation_error(result.error());
    return py::bool_(result->is_compliant);
}

py::object validate_pdf_entry(py::handle path, py::handle profile, py::handle limits) {
    std::string fs_path = convert_path("validate_pdf", path);
    ValidationOptions options = validation_options(profile, convert_limits("validate_pdf", limits));
    ValidationResult<ValidationReport> result = [&]() -> ValidationResult<ValidationReport> {
        py::gil_scoped_release release;
        auto bytes = read_file(fs_path, options.limits);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        auto report = validate_bytes_with_mode(*bytes, options.profile, options.limits,
                                               ValidationMode::Exhaustive);
        if (!report) return report;
        return ValidationReport::with_source(std::move(*report), fs_path);
    }();
    return report_object(std::move(result));
}

py::object is_pdf_compliant_entry(py::handle path, py::handle profile, py::handle limits) {
    std::string fs_path = convert_path("is_pdf_compliant", path);
    ValidationOptions options = validation_options(profile, convert_limits("is_pdf_compliant", limits));
    ValidationResult<ComplianceResult> result = [&]() -> ValidationResult<ComplianceResult> {
        py::gil_scoped_release release;
        auto bytes = read_file(fs_path, options.limits);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return validate_bytes_lazy(*bytes, options.profile, options.limits);
    }();
    return compliance_object(result);
}

py::object validate_pdf_bytes_entry(py::object data, py::handle profile, py::handle limits) {
    std::string_view bytes = convert_data("validate_pdf_bytes", data);
    ValidationOptions options =
        validation_options(profile, convert_limits("validate_pdf_bytes", limits));
    ValidationResult<ValidationReport> result = [&] {
        py::gil_scoped_release release;
        return validate_bytes_with_mode(bytes, options.profile, options.limits,
                                        ValidationMode::Exhaustive);
    }();
    return report_object(std::move(result));
}

py::object is_pdf_compliant_bytes_entry(py::object data, py::handle profile, py::handle limits) {
    std::string_view bytes = convert_data("is_pdf_compliant_bytes", data);
    ValidationOptions options =
        validation_options(profile, convert_limits("is_pdf_compliant_bytes", limits));
    ValidationResult<ComplianceResult> result = [&] {
        py::gil_scoped_release release;
        return validate_bytes_lazy(bytes, options.profile, options.limits);
    }();
    return compliance_object(result);
}

// For the command line: the profiles a file declares, as their short names.
py::object declared_profiles_entry(py::handle path, py::handle limits) {
    std::string fs_path = convert_path("_declared_profiles", path);
    const SafetyLimits run_limits = [&] {
        const SafetyLimits* given = convert_limits("_declared_profiles", limits);
        return given ? *given : SafetyLimits{};
    }();
    ValidationResult<std::vector<ValidationProfile>> result = [&] {
        py::gil_scoped_release release;
        return declared_profiles_of_file(fs_path, run_limits);
    }();
    if (!result) raise_validation_error(result.error());
    py::list names;
    for (ValidationProfile profile : *result) names.append(py::str(std::string(as_str(profile))));
    return names;
}

// For `tarn.rule_identifiers` and the command line: the rules a profile
// checks, as its reports name them, in report order.
py::object rule_identifiers_entry(py::handle profile) {
    const ValidationProfile converted = convert_profile(profile, "profile must be a ValidationProfile or a string");
    py::list ids;
    for (const std::string& id : rule_identifiers(converted)) ids.append(text(id));
    return ids;
}

}  // namespace

void init_functions(py::module_& m) {
    // The docs are text signatures only: "name(args)\n--\n\n" gives the
    // function its __text_signature__ and leaves __doc__ empty.
    m.def("is_pdf_compliant", &is_pdf_compliant_entry, py::arg("path"), py::kw_only(),
          py::arg("profile") = py::none(), py::arg("limits") = py::none(),
          "is_pdf_compliant(path, *, profile=None, limits=None)\n--\n\n");
    m.def("is_pdf_compliant_bytes", &is_pdf_compliant_bytes_entry, py::arg("data"), py::kw_only(),
          py::arg("profile") = py::none(), py::arg("limits") = py::none(),
          "is_pdf_compliant_bytes(data, *, profile=None, limits=None)\n--\n\n");
    m.def("validate_pdf", &validate_pdf_entry, py::arg("path"), py::kw_only(),
          py::arg("profile") = py::none(), py::arg("limits") = py::none(),
          "validate_pdf(path, *, profile=None, limits=None)\n--\n\n");
    m.def("validate_pdf_bytes", &validate_pdf_bytes_entry, py::arg("data"), py::kw_only(),
          py::arg("profile") = py::none(), py::arg("limits") = py::none(),
          "validate_pdf_bytes(data, *, profile=None, limits=None)\n--\n\n");
    m.def("_declared_profiles", &declared_profiles_entry, py::arg("path"), py::kw_only(),
          py::arg("limits") = py::none(), "_declared_profiles(path, *, limits=None)\n--\n\n");
    m.def("_rule_identifiers", &rule_identifiers_entry, py::arg("profile"), "_rule_identifiers(profile)\n--\n\n");
}

}  // namespace tarn::python
