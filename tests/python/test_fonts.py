"""Fonts with real programs, built with fontTools, through the whole
validator: embedding, TrueType cmap subtables and encodings, composite
fonts, and the rules each profile reports."""

from __future__ import annotations

import io

import pytest

import tarn
from rawpdf import FILE_ID, RawPdf, declaration, xmp_packet

fontTools = pytest.importorskip("fontTools")
from fontTools.fontBuilder import FontBuilder  # noqa: E402
from fontTools.pens.t2CharStringPen import T2CharStringPen  # noqa: E402
from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402
from fontTools.ttLib import TTFont, newTable  # noqa: E402
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable  # noqa: E402

GLYPHS = [".notdef", "A", "B"]


def truetype_program(cmap_records=((3, 1),), glyphs=GLYPHS, units_per_em=1000, advance=500) -> bytes:
    """A TrueType font whose cmap holds format 4 subtables for the given
    (platform, encoding) records, each mapping A and B; every glyph
    `advance` units wide."""
    fb = FontBuilder(units_per_em, isTTF=True)
    fb.setupGlyphOrder(list(glyphs))
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 500))
    pen.lineTo((500, 0))
    pen.closePath()
    fb.setupGlyf({name: pen.glyph() for name in glyphs})
    fb.setupHorizontalMetrics({name: (advance, 0) for name in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Test", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = []
    for platform, encoding in cmap_records:
        sub = CmapSubtable.newSubtable(4)
        sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
        base = 0xF000 if (platform, encoding) == (3, 0) else 0
        sub.cmap = {base + 0x41: "A", base + 0x42: "B"}
        cmap.tables.append(sub)
    fb.font["cmap"] = cmap
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def otf_program() -> bytes:
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    charstrings = {}
    for name in GLYPHS:
        pen = T2CharStringPen(500, None)
        pen.moveTo((0, 0))
        pen.lineTo((0, 500))
        pen.lineTo((500, 0))
        pen.closePath()
        charstrings[name] = pen.getCharString()
    fb.setupCFF("Test-Regular", {"FullName": "Test"}, charstrings, {})
    fb.setupHorizontalMetrics({name: (500, 0) for name in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Test", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def bare_cff(otf: bytes) -> bytes:
    return TTFont(io.BytesIO(otf)).getTableData("CFF ")


def stream(data: bytes, entries: bytes = b"") -> bytes:
    return b"<< /Length %d %s >>\nstream\n%s\nendstream" % (len(data), entries, data)


def font_pdf(objects: dict[int, bytes], content: bytes = b"BT /F1 12 Tf (AB) Tj ET", declares: str = "2b") -> bytes:
    """A PDF/A file whose one page shows `content` with /F1 = object 10;
    `objects` are the font's objects, numbered from 10."""
    pdf = RawPdf(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    packet = xmp_packet(declaration(declares))
    pdf.object(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    pdf.object(2, b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
    pdf.object(3, b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream" % (len(packet), packet))
    pdf.object(4, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
                  b"/Resources << /Font << /F1 10 0 R >> >> >>")
    pdf.object(5, stream(content))
    for number in sorted(objects):
        pdf.object(number, objects[number])
    return pdf.xref(b"/Root 1 0 R " + FILE_ID).startxref().bytes()


def truetype_font(program: bytes | None, flags: int = 32, encoding: bytes = b"/Encoding /WinAnsiEncoding") -> dict:
    objects = {
        10: b"<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 65 /LastChar 66 /Widths [500 500] "
            b"%s /FontDescriptor 11 0 R >>" % encoding,
        11: b"<< /Type /FontDescriptor /FontName /Test /Flags %d /FontBBox [0 0 500 500] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 %s >>"
            % (flags, b"/FontFile2 12 0 R" if program is not None else b""),
    }
    if program is not None:
        objects[12] = stream(program, b"/Length1 %d" % len(program))
    return objects


def failures(data: bytes, profile: str) -> dict[str, str]:
    report = tarn.validate_pdf_bytes(data, profile=profile)
    return {f.rule_id: f.message for f in report.failures}


def test_embedded_truetype_with_unicode_cmap_is_compliant():
    data = font_pdf(truetype_font(truetype_program()))
    for profile in ("1b", "2b", "3b", "ua1"):
        found = {rule: message for rule, message in failures(data, profile).items() if "FONT" in rule or "TRUETYPE" in rule}
        assert found == {}, profile


def test_unembedded_truetype_fails_embedding_everywhere():
    data = font_pdf(truetype_font(None))
    assert failures(data, "1b")["PDFA1B-FONT-EMBEDDING-001"] == "font program is not embedded for font object 10 0"
    assert failures(data, "2b")["PDFA2B-FONT-EMBEDDING-001"] == "font program is not embedded for font object 10 0"
    assert failures(data, "ua1")["PDFUA1-FONT-EMBEDDING-001"] == "font object 10 0"


@pytest.mark.parametrize(
    "program, embedded",
    [
        (b"\x00\x01\x00\x00garbage that is no font", False),
        (b"", False),
    ],
)
def test_programs_the_reader_refuses_are_not_embedded(program, embedded):
    data = font_pdf(truetype_font(program))
    assert ("PDFA2B-FONT-EMBEDDING-001" not in failures(data, "2b")) == embedded


NONSYMBOLIC_CMAP = "font object 10 0 is non-symbolic but its embedded TrueType program has {} cmap subtables{}"
SYMBOLIC_CMAP = "font object 10 0 is symbolic but its embedded TrueType program contains {} cmap subtables"


@pytest.mark.parametrize(
    "records, flags, expected",
    [
        # A non-symbolic font with only a Microsoft Symbol subtable.
        (((3, 0),), 32, {
            "1b": {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001": NONSYMBOLIC_CMAP.format(1, " including a Microsoft Symbol cmap")},
            "2b": {"PDFA2B-TRUETYPE-NONSYMBOLIC-CMAP-001": NONSYMBOLIC_CMAP.format(1, " including a Microsoft Symbol cmap")},
            "ua1": {"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001": NONSYMBOLIC_CMAP.format(1, " including a Microsoft Symbol cmap"),
                    "PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001": "font object 10 0 is non-symbolic but does not define a "
                    "correct MacRomanEncoding or WinAnsiEncoding mapping to the Adobe Glyph List and Microsoft Unicode cmap"},
        }),
        # A Macintosh subtable only: fine for PDF/A, no (3,1) for PDF/UA.
        (((1, 0),), 32, {
            "1b": {}, "2b": {},
            "ua1": {"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001": "font object 10 0 is non-symbolic but does not define a "
                    "correct MacRomanEncoding or WinAnsiEncoding mapping to the Adobe Glyph List and Microsoft Unicode cmap"},
        }),
        # Symbolic with two subtables, one (3,0): PDF/A-1 only.
        (((3, 0), (1, 0)), 4, {
            "1b": {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001": "font object 10 0 is symbolic but specifies an /Encoding",
                   "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001": SYMBOLIC_CMAP.format(2)},
            "2b": {"PDFA2B-TRUETYPE-SYMBOLIC-ENCODING-001": "font object 10 0 is symbolic but specifies an /Encoding"},
            "ua1": {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001": "font object 10 0 is symbolic but specifies an /Encoding"},
        }),
        # Symbolic with two subtables and no (3,0): every level.
        (((3, 1), (1, 0)), 4, {
            "1b": {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001": "font object 10 0 is symbolic but specifies an /Encoding",
                   "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001": SYMBOLIC_CMAP.format(2)},
            "2b": {"PDFA2B-TRUETYPE-SYMBOLIC-ENCODING-001": "font object 10 0 is symbolic but specifies an /Encoding",
                   "PDFA2B-TRUETYPE-SYMBOLIC-CMAP-001": SYMBOLIC_CMAP.format(2)},
            "ua1": {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001": "font object 10 0 is symbolic but specifies an /Encoding",
                    "PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001": SYMBOLIC_CMAP.format(2)},
        }),
    ],
)
def test_truetype_cmap_subtables(records, flags, expected):
    data = font_pdf(truetype_font(truetype_program(records), flags=flags))
    for profile, rules in expected.items():
        # Glyph presence is judged apart (a Symbol-only font has no glyph for
        # the non-symbolic lookup of "A").
        found = {rule: message for rule, message in failures(data, profile).items()
                 if "TRUETYPE" in rule and "GLYPH" not in rule}
        assert found == rules, profile


LACKS = "font object 10 0 is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding"
NO_CORRECT = ("font object 10 0 is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding "
              "mapping to the Adobe Glyph List and Microsoft Unicode cmap")


@pytest.mark.parametrize(
    "encoding, flags, pdfa1, pdfa2, pdfua",
    [
        (b"", 32, LACKS, LACKS, NO_CORRECT),
        (b"/Encoding /StandardEncoding", 32, LACKS, LACKS, NO_CORRECT),
        (b"/Encoding /MacRomanEncoding", 32, None, None, None),
        # Differences naming Adobe Glyph List names are compliant beyond PDF/A-1.
        (b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B /Euro] >>", 32, LACKS, None, None),
        (b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /notaglyphname] >>", 32, LACKS, LACKS,
         NO_CORRECT),
        # /Flags 4.0 is no integer: the font is non-symbolic.
        (b"/Encoding /StandardEncoding", "4.0", LACKS, LACKS, NO_CORRECT),
        # A symbolic font whose encoding has only /Differences specifies none.
        (b"/Encoding << /Differences [65 /A] >>", 4, None, None, None),
    ],
)
def test_truetype_encodings(encoding, flags, pdfa1, pdfa2, pdfua):
    objects = truetype_font(truetype_program(((3, 1),)), flags=0, encoding=encoding)
    objects[11] = objects[11].replace(b"/Flags 0", b"/Flags %s" % (flags.encode() if isinstance(flags, str) else b"%d" % flags))
    data = font_pdf(objects)
    assert failures(data, "1b").get("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001") == pdfa1
    assert failures(data, "2b").get("PDFA2B-TRUETYPE-NONSYMBOLIC-ENCODING-001") == pdfa2
    assert failures(data, "ua1").get("PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001") == pdfua
    assert "PDFA2B-TRUETYPE-SYMBOLIC-ENCODING-001" not in failures(data, "2b")


def cff_font(program: bytes, subtype: bytes) -> dict:
    return {
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 65 /LastChar 66 /Widths [500 500] "
            b"/FontDescriptor 11 0 R >>",
        11: b"<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontBBox [0 0 500 500] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 12 0 R >>",
        12: stream(program, b"/Subtype " + subtype),
    }


@pytest.mark.parametrize(
    "which, subtype, embedded, subtype_rule_1b, subtype_rule_2b",
    [
        ("cff", b"/Type1C", True, False, False),
        ("otf", b"/Type1C", False, False, False),      # an sfnt wrapper is no bare CFF
        ("otf", b"/OpenType", True, True, False),      # OpenType is a PDF/A-2 subtype
        ("cff", b"/OpenType", False, True, False),
        ("cff", b"/Type1", False, True, True),
    ],
)
def test_font_file3_programs(which, subtype, embedded, subtype_rule_1b, subtype_rule_2b):
    otf = otf_program()
    program = bare_cff(otf) if which == "cff" else otf
    data = font_pdf(cff_font(program, subtype))
    found_1b, found_2b = failures(data, "1b"), failures(data, "2b")
    assert ("PDFA2B-FONT-EMBEDDING-001" not in found_2b) == embedded
    assert ("PDFA1B-FONT-FILE-SUBTYPE-001" in found_1b) == subtype_rule_1b
    assert ("PDFA2B-FONT-FILE-SUBTYPE-001" in found_2b) == subtype_rule_2b


def cid_font_objects(cid_to_gid: bytes, program: bytes | None) -> dict:
    objects = {
        10: b"<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [13 0 R] >>",
        13: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 11 0 R %s >>"
            % cid_to_gid,
        11: b"<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontBBox [0 0 500 500] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 %s >>"
            % (b"/FontFile2 12 0 R" if program is not None else b""),
    }
    if program is not None:
        objects[12] = stream(program)
    return objects


@pytest.mark.parametrize(
    "cid_to_gid, content, pdfa1, pdfa2",
    [
        (b"/CIDToGIDMap /Identity", b"BT /F1 12 Tf <0001> Tj ET", False, False),
        (b"/CIDToGIDMap 14 0 R", b"BT /F1 12 Tf <0001> Tj ET", False, False),
        (b"", b"BT /F1 12 Tf <0001> Tj ET", True, True),
        (b"/CIDToGIDMap /Other", b"BT /F1 12 Tf <0001> Tj ET", True, True),
        # An invisible use is exempt under PDF/A-1 only.
        (b"", b"BT 3 Tr /F1 12 Tf <0001> Tj ET", False, True),
    ],
)
def test_cid_to_gid_map_of_embedded_type2_descendants(cid_to_gid, content, pdfa1, pdfa2):
    objects = cid_font_objects(cid_to_gid, truetype_program())
    objects[14] = stream(b"\x00\x00\x00\x01")
    data = font_pdf(objects, content)
    assert ("PDFA1B-CIDTOGIDMAP-001" in failures(data, "1b")) == pdfa1
    assert ("PDFA2B-CIDTOGIDMAP-001" in failures(data, "2b")) == pdfa2
    assert ("PDFUA1-CIDTOGIDMAP-001" in failures(data, "ua1")) == pdfa2
    # A descendant without a program is not judged for its map.
    unembedded = font_pdf(cid_font_objects(cid_to_gid, None), content)
    assert "PDFA2B-CIDTOGIDMAP-001" not in failures(unembedded, "2b")


def test_type0_fonts_are_judged_through_their_descendant():
    data = font_pdf(cid_font_objects(b"/CIDToGIDMap /Identity", None), b"BT /F1 12 Tf <0001> Tj ET")
    assert failures(data, "2b")["PDFA2B-FONT-EMBEDDING-001"] == (
        "font program is not embedded for descendant font object 13 0")
    embedded = font_pdf(cid_font_objects(b"/CIDToGIDMap /Identity", truetype_program()), b"BT /F1 12 Tf <0001> Tj ET")
    assert "PDFA2B-FONT-EMBEDDING-001" not in failures(embedded, "2b")


def test_cmap_embedding_rule_per_profile():
    objects = cid_font_objects(b"/CIDToGIDMap /Identity", truetype_program())
    text = "font object 10 0 uses a non-Identity CMap that is not embedded"
    for name, predefined in ((b"/GBK-EUC-H", True), (b"/MyCMap", False)):
        objects[10] = objects[10].replace(b"/Identity-H", name) if b"/Identity-H" in objects[10] else objects[10]
        data = font_pdf(objects, b"BT /F1 12 Tf <0001> Tj ET")
        for profile, rule in (("1b", "PDFA1B-CMAP-EMBEDDING-001"), ("2b", "PDFA2B-CMAP-EMBEDDING-001"),
                              ("3b", "PDFA3B-CMAP-EMBEDDING-001"), ("ua1", "PDFUA1-CMAP-EMBEDDING-001")):
            assert failures(data, profile).get(rule) == (None if predefined else text), (name, profile)
        objects[10] = objects[10].replace(name, b"/Identity-H")


@pytest.mark.parametrize(
    "content, objects_of",
    [
        # A font whose first use is invisible still has its program decoded.
        (b"BT 3 Tr /F1 12 Tf (AB) Tj ET", lambda program: truetype_font(program)),
        # A descendant's program.
        (b"BT /F1 12 Tf <0001> Tj ET", lambda program: cid_font_objects(b"/CIDToGIDMap /Identity", program)),
    ],
    ids=["invisible", "descendant"],
)
@pytest.mark.parametrize(
    "function", [tarn.validate_pdf_bytes, tarn.is_pdf_compliant_bytes], ids=lambda f: f.__name__
)
def test_font_decode_limit_ends_the_run_in_both_modes(content, objects_of, function):
    # Larger than every other stream of the file.
    program = truetype_program(glyphs=GLYPHS + [f"g{i}" for i in range(200)])
    data = font_pdf(objects_of(program), content)
    limits = tarn.SafetyLimits(max_decoded_stream_size=len(program) - 1)
    with pytest.raises(tarn.SafetyLimitError) as caught:
        function(data, profile="2b", limits=limits)
    assert str(caught.value) == f"embedded font program exceeds the decoded-size limit of {len(program) - 1} bytes"
    # At the program's own size the file is compliant.
    result = function(data, profile="2b", limits=tarn.SafetyLimits(max_decoded_stream_size=len(program)))
    assert (result.is_compliant if function is tarn.validate_pdf_bytes else result) is True


def test_an_unused_font_descriptor_chain_over_the_depth_limit_fails_both_modes():
    # No content uses font 20; its descriptor sits at the end of a long chain.
    objects = truetype_font(truetype_program())
    objects[20] = b"<< /Type /Font /Subtype /TrueType /BaseFont /Unused /FontDescriptor 21 0 R >>"
    for number in range(21, 30):
        objects[number] = b"%d 0 R" % (number + 1)
    objects[30] = b"<< /Type /FontDescriptor >>"
    data = font_pdf(objects)
    limits = tarn.SafetyLimits(max_reference_depth=4)
    for function in (tarn.validate_pdf_bytes, tarn.is_pdf_compliant_bytes):
        with pytest.raises(tarn.SafetyLimitError):
            function(data, profile="2b", limits=limits)
    assert tarn.is_pdf_compliant_bytes(data, profile="2b") is True
