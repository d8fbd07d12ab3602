"""Writes the tagged-PDF fixtures of the structure tests: small flat ODT
documents, exported by LibreOffice with its PDF/UA option.

Needs `soffice` (Debian: libreoffice-writer-nogui). The PDFs are committed,
so the tests do not need LibreOffice; run this only to remake them:

    python3 scripts/make_tagged_fixtures.py
"""

from __future__ import annotations

import base64
import pathlib
import struct
import subprocess
import tempfile
import zlib

OUT = pathlib.Path(__file__).resolve().parent.parent / "tests" / "python" / "fixtures" / "tagged"

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Tagged fixture</dc:title><dc:language>en-US</dc:language></office:meta>
<office:body><office:text>
"""
TAIL = "</office:text></office:body></office:document>\n"

EXPORT = ('pdf:writer_pdf_Export:{"PDFUACompliance":{"type":"boolean","value":"true"},'
          '"SelectPdfVersion":{"type":"long","value":"2"}}')


def png(width: int = 4, height: int = 4) -> bytes:
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def heading(level: int, text: str) -> str:
    return f'<text:h text:outline-level="{level}">{text}</text:h>\n'


def paragraph(text: str) -> str:
    return f"<text:p>{text}</text:p>\n"


def figure(alt: str | None) -> str:
    data = base64.b64encode(png()).decode()
    title = f"<svg:title>{alt}</svg:title>" if alt else ""
    return ('<text:p><draw:frame draw:name="Image1" text:anchor-type="as-char" svg:width="2cm" svg:height="2cm">'
            f"<draw:image><office:binary-data>{data}</office:binary-data></draw:image>{title}</draw:frame></text:p>\n")


def table(header_row: bool) -> str:
    def row(values: list[str]) -> str:
        cells = "".join(f'<table:table-cell office:value-type="string"><text:p>{v}</text:p></table:table-cell>'
                        for v in values)
        return f"<table:table-row>{cells}</table:table-row>"

    first = row(["Name", "Value"])
    if header_row:
        first = f"<table:table-header-rows>{first}</table:table-header-rows>"
    return ('<table:table table:name="Values"><table:table-column table:number-columns-repeated="2"/>'
            f'{first}{row(["Alpha", "1"])}{row(["Beta", "2"])}</table:table>\n')


LIST = ("<text:list><text:list-item><text:p>First item</text:p></text:list-item>"
        "<text:list-item><text:p>Second item</text:p></text:list-item></text:list>\n")

DOCUMENTS = {
    "structured": heading(1, "Report") + paragraph("An introduction.") + heading(2, "Items") + LIST
    + heading(2, "Values") + table(True) + heading(2, "Picture") + figure("A red square") + paragraph("The end."),
    "skipped-heading": heading(1, "Report") + paragraph("Intro.") + heading(3, "Too deep") + paragraph("Text."),
    "table-without-header": heading(1, "Report") + table(False),
    "figure-without-alt": heading(1, "Report") + figure(None) + paragraph("Text."),
    "link": heading(1, "Report")
    + '<text:p>See <text:a xlink:type="simple" xlink:href="https://example.org/">the example site</text:a>.</text:p>\n',
}


# Writer's HTML import turns form inputs into form controls, which the export
# writes as widgets.
HTML_DOCUMENTS = {
    "form": '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Form</title></head><body>'
            '<h1>Form</h1><form action="x"><p>Name: <input type="text" name="name" title="Your name"></p>'
            '<p><input type="checkbox" name="agree" value="yes"> I agree</p></form></body></html>\n',
}


def main() -> None:
    OUT.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        sources = []
        for name, body in DOCUMENTS.items():
            source = pathlib.Path(work) / f"{name}.fodt"
            source.write_text(HEAD + body + TAIL, encoding="utf-8")
            sources.append(str(source))
        for name, html in HTML_DOCUMENTS.items():
            source = pathlib.Path(work) / f"{name}.html"
            source.write_text(html, encoding="utf-8")
            sources.append(str(source))
        subprocess.run(["soffice", "--headless", "--convert-to", EXPORT, "--outdir", str(OUT), *sources], check=True)


if __name__ == "__main__":
    main()
