"""The ``tarn`` command: validate PDF files and folders from a shell.

Exit status: 0 when every file complies, 1 when at least one does not, 2 when
a file could not be validated (the error is printed as "path: message" on
stderr and the remaining files are still validated).
"""

from __future__ import annotations

import argparse
import json
import os
import sys
from collections.abc import Iterator, Sequence
from concurrent.futures import ThreadPoolExecutor
from typing import TextIO

import tarn

EXIT_COMPLIANT = 0
EXIT_NOT_COMPLIANT = 1
EXIT_ERROR = 2

# Below this many files a progress line is more flicker than help.
PROGRESS_MIN_FILES = 20


def _profile_name(value: str) -> str:
    # The name parser lives in the native module and only runs inside a
    # validation; an empty buffer gets to it without reading anything, so a
    # misspelt profile is refused once here instead of once per file.
    try:
        tarn.is_pdf_compliant_bytes(b"", profile=value)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None
    except tarn.ValidationError:
        pass
    return value


def _jobs(value: str) -> int:
    try:
        jobs = int(value)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {value!r}") from None
    if jobs < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return jobs


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="tarn",
        description="Validate PDF files against PDF/A or PDF/UA.",
        epilog="exit status: 0 all compliant, 1 some not compliant, 2 an error",
    )
    parser.add_argument(
        "paths",
        nargs="+",
        metavar="PATH",
        help="PDF file, or folder searched recursively for *.pdf",
    )
    parser.add_argument(
        "--profile",
        type=_profile_name,
        metavar="NAME",
        help="1b, 1a, 2b, 2a, 2u, 3b, 3a, 3u or ua1 (also written like PDF/A-2b); "
        "default: the profile the document declares",
    )
    parser.add_argument("--json", action="store_true", help="print one JSON report per line")
    parser.add_argument(
        "--lazy",
        action="store_true",
        help="only decide compliance, stopping at the first failure",
    )
    parser.add_argument(
        "--jobs",
        type=_jobs,
        default=1,
        metavar="N",
        help="validate N files at a time (default 1)",
    )
    return parser


def _is_pdf_name(name: str) -> bool:
    return name.lower().endswith(".pdf")


def _expand(paths: Sequence[str]) -> Iterator[str]:
    """Files as given; folders walked in sorted order for a stable output."""
    for path in paths:
        if not os.path.isdir(path):
            yield path
            continue
        for root, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                if _is_pdf_name(name):
                    yield os.path.join(root, name)


class _Progress:
    """One rewritten status line on a terminal's stderr; silent otherwise."""

    def __init__(self, stream: TextIO, total: int) -> None:
        self._stream = stream
        self._total = total
        self._active = total >= PROGRESS_MIN_FILES and stream.isatty()
        self._shown = False

    def show(self, done: int, path: str) -> None:
        if not self._active:
            return
        width = _terminal_width(self._stream)
        line = f"[{done}/{self._total}] {path}"
        if len(line) > width - 1:
            line = line[: max(width - 4, 0)] + "..."
        self._stream.write("\r\x1b[K" + line)
        self._stream.flush()
        self._shown = True

    def clear(self) -> None:
        if self._shown:
            self._stream.write("\r\x1b[K")
            self._stream.flush()
            self._shown = False


def _terminal_width(stream: TextIO) -> int:
    try:
        columns = os.get_terminal_size(stream.fileno()).columns
    except (OSError, ValueError):
        columns = 0
    # A terminal that does not know its size reports 0 columns.
    return columns if columns > 0 else 80


def _run_one(path: str, profile: str | None, lazy: bool):
    """(compliant, report); the lazy run has no report. Raises what the validator raised."""
    if lazy:
        compliant = tarn.is_pdf_compliant(path, profile=profile)
        return compliant, None
    report = tarn.validate_pdf(path, profile=profile)
    return report.is_compliant, report


def _describe(error: BaseException) -> str:
    # Our own errors and the OS errors carry a complete message; anything
    # else is unexpected, so its type helps whoever reads the line.
    if isinstance(error, (tarn.ValidationError, OSError)):
        return str(error)
    return f"{type(error).__name__}: {error}"


def _render(path: str, compliant: bool, report, args: argparse.Namespace, several: bool) -> str:
    if args.lazy:
        if args.json:
            return json.dumps({"file": path, "compliant": compliant}, ensure_ascii=False,
                              separators=(",", ":")) + "\n"
        return f"{path}: {'compliant' if compliant else 'not compliant'}\n"
    if args.json:
        return report.to_json() + "\n"
    text = str(report)
    # A single report stands alone; in a batch each one is headed by its
    # file and followed by a blank line.
    return f"{path}\n{text}\n" if several else text


def main(argv: Sequence[str] | None = None) -> int:
    args = _parser().parse_args(argv)
    files = list(_expand(args.paths))
    if not files:
        print("tarn: no PDF files found", file=sys.stderr)
        return EXIT_ERROR

    progress = _Progress(sys.stderr, len(files))
    several = len(files) > 1
    any_error = False
    any_not_compliant = False

    def task(path: str):
        try:
            return path, _run_one(path, args.profile, args.lazy), None
        except Exception as error:  # reported per file; the batch goes on
            return path, None, error

    executor = ThreadPoolExecutor(max_workers=args.jobs)
    try:
        # map() yields in input order, so the output does not depend on --jobs.
        for done, (path, result, error) in enumerate(executor.map(task, files), start=1):
            progress.clear()
            if error is not None:
                any_error = True
                sys.stdout.flush()
                sys.stderr.write(f"{path}: {_describe(error)}\n")
                sys.stderr.flush()
            else:
                compliant, report = result
                any_not_compliant |= not compliant
                sys.stdout.write(_render(path, compliant, report, args, several))
                sys.stdout.flush()
            progress.show(done, path)
        progress.clear()
    except KeyboardInterrupt:
        progress.clear()
        return 130
    except BrokenPipeError:
        # The reader went away (| head); stop quietly, and keep Python's exit
        # flush from raising again on the closed pipe.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return EXIT_ERROR
    finally:
        # Runs already inside the validator cannot be interrupted; the ones
        # not started yet are dropped.
        executor.shutdown(wait=True, cancel_futures=True)

    if any_error:
        return EXIT_ERROR
    if any_not_compliant:
        return EXIT_NOT_COMPLIANT
    return EXIT_COMPLIANT


if __name__ == "__main__":
    sys.exit(main())
