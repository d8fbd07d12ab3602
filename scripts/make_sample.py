#!/usr/bin/env python3
"""Writes samples/hello.pdf: a one-page PDF with text and an XMP packet that
declares PDF/A-2b, offsets computed."""
import pathlib
import zlib

content = b"BT /F1 24 Tf 72 720 Td (Hello from tarn) Tj ET"
packed = zlib.compress(content, 9)
xmp = (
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
objects = [
    b"<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
    b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
    b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(packed) + packed + b"\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Title (Hello) /Producer (tarn sample generator) >>",
    b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(xmp) + xmp + b"\nendstream",
]
out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offsets = []
for number, body in enumerate(objects, start=1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    out += b"%010d 00000 n \n" % offset
file_id = b"<5461726E2053616D706C652046696C65>"
out += b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R /ID [%s %s] >>\nstartxref\n%d\n%%%%EOF\n" % (
    len(objects) + 1, file_id, file_id, xref)
target = pathlib.Path(__file__).resolve().parent.parent / "samples" / "hello.pdf"
target.write_bytes(bytes(out))
print(target)
