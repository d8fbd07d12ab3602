#!/usr/bin/env python3
"""Generates src/tarn/fonts/detail/glyph_tables.hpp: the glyph-name tables of
the simple-font encodings.

- The Adobe Glyph List (glyphlist.txt, table version 2.0) as fontTools ships
  it (`fontTools.agl.LEGACY_AGL2UV`). Only names that map to one code point
  are kept: a name that stands for several characters never gives a single
  Unicode value, so leaving it out gives the same answer.
- StandardEncoding, MacRomanEncoding, WinAnsiEncoding and MacExpertEncoding,
  256 glyph names each, as reportlab ships them
  (`reportlab.pdfbase._fontdata_enc_standard`, `_macroman`, `_winansi`,
  `_macexpert`), checked against independent sources:
    * Standard against fontTools' `fontTools.encodings.StandardEncoding`;
    * MacRoman against fontTools' Mac OS Roman glyph order
      (`fontTools.encodings.MacRoman`), which PDF's MacRomanEncoding follows
      except for the control codes, the fifteen Mac OS characters it leaves
      out and the second space at 0xCA;
    * WinAnsi against Python's cp1252 codec through the glyph list, except
      the second space (0xA0) and the second hyphen (0xAD);
    * MacExpert's glyph set against the CFF Expert charset
      (`fontTools.cffLib.cffIExpertStrings`).
  reportlab fills the unused WinAnsi codes with `bullet` (a viewer's
  fallback); the table itself assigns `bullet` to 0x95 only, so the others
  are left undefined here.
- The glyph names of the Symbol font: reportlab's SymbolEncoding together
  with the glyphs of its Symbol metrics (`_fontdata_widths_symbol`), which
  add `apple`, encoded at 0xF0 by the font's own encoding.

Needs fonttools and reportlab (`pip install fonttools reportlab`); written
against fontTools 4.69 and reportlab 5.1. Run from the repository root:

    python3 scripts/generate_glyph_tables.py
"""
import re
import sys

from fontTools import agl
from fontTools.cffLib import cffIExpertStrings
from fontTools.encodings.MacRoman import MacRoman as FT_MAC_ROMAN
from fontTools.encodings.StandardEncoding import StandardEncoding as FT_STANDARD
from reportlab.pdfbase._fontdata_enc_macexpert import MacExpertEncoding as RL_MAC_EXPERT
from reportlab.pdfbase._fontdata_enc_macroman import MacRomanEncoding as RL_MAC_ROMAN
from reportlab.pdfbase._fontdata_enc_standard import StandardEncoding as RL_STANDARD
from reportlab.pdfbase._fontdata_enc_symbol import SymbolEncoding as RL_SYMBOL
from reportlab.pdfbase._fontdata_enc_winansi import WinAnsiEncoding as RL_WIN_ANSI
from reportlab.pdfbase._fontdata_widths_symbol import widths as RL_SYMBOL_WIDTHS

TARGET = "src/tarn/fonts/detail/glyph_tables.hpp"

# Mac OS Roman characters that PDF's MacRomanEncoding does not encode (they
# live in the Symbol font instead).
MAC_OS_ONLY = {
    0xAD: "notequal", 0xB0: "infinity", 0xB2: "lessequal", 0xB3: "greaterequal",
    0xB6: "partialdiff", 0xB7: "summation", 0xB8: "product", 0xB9: "pi",
    0xBA: "integral", 0xBD: "Omega", 0xC3: "radical", 0xC5: "approxequal",
    0xC6: "Delta", 0xD7: "lozenge", 0xF0: "apple",
}

# Codes whose names are easy to get wrong; the tables must agree.
PINNED = {
    "Standard": {0x27: "quoteright", 0x60: "quoteleft", 0xA4: "fraction", 0xE1: "AE",
                 0x7F: None, 0x80: None},
    "WinAnsi": {0x27: "quotesingle", 0x60: "grave", 0x80: "Euro", 0x95: "bullet",
                0xA0: "space", 0xAD: "hyphen", 0x7F: None, 0x81: None, 0x8D: None,
                0x8F: None, 0x90: None, 0x9D: None},
    "MacRoman": {0x27: "quotesingle", 0x60: "grave", 0xCA: "space", 0xDB: "currency",
                 0x7F: None, 0xF0: None},
    "MacExpert": {0x21: "exclamsmall", 0x56: "ff", 0x7D: "rupiah", 0x41: None},
}


def fail(message):
    sys.exit(f"generate_glyph_tables: {message}")


def glyph_list():
    names = {}
    for name, code_points in agl.LEGACY_AGL2UV.items():
        if not re.fullmatch(r"[A-Za-z0-9]+", name):
            fail(f"unexpected glyph list name {name!r}")
        # The lookup tries the glyph list before the uniXXXX and uXXXX forms;
        # dropping multi-character names is only safe if none has that form.
        if re.fullmatch(r"uni[0-9A-F]+|u[0-9A-F]{4,6}", name):
            fail(f"glyph list name {name!r} looks like a uni/u name")
        if len(code_points) == 1:
            names[name] = code_points[0]
    return names


def undefined_if(name):
    return None if name in (None, ".notdef") else name


def standard():
    table = [undefined_if(n) for n in RL_STANDARD]
    other = [undefined_if(n) for n in FT_STANDARD]
    for code in range(256):
        if table[code] != other[code]:
            fail(f"StandardEncoding 0x{code:02X}: {table[code]} vs {other[code]}")
    return table


def mac_roman():
    table = list(RL_MAC_ROMAN)
    for code in range(256):
        ours, mac_os = table[code], FT_MAC_ROMAN[code]
        if code < 0x20 or code == 0x7F or code in MAC_OS_ONLY:
            expected = None
        elif code == 0xCA:
            expected = "space"  # Mac OS has nbspace there
        else:
            expected = mac_os
        if ours != expected:
            fail(f"MacRomanEncoding 0x{code:02X}: {ours} vs expected {expected} (Mac OS {mac_os})")
    return table


def win_ansi(names):
    table = [None if (n == "bullet" and code != 0x95) else n for code, n in enumerate(RL_WIN_ANSI)]
    for code in range(256):
        try:
            char = bytes([code]).decode("cp1252")
        except UnicodeDecodeError:
            char = None
        if char is not None and (code < 0x20 or code == 0x7F):
            char = None  # control codes have no glyph
        if code == 0xA0:
            char = " "
        elif code == 0xAD:
            char = "-"
        name = table[code]
        got = chr(names[name]) if name is not None else None
        if got != char:
            fail(f"WinAnsiEncoding 0x{code:02X}: {name} gives {got!r}, cp1252 {char!r}")
    return table


def mac_expert():
    table = list(RL_MAC_EXPERT)
    ours = {n for n in table if n}
    charset = set(cffIExpertStrings) - {".notdef"}
    if ours != charset:
        fail(f"MacExpertEncoding glyphs differ from the Expert charset: {sorted(ours ^ charset)}")
    return table


def symbol_names():
    encoded = {n for n in RL_SYMBOL if n}
    metrics = set(RL_SYMBOL_WIDTHS)
    if metrics - encoded != {"apple"} or encoded - metrics:
        fail(f"Symbol glyph sets differ: {sorted(encoded ^ metrics)}")
    return sorted(encoded | metrics)


def check_pinned(tables):
    for encoding, cases in PINNED.items():
        for code, name in cases.items():
            if tables[encoding][code] != name:
                fail(f"{encoding} 0x{code:02X} is {tables[encoding][code]}, expected {name}")


def quoted(name):
    return f'"{name or ""}"'


def encoding_table(variable, table):
    rows = []
    for start in range(0, 256, 8):
        cells = ", ".join(quoted(n) for n in table[start:start + 8])
        rows.append(f"    /* 0x{start:02X} */ {cells},")
    return (f"inline constexpr std::array<std::string_view, 256> {variable} = {{\n"
            + "\n".join(rows) + "\n};\n")


def main():
    names = glyph_list()
    tables = {
        "Standard": standard(),
        "MacRoman": mac_roman(),
        "WinAnsi": win_ansi(names),
        "MacExpert": mac_expert(),
    }
    check_pinned(tables)
    symbols = symbol_names()
    # Every encoded name and every Symbol glyph is a one-character glyph list
    # name, so each defined code has exactly one Unicode value.
    for encoding, table in tables.items():
        for code, name in enumerate(table):
            if name is not None and name not in names:
                fail(f"{encoding} 0x{code:02X} {name} is not a one-character glyph list name")
    for name in symbols:
        if name not in names:
            fail(f"Symbol glyph {name} is not a one-character glyph list name")

    out = []
    out.append("#pragma once\n")
    out.append("// Generated by scripts/generate_glyph_tables.py from the Adobe Glyph List 2.0\n")
    out.append("// (fontTools) and the simple-font encodings (reportlab, cross-checked with\n")
    out.append("// fontTools and cp1252). Do not edit.\n\n")
    out.append("#include <array>\n#include <string_view>\n\n")
    out.append("namespace tarn::detail {\n\n")
    out.append("struct GlyphUnicode {\n    std::string_view name;\n    char32_t unicode;\n};\n\n")
    out.append("// Glyph list names that map to one code point, sorted by name.\n")
    out.append(f"inline constexpr std::array<GlyphUnicode, {len(names)}> kGlyphList = {{{{\n")
    for name in sorted(names):
        out.append(f'    {{"{name}", 0x{names[name]:04X}}},\n')
    out.append("}};\n\n")
    out.append("// 256 glyph names per encoding; empty where the code is undefined.\n")
    for encoding in ("Standard", "MacRoman", "WinAnsi", "MacExpert"):
        out.append(encoding_table(f"k{encoding}Encoding", tables[encoding]))
        out.append("\n")
    out.append("// The Symbol font's glyph names, sorted.\n")
    out.append(f"inline constexpr std::array<std::string_view, {len(symbols)}> kSymbolGlyphNames = {{\n")
    for start in range(0, len(symbols), 6):
        out.append("    " + ", ".join(quoted(n) for n in symbols[start:start + 6]) + ",\n")
    out.append("};\n\n}  // namespace tarn::detail\n")
    with open(TARGET, "w", encoding="ascii", newline="\n") as target:
        target.write("".join(out))


if __name__ == "__main__":
    main()
