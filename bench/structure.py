#!/usr/bin/env python3
"""Validation of tagged documents: a structure tree of N paragraph elements
(each marking one drawing on one of the pages, 1,000 a page, under Sect
elements of 100) and one table of 1,000 rows and 4 columns with a header
row. Validated in a fresh process under PDF/UA-1 next to `pdfload` (load and
decode every stream) on the same file, for each N; reports wall time and
peak RSS of both and their ratio, and the validation time per element.

usage: structure.py --pdfload PATH [--elements 10000,100000] [--rows 1000] [--repeat N] [--dir DIR]
"""
import argparse
import pathlib
import tempfile
import zlib

from scaling import best, measure_pdfload, measure_validation


def generate(path, elements, rows):
    objects = {}
    per_page = 1000
    pages = max(1, (elements + per_page - 1) // per_page)
    first_page = 100
    # Numbers: pages and their content from 100; the table from 100 + 2 pages;
    # sections and paragraphs after it.
    next_number = first_page + 2 * pages

    def take():
        nonlocal next_number
        next_number += 1
        return next_number - 1

    def stream(data):
        packed = zlib.compress(data)
        return b"<< /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (len(packed), packed)

    document = 10
    kids = []
    # The table: a header row of TH (Scope Column), then data rows of TD.
    table = take()
    kids.append(table)
    row_numbers = []
    for r in range(rows):
        row = take()
        row_numbers.append(row)
        cells = []
        for c in range(4):
            cell = take()
            cells.append(cell)
            if r == 0:
                objects[cell] = b"<< /Type /StructElem /S /TH /P %d 0 R /A << /O /Table /Scope /Column >> >>" % row
            else:
                objects[cell] = b"<< /Type /StructElem /S /TD /P %d 0 R >>" % row
        objects[row] = b"<< /Type /StructElem /S /TR /P %d 0 R /K [%s] >>" % (
            table, b" ".join(b"%d 0 R" % n for n in cells))
    objects[table] = b"<< /Type /StructElem /S /Table /P %d 0 R /K [%s] >>" % (
        document, b" ".join(b"%d 0 R" % n for n in row_numbers))

    for first in range(0, elements, 100):
        section = take()
        kids.append(section)
        paragraphs = []
        for i in range(first, min(first + 100, elements)):
            paragraph = take()
            paragraphs.append(paragraph)
            page = first_page + 2 * (i // per_page)
            objects[paragraph] = b"<< /Type /StructElem /S /P /P %d 0 R /Pg %d 0 R /K %d >>" % (
                section, page, i % per_page)
        objects[section] = b"<< /Type /StructElem /S /Sect /P %d 0 R /K [%s] >>" % (
            document, b" ".join(b"%d 0 R" % n for n in paragraphs))
    objects[document] = b"<< /Type /StructElem /S /Document /P 4 0 R /K [%s] >>" % b" ".join(
        b"%d 0 R" % n for n in kids)

    page_refs = b" ".join(b"%d 0 R" % (first_page + 2 * p) for p in range(pages))
    objects[1] = (b"<< /Type /Catalog /Pages 2 0 R /Lang (en) /MarkInfo << /Marked true >>"
                  b" /ViewerPreferences << /DisplayDocTitle true >> /StructTreeRoot 4 0 R >>")
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (page_refs, pages)
    objects[4] = b"<< /Type /StructTreeRoot /K 10 0 R >>"
    for p in range(pages):
        count = min(per_page, elements - p * per_page)
        content = b"\n".join(b"/P << /MCID %d >> BDC %d %d m %d %d l S EMC" % (i, i % 500, i // 2, i % 500 + 5, i // 2)
                             for i in range(count))
        number = first_page + 2 * p
        objects[number] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R"
                           b" /StructParents %d >>" % (number + 1, p))
        objects[number + 1] = stream(content)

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
    parser.add_argument("--elements", default="10000,100000")
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--profile", default="ua1")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--dir", default=None, help="where the generated documents are kept")
    args = parser.parse_args()

    folder = pathlib.Path(args.dir or tempfile.mkdtemp(prefix="tarn-structure-"))
    folder.mkdir(parents=True, exist_ok=True)
    print(f"{'elements':>9} {'MB':>6} {'pdfload ms':>11} {'validate ms':>12} {'ratio':>6} {'us/element':>11}"
          f" {'pdfload MiB':>12} {'validate MiB':>13}")
    for elements in (int(e) for e in args.elements.split(",")):
        path = folder / f"tagged-{elements}-{args.rows}.pdf"
        generate(path, elements, args.rows)
        # Paragraphs, sections, the document, the table, its rows and cells.
        nodes = elements + (elements + 99) // 100 + 2 + 5 * args.rows
        load_s, load_rss = best(lambda: measure_pdfload(args.pdfload, path), args.repeat)
        validate_s, validate_rss = best(lambda: measure_validation(path, args.profile), args.repeat)
        print(f"{elements:>9} {path.stat().st_size / 1e6:>6.2f} {load_s * 1000:>11.1f} {validate_s * 1000:>12.1f}"
              f" {validate_s / load_s:>6.1f} {validate_s * 1e6 / nodes:>11.2f} {load_rss / 1024:>12.1f}"
              f" {validate_rss / 1024:>13.1f}")


if __name__ == "__main__":
    main()
