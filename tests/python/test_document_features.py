"""Catalog features through the module: embedded files (and whether they
are PDF/A themselves, with the nesting bounded), MIME types, associated
files, optional content, page boundaries and the other catalog entries."""

from __future__ import annotations

import zlib

import pytest

import tarn
from rawpdf import FILE_ID, RawPdf, declaration, minimal_pdf, xmp_packet


def document(profile: str, catalog: bytes = b"", page: bytes = b"", objects: dict[int, bytes] | None = None) -> bytes:
    """One empty page declaring `profile`; catalog (1), pages (2),
    metadata (3), page (4); `objects` from 10 on."""
    packet = xmp_packet(declaration(profile))
    pdf = RawPdf()
    pdf.object(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R %s >>" % catalog)
    pdf.object(2, b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
    pdf.object(3, b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream" % (len(packet), packet))
    pdf.object(4, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] %s >>" % page)
    for number, body in sorted((objects or {}).items()):
        pdf.object(number, body)
    return pdf.xref(b"/Root 1 0 R " + FILE_ID).startxref().bytes()


def rules(data: bytes, profile: str) -> list[tuple[str, str]]:
    return [(f.rule_id, f.message) for f in tarn.validate_pdf_bytes(data, profile=profile).failures]


def embedding(profile: str, content: bytes, subtype: bytes = b"/application#2Fpdf", spec: bytes = b"",
              catalog: bytes = b"/AF [10 0 R]") -> bytes:
    """A document whose EmbeddedFiles tree names one file specification (10)
    with the embedded stream (11) holding `content`."""
    packed = zlib.compress(content)
    objects = {
        10: b"<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Data /EF << /F 11 0 R >> %s >>" % spec,
        11: b"<< /Type /EmbeddedFile /Subtype %s /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream"
            % (subtype, len(packed), packed),
    }
    return document(profile, b"/Names << /EmbeddedFiles << /Names [(a.pdf) 10 0 R] >> >> " + catalog,
                    objects=objects)


NOT_PDFA = "embedded-file stream /a.pdf is not a valid PDF/A-1 or PDF/A-2 document"


def test_embedded_pdfa_files_under_pdfa2():
    assert rules(embedding("2b", minimal_pdf(declares="1b")), "2b") == []
    assert rules(embedding("2b", minimal_pdf(declares="2u")), "2b") == []
    # A PDF/A-3 file is neither; nor is a JPEG, nor a file that fails.
    for content in (minimal_pdf(declares="3b"), b"\xff\xd8\xff\xe0 JFIF", minimal_pdf(declares="1b")[:-30]):
        assert rules(embedding("2b", content), "2b") == [("PDFA2B-EMBEDDED-FILE-PDFA-001", NOT_PDFA)]
    # PDF/A-1 forbids embedded files altogether.
    assert [r for r, _ in rules(embedding("1b", minimal_pdf(declares="1b")), "1b")] == [
        "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "PDFA1B-NAMES-EMBEDDED-FILES-001"]


def chain(levels: int) -> bytes:
    """A PDF/A-2b document embedding one that embeds the next, `levels`
    deep, around a plain PDF/A-2b document."""
    data = minimal_pdf(declares="2b")
    for _ in range(levels):
        data = embedding("2b", data)
    return data


def test_nested_embedded_files_are_bounded():
    limits = tarn.SafetyLimits(max_reference_depth=4)
    assert tarn.validate_pdf_bytes(chain(4), profile="2b", limits=limits).failures == []
    failures = tarn.validate_pdf_bytes(chain(5), profile="2b", limits=limits).failures
    # The refusal deep down is the reason all the way up.
    assert [(f.rule_id, f.message) for f in failures] == [
        ("PDFA2B-EMBEDDED-FILE-PDFA-001", NOT_PDFA + ": embedded files nest deeper than the configured depth of 4")]
    assert tarn.is_pdf_compliant_bytes(chain(5), profile="2b", limits=limits) is False
    # Decoding in nested runs counts against the outer run's total.
    small = tarn.SafetyLimits(max_total_decoded_content_size=len(chain(1)) // 2)
    assert [f.message for f in tarn.validate_pdf_bytes(chain(2), profile="2b", limits=small).failures] == [
        NOT_PDFA + ": embedded files exceed the total decoded-size limit of %d bytes" % (len(chain(1)) // 2)]


@pytest.mark.parametrize(
    "subtype, spec, catalog, expected",
    [
        (b"/application#2Fpdf", b"", b"/AF [10 0 R]", []),
        (b"/pdf", b"", b"/AF [10 0 R]",
         [("PDFA3B-EMBEDDED-FILE-MIME-001", "embedded-file stream /a.pdf has no valid MIME /Subtype")]),
        (b"/text#2Fplain#2Fx", b"", b"/AF [10 0 R]",
         [("PDFA3B-EMBEDDED-FILE-MIME-001", "embedded-file stream /a.pdf has no valid MIME /Subtype")]),
        (b"/text#2Fplain", b"", b"",
         [("PDFA3B-FILE-SPEC-ASSOCIATION-001",
           "embedded-file specification is not referenced by an /AF association")]),
    ],
)
def test_associated_files_under_pdfa3(subtype, spec, catalog, expected):
    assert rules(embedding("3b", b"plain text", subtype, spec, catalog), "3b") == expected


def test_file_specification_names():
    data = embedding("3b", b"x", b"/text#2Fplain").replace(b"/UF (a.pdf) ", b"")
    data = document("3b", b"/AF [10 0 R] /Names << /EmbeddedFiles << /Names [(a.pdf) 10 0 R] >> >>", objects={
        10: b"<< /Type /Filespec /F (a.pdf) /AFRelationship /Data /EF << /F 11 0 R >> >>",
        11: b"<< /Type /EmbeddedFile /Subtype /text#2Fplain /Length 1 >>\nstream\nx\nendstream"})
    assert rules(data, "3b") == [("PDFA3B-FILE-SPEC-F-AND-UF-001", "embedded-file specification is missing /F or /UF")]
    ua = document("ua1", b"/Names << /EmbeddedFiles << /Names [(a.pdf) 10 0 R] >> >>", objects={
        10: b"<< /Type /Filespec /F () /UF (a.pdf) /EF << /F 11 0 R >> >>",
        11: b"<< /Type /EmbeddedFile /Length 1 >>\nstream\nx\nendstream"})
    assert ("PDFUA1-FILE-SPEC-F-AND-UF-001", "embedded-file specification is missing or has an empty /F or /UF") \
        in rules(ua, "ua1")


@pytest.mark.parametrize(
    "catalog, page, expected",
    [
        (b"", b"/CropBox [0 0 2 800]", [("PDFA2B-PAGE-BOUNDARY-001", "page 1 has an invalid /CropBox size")]),
        (b"", b"/TrimBox [100 100 0 0] /ArtBox [0 0 14400 14400]", []),
        (b"", b"/PresSteps << >>", [("PDFA2B-PRES-STEPS-001", "page 1 contains /PresSteps")]),
        (b"/NeedsRendering false", b"", []),
        (b"/NeedsRendering 0", b"",
         [("PDFA2B-CATALOG-NEEDS-RENDERING-001", "document catalog contains a non-false /NeedsRendering value")]),
        (b"/Requirements []", b"", [("PDFA2B-CATALOG-REQUIREMENTS-001", "document catalog contains /Requirements")]),
        (b"/Perms << /DocMDP 10 0 R /UR3 10 0 R >>", b"", []),
        (b"/Perms << /UR 10 0 R /Foo 1 >>", b"",
         [("PDFA2B-PERMS-ENTRIES-001", "permissions dictionary contains a key other than /UR3 or /DocMDP")]),
        (b"/AcroForm << /Fields [] /XFA 10 0 R >>", b"",
         [("PDFA2B-ACROFORM-XFA-001", "the catalog AcroForm contains /XFA")]),
        (b"/Names << /AlternatePresentations << >> >>", b"",
         [("PDFA2B-ALTERNATE-PRESENTATIONS-001", "document name dictionary contains /AlternatePresentations")]),
        (b"/OCProperties << /OCGs [11 0 R 12 0 R] /D << /Name (Print) /Order [11 0 R [12 0 R]] >>"
         b" /Configs [<< /Name (Print) /AS [] >> << /Order [11 0 R] >>] >>", b"",
         [("PDFA2B-OPTIONAL-CONTENT-NAME-001", "optional-content configuration 2 has no nonempty /Name"),
          ("PDFA2B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", 'optional-content configuration 1 duplicates /Name "Print"'),
          ("PDFA2B-OPTIONAL-CONTENT-ORDER-001", "optional-content configuration 2 /Order omits an OCG"),
          ("PDFA2B-OPTIONAL-CONTENT-AS-001", "optional-content configuration 1 contains /AS")]),
    ],
)
def test_catalog_features_under_pdfa2(catalog, page, expected):
    objects = {10: b"<< >>", 11: b"<< /Type /OCG /Name (a) >>", 12: b"<< /Type /OCG /Name (b) >>"}
    found = rules(document("2b", catalog, page, objects), "2b")
    assert sorted(found) == sorted(expected)


def test_name_tree_cycles_and_budget():
    # Kids that lead back to an ancestor do not loop; doubled kids are
    # bounded by the visit budget.
    cyclic = document("2b", b"/Names << /EmbeddedFiles 10 0 R >>", objects={
        10: b"<< /Kids [11 0 R] >>", 11: b"<< /Kids [10 0 R 11 0 R] >>"})
    assert rules(cyclic, "2b") == []
    objects = {10 + i: b"<< /Kids [%d 0 R %d 0 R] >>" % (11 + i, 11 + i) for i in range(30)}
    objects[40] = b"<< /Names [] >>"
    doubled = document("2b", b"/Names << /EmbeddedFiles 10 0 R >>", objects=objects)
    with pytest.raises(tarn.SafetyLimitError, match="objects, exceeding the 100000-object limit"):
        tarn.validate_pdf_bytes(doubled, profile="2b", limits=tarn.SafetyLimits(max_object_count=100000))
