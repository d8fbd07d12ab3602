// The SafetyLimits class: the core's record with keyword construction,
// checked attribute writes, the unlimited preset and a text form.

#include <cstdint>
#include <limits>
#include <string>

#include "binding.hpp"
#include "tarn/core/limits.hpp"

namespace tarn::python {

namespace {

/// Converts an integer-like object to the field's width. `context` names
/// the argument or attribute in the message, since the interpreter's own
/// conversion errors do not.
/// `Wide` selects the 64-bit conversion; the others convert to size_t (the
/// two may be the same width, but the interpreter words their errors apart).
template <bool Wide>
auto to_unsigned(py::handle value, const std::string& context) {
    PyObject* index = PyNumber_Index(value.ptr());
    if (index == nullptr) reraise_with_prefix(context);
    py::object owned = py::reinterpret_steal<py::object>(index);
    if constexpr (Wide) {
        unsigned long long result = PyLong_AsUnsignedLongLong(index);
        if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) reraise_with_prefix(context);
        static_assert(sizeof(result) == sizeof(std::uint64_t));
        return static_cast<std::uint64_t>(result);
    } else {
        std::size_t result = PyLong_AsSize_t(index);
        if (result == static_cast<std::size_t>(-1) && PyErr_Occurred()) reraise_with_prefix(context);
        return result;
    }
}

struct Field {
    const char* name;
    const char* default_name;
    // Exactly one of the two members is set; max_input_size is the only
    // 64-bit field, the rest follow the machine word.
    std::uint64_t SafetyLimits::* wide = nullptr;
    std::size_t SafetyLimits::* word = nullptr;
    std::uint64_t default_value = 0;
};

// The order is the order of the keywords, the attributes and the text form.
const Field fields[] = {
    {"max_input_size", "DEFAULT_MAX_INPUT_SIZE", &SafetyLimits::max_input_size, nullptr,
     SafetyLimits::DEFAULT_MAX_INPUT_SIZE},
    {"max_decoded_stream_size", "DEFAULT_MAX_DECODED_STREAM_SIZE", nullptr,
     &SafetyLimits::max_decoded_stream_size, SafetyLimits::DEFAULT_MAX_DECODED_STREAM_SIZE},
    {"max_total_decoded_content_size", "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE", nullptr,
     &SafetyLimits::max_total_decoded_content_size,
     SafetyLimits::DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE},
    {"max_form_invocations", "DEFAULT_MAX_FORM_INVOCATIONS", nullptr,
     &SafetyLimits::max_form_invocations, SafetyLimits::DEFAULT_MAX_FORM_INVOCATIONS},
    {"max_object_count", "DEFAULT_MAX_OBJECT_COUNT", nullptr, &SafetyLimits::max_object_count,
     SafetyLimits::DEFAULT_MAX_OBJECT_COUNT},
    {"max_reference_depth", "DEFAULT_MAX_REFERENCE_DEPTH", nullptr,
     &SafetyLimits::max_reference_depth, SafetyLimits::DEFAULT_MAX_REFERENCE_DEPTH},
    {"max_xref_revisions", "DEFAULT_MAX_XREF_REVISIONS", nullptr,
     &SafetyLimits::max_xref_revisions, SafetyLimits::DEFAULT_MAX_XREF_REVISIONS},
    {"max_table_span", "DEFAULT_MAX_TABLE_SPAN", nullptr, &SafetyLimits::max_table_span,
     SafetyLimits::DEFAULT_MAX_TABLE_SPAN},
    {"max_table_grid_rows", "DEFAULT_MAX_TABLE_GRID_ROWS", nullptr,
     &SafetyLimits::max_table_grid_rows, SafetyLimits::DEFAULT_MAX_TABLE_GRID_ROWS},
    {"max_table_grid_columns", "DEFAULT_MAX_TABLE_GRID_COLUMNS", nullptr,
     &SafetyLimits::max_table_grid_columns, SafetyLimits::DEFAULT_MAX_TABLE_GRID_COLUMNS},
    {"max_table_grid_cells", "DEFAULT_MAX_TABLE_GRID_CELLS", nullptr,
     &SafetyLimits::max_table_grid_cells, SafetyLimits::DEFAULT_MAX_TABLE_GRID_CELLS},
    {"max_unicode_cmap_mappings", "DEFAULT_MAX_UNICODE_CMAP_MAPPINGS", nullptr,
     &SafetyLimits::max_unicode_cmap_mappings, SafetyLimits::DEFAULT_MAX_UNICODE_CMAP_MAPPINGS},
};

std::uint64_t get(const SafetyLimits& limits, const Field& field) {
    return field.wide ? limits.*field.wide : static_cast<std::uint64_t>(limits.*field.word);
}

void set(SafetyLimits& limits, const Field& field, py::handle value, const std::string& context) {
    if (field.wide) {
        limits.*field.wide = to_unsigned<true>(value, context);
    } else {
        limits.*field.word = to_unsigned<false>(value, context);
    }
}

const Field* find_field(std::string_view name) {
    for (const Field& field : fields) {
        if (name == field.name) return &field;
    }
    return nullptr;
}

SafetyLimits construct(const py::args& args, const py::kwargs& kwargs) {
    if (!args.empty()) {
        throw py::type_error("SafetyLimits() takes no positional arguments");
    }
    // Unknown keywords are refused before any value is converted, so the
    // error does not depend on the order the caller wrote them in.
    for (auto item : kwargs) {
        std::string key = py::str(item.first);
        if (find_field(key) == nullptr) {
            throw py::type_error("SafetyLimits() got an unexpected keyword argument '" + key + "'");
        }
    }
    SafetyLimits limits;
    for (const Field& field : fields) {
        if (!kwargs.contains(field.name)) continue;
        py::handle value = kwargs[field.name];
        if (value.is_none()) continue;
        set(limits, field, value, std::string("argument '") + field.name + "': ");
    }
    return limits;
}

std::string repr(const SafetyLimits& limits) {
    std::string out = "SafetyLimits(";
    bool first = true;
    for (const Field& field : fields) {
        if (!first) out += ", ";
        first = false;
        out += field.name;
        out += '=';
        out += std::to_string(get(limits, field));
    }
    out += ')';
    return out;
}

}  // namespace

void init_limits(py::module_& m) {
    if (add_bound_class<SafetyLimits>(m, "SafetyLimits")) return;
    py::class_<SafetyLimits> cls(
        m, "SafetyLimits", py::is_final(),
        "SafetyLimits(*, max_input_size=None, max_decoded_stream_size=None, "
        "max_total_decoded_content_size=None, max_form_invocations=None, max_object_count=None, "
        "max_reference_depth=None, max_xref_revisions=None, max_table_span=None, "
        "max_table_grid_rows=None, max_table_grid_columns=None, max_table_grid_cells=None, "
        "max_unicode_cmap_mappings=None)\n--\n\n");
    // The same signature on __init__, so inspect.signature() and help() see
    // the keywords too (they look there before the class's own signature).
    cls.def(py::init(&construct),
            "__init__(self, /, *, max_input_size=None, max_decoded_stream_size=None, "
            "max_total_decoded_content_size=None, max_form_invocations=None, "
            "max_object_count=None, max_reference_depth=None, max_xref_revisions=None, "
            "max_table_span=None, max_table_grid_rows=None, max_table_grid_columns=None, "
            "max_table_grid_cells=None, max_unicode_cmap_mappings=None)\n--\n\n");

    py::object property = py::module_::import("builtins").attr("property");
    for (const Field& field : fields) {
        cls.attr(field.default_name) = py::int_(field.default_value);
        py::cpp_function getter(
            [&field](const SafetyLimits& limits) { return get(limits, field); }, py::is_method(cls));
        py::cpp_function setter(
            [&field](SafetyLimits& limits, py::handle value) {
                set(limits, field, value, std::string("attribute '") + field.name + "': ");
            },
            py::is_method(cls));
        py::cpp_function deleter(
            [](SafetyLimits&) { throw py::type_error("can't delete attribute"); },
            py::is_method(cls));
        cls.attr(field.name) = property(getter, setter, deleter);
    }

    cls.def_static(
        "unlimited", [] { return SafetyLimits::unlimited(); },
        "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted files.");
    cls.def("__repr__", [](const SafetyLimits& limits) { return repr(limits); });
}

}  // namespace tarn::python
