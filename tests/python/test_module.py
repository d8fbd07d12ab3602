"""The module's public surface: names, classes, signatures, and the stub file."""

from __future__ import annotations

import ast
import inspect
from pathlib import Path

import pytest

import tarn
from tarn import _tarn

PUBLIC_NAMES = [
    "ValidationError",
    "ParseError",
    "SafetyLimitError",
    "ProfileError",
    "SafetyLimits",
    "PdfObjectId",
    "ValidationFailure",
    "ValidationCounts",
    "ValidationCheckCounts",
    "PdfDocument",
    "ValidationReport",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "validate_pdf",
    "validate_pdf_bytes",
]

RESULT_CLASSES = [
    _tarn.PdfObjectId,
    _tarn.ValidationFailure,
    _tarn.ValidationCounts,
    _tarn.ValidationCheckCounts,
    _tarn.PdfDocument,
    _tarn.ValidationReport,
]


def test_native_all_lists_the_public_names_in_order():
    assert _tarn.__all__ == PUBLIC_NAMES
    for name in PUBLIC_NAMES:
        assert hasattr(_tarn, name)


def test_package_reexports_the_module_and_the_enumerations():
    assert tarn.__all__ == PUBLIC_NAMES + ["ValidationProfile", "FailureCategory", "validate_many", "rule_identifiers"]
    for name in PUBLIC_NAMES:
        assert getattr(tarn, name) is getattr(_tarn, name)
    from tarn import _enums

    assert tarn.ValidationProfile is _enums.ValidationProfile
    assert tarn.FailureCategory is _enums.FailureCategory


@pytest.mark.parametrize(
    "name, base",
    [
        ("ValidationError", Exception),
        ("ParseError", _tarn.ValidationError),
        ("SafetyLimitError", _tarn.ValidationError),
        ("ProfileError", _tarn.ValidationError),
    ],
)
def test_exception_classes(name, base):
    cls = getattr(_tarn, name)
    assert f"{cls.__module__}.{cls.__qualname__}" == f"_tarn.{name}"
    assert cls.__bases__ == (base,)
    assert cls.__doc__ is None
    assert not issubclass(cls, OSError)


@pytest.mark.parametrize(
    "function, signature",
    [
        (_tarn.validate_pdf, "(path, *, profile=None, limits=None)"),
        (_tarn.is_pdf_compliant, "(path, *, profile=None, limits=None)"),
        (_tarn.validate_pdf_bytes, "(data, *, profile=None, limits=None)"),
        (_tarn.is_pdf_compliant_bytes, "(data, *, profile=None, limits=None)"),
        (_tarn.ValidationReport.to_json, "($self)"),
        (_tarn.SafetyLimits.unlimited, "()"),
        (_tarn._rule_identifiers, "(profile)"),
    ],
    ids=lambda v: getattr(v, "__name__", None),
)
def test_text_signatures(function, signature):
    assert function.__text_signature__ == signature


@pytest.mark.parametrize(
    "function",
    [_tarn.validate_pdf, _tarn.is_pdf_compliant, _tarn.validate_pdf_bytes, _tarn.is_pdf_compliant_bytes],
    ids=lambda f: f.__name__,
)
def test_entry_functions_have_keyword_only_options_and_no_docstring(function):
    assert function.__doc__ is None
    parameters = inspect.signature(function).parameters
    assert [p.kind for p in parameters.values()] == [
        inspect.Parameter.POSITIONAL_OR_KEYWORD,
        inspect.Parameter.KEYWORD_ONLY,
        inspect.Parameter.KEYWORD_ONLY,
    ]
    with pytest.raises(TypeError):
        function(b"%PDF-1.4", "2b")


def test_safety_limits_class_signature():
    assert _tarn.SafetyLimits.__text_signature__ == (
        "(*, max_input_size=None, max_decoded_stream_size=None, max_total_decoded_content_size=None, "
        "max_form_invocations=None, max_object_count=None, max_reference_depth=None, "
        "max_xref_revisions=None, max_table_span=None, max_table_grid_rows=None, "
        "max_table_grid_columns=None, max_table_grid_cells=None, max_unicode_cmap_mappings=None)"
    )
    assert not _tarn.SafetyLimits.__doc__
    assert _tarn.SafetyLimits.unlimited.__doc__ == (
        "Disable all configurable safety limits. Use only with trusted files."
    )


@pytest.mark.parametrize("cls", RESULT_CLASSES + [_tarn.SafetyLimits], ids=lambda c: c.__name__)
def test_classes_are_final_and_unprefixed(cls):
    assert cls.__qualname__ == cls.__name__
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("cls", RESULT_CLASSES, ids=lambda c: c.__name__)
def test_result_classes_cannot_be_created(cls):
    assert not cls.__doc__
    with pytest.raises(TypeError):
        cls()


def _stub_tree() -> ast.Module:
    return ast.parse((Path(tarn.__file__).parent / "_tarn.pyi").read_text())


def test_stub_declares_what_the_module_has():
    tree = _stub_tree()
    declared = {
        node.name
        for node in tree.body
        if isinstance(node, (ast.ClassDef, ast.FunctionDef))
    }
    # Besides the public names, the helpers the package's own functions call.
    assert declared == set(PUBLIC_NAMES) | {"_rule_identifiers"}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            cls = getattr(_tarn, node.name)
            members = {
                item.target.id if isinstance(item, ast.AnnAssign) else item.name
                for item in node.body
                if isinstance(item, (ast.AnnAssign, ast.FunctionDef))
            }
            public = {name for name in members if not name.startswith("_")}
            assert public == {name for name in vars(cls) if not name.startswith("_")}, node.name
        elif isinstance(node, ast.FunctionDef):
            stub_parameters = [a.arg for a in node.args.args + node.args.kwonlyargs]
            actual = list(inspect.signature(getattr(_tarn, node.name)).parameters)
            assert stub_parameters == actual, node.name


def test_package_ships_the_typing_marker():
    assert (Path(tarn.__file__).parent / "py.typed").is_file()
