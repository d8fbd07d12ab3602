#!/usr/bin/env python3
"""Times `pdfload --fallback` against `qpdf --check` on the same files.

Each file is run as its own process by both tools (so both pay process
start-up), REPEAT times; the median wall time per file is kept. Reports the
per-file median of the time ratio (pdfload / qpdf), throughput in MB/s over
all files, and peak resident memory of each tool. Before timing, each file's
outcome is compared: a file qpdf checks without errors must load.

usage: compare_qpdf.py [--pdfload PATH] [--repeat N] [--timeout S] PATH...
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time


def pdf_files(paths):
    for p in paths:
        p = pathlib.Path(p)
        if p.is_dir():
            yield from sorted(x for x in p.rglob("*") if x.suffix.lower() == ".pdf" and x.is_file())
        elif p.is_file():
            yield p


def run_with_rss(argv, timeout):
    # Popen reaps the child itself, so use posix_spawn + wait4 for per-child RSS.
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    deadline = start + timeout
    while True:
        wpid, status, usage = os.wait4(pid, os.WNOHANG)
        if wpid:
            break
        if time.perf_counter() > deadline:
            os.kill(pid, 9)
            os.wait4(pid, 0)
            return None, timeout, 0
        time.sleep(0.0005)
    return os.waitstatus_to_exitcode(status), time.perf_counter() - start, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pdfload", default="build/bench/pdfload")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=20.0)
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()

    files = list(pdf_files(args.paths))
    if not files:
        sys.exit("no PDF files found")
    ratios, total_bytes = [], 0
    ours_total = qpdf_total = 0.0
    ours_rss = qpdf_rss = 0
    mismatches, skipped = [], 0
    for f in files:
        size = f.stat().st_size
        # Outcome check first: qpdf exit 0 (clean) means we must load the file.
        q_code, _, _ = run_with_rss(["qpdf", "--check", str(f)], args.timeout)
        line = subprocess.run([args.pdfload, "--fallback", str(f)], capture_output=True,
                              timeout=args.timeout * 3).stdout.decode().splitlines()
        status = line[0].split("\t")[1] if line else "missing"
        if q_code == 0 and status != "ok":
            mismatches.append((f, status))
        if q_code is None:
            skipped += 1  # qpdf itself times out: no ratio to take
            continue
        ours, theirs = [], []
        for _ in range(args.repeat):
            code, t, rss = run_with_rss([args.pdfload, "--fallback", str(f)], args.timeout)
            ours.append(t)
            ours_rss = max(ours_rss, rss)
            code, t, rss = run_with_rss(["qpdf", "--check", str(f)], args.timeout)
            theirs.append(t)
            qpdf_rss = max(qpdf_rss, rss)
        o, q = statistics.median(ours), statistics.median(theirs)
        ratios.append(o / q)
        ours_total += o
        qpdf_total += q
        total_bytes += size

    mb = total_bytes / 1e6
    print(f"files timed: {len(ratios)} (skipped {skipped} where qpdf timed out), {mb:.1f} MB")
    print(f"per-file median time ratio pdfload/qpdf: {statistics.median(ratios):.3f}")
    print(f"  quartiles: {statistics.quantiles(ratios, n=4)}")
    print(f"throughput: pdfload {mb / ours_total:.1f} MB/s, qpdf --check {mb / qpdf_total:.1f} MB/s")
    print(f"peak RSS: pdfload {ours_rss / 1024:.1f} MiB, qpdf --check {qpdf_rss / 1024:.1f} MiB")
    print(f"files qpdf checks clean that pdfload fails: {len(mismatches)}")
    for f, status in mismatches[:20]:
        print(f"  {f}\t{status}")


if __name__ == "__main__":
    main()
