"""Colour, graphics state and images through the module: each stage's
rules reach the report, in both modes, under the profile's prefix."""

from __future__ import annotations

import pytest

import tarn
from rawpdf import FILE_ID, RawPdf, declaration, xmp_packet


def document(profile: str, content: bytes, resources: bytes = b"", objects: dict[int, bytes] | None = None,
             catalog: bytes = b"") -> bytes:
    """One page declaring `profile` that runs `content` with `resources`;
    `objects` from 10 on."""
    packet = xmp_packet(declaration(profile))
    pdf = RawPdf()
    pdf.object(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R %s >>" % catalog)
    pdf.object(2, b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
    pdf.object(3, b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream" % (len(packet), packet))
    pdf.object(4, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R /Resources << %s >> >>"
               % resources)
    pdf.object(5, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    for number, body in sorted((objects or {}).items()):
        pdf.object(number, body)
    return pdf.xref(b"/Root 1 0 R " + FILE_ID).startxref().bytes()


IMAGE_16 = b"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16" \
           b" /Length 2 >>\nstream\n\x00\x00\nendstream"
GRAY_INTENT = b"/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 11 0 R >>]"
GRAY_PROFILE = (b"<< /N 1 /Length 128 >>\nstream\n" + b"\x00" * 8 + b"\x02\x00\x00\x00mntrGRAY" + b"\x00" * 108
                + b"\nendstream")


@pytest.mark.parametrize(
    "profile, content, resources, objects, catalog, rules",
    [
        ("2b", b"1 0 0 rg 0 0 1 1 re f", b"", {}, b"", ["PDFA2B-DEVICE-RGB-001"]),
        ("2b", b"0.5 g 0 0 1 1 re f", b"", {11: GRAY_PROFILE}, GRAY_INTENT, []),
        ("1b", b"/Im1 Do", b"/XObject << /Im1 10 0 R >>", {10: IMAGE_16, 11: GRAY_PROFILE}, GRAY_INTENT,
         ["PDFA1B-IMAGE-BPC-001"]),
        ("2b", b"/Im1 Do", b"/XObject << /Im1 10 0 R >>", {10: IMAGE_16, 11: GRAY_PROFILE}, GRAY_INTENT, []),
        ("1b", b"/GS1 gs 0 0 1 1 re S", b"/ExtGState << /GS1 << /CA 0.5 /BM /Multiply >> >>", {}, b"",
         ["PDFA1B-EXTGSTATE-BLEND-MODE-001", "PDFA1B-EXTGSTATE-STROKE-ALPHA-001"]),
        # A blend mode makes the page transparent: without an output intent
        # it needs a group colour space too.
        ("3b", b"/GS1 gs 0 0 1 1 re S", b"/ExtGState << /GS1 << /BM [/Foo] >> >>", {}, b"",
         ["PDFA3B-EXTGSTATE-BLEND-MODE-001", "PDFA3B-TRANSPARENCY-GROUP-CS-001"]),
    ],
)
def test_colour_stages_reach_the_report(profile, content, resources, objects, catalog, rules):
    data = document(profile, content, resources, objects, catalog)
    report = tarn.validate_pdf_bytes(data, profile=profile)
    assert [f.rule_id for f in report.failures] == rules
    assert tarn.is_pdf_compliant_bytes(data, profile=profile) is (not rules)
