"""Enumerations the native module hands out and accepts.

The native module looks these up by name on every call, so they live here in
plain Python where they can be read, imported and type-checked like any other
module.
"""

from __future__ import annotations

import enum

__all__ = ["FailureCategory", "ValidationProfile"]


class ValidationProfile(enum.Enum):
    """A standard and level to validate against; the value is the short form."""

    PDFA_1B = "1b"
    PDFA_1A = "1a"
    PDFA_2B = "2b"
    PDFA_2A = "2a"
    PDFA_2U = "2u"
    PDFA_3B = "3b"
    PDFA_3A = "3a"
    PDFA_3U = "3u"
    PDFUA_1 = "ua1"


class FailureCategory(enum.Enum):
    """What a failed rule is about."""

    CONFORMANCE = "conformance"
    METADATA = "metadata"
