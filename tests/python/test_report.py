"""The result classes as a caller reads them."""

from __future__ import annotations

import json
import sys

import pytest

import tarn
from tarn import FailureCategory, ValidationProfile

from rawpdf import minimal_pdf


def quoted(text: str) -> str:
    """The quoting of the reprs, written out independently of the module."""
    short = {'"': '\\"', "\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t", "\0": "\\0"}
    out = []
    for c in text:
        if c in short:
            out.append(short[c])
        elif c.isprintable():
            out.append(c)
        else:
            out.append("\\u{%x}" % ord(c))
    return '"' + "".join(out) + '"'


@pytest.fixture(params=["clean", "failing"])
def report(request, clean_pdf, failing_pdf):
    data = clean_pdf if request.param == "clean" else failing_pdf
    return tarn.validate_pdf_bytes(data, profile="2b")


def test_counts_agree_with_the_failures(report):
    failures = report.failures
    rule_ids = [f.rule_id for f in failures]
    assert report.is_compliant is (not failures)
    assert rule_ids == sorted(rule_ids)
    assert report.rules.failed == len(set(rule_ids))
    assert report.rules.passed + report.rules.failed == report.rules.total
    assert report.checks.failed >= len(failures)
    assert report.profile is ValidationProfile.PDFA_2B


def test_failing_fixture_has_failures_without_objects(failing_pdf):
    report = tarn.validate_pdf_bytes(failing_pdf, profile="2b")
    assert not report.is_compliant
    for failure in report.failures:
        assert type(failure.rule_id) is str and failure.rule_id.startswith("PDFA2B-")
        assert type(failure.message) is str and failure.message
        assert failure.object_id is None
        assert failure.category is FailureCategory.CONFORMANCE


@pytest.mark.parametrize("pages", [1, 3])
def test_document_facts(pages):
    report = tarn.validate_pdf_bytes(minimal_pdf(pages=pages), profile="1b")
    document = report.document
    assert (document.version, document.encrypted, document.page_count, document.object_count) == (
        "1.4",
        False,
        pages,
        3 + pages,
    )
    assert repr(document) == f'PdfDocument(version="1.4", encrypted=false, page_count={pages}, object_count={3 + pages})'


def test_sample_document(sample_pdf):
    report = tarn.validate_pdf(sample_pdf, profile="1b")
    assert report.source == str(sample_pdf)
    assert report.document.page_count == 1


def test_bundled_samples(sample_pdf):
    # The sample meant to comply must keep complying as rule families land.
    report = tarn.validate_pdf(sample_pdf, profile="2b")
    assert report.is_compliant, [str(f) for f in report.failures]
    defects = tarn.validate_pdf(sample_pdf.with_name("defects.pdf"), profile="2b")
    assert {f.rule_id for f in defects.failures} == {
        "PDFA2B-FONT-EMBEDDING-001", "PDFA2B-FONT-WIDTHS-001", "PDFA2B-TRAILER-ID-001"}


def test_getters_hand_out_new_objects(failing_pdf):
    report = tarn.validate_pdf_bytes(failing_pdf, profile="1b")
    first, second = report.failures, report.failures
    assert first is not second
    assert [repr(f) for f in first] == [repr(f) for f in second]
    assert first[0] is not second[0]
    first.clear()
    assert len(report.failures) == len(second) > 0
    for name in ("rules", "checks", "document"):
        assert getattr(report, name) is not getattr(report, name)


READ_ONLY = [
    ("report", ["source", "profile", "is_compliant", "rules", "checks", "failures", "document"]),
    ("failure", ["rule_id", "message", "object_id", "category"]),
    ("rules", ["total", "passed", "failed"]),
    ("checks", ["failed"]),
    ("document", ["version", "encrypted", "page_count", "object_count"]),
]


@pytest.mark.parametrize("which, attributes", READ_ONLY, ids=[w for w, _ in READ_ONLY])
def test_attributes_cannot_be_set_or_deleted(failing_pdf, which, attributes):
    report = tarn.validate_pdf_bytes(failing_pdf, profile="1b")
    target = {
        "report": report,
        "failure": report.failures[0],
        "rules": report.rules,
        "checks": report.checks,
        "document": report.document,
    }[which]
    for name in attributes + ["extra"]:
        with pytest.raises(AttributeError):
            setattr(target, name, 1)
    for name in attributes:
        with pytest.raises(AttributeError):
            delattr(target, name)


def test_reprs(report):
    assert repr(report) == (
        f'ValidationReport(profile="2b", is_compliant={str(report.is_compliant).lower()}, '
        f"failures={len(report.failures)})"
    )
    rules, checks = report.rules, report.checks
    assert repr(rules) == f"ValidationCounts(total={rules.total}, passed={rules.passed}, failed={rules.failed})"
    assert repr(checks) == f"ValidationCheckCounts(failed={checks.failed})"
    for failure in report.failures:
        category = "Conformance" if failure.category is FailureCategory.CONFORMANCE else "Metadata"
        assert repr(failure) == (
            f"ValidationFailure(rule_id={quoted(failure.rule_id)}, category={category}, "
            f"message={quoted(failure.message)})"
        )


def test_text_form(report):
    rules, document = report.rules, report.document
    expected = [
        "PDF/A validation",
        "Profile: PDF/A-2b",
        "Result: " + ("no failures in implemented checks" if report.is_compliant else "failed"),
        f"Rules: {rules.passed} passed, {rules.failed} failed, {rules.total} total",
        f"Checks: {report.checks.failed} failed",
        f"Document: PDF {document.version}, {document.page_count} page(s), {document.object_count} object(s)",
    ]
    for failure in report.failures:
        category = "Conformance" if failure.category is FailureCategory.CONFORMANCE else "Metadata"
        expected.append(f"[{failure.rule_id}] {category}: {failure.message}")
    assert str(report) == "".join(line + "\n" for line in expected)


@pytest.mark.parametrize("profile, heading, shown", [("ua1", "PDF/UA validation", "PDF/UA-1"), ("3u", "PDF/A validation", "PDF/A-3u")])
def test_text_form_names_the_profile(clean_pdf, profile, heading, shown):
    lines = str(tarn.validate_pdf_bytes(clean_pdf, profile=profile)).splitlines()
    assert lines[:2] == [heading, "Profile: " + shown]


@pytest.mark.parametrize("source", ["file", "bytes"])
def test_json(failing_pdf, write_pdf, source):
    if source == "file":
        path = write_pdf(failing_pdf)
        report = tarn.validate_pdf(path, profile="2b")
    else:
        report = tarn.validate_pdf_bytes(failing_pdf, profile="2b")
    text = report.to_json()
    data = json.loads(text)
    # Compact: re-serialising the parsed value compactly gives the same text.
    assert json.dumps(data, separators=(",", ":"), ensure_ascii=False) == text

    keys = ["profile", "compliant", "rules", "checks", "failures"]
    if source == "file":
        keys.insert(0, "file")
        assert data["file"] == str(path)
    assert list(data) == keys
    assert data["profile"] == "2b"
    assert data["compliant"] is report.is_compliant
    assert data["rules"] == {"total": report.rules.total, "passed": report.rules.passed, "failed": report.rules.failed}
    assert list(data["rules"]) == ["total", "passed", "failed"]
    assert data["checks"] == {"failed": report.checks.failed}
    assert [list(f) for f in data["failures"]] == [["rule", "message", "object_id", "category"]] * len(report.failures)
    assert data["failures"] == [
        {"rule": f.rule_id, "message": f.message, "object_id": None, "category": f.category.value}
        for f in report.failures
    ]


def test_compliant_json_has_an_empty_failure_list():
    data = json.loads(tarn.validate_pdf_bytes(minimal_pdf(declares="ua1"), profile="ua1").to_json())
    assert data["failures"] == [] and data["compliant"] is True


def test_enumeration_lookups_fail_at_access_only(failing_pdf, monkeypatch):
    report = tarn.validate_pdf_bytes(failing_pdf, profile="1b")
    failure = report.failures[0]
    monkeypatch.setitem(sys.modules, "tarn._enums", None)
    with pytest.raises(ImportError):
        report.profile
    with pytest.raises(ImportError):
        failure.category
    assert repr(report).startswith('ValidationReport(profile="1b"')
    assert repr(failure).startswith("ValidationFailure(")
    assert str(report).startswith("PDF/A validation\n")
