"""Argument conversion of the entry functions and the exceptions they raise."""

from __future__ import annotations

import errno
import os
import pathlib

import pytest

import tarn

from rawpdf import minimal_pdf


class StrPath:
    def __init__(self, path):
        self._path = path

    def __fspath__(self):
        return self._path


class Data(bytes):
    pass


PATH_FUNCTIONS = [tarn.validate_pdf, tarn.is_pdf_compliant]
BYTES_FUNCTIONS = [tarn.validate_pdf_bytes, tarn.is_pdf_compliant_bytes]


def by_name(function):
    return function.__name__


@pytest.mark.parametrize("function", PATH_FUNCTIONS, ids=by_name)
@pytest.mark.parametrize(
    "convert",
    [str, pathlib.Path, lambda p: StrPath(str(p)), lambda p: type("S", (str,), {})(p)],
    ids=["str", "Path", "PathLike", "str subclass"],
)
def test_path_forms(clean_pdf, write_pdf, function, convert):
    path = write_pdf(clean_pdf)
    result = function(convert(path), profile="2b")
    if function is tarn.validate_pdf:
        assert result.source == str(path)
        assert type(result.source) is str
    else:
        assert result is True


@pytest.mark.parametrize("function", PATH_FUNCTIONS, ids=by_name)
@pytest.mark.parametrize(
    "path",
    [b"doc.pdf", StrPath(b"doc.pdf"), bytearray(b"doc.pdf"), 3, None],
    ids=["bytes", "PathLike to bytes", "bytearray", "int", "None"],
)
def test_path_must_end_as_text(function, path):
    with pytest.raises(TypeError) as caught:
        function(path, profile="1b")
    assert "path" in str(caught.value)


@pytest.mark.parametrize("function", PATH_FUNCTIONS, ids=by_name)
def test_path_with_nul_is_refused(function):
    with pytest.raises(ValueError):
        function("doc\0.pdf", profile="1b")


@pytest.mark.parametrize("function", BYTES_FUNCTIONS, ids=by_name)
@pytest.mark.parametrize(
    "convert",
    [bytearray, memoryview, lambda b: b.decode("latin-1"), lambda b: None],
    ids=["bytearray", "memoryview", "str", "None"],
)
def test_data_must_be_bytes(clean_pdf, function, convert):
    with pytest.raises(TypeError) as caught:
        function(convert(clean_pdf), profile="2b")
    assert "data" in str(caught.value)


@pytest.mark.parametrize("function", BYTES_FUNCTIONS, ids=by_name)
def test_bytes_subclass_is_accepted(clean_pdf, function):
    result = function(Data(clean_pdf), profile="2b")
    assert result is True or result.is_compliant


def test_arguments_by_keyword(clean_pdf, write_pdf):
    path = write_pdf(clean_pdf)
    assert tarn.validate_pdf(path=path, profile="2b").source == str(path)
    assert tarn.validate_pdf_bytes(data=clean_pdf, profile="2b").source is None
    assert tarn.is_pdf_compliant(path=path, profile="2b") is True
    assert tarn.is_pdf_compliant_bytes(data=clean_pdf, limits=None, profile="2b") is True


@pytest.mark.parametrize("function", PATH_FUNCTIONS, ids=by_name)
def test_missing_file_is_file_not_found(tmp_path, function):
    with pytest.raises(FileNotFoundError) as caught:
        function(tmp_path / "missing.pdf", profile="1b")
    assert not isinstance(caught.value, tarn.ValidationError)
    assert caught.value.args == (f"{os.strerror(errno.ENOENT)} (os error {errno.ENOENT})",)


@pytest.mark.parametrize("function", PATH_FUNCTIONS, ids=by_name)
def test_other_read_errors_are_os_errors(tmp_path, function):
    with pytest.raises(OSError) as caught:
        function(tmp_path, profile="1b")
    assert type(caught.value) is OSError
    assert caught.value.args == (f"{os.strerror(errno.EISDIR)} (os error {errno.EISDIR})",)


# Input, profile, exception class, start of the message. Every case runs
# through the exhaustive and the lazy entry points of both kinds.
ERROR_CASES = [
    pytest.param(b"not a pdf at all", "1b", tarn.ParseError, "PDF parser rejected the input: ", id="parse"),
    pytest.param(
        minimal_pdf(declares=None),
        None,
        tarn.ProfileError,
        "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required",
        id="no declaration",
    ),
]


@pytest.mark.parametrize("data, profile, error, message", ERROR_CASES)
@pytest.mark.parametrize("function", PATH_FUNCTIONS + BYTES_FUNCTIONS, ids=by_name)
def test_run_errors_map_to_the_exception_classes(write_pdf, function, data, profile, error, message):
    subject = write_pdf(data) if function in PATH_FUNCTIONS else data
    with pytest.raises(error) as caught:
        function(subject, profile=profile)
    assert len(caught.value.args) == 1
    assert caught.value.args[0].startswith(message)


@pytest.mark.parametrize("function", [tarn.is_pdf_compliant, tarn.is_pdf_compliant_bytes], ids=by_name)
def test_compliance_functions_return_booleans(clean_pdf, failing_pdf, write_pdf, function):
    results = []
    for data in (clean_pdf, failing_pdf):
        subject = write_pdf(data) if function in PATH_FUNCTIONS else data
        results.append(function(subject, profile="2b"))
    assert results == [True, False]
    assert all(type(r) is bool for r in results)


def test_non_utf8_path_bytes_become_replacement_characters(tmp_path, clean_pdf):
    raw = os.fsencode(tmp_path) + b"/\xff-doc.pdf"
    with open(raw, "wb") as f:
        f.write(clean_pdf)
    report = tarn.validate_pdf(os.fsdecode(raw), profile="1b")
    assert report.source == str(tmp_path) + "/\ufffd-doc.pdf"
    assert '"file":"' + str(tmp_path) + '/\ufffd-doc.pdf"' in report.to_json()


def test_non_ascii_path(tmp_path, clean_pdf):
    path = tmp_path / "café ✓.pdf"
    path.write_bytes(clean_pdf)
    assert tarn.validate_pdf(path, profile="1b").source == str(path)
