"""One plain record per (file, profile) outcome: what the HTML report and the
Dask records are made of.

A record is a dict of plain values, so it pickles between processes and
turns into a table row without the native types:

    path           the path as given
    profile        short name ("2b", "ua1"); the requested one, or None when
                   the document's declaration decided and the run did not say
                   which (a lazy run, an error)
    compliant      bool; None when the file could not be validated
    rules_failed   int; None for a lazy run or an error
    checks_failed  int; None for a lazy run or an error
    failures       list of {rule, message, object_id, category} as in the
                   report's JSON; None for a lazy run or an error
    error_kind     the exception's type name, or None
    error_message  its message, or None
"""

from __future__ import annotations

import os
from typing import Any

from tarn import _tarn
from tarn._enums import ValidationProfile
from tarn._tarn import ProfileError, SafetyLimits, ValidationReport, is_pdf_compliant, validate_pdf

Record = dict[str, Any]


def short_profile(name: ValidationProfile | str | None) -> str | None:
    """The short form ("2b", "ua1") of a profile name the module accepted.

    The module parses names only inside a run and does not hand the result
    back to a lazy run, so the same normalisation is done here.
    """
    if name is None:
        return None
    if isinstance(name, ValidationProfile):
        return name.value
    text = "".join(c for c in name.strip() if c not in "-/_")
    text = "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)
    if len(text) > 4 and text.startswith("pdfua"):
        text = "ua" + text[5:]
    elif text.startswith("pdfa"):
        text = text[4:]
    return ValidationProfile(text).value


def failure_dicts(report: ValidationReport) -> list[dict[str, Any]]:
    """The report's failures with the keys and values of its JSON form."""
    return [
        {
            "rule": failure.rule_id,
            "message": failure.message,
            "object_id": None
            if failure.object_id is None
            else {
                "object_number": failure.object_id.object_number,
                "generation": failure.object_id.generation,
            },
            "category": failure.category.value,
        }
        for failure in report.failures
    ]


def record(path: str | os.PathLike[str], profile: ValidationProfile | str | None, outcome: object) -> Record:
    """The record of one outcome: a report, a lazy run's bool, or the
    exception raised. ``profile`` is the one the run was asked for."""
    base: Record = {
        "path": os.fspath(path),
        "profile": short_profile(profile),
        "compliant": None,
        "rules_failed": None,
        "checks_failed": None,
        "failures": None,
        "error_kind": None,
        "error_message": None,
    }
    if isinstance(outcome, BaseException):
        base["error_kind"] = type(outcome).__name__
        base["error_message"] = str(outcome)
    elif isinstance(outcome, bool):
        base["compliant"] = outcome
    else:
        report: ValidationReport = outcome  # type: ignore[assignment]
        base["profile"] = report.profile.value
        base["compliant"] = report.is_compliant
        base["rules_failed"] = report.rules.failed
        base["checks_failed"] = report.checks.failed
        base["failures"] = failure_dicts(report)
    return base


def declared_profiles(
    path: str | os.PathLike[str],
    outcome: object,
    profile: object,
    limits: SafetyLimits | None = None,
) -> list[str] | None:
    """The profiles of a file that declares both a PDF/A and the PDF/UA
    identification, when no profile was asked for: the module refuses such
    a file, the command line validates it once per declaration."""
    if profile is not None or not isinstance(outcome, ProfileError):
        return None
    try:
        profiles = _tarn._declared_profiles(path, limits=limits)
    except Exception:
        return None
    return profiles if len(profiles) > 1 else None


def attempt(path: str | os.PathLike[str], profile: object, lazy: bool, limits: SafetyLimits | None) -> object:
    """The report (the bool when lazy), or the exception raised for it."""
    function = is_pdf_compliant if lazy else validate_pdf
    try:
        return function(path, profile=profile, limits=limits)  # type: ignore[arg-type]
    except Exception as error:  # the error is that file's outcome
        return error


def validate_records(
    path: str | os.PathLike[str],
    *,
    profile: ValidationProfile | str | None = None,
    lazy: bool = False,
    limits: SafetyLimits | None = None,
) -> list[Record]:
    """The records of one file: one, or one per declared profile for a file
    that declares both kinds and was given no profile."""
    outcome = attempt(path, profile, lazy, limits)
    declared = declared_profiles(path, outcome, profile, limits)
    if declared:
        return [record(path, each, attempt(path, each, lazy, limits)) for each in declared]
    return [record(path, profile, outcome)]
