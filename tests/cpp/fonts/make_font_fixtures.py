"""Writes tests/cpp/fonts/font_fixtures.hpp (tiny fonts built with fontTools
for the font-program tests) and the fuzzing seeds fuzz/seeds/program-*.bin.

Run from the repository root with the project's virtual environment:

    .venv/bin/python tests/cpp/fonts/make_font_fixtures.py

The output is deterministic (fixed timestamps), so rerunning it only changes
the files when this script or fontTools' writers change.
"""

from __future__ import annotations

import io
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

ROOT = Path(__file__).resolve().parents[3]


def truetype_font() -> bytes:
    glyphs = [".notdef", "A", "B", "C", "D", "E"]
    advances = [500, 600, 700, 800, 800, 800]  # trailing repeats: numberOfHMetrics 4
    fb = FontBuilder(2048, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(glyphs)
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 500))
    pen.lineTo((500, 0))
    pen.closePath()
    fb.setupGlyf({name: pen.glyph() for name in glyphs})
    fb.setupHorizontalMetrics({name: (advance, 0) for name, advance in zip(glyphs, advances)})
    fb.setupHorizontalHeader(ascent=1600, descent=-400)
    fb.font["head"].created = fb.font["head"].modified = 0
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = []
    for (platform, encoding, fmt), mapping in [
        ((0, 3, 4), {0x41: "A", 0x42: "B", 0x46: ".notdef"}),
        ((1, 0, 6), {0x45: "E"}),
        ((3, 0, 4), {0xF061: "C", 0x62: "D"}),
        ((3, 10, 12), {0x41: "B", 0x44: "D", 0x46: "E", 0x1F600: "D"}),
    ]:
        sub = CmapSubtable.newSubtable(fmt)
        sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
        sub.cmap = mapping
        cmap.tables.append(sub)
    fb.font["cmap"] = cmap
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def named_cff(glyph_programs: dict[str, list], encoding: dict[int, str] | None) -> bytes:
    """A bare name-keyed CFF font; `encoding` None keeps StandardEncoding."""
    fb = FontBuilder(1000, isTTF=False)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(list(glyph_programs))
    charstrings = {name: T2CharString(program=program) for name, program in glyph_programs.items()}
    fb.setupCFF("Test-Named", {"FullName": "Test"}, charstrings, {"defaultWidthX": 500, "nominalWidthX": 100})
    if encoding is not None:
        codes = [".notdef"] * 256
        for code, name in encoding.items():
            codes[code] = name
        fb.font["CFF "].cff.topDictIndex[0].Encoding = codes
    return fb.font["CFF "].compile(fb.font)


CID_FONT = """<?xml version="1.0" encoding="UTF-8"?>
<ttFont sfntVersion="OTTO" ttLibVersion="4.0">
  <GlyphOrder>
    <GlyphID id="0" name=".notdef"/>
    <GlyphID id="1" name="cid00005"/>
    <GlyphID id="2" name="cid00007"/>
    <GlyphID id="3" name="cid00009"/>
  </GlyphOrder>
  <CFF>
    <major value="1"/>
    <minor value="0"/>
    <CFFFont name="Test-CID">
      <ROS Registry="Adobe" Order="Identity" Supplement="0"/>
      <CIDFontVersion value="0"/>
      <CIDCount value="10"/>
      <FontMatrix value="0.001 0 0 0.001 0 0"/>
      <FontBBox value="0 0 500 500"/>
      <FDArray>
        <FontDict index="0">
          <FontName value="Test-CID-A"/>
          <Private>
            <defaultWidthX value="300"/>
            <nominalWidthX value="100"/>
          </Private>
        </FontDict>
        <FontDict index="1">
          <FontName value="Test-CID-B"/>
          <Private>
            <defaultWidthX value="650"/>
            <nominalWidthX value="1000"/>
          </Private>
        </FontDict>
      </FDArray>
      <FDSelect format="3"/>
      <CharStrings>
        <CharString name=".notdef" fdSelectIndex="0">endchar</CharString>
        <CharString name="cid00005" fdSelectIndex="0">50 0 0 rmoveto 0 500 rlineto endchar</CharString>
        <CharString name="cid00007" fdSelectIndex="1">-300 0 hmoveto 500 vlineto endchar</CharString>
        <CharString name="cid00009" fdSelectIndex="1">0 0 rmoveto 0 500 rlineto endchar</CharString>
      </CharStrings>
    </CFFFont>
    <GlobalSubrs/>
  </CFF>
</ttFont>
"""


def cid_cff() -> bytes:
    font = TTFont()
    font.importXML(io.StringIO(CID_FONT))
    return font["CFF "].compile(font)


FIXTURES = [
    (
        "truetype_font",
        "program-truetype.bin",
        truetype_font(),
        """A TrueType font, unitsPerEm 2048. Glyphs .notdef A B C D E (ids 0-5),
advances 500 600 700 800 800 800 stored as numberOfHMetrics 4.
cmap records in table order:
  (0, 3) format 4:  0x41 -> 1, 0x42 -> 2, 0x46 -> 0
  (1, 0) format 6:  0x45 -> 5
  (3, 0) format 4:  0xF061 -> 3, 0x62 -> 4
  (3, 10) format 12: 0x41 -> 2, 0x44 -> 4, 0x46 -> 5, 0x1F600 -> 4""",
    ),
    (
        "cff_named_font",
        "program-cff-custom.bin",
        named_cff(
            {
                ".notdef": ["endchar"],
                "A": [50, 0, 0, "rmoveto", 0, 500, "rlineto", "endchar"],
                "B": [0, "hmoveto", 500, "vlineto", "endchar"],
                "Adieresis": [-20, 10, "hmoveto", 500, "vlineto", "endchar"],
                "uni4E00": [200, "endchar"],
            },
            {0x41: "A", 0x42: "B", 0x80: "Adieresis"},
        ),
        """A bare name-keyed CFF font with its own encoding. defaultWidthX 500,
nominalWidthX 100. Glyphs: 0 .notdef (width 500), 1 A (150), 2 B (500),
3 Adieresis (80), 4 uni4E00 (300, a custom string).
Encoding: 0x41 -> 1, 0x42 -> 2, 0x80 -> 3.""",
    ),
    (
        "cff_standard_font",
        "program-cff-standard.bin",
        named_cff(
            {
                ".notdef": ["endchar"],
                "A": [0, "hmoveto", "endchar"],
                "quoteright": [0, "hmoveto", "endchar"],
                "Adieresis": [0, "hmoveto", "endchar"],
            },
            None,
        ),
        """A bare name-keyed CFF font with StandardEncoding. Glyphs: 0 .notdef,
1 A, 2 quoteright, 3 Adieresis (not in StandardEncoding).""",
    ),
    (
        "cff_cid_font",
        "program-cff-cid.bin",
        cid_cff(),
        """A bare CID-keyed CFF font, FDSelect format 3. Glyph -> CID, font DICT,
width: 0 -> 0, FD 0, 300 (default); 1 -> 5, FD 0, 150 (nominal 100 + 50);
2 -> 7, FD 1, 700 (nominal 1000 - 300); 3 -> 9, FD 1, 650 (default).""",
    ),
]


def cpp_bytes(data: bytes) -> str:
    lines = []
    for start in range(0, len(data), 16):
        lines.append("    " + " ".join(f"0x{b:02x}," for b in data[start : start + 16]))
    return "\n".join(lines)


def main() -> None:
    parts = [
        "// Generated by tests/cpp/fonts/make_font_fixtures.py with fontTools; do not edit.",
        "// Tiny fonts for the font-program tests; the script says how each is built.",
        "#pragma once",
        "",
        "#include <string_view>",
        "",
        "namespace tarn::fixtures {",
    ]
    for name, seed, data, description in FIXTURES:
        parts.append("")
        parts.extend("// " + line if line else "//" for line in description.splitlines())
        parts.append(f"inline constexpr unsigned char k_{name}[] = {{")
        parts.append(cpp_bytes(data))
        parts.append("};")
        parts.append(f"inline std::string_view {name}() {{")
        parts.append(f"    return {{reinterpret_cast<const char*>(k_{name}), sizeof k_{name}}};")
        parts.append("}")
        (ROOT / "fuzz" / "seeds" / seed).write_bytes(data)
    parts.extend(["", "}  // namespace tarn::fixtures", ""])
    (ROOT / "tests" / "cpp" / "fonts" / "font_fixtures.hpp").write_text("\n".join(parts))


if __name__ == "__main__":
    main()
