"""What the content rendered, judged against the embedded programs: glyph
presence, widths, .notdef, subset sets and Unicode mappings, through the
whole validator."""

from __future__ import annotations

import pytest

import tarn

pytest.importorskip("fontTools")
from test_fonts import GLYPHS, cid_font_objects, failures, font_pdf, stream, truetype_font, truetype_program  # noqa: E402


def type1_encrypt(plain: bytes, key: int) -> bytes:
    out = bytearray()
    for byte in plain:
        cipher = byte ^ (key >> 8)
        key = ((cipher + key) * 52845 + 22719) & 0xFFFF
        out.append(cipher)
    return bytes(out)


def charstring_number(value: int) -> bytes:
    if -107 <= value <= 107:
        return bytes([value + 139])
    if 108 <= value <= 1131:
        value -= 108
        return bytes([247 + value // 256, value % 256])
    raise ValueError(value)


def type1_program(glyphs: dict[str, int], encoding: dict[int, str] | None = None) -> bytes:
    """A PFA Type 1 program whose charstrings only set a width with hsbw."""
    if encoding is None:
        encoding_text = b"/Encoding StandardEncoding def\n"
    else:
        encoding_text = b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" + b"".join(
            b"dup %d /%s put\n" % (code, name.encode()) for code, name in encoding.items()) + b"readonly def\n"
    clear = b"%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n" \
            + encoding_text + b"currentfile eexec\n"
    charstrings = b""
    for name, width in glyphs.items():
        plain = b"\0\0\0\0" + charstring_number(0) + charstring_number(width) + bytes([13, 14])
        encrypted = type1_encrypt(plain, 4330)
        charstrings += b"/%s %d RD %s ND\n" % (name.encode(), len(encrypted), encrypted)
    private = (b"\0\0\0\0dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
               b"/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/lenIV 4 def\n"
               b"/Subrs 0 array ND\n2 index /CharStrings %d dict dup begin\n%send\nend\nmark currentfile closefile\n"
               % (len(glyphs), charstrings))
    return clear + type1_encrypt(private, 55665) + b"\n" + b"0" * 64 + b"\ncleartomark\n"


def type1_font(program: bytes, encoding: bytes = b"", base_font: bytes = b"/Test", extra: bytes = b"") -> dict:
    return {
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont %s /FirstChar 0 /LastChar 255 /Widths [%s] %s "
            b"/FontDescriptor 11 0 R >>" % (base_font, b" ".join([b"500"] * 256), encoding),
        11: b"<< /Type /FontDescriptor /FontName %s /Flags 32 /FontBBox [0 0 500 500] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 12 0 R %s >>" % (base_font, extra),
        12: stream(program, b"/Length1 %d /Length2 0 /Length3 0" % len(program)),
    }


def rules(data: bytes, profile: str, *names: str) -> dict[str, str]:
    return {rule: message for rule, message in failures(data, profile).items() if any(n in rule for n in names)}


# ----------------------------------------------------------------- TrueType

@pytest.mark.parametrize(
    "text, widths, units, presence, width",
    [
        (b"(AB)", b"[500 500]", 1000, None, None),
        (b"(AC)", b"[500 500 500]", 1000, "font object 10 0 has no embedded TrueType glyph for rendered byte 67", None),
        (b"(A)", b"[498 500]", 1000, None,
         "font object 10 0 has rendered byte 65 width 500.000 in its embedded TrueType program but 498.000 in /Widths"),
        # 1229 units of 2048 are 600.098 in text space: within one unit of 600.
        (b"(A)", b"[600 600]", 2048, None, None),
        (b"(A)", b"[598 600]", 2048, None,
         "font object 10 0 has rendered byte 65 width 600.098 in its embedded TrueType program but 598.000 in /Widths"),
    ],
)
def test_truetype_glyph_presence_and_widths(text, widths, units, presence, width):
    program = truetype_program(units_per_em=units, advance=500 if units == 1000 else 1229)
    objects = truetype_font(program)
    objects[10] = objects[10].replace(b"/LastChar 66 /Widths [500 500]", b"/LastChar %d /Widths %s"
                                      % (64 + widths.count(b" ") + 1, widths))
    data = font_pdf(objects, b"BT /F1 12 Tf %s Tj ET" % text)
    assert failures(data, "2b").get("PDFA2B-TRUETYPE-GLYPH-PRESENCE-001") == presence
    assert failures(data, "ua1").get("PDFUA1-FONT-GLYPH-PRESENCE-001") == presence
    assert failures(data, "2b").get("PDFA2B-TRUETYPE-GLYPH-WIDTH-001") == width
    assert failures(data, "ua1").get("PDFUA1-FONT-GLYPH-WIDTH-001") == width


def test_truetype_checks_skip_fonts_first_used_invisibly():
    data = font_pdf(truetype_font(truetype_program()), b"BT 3 Tr /F1 12 Tf (C) Tj 0 Tr (C) Tj ET")
    assert "PDFA2B-TRUETYPE-GLYPH-PRESENCE-001" not in failures(data, "2b")


# ------------------------------------------------------------------ Type 1

@pytest.mark.parametrize(
    "encoding, text, expected",
    [
        (b"/Encoding /WinAnsiEncoding", b"(AB)", None),
        # WinAnsi 0x80 is the Euro, which the program lacks.
        (b"/Encoding /WinAnsiEncoding", b"<80>", "font object 10 0 has no embedded Type1 glyph for rendered byte 128"),
        # Without an encoding the program's own one applies.
        (b"", b"(A)", None),
        (b"", b"(C)", "font object 10 0 has no embedded Type1 glyph for rendered byte 67"),
        (b"/Encoding << /Differences [65 /B] >>", b"(A)", None),
    ],
)
def test_type1_glyph_presence(encoding, text, expected):
    data = font_pdf(type1_font(type1_program({".notdef": 0, "A": 500, "B": 500}), encoding),
                    b"BT /F1 12 Tf %s Tj ET" % text)
    assert "PDFA2B-FONT-EMBEDDING-001" not in failures(data, "2b")
    assert failures(data, "2b").get("PDFA2B-TYPE1-GLYPH-PRESENCE-001") == expected


def test_type1_notdef_and_subset_charsets():
    program = type1_program({".notdef": 0, "A": 500, "B": 500})
    notdef = font_pdf(type1_font(program, b"/Encoding << /Differences [65 /.notdef] >>"), b"BT /F1 12 Tf (A) Tj ET")
    assert failures(notdef, "2b")["PDFA2B-NOTDEF-GLYPH-001"] == "font object 10 0 references the .notdef glyph for a rendered byte"
    assert failures(notdef, "ua1")["PDFUA1-NOTDEF-GLYPH-001"] == (
        "font object 10 0 references the .notdef glyph from a PDF/UA-1 text showing operator")
    assert "PDFA1B-NOTDEF-GLYPH-001" not in failures(notdef, "1b")

    subset = type1_font(program, base_font=b"/ABCDEF+Test", extra=b"/CharSet (/A)")
    shows_b = font_pdf(subset, b"BT /F1 12 Tf (B) Tj ET")
    assert failures(shows_b, "2b")["PDFA2B-TYPE1-SUBSET-CHARSET-001"] == (
        "font object 10 0 has a rendered Type1 glyph absent from its descriptor /CharSet")
    # The program defines B, which the /CharSet omits.
    assert failures(shows_b, "ua1")["PDFUA1-FONT-TYPE1-CHARSET-001"] == (
        "font object 10 0 has a descriptor /CharSet that omits a glyph from its embedded Type1 program")
    complete = font_pdf(type1_font(program, base_font=b"/ABCDEF+Test", extra=b"/CharSet (/A/B)"), b"BT /F1 12 Tf (B) Tj ET")
    assert "PDFA2B-TYPE1-SUBSET-CHARSET-001" not in failures(complete, "2b")
    assert "PDFUA1-FONT-TYPE1-CHARSET-001" not in failures(complete, "ua1")


# ------------------------------------------------------------------ Type 3

def type3_font(differences: bytes, to_unicode: bytes = b"") -> dict:
    return {
        10: b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
            b"/CharProcs << /a 11 0 R >> /Encoding << /Type /Encoding /Differences %s >> "
            b"/FirstChar 65 /LastChar 66 /Widths [1 1] /Resources << >> %s >>" % (differences, to_unicode),
        11: stream(b"1000 0 0 0 1 1 d1 0 0 1 1 re f"),
    }


def test_type3_char_procs_and_unicode_exemption():
    missing = font_pdf(type3_font(b"[65 /a /b]"), b"BT /F1 12 Tf (AB) Tj ET")
    assert failures(missing, "2b")["PDFA2B-TYPE1-GLYPH-PRESENCE-001"] == (
        "font object 10 0 has no Type3 /CharProcs entry for rendered byte 66")
    # Names that map to nothing and no ToUnicode: PDF/A-1a and PDF/UA fail,
    # the later accessible levels exempt Type 3 fonts.
    unmapped = font_pdf(type3_font(b"[65 /g1]"), b"BT /F1 12 Tf (A) Tj ET")
    text = "font object 10 0 does not define a ToUnicode CMap for rendered text"
    assert failures(unmapped, "1a").get("PDFA1A-UNICODE-MAPPING-001") == text
    assert failures(unmapped, "ua1").get("PDFUA1-FONT-UNICODE-MAPPING-001") == text
    assert "PDFA2A-UNICODE-MAPPING-001" not in failures(unmapped, "2a")
    # A glyph name that maps to Unicode needs no ToUnicode.
    named = font_pdf(type3_font(b"[65 /a]"), b"BT /F1 12 Tf (A) Tj ET")
    assert "PDFA1A-UNICODE-MAPPING-001" not in failures(named, "1a")


UNMAPPED = "font object 10 0 does not define a ToUnicode CMap for rendered text"


@pytest.mark.parametrize(
    "encoding, text, expected",
    [
        (b"/Encoding /WinAnsiEncoding", b"(AB)", None),
        # WinAnsi leaves 0x81 undefined: the byte names no glyph.
        (b"/Encoding /WinAnsiEncoding", b"<81>", UNMAPPED),
        # A difference replaces the base encoding's name, mapped or not.
        (b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /g1] >>", b"(A)", UNMAPPED),
        (b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /g1] >>", b"(B)", None),
        (b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /Euro] >>", b"(A)", None),
        # Without a base encoding only the differences name glyphs.
        (b"/Encoding << /Differences [65 /Euro] >>", b"(A)", None),
        (b"/Encoding << /Differences [65 /Euro] >>", b"(AB)", UNMAPPED),
    ],
)
def test_simple_font_glyph_names_exempt_from_to_unicode(encoding, text, expected):
    data = font_pdf(truetype_font(None, encoding=encoding), b"BT /F1 12 Tf %s Tj ET" % text)
    assert failures(data, "1a").get("PDFA1A-UNICODE-MAPPING-001") == expected
    assert failures(data, "ua1").get("PDFUA1-FONT-UNICODE-MAPPING-001") == expected


# ---------------------------------------------------------------- CIDFonts

@pytest.mark.parametrize(
    "shown, presence, notdef",
    [
        (b"<0001>", None, None),
        (b"<1388>", "font object 10 0 has no embedded CIDFontType2 glyph for rendered CID 5000", None),
        (b"<0000>", None, "font object 10 0 references the .notdef glyph for a rendered CID"),
    ],
)
def test_cidfonttype2_glyphs(shown, presence, notdef):
    data = font_pdf(cid_font_objects(b"/CIDToGIDMap /Identity", truetype_program()), b"BT /F1 12 Tf %s Tj ET" % shown)
    assert failures(data, "2b").get("PDFA2B-TRUETYPE-GLYPH-PRESENCE-001") == presence
    assert failures(data, "2b").get("PDFA2B-NOTDEF-GLYPH-001") == notdef


def subset_cid_objects(cid_set: bytes) -> dict:
    objects = cid_font_objects(b"/CIDToGIDMap /Identity", truetype_program())
    objects[13] = objects[13].replace(b"/BaseFont /Test", b"/BaseFont /ABCDEF+Test")
    objects[11] = objects[11].replace(b"/FontFile2", b"/CIDSet 14 0 R /FontFile2")
    objects[14] = stream(cid_set)
    return objects


@pytest.mark.parametrize(
    "cid_set, content, rendered, program",
    [
        # CIDs 0 to 2 (the program's three glyphs) all set.
        (b"\xe0", b"BT /F1 12 Tf <0001> Tj ET", False, False),
        # CID 2 shown but absent; the program's CID 2 unlisted too.
        (b"\xc0", b"BT /F1 12 Tf <0002> Tj ET", True, True),
        # The rendered check skips a font first used invisibly.
        (b"\xc0", b"BT 3 Tr /F1 12 Tf <0002> Tj ET", False, True),
    ],
)
def test_cid_subset_sets(cid_set, content, rendered, program):
    data = font_pdf(subset_cid_objects(cid_set), content)
    assert ("PDFA2B-CID-SUBSET-CIDSET-001" in failures(data, "2b")) == rendered
    assert ("PDFUA1-CID-SUBSET-CIDSET-001" in failures(data, "ua1")) == program


# ------------------------------------------------------------------ Unicode

def to_unicode(body: bytes) -> bytes:
    return stream(b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + body + b"\nendcmap end end")


@pytest.mark.parametrize(
    "cmap, mapping, value",
    [
        (None, "font object 10 0 does not define a ToUnicode CMap for rendered text", None),
        (b"1 beginbfchar <0001> <0041> endbfchar", None, None),
        (b"1 beginbfchar <0002> <0041> endbfchar",
         "font object 10 0 has rendered character codes missing from or invalid in its ToUnicode CMap", None),
        (b"1 beginbfchar <0001> <0000> endbfchar", None,
         "font object 10 0 has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"),
        (b"garbage", "font object 10 0 has a malformed ToUnicode CMap", None),
    ],
)
def test_composite_font_unicode_mappings(cmap, mapping, value):
    objects = cid_font_objects(b"/CIDToGIDMap /Identity", truetype_program())
    if cmap is not None:
        objects[10] = objects[10].replace(b"/DescendantFonts", b"/ToUnicode 15 0 R /DescendantFonts")
        objects[15] = to_unicode(cmap)
    data = font_pdf(objects, b"BT /F1 12 Tf <0001> Tj ET")
    for profile, prefix in (("2u", "PDFA2U"), ("3a", "PDFA3A")):
        assert failures(data, profile).get(f"{prefix}-UNICODE-MAPPING-001") == mapping
        assert failures(data, profile).get(f"{prefix}-UNICODE-VALUE-001") == value
    assert failures(data, "ua1").get("PDFUA1-FONT-UNICODE-MAPPING-001") == mapping
    assert failures(data, "ua1").get("PDFUA1-FONT-UNICODE-VALUE-001") == value
    # The b levels do not ask.
    assert not rules(data, "2b", "UNICODE")


def test_private_use_text_needs_actual_text():
    objects = cid_font_objects(b"/CIDToGIDMap /Identity", truetype_program())
    objects[10] = objects[10].replace(b"/DescendantFonts", b"/ToUnicode 15 0 R /DescendantFonts")
    objects[15] = to_unicode(b"1 beginbfchar <0001> <E000> endbfchar")
    text = "font object 10 0 maps rendered text to the Unicode Private Use Area without enclosing /ActualText"
    bare = font_pdf(objects, b"BT /F1 12 Tf <0001> Tj ET")
    assert failures(bare, "2a").get("PDFA2A-UNICODE-PUA-ACTUALTEXT-001") == text
    assert "PDFA2U-UNICODE-PUA-ACTUALTEXT-001" not in failures(bare, "2u")
    enclosed = font_pdf(objects, b"/Span << /ActualText (x) >> BDC BT /F1 12 Tf <0001> Tj ET EMC")
    assert "PDFA2A-UNICODE-PUA-ACTUALTEXT-001" not in failures(enclosed, "2a")


def test_simple_fonts_with_standard_names_need_no_to_unicode():
    data = font_pdf(truetype_font(truetype_program()), b"BT /F1 12 Tf (AB) Tj ET")
    assert not rules(data, "2u", "UNICODE")
    assert not rules(data, "ua1", "UNICODE")


@pytest.mark.parametrize(
    "widths, text, presence, width",
    [
        (b"[500 500]", b"(AB)", None, None),
        (b"[480 500]", b"(A)", None,
         "font object 10 0 has rendered byte 65 width 500.000 in its embedded Type1C program but 480.000 in /Widths"),
        (b"[500 500 500]", b"(C)", "font object 10 0 has no embedded Type1C glyph for rendered byte 67", None),
    ],
)
def test_type1c_glyphs_and_widths(widths, text, presence, width):
    from test_fonts import bare_cff, cff_font, otf_program

    objects = cff_font(bare_cff(otf_program()), b"/Type1C")
    objects[10] = objects[10].replace(b"/LastChar 66 /Widths [500 500]",
                                      b"/LastChar %d /Widths %s" % (64 + widths.count(b" ") + 1, widths))
    data = font_pdf(objects, b"BT /F1 12 Tf %s Tj ET" % text)
    assert "PDFA2B-FONT-EMBEDDING-001" not in failures(data, "2b")
    assert failures(data, "2b").get("PDFA2B-TYPE1-GLYPH-PRESENCE-001") == presence
    assert failures(data, "2b").get("PDFA2B-TRUETYPE-GLYPH-WIDTH-001") == width


def test_truetype_program_without_an_em_size_is_not_judged():
    import io

    from fontTools.ttLib import TTFont

    font = TTFont(io.BytesIO(truetype_program()))
    font["head"].unitsPerEm = 0
    out = io.BytesIO()
    font.save(out)
    data = font_pdf(truetype_font(out.getvalue()), b"BT /F1 12 Tf (C) Tj ET")
    found = failures(data, "2b")
    assert "PDFA2B-TRUETYPE-GLYPH-PRESENCE-001" not in found
    assert "PDFA2B-TRUETYPE-GLYPH-WIDTH-001" not in found
