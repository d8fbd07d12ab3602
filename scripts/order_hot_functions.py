#!/usr/bin/env python3
"""Writes the list of the extension's functions that validations run, in the
order the linker lays them out (src/python/hot_functions.txt).

A fresh process faults in the extension's code a 64 KiB window at a time.
Left in source order, the few hundred functions one validation runs are
spread over the whole of the code, and a single-file run pays a page fault
for nearly every window. Laid out together they take a dozen.

Each training run validates a document in a fresh interpreter under
callgrind (mangled names kept); every function of the extension that ran is
listed, the commonest document first and the hottest function first within
each run. Regenerate after large changes (`make hot-functions`): a stale list
costs only locality, never correctness, since names it no longer matches are
ignored by the linker. Needs valgrind.

usage: order_hot_functions.py [--output PATH] [--dir DIR]
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from instructions import VALIDATE, callgrind, require_valgrind  # noqa: E402

EXTENSION = re.compile(r"/_tarn\.[^/\]]*\.so\]$")
LINE = re.compile(r"^\s*[\d,]+\s+\(\s*[\d.]+%\)\s+\S*?:(\S+) \[(.+)\]$")


def training_runs(folder):
    """(document, profile): an ordinary text document first, then the
    samples with an embedded font, an output intent and metadata."""
    from scaling import generate

    text = folder / "text-10.pdf"
    if not text.exists():
        generate(text, 10)
    samples = ROOT / "samples"
    return [(text, "2b"), (samples / "hello.pdf", "2b"), (samples / "defects.pdf", "2b"),
            (samples / "hello.pdf", "ua1"), (text, "ua1")]


def functions_run(document, profile, work):
    """The extension's functions that ran, hottest first (exclusive count)."""
    out = os.path.join(work, "callgrind.out")
    callgrind([sys.executable, "-c", VALIDATE, str(document), profile], out, "--demangle=no")
    text = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", out],
                          capture_output=True, text=True, check=True).stdout
    names = []
    for line in text.splitlines():
        match = LINE.match(line)
        if match and EXTENSION.search(line):
            # callgrind marks recursion depth with a quote suffix.
            name = match.group(1).split("'")[0]
            if not name.startswith("0x"):
                names.append(name)
    return names


def section_names(name):
    """The sections a function's code lives in under -ffunction-sections. A
    complete-object constructor or destructor (C1, D1) is an alias of the
    base-object one (C2, D2), whose section carries its code."""
    yield f".text.{name}"
    alias = re.sub(r"([CD])1(?=[EI])", r"\g<1>2", name)
    if alias != name:
        yield f".text.{alias}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", default=str(ROOT / "src" / "python" / "hot_functions.txt"))
    parser.add_argument("--dir", default=None, help="where the generated document is kept")
    args = parser.parse_args()
    require_valgrind()

    folder = pathlib.Path(args.dir or tempfile.mkdtemp(prefix="tarn-order-"))
    folder.mkdir(parents=True, exist_ok=True)
    sections = []
    seen = set()
    with tempfile.TemporaryDirectory() as work:
        for document, profile in training_runs(folder):
            names = functions_run(document, profile, work)
            if not names:
                sys.exit(f"no function of the extension ran on {document}: is tarn installed?")
            for name in names:
                for section in section_names(name):
                    if section not in seen:
                        seen.add(section)
                        sections.append(section)
    pathlib.Path(args.output).write_text("".join(f"{s}\n" for s in sections))
    print(f"{len(sections)} sections written to {args.output}")


if __name__ == "__main__":
    main()
