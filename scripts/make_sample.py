#!/usr/bin/env python3
"""Writes the two bundled samples, offsets computed:

- samples/hello.pdf: a one-page PDF/A-2b document meant to comply: its text
  font is a subset of DejaVu Sans (Debian `fonts-dejavu-core`, free licence)
  embedded as TrueType with WinAnsiEncoding and widths from the program, an
  sRGB output intent (colord's CC0 `sRGB.icc`, Debian `colord-data`), and an
  XMP packet declaring PDF/A-2b.
- samples/defects.pdf: the same page with several defects: a font without
  an embedded program, no file identifier, no output intent, and a
  TrueType font whose /Widths disagree with /LastChar.

Needs fontTools (the test extra installs it).

usage: make_sample.py [--font DejaVuSans.ttf] [--icc sRGB.icc]
"""
import argparse
import io
import pathlib
import zlib

from fontTools import subset
from fontTools.ttLib import TTFont

TEXT = "Hello from tarn"
SAMPLES = pathlib.Path(__file__).resolve().parent.parent / "samples"


def xmp_packet() -> bytes:
    return (
        b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        b'<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
        b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
        b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"'
        b' xmlns:pdf="http://ns.adobe.com/pdf/1.3/" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">\n'
        b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Hello</rdf:li></rdf:Alt></dc:title>\n'
        b'<pdf:Producer>tarn sample generator</pdf:Producer>\n'
        b'<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n'
        b'</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end="w"?>'
    )


def stream(data: bytes, entries: bytes = b"", compress: bool = True) -> bytes:
    if compress:
        data = zlib.compress(data, 9)
        entries = b"/Filter /FlateDecode " + entries
    return b"<< /Length %d %s>>\nstream\n%s\nendstream" % (len(data), entries, data)


def subset_font(path: pathlib.Path) -> tuple[bytes, list[int]]:
    """The program reduced to the sample's characters, and the widths of
    codes 32 to 126 in text space (0 for codes it lacks)."""
    font = TTFont(str(path))
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=TEXT)
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    cmap = font.getBestCmap()
    scale = 1000 / font["head"].unitsPerEm
    widths = [round(font["hmtx"][cmap[code]][0] * scale) if code in cmap else 0 for code in range(32, 127)]
    return out.getvalue(), widths


def write(name: str, objects: list[bytes], file_id: bool) -> None:
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    identifier = b"<5461726E2053616D706C652046696C65>"
    id_entry = b" /ID [%s %s]" % (identifier, identifier) if file_id else b""
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, id_entry, xref)
    target = SAMPLES / name
    target.write_bytes(bytes(out))
    print(target)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--font", default="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    parser.add_argument("--icc", default="/usr/share/color/icc/colord/sRGB.icc")
    args = parser.parse_args()
    program, widths = subset_font(pathlib.Path(args.font))
    profile = pathlib.Path(args.icc).read_bytes()
    content = b"BT /F1 24 Tf 72 720 Td (%s) Tj ET" % TEXT.encode()
    width_text = b" ".join(b"%d" % w for w in widths)

    write("hello.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R /OutputIntents [10 0 R] >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        stream(content),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /TARNAA+DejaVuSans /FirstChar 32 /LastChar 126 "
        b"/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>" % width_text,
        b"<< /Title (Hello) /Producer (tarn sample generator) >>",
        stream(xmp_packet(), b"/Type /Metadata /Subtype /XML ", compress=False),
        b"<< /Type /FontDescriptor /FontName /TARNAA+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        b"/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 R >>",
        stream(program, b"/Length1 %d " % len(program)),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) "
        b"/Info (sRGB IEC61966-2.1) /DestOutputProfile 11 0 R >>",
        stream(profile, b"/N 3 "),
    ], file_id=True)

    write("defects.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> /Contents 4 0 R >>",
        stream(content + b" BT /F2 12 Tf 72 700 Td (second font) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Title (Hello) /Producer (tarn sample generator) >>",
        stream(xmp_packet(), b"/Type /Metadata /Subtype /XML ", compress=False),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126 /Widths [500] "
        b"/Encoding /WinAnsiEncoding >>",
    ], file_id=False)


if __name__ == "__main__":
    main()
