#!/usr/bin/env python3
"""Measures how validation scales over threads (the interpreter lock is
released during a run): the same batch of documents validated with 1, 2 and
16 worker threads, best of REPEAT wall times each.

usage: threads.py [--repeat N] [PATH...]   (default: a generated batch)
"""
import argparse
import concurrent.futures
import pathlib
import time
import zlib

import tarn


def generated_batch(count=32, pages=400):
    """Documents with many pages and compressed content streams."""
    docs = []
    for d in range(count):
        objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
        kids = []
        for p in range(pages):
            content = zlib.compress((b"BT /F1 12 Tf 72 %d Td (page %d of doc %d) Tj ET\n" % (p, p, d)) * 40)
            objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>"
                           % (len(objects) + 2))
            kids.append(len(objects))
            objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream")
        objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % pages
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for n, body in enumerate(objects, start=1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
        docs.append(bytes(out))
    return docs


def run(docs, workers):
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        start = time.perf_counter()
        results = list(pool.map(lambda d: tarn.validate_pdf_bytes(d, profile="2b").to_json(), docs))
        return time.perf_counter() - start, results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("paths", nargs="*")
    args = ap.parse_args()
    docs = [pathlib.Path(p).read_bytes() for p in args.paths] or generated_batch()
    mb = sum(map(len, docs)) / 1e6
    baseline_time, baseline = None, None
    for workers in (1, 2, 16):
        best = None
        for _ in range(args.repeat):
            elapsed, results = run(docs, workers)
            if baseline is None:
                baseline = results
            # Same reports whatever the number of threads.
            assert results == baseline
            best = elapsed if best is None else min(best, elapsed)
        if baseline_time is None:
            baseline_time = best
        print(f"{workers:2d} threads: {best:.3f} s for {len(docs)} documents ({mb:.1f} MB), "
              f"speed-up {baseline_time / best:.2f}x")


if __name__ == "__main__":
    main()
