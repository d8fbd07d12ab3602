#!/usr/bin/env python3
"""Writes samples/hello.pdf: a one-page PDF with text, offsets computed."""
import pathlib
import zlib

content = b"BT /F1 24 Tf 72 720 Td (Hello from tarn) Tj ET"
packed = zlib.compress(content, 9)
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
    b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
    b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(packed) + packed + b"\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Title (Hello) /Producer (tarn sample generator) >>",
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
