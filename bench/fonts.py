#!/usr/bin/env python3
"""Validation of a long document with embedded fonts: 400 pages, each
showing 40 lines with an embedded TrueType font and 40 with a composite
(Type0, CIDFontType2, Identity-H) font over the same embedded program,
content compressed. Validated in a fresh process under PDF/A-2b next to
`pdfload` (load and decode every stream) on the same file; reports wall time
and peak RSS of both and their ratio.

usage: fonts.py --pdfload PATH [--pages 400] [--profile 2b] [--repeat N] [--dir DIR]
"""
import argparse
import pathlib
import tempfile
import zlib

from scaling import best, measure_pdfload, measure_validation


def truetype_program():
    import reportlab

    return (pathlib.Path(reportlab.__file__).parent / "fonts" / "Vera.ttf").read_bytes()


def generate(path, pages):
    program = truetype_program()
    objects = {}

    def stream(data, entries=b""):
        packed = zlib.compress(data)
        return b"<< /Length %d /Filter /FlateDecode %s >>\nstream\n%s\nendstream" % (len(packed), entries, packed)

    first_page = 20
    kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(pages))
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages)
    widths = b" ".join(b"600" for _ in range(32, 127))
    objects[3] = (b"<< /Type /Font /Subtype /TrueType /BaseFont /BitstreamVeraSans-Roman /FirstChar 32 /LastChar 126"
                  b" /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>" % widths)
    objects[4] = (b"<< /Type /FontDescriptor /FontName /BitstreamVeraSans-Roman /Flags 32 /FontBBox [-183 -236 1287 928]"
                  b" /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 5 0 R >>")
    objects[5] = stream(program, b"/Length1 %d" % len(program))
    objects[6] = b"<< /Type /Font /Subtype /Type0 /BaseFont /BitstreamVeraSans-Roman /Encoding /Identity-H" \
                 b" /DescendantFonts [7 0 R] >>"
    objects[7] = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /BitstreamVeraSans-Roman"
                  b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                  b" /FontDescriptor 4 0 R /CIDToGIDMap /Identity /DW 600 >>")
    for page in range(pages):
        lines = []
        for line in range(40):
            text = f"Page {page + 1}, line {line + 1}: the quick brown fox jumps over the lazy dog.".encode()
            lines.append(b"BT /F1 9 Tf 40 %d Td (%s) Tj ET" % (800 - 10 * line, text))
            glyphs = b"".join(b"%04X" % (32 + (ch % 90)) for ch in text)
            lines.append(b"BT /F2 9 Tf 300 %d Td <%s> Tj ET" % (800 - 10 * line, glyphs))
        number = first_page + 2 * page
        objects[number] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R"
                           b" /Resources << /Font << /F1 3 0 R /F2 6 0 R >> >> >>" % (number + 1))
        objects[number + 1] = stream(b"\n".join(lines))

    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    path.write_bytes(bytes(out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pdfload", required=True)
    parser.add_argument("--pages", type=int, default=400)
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--dir", default=None, help="where the generated document is kept")
    args = parser.parse_args()

    folder = pathlib.Path(args.dir or tempfile.mkdtemp(prefix="tarn-fonts-"))
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / f"fonts-{args.pages}.pdf"
    generate(path, args.pages)

    load_s, load_rss = best(lambda: measure_pdfload(args.pdfload, path), args.repeat)
    validate_s, validate_rss = best(lambda: measure_validation(path, args.profile), args.repeat)
    print(f"{'pages':>6} {'MB':>6} {'pdfload ms':>11} {'validate ms':>12} {'ratio':>6} {'pdfload MiB':>12}"
          f" {'validate MiB':>13}")
    print(f"{args.pages:>6} {path.stat().st_size / 1e6:>6.2f} {load_s * 1000:>11.1f} {validate_s * 1000:>12.1f}"
          f" {validate_s / load_s:>6.1f} {load_rss / 1024:>12.1f} {validate_rss / 1024:>13.1f}")


if __name__ == "__main__":
    main()
