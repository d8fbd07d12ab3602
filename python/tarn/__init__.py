"""tarn: a conformance validator for PDF/A and PDF/UA documents.

    >>> import tarn
    >>> report = tarn.validate_pdf("file.pdf", profile="2b")
    >>> report.is_compliant, [f.rule_id for f in report.failures]

Without ``profile`` the document's own PDF/A or PDF/UA identification decides.
``validate_many`` runs a batch of files on a pool of threads;
``rule_identifiers`` lists the rules a profile checks.
"""

from __future__ import annotations

from tarn import _tarn
from tarn._batch import validate_many
from tarn._enums import FailureCategory, ValidationProfile
from tarn._tarn import (
    ParseError,
    PdfDocument,
    PdfObjectId,
    ProfileError,
    SafetyLimitError,
    SafetyLimits,
    ValidationCheckCounts,
    ValidationCounts,
    ValidationError,
    ValidationFailure,
    ValidationReport,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    validate_pdf,
    validate_pdf_bytes,
)
from tarn._tarn import __all__ as _native_all

__all__ = [*_native_all, "ValidationProfile", "FailureCategory", "validate_many", "rule_identifiers"]

del _native_all


def rule_identifiers(profile: ValidationProfile | str) -> list[str]:
    """The identifiers of the rules ``profile`` checks, as its reports name
    them, in the order a report lists its failures.

    ``profile`` takes the forms ``validate_pdf`` accepts ("2b", "PDF/A-2b",
    ``ValidationProfile.PDFA_2B``) and is refused the same way: ValueError
    for an unknown name, TypeError for anything else.
    """
    return _tarn._rule_identifiers(profile)
