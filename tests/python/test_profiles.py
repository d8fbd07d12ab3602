"""How the entry functions read the `profile` argument."""

from __future__ import annotations

import enum
import sys
import types

import pytest

import tarn
from rawpdf import minimal_pdf
from tarn import ValidationProfile


class Name(str):
    pass


@pytest.mark.parametrize(
    "name, expected",
    [
        ("PDF/A-2b", "2b"),
        ("pdfa2b", "2b"),
        (" 2B ", "2b"),
        ("PDF/A-1B", "1b"),
        ("pdf/a-1b", "1b"),
        ("pdfa-1a", "1a"),
        ("2A", "2a"),
        ("\u3000PDF/A-2u\n", "2u"),
        ("PDF-A_3B", "3b"),
        ("3a", "3a"),
        ("PdfA3U", "3u"),
        ("PDF/UA-1", "ua1"),
        ("pdf_ua_1", "ua1"),
        ("UA1", "ua1"),
        ("ua-1", "ua1"),
        (Name("2b"), "2b"),
    ],
)
def test_profile_names_select_the_profile(clean_pdf, name, expected):
    report = tarn.validate_pdf_bytes(clean_pdf, profile=name)
    assert report.profile is ValidationProfile(expected)


@pytest.mark.parametrize("member", list(ValidationProfile), ids=lambda m: m.value)
def test_enumeration_members_select_their_profile(member):
    data = minimal_pdf(declares=member.value)
    assert tarn.validate_pdf_bytes(data, profile=member).profile is member
    assert tarn.is_pdf_compliant_bytes(data, profile=member) is True


@pytest.mark.parametrize(
    "name",
    ["PDF/A-4", "pdfua", "pdfa", "PDF\uff0fA-1b", "", "  ", " 2b3b ", "ua", "PDF/A-1 b", "1c"],
)
@pytest.mark.parametrize("function", [tarn.validate_pdf_bytes, tarn.is_pdf_compliant_bytes],
                         ids=lambda f: f.__name__)
def test_unknown_profile_names_are_refused_with_the_text_as_passed(clean_pdf, function, name):
    with pytest.raises(ValueError) as caught:
        function(clean_pdf, profile=name)
    assert caught.type is ValueError
    assert caught.value.args == ("unknown validation profile: " + name,)


@pytest.mark.parametrize("profile", [2, 2.0, b"2b", ["2b"], tarn.FailureCategory.CONFORMANCE])
def test_other_profile_types_are_refused(clean_pdf, profile):
    with pytest.raises(TypeError) as caught:
        tarn.validate_pdf_bytes(clean_pdf, profile=profile)
    assert caught.value.args == ("profile must be a ValidationProfile, a string, or None",)


@pytest.mark.parametrize(
    "profile, error",
    [("PDF/A-4", ValueError), (2, TypeError)],
)
def test_profile_errors_come_before_the_file_is_opened(tmp_path, profile, error):
    missing = tmp_path / "missing.pdf"
    for function in (tarn.validate_pdf, tarn.is_pdf_compliant):
        with pytest.raises(error):
            function(missing, profile=profile)


@pytest.fixture
def without_enums(monkeypatch):
    monkeypatch.setitem(sys.modules, "tarn._enums", None)


@pytest.mark.parametrize("profile", ["2b", ValidationProfile.PDFA_2B])
def test_every_profile_looks_up_the_enumerations(clean_pdf, without_enums, profile):
    with pytest.raises(ImportError):
        tarn.validate_pdf_bytes(clean_pdf, profile=profile)


def test_no_profile_needs_no_enumerations(without_enums):
    # The document declares nothing, so the run gets as far as settling the
    # profile, which it could not have reached after a failed import.
    with pytest.raises(tarn.ProfileError):
        tarn.validate_pdf_bytes(minimal_pdf(declares=None))


class _Refusing(type):
    def __instancecheck__(cls, instance):
        raise RuntimeError("instance check refused")


class IntProfile(enum.Enum):
    PDFA_2B = 2


@pytest.mark.parametrize(
    "enum_type, profile, error, message",
    [
        # A member whose value is not text cannot be parsed.
        (IntProfile, IntProfile.PDFA_2B, TypeError, None),
        # The check itself may fail; its error is the caller's to see.
        (_Refusing("Refusing", (), {}), object(), RuntimeError, "instance check refused"),
    ],
    ids=["non-text value", "failing isinstance"],
)
def test_enumeration_lookup_failures_propagate(clean_pdf, monkeypatch, enum_type, profile, error, message):
    fake = types.ModuleType("tarn._enums")
    fake.ValidationProfile = enum_type
    monkeypatch.setitem(sys.modules, "tarn._enums", fake)
    with pytest.raises(error) as caught:
        tarn.validate_pdf_bytes(clean_pdf, profile=profile)
    if message is not None:
        assert str(caught.value) == message


def test_enumeration_values():
    assert [m.value for m in ValidationProfile] == ["1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1"]
    assert [m.value for m in tarn.FailureCategory] == ["conformance", "metadata"]
