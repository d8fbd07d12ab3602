#!/usr/bin/env python3
"""How validation scales with document length: text documents of 10, 100,
1,000 and 10,000 pages (40 lines of text and one rectangle a page,
compressed, made with reportlab), each validated in a fresh process under
PDF/A-2b next to `pdfload` (load and decode every stream) on the same file.
Reports wall time and peak RSS of both, and their ratios.

usage: scaling.py --pdfload PATH [--pages 10,100,1000,10000] [--profile 2b] [--repeat N] [--dir DIR]
"""
import argparse
import pathlib
import subprocess
import sys
import tempfile
import time


def generate(path, pages):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(str(path), pagesize=A4, pageCompression=1)
    for page in range(pages):
        c.rect(50, 50, 200, 100)
        text = c.beginText(72, 780)
        text.setFont("Helvetica", 10)
        for line in range(40):
            text.textLine(f"Page {page + 1}, line {line + 1}: the quick brown fox jumps over the lazy dog.")
        c.drawText(text)
        c.showPage()
    c.save()


def run(argv):
    """The output of one child process, which reports its own peak RSS."""
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode not in (0, 1):
        sys.exit(f"{argv[0]} failed: {done.stdout}{done.stderr}")
    return done.stdout


VALIDATE = """
import sys, time, tarn
start = time.perf_counter()
report = tarn.validate_pdf(sys.argv[1], profile=sys.argv[2])
seconds = time.perf_counter() - start
# VmHWM starts afresh at exec; the rusage figure keeps the parent's pages.
peak = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:"))
print(seconds, peak, report.checks.failed)
"""


def measure_pdfload(pdfload, path):
    """pdfload's own time and peak RSS: it times itself ("path kind objects
    ms") and ends with a summary whose last field is its peak RSS."""
    lines = run([pdfload, str(path)]).splitlines()
    return float(lines[0].split("\t")[3]) / 1000, int(lines[-1].split("\t")[-1])


def measure_validation(path, profile):
    """Validation time and peak RSS in a fresh process."""
    seconds, rss, _ = run([sys.executable, "-c", VALIDATE, str(path), profile]).split()
    return float(seconds), int(rss)


def best_pair(first, second, repeat):
    """The fastest time and largest peak RSS of each, over `repeat` rounds
    that run one after the other: on a busy machine a slow spell then
    slows both sides rather than one."""
    runs = [(first(), second()) for _ in range(repeat)]
    return [(min(r[k][0] for r in runs), max(r[k][1] for r in runs)) for k in (0, 1)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pdfload", required=True)
    parser.add_argument("--pages", default="10,100,1000,10000")
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--dir", default=None, help="where the generated documents are kept")
    args = parser.parse_args()

    folder = pathlib.Path(args.dir or tempfile.mkdtemp(prefix="tarn-scaling-"))
    folder.mkdir(parents=True, exist_ok=True)
    print(f"{'pages':>6} {'MB':>6} {'pdfload ms':>11} {'validate ms':>12} {'ratio':>6}"
          f" {'pdfload MiB':>12} {'validate MiB':>13} {'extra MiB':>10}")
    for pages in (int(p) for p in args.pages.split(",")):
        path = folder / f"text-{pages}.pdf"
        if not path.exists():
            generate(path, pages)

        (load_s, load_rss), (validate_s, validate_rss) = best_pair(
            lambda: measure_pdfload(args.pdfload, path), lambda: measure_validation(path, args.profile), args.repeat)
        print(f"{pages:>6} {path.stat().st_size / 1e6:>6.2f} {load_s * 1000:>11.1f} {validate_s * 1000:>12.1f}"
              f" {validate_s / load_s:>6.2f} {load_rss / 1024:>12.1f} {validate_rss / 1024:>13.1f}"
              f" {(validate_rss - load_rss) / 1024:>10.1f}")


if __name__ == "__main__":
    main()
