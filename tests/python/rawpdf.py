"""A tiny PDF writer for fixtures: exact bytes where a test wants them,
offsets and the cross-reference table computed."""

from __future__ import annotations

BINARY_COMMENT = b"%\xe2\xe3\xcf\xd3\n"


class RawPdf:
    def __init__(self, header: bytes = b"%PDF-1.4\n" + BINARY_COMMENT) -> None:
        self._out = bytearray(header)
        self._offsets: dict[int, int] = {}
        self._xref_offset = 0

    def raw(self, data: bytes) -> RawPdf:
        self._out += data
        return self

    def object(self, number: int, body: bytes) -> RawPdf:
        self._offsets[number] = len(self._out)
        self._out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
        return self

    def xref(self, trailer_entries: bytes) -> RawPdf:
        size = max(self._offsets, default=0) + 1
        self._xref_offset = len(self._out)
        self._out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for number in range(1, size):
            if number in self._offsets:
                self._out += b"%010d 00000 n \n" % self._offsets[number]
            else:
                self._out += b"0000000000 00000 f \n"
        self._out += b"trailer\n<< /Size %d %s >>\n" % (size, trailer_entries)
        return self

    def startxref(self) -> RawPdf:
        self._out += b"startxref\n%d\n%%%%EOF\n" % self._xref_offset
        return self

    def bytes(self) -> bytes:
        return bytes(self._out)


FILE_ID = b"/ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]"


def minimal_pdf(header: bytes = b"%PDF-1.4\n" + BINARY_COMMENT, pages: int = 1) -> bytes:
    """A catalog, a page tree with `pages` empty pages and a file identifier,
    nothing else."""
    pdf = RawPdf(header)
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(pages))
    pdf.object(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    pdf.object(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages))
    for i in range(pages):
        pdf.object(3 + i, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
    return pdf.xref(b"/Root 1 0 R " + FILE_ID).startxref().bytes()
