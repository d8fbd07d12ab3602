#!/usr/bin/env python3
"""Times the validator (in-process, `tarn.validate_pdf`) against
`qpdf --check` (a process per file) on the same files: per-file median of
the time ratio, throughput in MB/s, and how outcomes split. qpdf pays its
process start-up (a few milliseconds), the validator does not.

usage: validate_vs_qpdf.py [--profile 2b] [--repeat N] PATH...
"""
import argparse
import pathlib
import statistics
import subprocess
import time

import tarn


def pdf_files(paths):
    for p in map(pathlib.Path, paths):
        if p.is_dir():
            yield from sorted(x for x in p.rglob("*") if x.is_file() and x.suffix.lower() == ".pdf")
        elif p.is_file():
            yield p


def time_validator(path, profile, repeat):
    times, outcome = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        try:
            outcome = "compliant" if tarn.validate_pdf(path, profile=profile).is_compliant else "failures"
        except tarn.ValidationError as e:
            outcome = type(e).__name__
        times.append(time.perf_counter() - start)
    return statistics.median(times), outcome


def time_qpdf(path, repeat, timeout):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        try:
            subprocess.run(["qpdf", "--check", str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--profile", default="2b")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=20.0)
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    ratios, outcomes = [], {}
    ours_total = theirs_total = 0.0
    total_bytes = 0
    for f in pdf_files(args.paths):
        theirs = time_qpdf(f, args.repeat, args.timeout)
        if theirs is None:
            continue  # qpdf itself times out: no ratio to take
        ours, outcome = time_validator(f, args.profile, args.repeat)
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        ratios.append(ours / theirs)
        ours_total += ours
        theirs_total += theirs
        total_bytes += f.stat().st_size
    mb = total_bytes / 1e6
    print(f"files: {len(ratios)}, {mb:.1f} MB, profile {args.profile}; outcomes {outcomes}")
    print(f"per-file median time ratio validator/qpdf: {statistics.median(ratios):.3f}")
    print(f"throughput: validator {mb / ours_total:.1f} MB/s, qpdf --check {mb / theirs_total:.1f} MB/s")


if __name__ == "__main__":
    main()
