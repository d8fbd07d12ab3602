#!/usr/bin/env python3
"""Instructions, not seconds: one validation of a generated text document
(the scaling benchmark's, 1,000 pages by default) and one `pdfload` of the
same file, each run under callgrind, with the inclusive instruction count of
every main stage. Counts are the same from run to run (the interpreter's hash
seed is fixed), so a change of one percent shows where wall times on a busy
machine vary by tens. Needs valgrind (callgrind_annotate comes with it).

usage: instructions.py --pdfload PATH [--pages 1000] [--profile 2b] [--dir DIR]
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from scaling import generate  # noqa: E402

# Stages of a validation, by the function whose inclusive count is shown:
# (label, pattern on the "file:function" callgrind_annotate prints).
VALIDATION_STAGES = [
    ("validation", r"driver\.cpp:tarn::validate_bytes_with_mode"),
    ("  raw scan", r"raw_scanner\.cpp:tarn::scan_raw_index"),
    ("  load (repair and object model)", r"loading\.cpp:tarn::load_document"),
    ("    repair", r"repair\.cpp:tarn::repair_for_parser"),
    ("    object model", r"document\.cpp:tarn::pdf::Document::load_borrowed"),
    ("  inspections", r"runner\.cpp:tarn::into_inspections_with_syntax"),
    ("    content", r"executor\.cpp:tarn::execute_content"),
    ("      decoding", r"tokenizer\.cpp:tarn::decode_content_stream_cached"),
    ("      plain content read", r"plain_content\.cpp:tarn::read_plain_content"),
    ("      syntax pass (other content)", r"tokenizer\.cpp:tarn::scan_content_syntax"),
    ("      operation reader (other content)", r"content\.cpp:tarn::pdf::OperationReader::next"),
    ("      operations (plain content)", r"executor\.cpp:.*tarn::ContentExecutor::execute_operation<tarn::PlainOperands>"),
    ("      operations (other content)", r"executor\.cpp:.*tarn::ContentExecutor::execute_operation<tarn::\(anonymous"),
    ("    document digest", r"object_digest\.cpp:tarn::DocumentDigest::DocumentDigest"),
    ("    stream safety", r"stream_safety\.cpp:tarn::inspect\("),
    ("    fonts", r"fonts/inspection\.cpp:tarn::inspect\("),
]
PDFLOAD_STAGES = [
    ("pdfload: load", r"document\.cpp:tarn::pdf::Document::load\("),
    ("pdfload: decoding", r"document\.cpp:tarn::pdf::Document::decode_stream"),
]

VALIDATE = "import sys, tarn; tarn.validate_pdf(sys.argv[1], profile=sys.argv[2])"


def require_valgrind():
    for tool in ("valgrind", "callgrind_annotate"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed (apt-get install valgrind)")


def callgrind(argv, out, *options):
    env = dict(os.environ, PYTHONHASHSEED="0")
    done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *options, *argv],
                          capture_output=True, text=True, env=env)
    if done.returncode not in (0, 1):
        sys.exit(f"callgrind failed on {argv}: {done.stderr[-2000:]}")


def inclusive_counts(out):
    """Inclusive instructions by "file:function" (the first, largest line of each)."""
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                          capture_output=True, text=True, check=True).stdout
    counts = {}
    for line in text.splitlines():
        match = re.match(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(\S.*)$", line)
        if match and not match.group(2).startswith("=>"):
            counts.setdefault(match.group(2), int(match.group(1).replace(",", "")))
    return counts


def lookup(counts, pattern):
    """The count of the first function matching `pattern`; calls of the same
    function from several places add up in callgrind's own line."""
    for name, count in counts.items():
        if re.search(pattern, name):
            return count
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pdfload", required=True)
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--dir", default=None, help="where the generated document is kept")
    args = parser.parse_args()
    require_valgrind()

    folder = pathlib.Path(args.dir or tempfile.mkdtemp(prefix="tarn-instructions-"))
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / f"text-{args.pages}.pdf"
    if not path.exists():
        generate(path, args.pages)

    with tempfile.TemporaryDirectory() as work:
        validation_out = os.path.join(work, "validation.out")
        pdfload_out = os.path.join(work, "pdfload.out")
        callgrind([sys.executable, "-c", VALIDATE, str(path), args.profile], validation_out)
        callgrind([args.pdfload, str(path)], pdfload_out)
        validation = inclusive_counts(validation_out)
        pdfload = inclusive_counts(pdfload_out)

    total = lookup(validation, VALIDATION_STAGES[0][1])
    if not total:
        sys.exit("no validation was seen under callgrind")
    print(f"{path.name}, PDF/A-{args.profile}: instructions (millions), share of the validation")
    for label, pattern in VALIDATION_STAGES:
        count = lookup(validation, pattern)
        if count is not None:
            print(f"{label:<36} {count / 1e6:>9.1f} {100 * count / total:>6.1f}%")
    load_total = 0
    for label, pattern in PDFLOAD_STAGES:
        count = lookup(pdfload, pattern) or 0
        load_total += count
        print(f"{label:<36} {count / 1e6:>9.1f}")
    if load_total:
        print(f"{'validation / pdfload':<36} {total / load_total:>9.2f}")


if __name__ == "__main__":
    main()
