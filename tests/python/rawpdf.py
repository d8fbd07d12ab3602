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


def xmp_packet(properties: bytes, header_attributes: bytes = b"") -> bytes:
    """An xpacket-wrapped packet whose one rdf:Description holds `properties`,
    with the common prefixes bound."""
    return (
        b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"' + header_attributes + b"?>\n"
        b'<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
        b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
        b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"'
        b' xmlns:pdf="http://ns.adobe.com/pdf/1.3/" xmlns:xmp="http://ns.adobe.com/xap/1.0/"'
        b' xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/">\n'
        + properties
        + b"\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>"
    )


TITLE = b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Fixture</rdf:li></rdf:Alt></dc:title>'


def declaration(profile: str) -> bytes:
    """A title and the identification properties that declare `profile`
    ("1b" ... "3u", "ua1")."""
    if profile == "ua1":
        return TITLE + b"<pdfuaid:part>1</pdfuaid:part>"
    return TITLE + b"<pdfaid:part>%s</pdfaid:part><pdfaid:conformance>%s</pdfaid:conformance>" % (
        profile[0].encode(), profile[1].upper().encode())


# Catalog entries of a tagged document, written directly so that no object
# is added.
TAGGED = (b" /MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >>"
          b" /StructTreeRoot << /Type /StructTreeRoot >>")


def minimal_pdf(header: bytes = b"%PDF-1.4\n" + BINARY_COMMENT, pages: int = 1,
                declares: str | None = "1b", packet: bytes | None = None, tagged: bool | None = None) -> bytes:
    """A catalog, a page tree with `pages` empty pages, a file identifier and
    a metadata stream: `packet` when given, else one declaring the profile
    `declares`; none when both are None. The catalog is a tagged one when
    `tagged` says so, by default when `declares` is an accessible level."""
    if tagged is None:
        tagged = declares in ("1a", "2a", "3a", "ua1")
    pdf = RawPdf(header)
    if packet is None and declares is not None:
        packet = xmp_packet(declaration(declares))
    first_page = 3 if packet is None else 4
    kids = b" ".join(b"%d 0 R" % (first_page + i) for i in range(pages))
    metadata = b"" if packet is None else b" /Metadata 3 0 R"
    pdf.object(1, b"<< /Type /Catalog /Pages 2 0 R%s%s >>" % (metadata, TAGGED if tagged else b""))
    pdf.object(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages))
    if packet is not None:
        pdf.object(3, b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream" % (len(packet), packet))
    for i in range(pages):
        pdf.object(first_page + i, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
    return pdf.xref(b"/Root 1 0 R " + FILE_ID).startxref().bytes()
