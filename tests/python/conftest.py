from __future__ import annotations

from pathlib import Path

import pytest

from rawpdf import minimal_pdf

REPO = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def sample_pdf() -> Path:
    return REPO / "samples" / "hello.pdf"


@pytest.fixture(scope="session")
def clean_pdf() -> bytes:
    """Declares PDF/A-2b and passes every rule the validator implements
    today under it."""
    return minimal_pdf(declares="2b")


@pytest.fixture(scope="session")
def failing_pdf() -> bytes:
    """No binary comment after the header and data after the last %%EOF:
    two PDF/A failures, neither about a particular object."""
    return minimal_pdf(header=b"%PDF-1.4\n", declares="2b") + b"trailing junk\n"


@pytest.fixture
def write_pdf(tmp_path: Path):
    def write(data: bytes, name: str = "doc.pdf") -> Path:
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return path

    return write
