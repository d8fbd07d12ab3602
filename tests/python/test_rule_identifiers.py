"""`tarn.rule_identifiers`: the rules a profile checks, as its reports name
them, in report order."""

from __future__ import annotations

import pathlib

import pytest

import tarn
from rawpdf import minimal_pdf
from tarn import ValidationProfile

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "samples"


def suffixes(ids: list[str]) -> set[str]:
    """The identifiers without their profile prefix."""
    return {rule.split("-", 1)[1] for rule in ids}


@pytest.mark.parametrize(
    "profile, prefixes, present, absent",
    [
        ("1b", ("PDFA1B-",), ["PDFA1B-HEADER-001", "PDFA1B-XREF-STREAM-001"], ["PDFA1A-LANG-001"]),
        ("1a", ("PDFA1B-", "PDFA1A-"), ["PDFA1B-HEADER-001", "PDFA1A-LANG-001"], ["PDFA1B-ID-CONFORMANCE-001"]),
        ("2b", ("PDFA2B-",), ["PDFA2B-HEADER-001", "PDFA2B-STREAM-FILTER-001"], ["PDFA2B-XREF-STREAM-001"]),
        ("2a", ("PDFA2A-",), ["PDFA2A-LANG-001", "PDFA2A-UNICODE-PUA-ACTUALTEXT-001"], []),
        ("2u", ("PDFA2U-",), ["PDFA2U-UNICODE-MAPPING-001"], ["PDFA2U-LANG-001"]),
        ("3b", ("PDFA3B-",), ["PDFA3B-EMBEDDED-FILE-MIME-001"], ["PDFA3B-EMBEDDED-FILE-PDFA-001"]),
        ("3a", ("PDFA3A-",), ["PDFA3A-TAGGED-DOCUMENT-001"], []),
        ("3u", ("PDFA3U-",), ["PDFA3U-UNICODE-VALUE-001"], ["PDFA3U-TAGGED-DOCUMENT-001"]),
        ("ua1", ("PDFUA1-",), ["PDFUA1-HEADER-001", "PDFUA1-TABLE-KIDS-001"], ["PDFA1B-HEADER-001"]),
    ],
)
def test_each_profile_lists_its_own_rules_once_in_order(profile, prefixes, present, absent):
    ids = tarn.rule_identifiers(profile)
    assert isinstance(ids, list) and all(type(rule) is str for rule in ids)
    assert ids == sorted(set(ids))
    assert [rule for rule in ids if not rule.startswith(prefixes)] == []
    for rule in present:
        assert rule in ids
    for rule in absent:
        assert rule not in ids


@pytest.mark.parametrize(
    "basic, wider",
    [("1b", "1a"), ("2b", "2a"), ("2b", "2u"), ("2u", "2a"), ("3b", "3a"), ("3b", "3u"), ("3u", "3a")],
)
def test_accessible_and_unicode_levels_check_every_rule_of_the_basic_level(basic, wider):
    basic_rules = suffixes(tarn.rule_identifiers(basic))
    wider_rules = suffixes(tarn.rule_identifiers(wider))
    assert basic_rules < wider_rules


@pytest.mark.parametrize(
    "forms",
    [
        ["2b", "PDF/A-2b", "pdfa2b", " 2B ", ValidationProfile.PDFA_2B],
        ["ua1", "PDF/UA-1", ValidationProfile.PDFUA_1],
        ["1a", "pdfa-1a", ValidationProfile.PDFA_1A],
    ],
)
def test_every_form_of_a_profile_gives_the_same_list(forms):
    lists = [tarn.rule_identifiers(form) for form in forms]
    assert all(ids == lists[0] for ids in lists)


@pytest.mark.parametrize("name", ["PDF/A-4", "pdfa", "", "1c"])
def test_unknown_names_are_refused_as_validate_pdf_refuses_them(name):
    with pytest.raises(ValueError) as listed:
        tarn.rule_identifiers(name)
    with pytest.raises(ValueError) as validated:
        tarn.validate_pdf_bytes(minimal_pdf(declares="2b"), profile=name)
    assert listed.type is validated.type
    assert listed.value.args == validated.value.args == ("unknown validation profile: " + name,)


@pytest.mark.parametrize("profile", [None, 2, b"2b", ["2b"], tarn.FailureCategory.CONFORMANCE])
def test_other_types_are_refused(profile):
    with pytest.raises(TypeError) as caught:
        tarn.rule_identifiers(profile)
    assert caught.value.args == ("profile must be a ValidationProfile or a string",)


def _documents():
    yield "failing", minimal_pdf(header=b"%PDF-1.4\n", declares="2b") + b"trailing junk\n"
    yield "undeclared", minimal_pdf(declares=None)
    for path in sorted(FIXTURES.rglob("*.pdf")) + sorted(SAMPLES.glob("*.pdf")):
        yield path.name, path.read_bytes()


@pytest.mark.parametrize("profile", list(ValidationProfile), ids=lambda p: p.value)
def test_reports_fail_only_listed_rules_in_the_listed_order(profile):
    ids = tarn.rule_identifiers(profile)
    position = {rule: i for i, rule in enumerate(ids)}
    failed = 0
    for name, data in _documents():
        report = tarn.validate_pdf_bytes(data, profile=profile)
        reported = [f.rule_id for f in report.failures]
        assert [rule for rule in reported if rule not in position] == [], name
        assert [position[rule] for rule in reported] == sorted(position[rule] for rule in reported), name
        failed += len(reported)
    # The documents fail rules under every profile; without failures the
    # loop would have compared nothing.
    assert failed > 0
