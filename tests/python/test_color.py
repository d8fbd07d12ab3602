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


ICC = "/usr/share/color/icc/"


def image_document(profile: str, image: bytes, filters: bytes = b"/JPXDecode", intent: bool = True) -> bytes:
    objects = {10: b"<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /Filter %s /Length %d >>\nstream\n%s"
                   b"\nendstream" % (filters, len(image), image)}
    if intent:
        objects[11] = GRAY_PROFILE
    return document(profile, b"/Im1 Do", b"/XObject << /Im1 10 0 R >>", objects, GRAY_INTENT if intent else b"")


@pytest.mark.parametrize(
    "name, pdfa1, pdfa2",
    [
        # Real profiles of Debian's icc-profiles-free: class, space, version.
        ("Gray.icc", [], []),                       # mntr GRAY 2.3
        ("ITULab.icc", [], []),                     # spac Lab 2.3
        ("CineLogCurve.icc", ["PDFA1B-ICCBASED-001"], ["PDFA2B-ICCBASED-001"]),  # abst Lab 2.3
        # mntr XYZ 2.1: no PDF/A space, and /N 3 cannot match it.
        ("LCMSXYZI.ICM", ["PDFA1B-ICCBASED-001", "PDFA1B-ICCBASED-COMPONENTS-001"],
         ["PDFA2B-ICCBASED-001", "PDFA2B-ICCBASED-COMPONENTS-001"]),
    ],
)
def test_real_icc_profiles_of_colour_spaces(name, pdfa1, pdfa2):
    profile = open(ICC + name, "rb").read()
    components = {b"GRAY": 1, b"Lab ": 3, b"RGB ": 3, b"XYZ ": 3}[profile[16:20]]
    objects = {10: b"<< /N %d /Length %d >>\nstream\n%s\nendstream" % (components, len(profile), profile)}
    for level, rules in (("1b", pdfa1), ("2b", pdfa2)):
        data = document(level, b"/CS0 cs 0 0 1 1 re f", b"/ColorSpace << /CS0 [/ICCBased 10 0 R] >>", objects)
        assert [f.rule_id for f in tarn.validate_pdf_bytes(data, profile=level).failures] == rules


def test_real_icc_profiles_as_output_intents():
    # colord's sRGB is ICC version 4: an output intent under PDF/A-2 only.
    profile = open(ICC + "colord/sRGB.icc", "rb").read()
    objects = {11: b"<< /N 3 /Length %d >>\nstream\n%s\nendstream" % (len(profile), profile)}
    for level, rules in (("1b", ["PDFA1B-OUTPUTINTENT-001"]), ("2b", [])):
        data = document(level, b"1 0 0 rg 0 0 1 1 re f", b"", objects, GRAY_INTENT)
        report = tarn.validate_pdf_bytes(data, profile=level)
        assert [f.rule_id for f in report.failures] == rules
    assert report.failures == [] and tarn.is_pdf_compliant_bytes(data, profile="2b")
    failure = tarn.validate_pdf_bytes(document("1b", b"", b"", objects, GRAY_INTENT), profile="1b").failures[0]
    assert failure.message == '11 0: ICC output profile has class "mntr", colour space "RGB ", and version 4.4'


@pytest.mark.parametrize(
    "mode, rules",
    [("RGB", []), ("L", []), ("RGBA", []), ("LA", ["PDFA2B-JPEG2000-CHANNELS-001"])],
)
def test_jpeg2000_images_made_by_pillow(mode, rules):
    import io

    from PIL import Image

    out = io.BytesIO()
    Image.new(mode, (4, 4)).save(out, "JPEG2000")
    report = tarn.validate_pdf_bytes(image_document("2b", out.getvalue()), profile="2b")
    assert [f.rule_id for f in report.failures] == rules
    if rules:
        assert report.failures[0].message == "XObject object 10 0 has 2 colour channels"
    # PDF/A-1 has no JPEG 2000 rules.
    assert [f.rule_id for f in tarn.validate_pdf_bytes(image_document("1b", out.getvalue()), profile="1b").failures] \
        == []
