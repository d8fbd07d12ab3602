"""Logical structure as the caller sees it: tagged PDFs written by
LibreOffice, tagged documents built here, the rules' order and prefixes,
and the limits of the structure walk and of table grids."""

from __future__ import annotations

import pathlib

import pytest

import tarn
from rawpdf import FILE_ID, RawPdf, declaration, xmp_packet

FIXTURES = pathlib.Path(__file__).parent / "fixtures" / "tagged"
NO_HEADERS = "a TD has no /Headers attribute and its headers cannot be determined algorithmically"


@pytest.mark.parametrize(
    "name, failures, failed_checks",
    [
        ("structured", [], 0),
        ("skipped-heading",
         [("PDFUA1-HEADING-NESTING-001", "heading level H3 skips an intervening heading level", (7, 0))], 1),
        # Six data cells below a first row that is not a header row.
        ("table-without-header", [("PDFUA1-TABLE-HEADERS-SCOPE-001", NO_HEADERS, None)], 6),
        ("figure-without-alt",
         [("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001",
           "a Figure structure element has neither a non-empty /Alt nor an /ActualText string", (7, 0))], 1),
        # LibreOffice writes the page's tab order as the string (S), not the
        # name /S.
        ("link", [("PDFUA1-PAGE-TABS-001", "page 1 has annotations but no /Tabs /S", (1, 0))], 1),
        # Writer tags its form controls as Form elements over marked
        # content, not object references to the widgets, and gives them no
        # /TU: two widgets, two Form elements.
        ("form",
         [("PDFUA1-FORM-CHILDREN-001", "a Form structure element without a /Role attribute does not have exactly "
           "one OBJR child identifying a Widget annotation", None),
          ("PDFUA1-FORM-FIELD-TU-ALT-001", "Widget annotation 0 on page 2 has neither a non-empty inherited /TU "
           "entry nor a non-empty /Alt entry in its enclosing structure element", None),
          ("PDFUA1-PAGE-TABS-001", "page 2 has annotations but no /Tabs /S", (6, 0)),
          ("PDFUA1-WIDGET-FORM-TAG-001", "Widget annotation 0 on page 2 is not nested within a Form structure "
           "element", None)], 7),
    ],
)
def test_libreoffice_tagged_documents_under_pdfua(name, failures, failed_checks):
    data = (FIXTURES / f"{name}.pdf").read_bytes()
    report = tarn.validate_pdf_bytes(data, profile="ua1")
    got = [(f.rule_id, f.message, f.object_id and (f.object_id.object_number, f.object_id.generation))
           for f in report.failures]
    assert got == failures
    assert report.checks.failed == failed_checks
    assert tarn.is_pdf_compliant_bytes(data, profile="ua1") is (not failures)


@pytest.mark.parametrize("name", ["structured", "skipped-heading", "table-without-header", "figure-without-alt",
                                  "link", "form"])
def test_libreoffice_tagged_documents_pass_the_accessible_pdfa_structure_rules(name):
    # The PDF/UA rules of nesting, tables and alternate text are not PDF/A's.
    report = tarn.validate_pdf_bytes((FIXTURES / f"{name}.pdf").read_bytes(), profile="2a")
    structure = [f.rule_id for f in report.failures if "STRUCT" in f.rule_id or "TAGGED" in f.rule_id]
    assert structure == []


def test_libreoffice_link_without_appearance_under_pdfa2():
    # Outside its PDF/A mode LibreOffice gives links no appearance stream.
    report = tarn.validate_pdf_bytes((FIXTURES / "link.pdf").read_bytes(), profile="2b")
    annotation = [f for f in report.failures if "ANNOTATION" in f.rule_id]
    assert [(f.rule_id, f.message, f.object_id.object_number) for f in annotation] == [
        ("PDFA2B-ANNOTATION-AP-REQUIRED-001", "annotation 0 on page 1 has no required /AP appearance dictionary", 8)]


def tagged_document(profile: str, catalog: bytes, objects: dict[int, bytes]) -> bytes:
    """A one-page document declaring `profile`; the catalog (1) gets
    `catalog` besides its page tree (2) and metadata (3); the page is 4."""
    packet = xmp_packet(declaration(profile))
    pdf = RawPdf()
    pdf.object(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R %s >>" % catalog)
    pdf.object(2, b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
    pdf.object(3, b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream" % (len(packet), packet))
    pdf.object(4, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
    for number, body in sorted(objects.items()):
        pdf.object(number, body)
    return pdf.xref(b"/Root 1 0 R " + FILE_ID).startxref().bytes()


TAGGED = b"/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /StructTreeRoot 5 0 R"


def test_pdfua_structure_rules_of_a_built_document():
    objects = {
        5: b"<< /Type /StructTreeRoot /RoleMap << /Foo /Bar >> /K 6 0 R >>",
        6: b"<< /S /Document /P 5 0 R /K [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>",
        7: b"<< /S /H /P 6 0 R >>",
        8: b"<< /S /H2 /P 6 0 R >>",
        9: b"<< /S /LI /P 6 0 R >>",
        10: b"<< /S /Figure /P 6 0 R /Alt () >>",
        11: b"<< /S /Foo >>",
    }
    report = tarn.validate_pdf_bytes(tagged_document("ua1", TAGGED, objects), profile="ua1")
    # The report lists the rules sorted by identifier.
    assert [(f.rule_id, f.object_id and f.object_id.object_number) for f in report.failures] == [
        # The empty /Alt has no language either: the catalog has none.
        ("PDFUA1-ALT-TEXT-LANGUAGE-001", 10),
        ("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", 10),
        ("PDFUA1-HEADING-NESTING-001", 8),
        ("PDFUA1-HEADING-STRUCTURE-001", 7),
        ("PDFUA1-LI-PARENT-001", 9),
        ("PDFUA1-STRUCT-ELEMENT-PARENT-001", 11),
        ("PDFUA1-STRUCT-TREE-ROLE-MAP-001", 5),
    ]
    # The structure rules are judged before content: the lazy run stops at
    # the first of them.
    assert tarn.is_pdf_compliant_bytes(tagged_document("ua1", TAGGED, objects), profile="ua1") is False


@pytest.mark.parametrize(
    "profile, catalog, rules",
    [
        ("1a", b"", ["PDFA1A-STRUCT-TREE-ROOT-001", "PDFA1A-TAGGED-DOCUMENT-001"]),
        ("2a", b"/MarkInfo << /Marked false >> /StructTreeRoot [5 0 R]",
         ["PDFA2A-STRUCT-TREE-ROOT-001", "PDFA2A-TAGGED-DOCUMENT-001"]),
        ("3a", b"/MarkInfo << /Marked true >> /StructTreeRoot 5 0 R", ["PDFA3A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                                                                       "PDFA3A-STRUCT-TREE-ROLE-MAP-STANDARD-001"]),
        ("2b", b"", []),
        ("2u", b"/StructTreeRoot 5 0 R", []),
    ],
)
def test_accessible_pdfa_levels_check_the_tagged_structure(profile, catalog, rules):
    objects = {5: b"<< /Type /StructTreeRoot /RoleMap << /P /Q /Q /P >> >>"}
    report = tarn.validate_pdf_bytes(tagged_document(profile, catalog, objects), profile=profile)
    assert [f.rule_id for f in report.failures] == rules


def test_invalid_structure_type_names_join_the_unicode_name_rule():
    objects = {5: b"<< /Type /StructTreeRoot /K 6 0 R >>", 6: b"<< /S /Caf#E9 /P 5 0 R >>"}
    for profile, expected in (("2b", ["PDFA2B-UNICODE-NAME-001"]), ("1b", [])):
        report = tarn.validate_pdf_bytes(tagged_document(profile, b"/StructTreeRoot 5 0 R", objects), profile=profile)
        assert [f.rule_id for f in report.failures] == expected
        if expected:
            assert report.failures[0].message == "a structure element /S name is not valid UTF-8"
            assert report.failures[0].object_id.object_number == 6


def table_document(rows: int, row_span: int = 1) -> bytes:
    """A PDF/UA document with one Table of `rows` one-cell rows; the first
    cell spans `row_span` rows."""
    objects = {5: b"<< /Type /StructTreeRoot /K 6 0 R >>"}
    first_row = 7
    objects[6] = b"<< /S /Table /P 5 0 R /K [%s] >>" % b" ".join(
        b"%d 0 R" % (first_row + 2 * i) for i in range(rows))
    for i in range(rows):
        row, cell = first_row + 2 * i, first_row + 2 * i + 1
        objects[row] = b"<< /S /TR /P 6 0 R /K %d 0 R >>" % cell
        attributes = b"/A << /O /Table /RowSpan %d >>" % row_span if i == 0 else b""
        objects[cell] = b"<< /S /TH /P %d 0 R %s >>" % (row, attributes)
    return tagged_document("ua1", TAGGED, objects)


@pytest.mark.parametrize("function", [tarn.validate_pdf_bytes, tarn.is_pdf_compliant_bytes])
def test_table_limits_end_the_run(function):
    limits = tarn.SafetyLimits(max_table_span=4, max_table_grid_rows=3)
    function(table_document(3, row_span=3), profile="ua1", limits=limits)
    with pytest.raises(tarn.SafetyLimitError, match="^table cell span 5 exceeds the configured 4 span limit$"):
        function(table_document(3, row_span=5), profile="ua1", limits=limits)
    with pytest.raises(tarn.SafetyLimitError, match=r"^table grid dimensions 4x1 violate configured limits: "
                                                    r"at most 3 rows, 1024 columns, and 1000000 cells$"):
        function(table_document(4), profile="ua1", limits=limits)


def test_structure_nesting_beyond_the_depth_limit_ends_the_run():
    objects = {5: b"<< /Type /StructTreeRoot /K 10 0 R >>"}
    for i in range(40):
        objects[10 + i] = b"<< /S /Div /P 5 0 R /K %d 0 R >>" % (11 + i)
    objects[50] = b"<< /S /P /P 5 0 R >>"
    data = tagged_document("ua1", TAGGED, objects)
    tarn.validate_pdf_bytes(data, profile="ua1", limits=tarn.SafetyLimits(max_reference_depth=40))
    with pytest.raises(tarn.SafetyLimitError, match="^reference chain exceeds the configured depth of 39$"):
        tarn.validate_pdf_bytes(data, profile="ua1", limits=tarn.SafetyLimits(max_reference_depth=39))


@pytest.mark.parametrize(
    "profile, catalog, element_lang, rules",
    [
        ("1a", b"/Lang (en-US)", b"(de_DE)", ["PDFA1A-LANG-001"]),
        ("2a", b"/Lang (en-US)", b"(de-1996)", []),
        ("1a", b"/Lang (en-US)", b"(de-1996)", ["PDFA1A-LANG-001"]),
        ("3a", b"/Lang (1en)", b"(de)", ["PDFA3A-LANG-001"]),
        ("ua1", b"/Lang ()", b"(de)", ["PDFUA1-LANGUAGE-TAG-001"]),
        # Without a catalog language the element's text alternative needs its own.
        ("ua1", b"", b"(de)", []),
        ("ua1", b"/Lang (en)", None, []),
        ("ua1", b"", None, ["PDFUA1-ACTUAL-TEXT-LANGUAGE-001"]),
    ],
)
def test_language_rules(profile, catalog, element_lang, rules):
    lang = b"" if element_lang is None else b"/Lang " + element_lang
    objects = {5: b"<< /Type /StructTreeRoot /K 6 0 R >>",
               6: b"<< /S /Span /P 5 0 R /ActualText (x) %s >>" % lang}
    report = tarn.validate_pdf_bytes(tagged_document(profile, TAGGED + b" " + catalog, objects), profile=profile)
    assert [f.rule_id for f in report.failures] == rules
