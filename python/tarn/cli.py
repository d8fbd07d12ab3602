"""The ``tarn`` command: validate PDF files and folders from a shell.

Exit status: 0 when every file complies, 1 when at least one does not, 2 when
a file could not be validated (the error is printed as "path: message" on
stderr, and with --json as a JSON line on stdout too, and the remaining files
are still validated). A batch of several files ends with a summary line on
stderr. --quiet prints nothing at all: the exit status is the answer.
--html FILE writes one page for the whole batch at its end, whatever is
printed.
--rules PROFILE prints the identifiers of the rules the profile checks and
validates nothing.
"""

from __future__ import annotations

import argparse
import importlib.metadata
import json
import os
import sys
import time
from collections.abc import Iterator, Sequence
from typing import TextIO

import tarn
from tarn import _html
from tarn._records import Record, attempt, declared_profiles, record
from tarn._records import short_profile as _short_profile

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


def _rule_list(value: str) -> list[str]:
    try:
        return tarn.rule_identifiers(value)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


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
    # Required unless --rules is given; main() says so.
    parser.add_argument(
        "paths",
        nargs="*",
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
    parser.add_argument(
        "--rules",
        type=_rule_list,
        metavar="PROFILE",
        help="print the identifiers of the rules PROFILE checks, one per line, in report order, "
        "and validate nothing",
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
    parser.add_argument(
        "--html",
        metavar="FILE",
        help="also write one self-contained HTML report of the whole batch to FILE",
    )
    parser.add_argument(
        "--quiet",
        action="store_true",
        help="print nothing, not even errors; only the exit status tells",
    )
    parser.add_argument("--version", action="version", version=f"%(prog)s {_version()}")
    return parser


def _version() -> str:
    try:
        return importlib.metadata.version("tarn")
    except importlib.metadata.PackageNotFoundError:
        # Imported from a source tree that was never installed.
        return "unknown"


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

    def __init__(self, stream: TextIO, total: int, *, quiet: bool = False) -> None:
        self._stream = stream
        self._total = total
        self._active = not quiet and total >= PROGRESS_MIN_FILES and stream.isatty()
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


def _describe(error: BaseException) -> str:
    # Our own errors and the OS errors carry a complete message; anything
    # else is unexpected, so its type helps whoever reads the line.
    if isinstance(error, (tarn.ValidationError, OSError)):
        return str(error)
    return f"{type(error).__name__}: {error}"


def _json_line(value: dict) -> str:
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")) + "\n"


def _render(path: str, result, args: argparse.Namespace, several: bool) -> str:
    if args.lazy:
        if args.json:
            # A lazy run reports no profile, so the line names the requested
            # one; null when the document's own declaration decided.
            return _json_line(
                {"file": path, "profile": _short_profile(args.profile), "compliant": result}
            )
        return f"{path}: {'compliant' if result else 'not compliant'}\n"
    if args.json:
        return result.to_json() + "\n"
    text = str(result)
    # A single report stands alone; in a batch each one is headed by its
    # file and followed by a blank line.
    return f"{path}\n{text}\n" if several else text


def _both_declared(path: str, result, args: argparse.Namespace) -> list[str] | None:
    """The profiles of a file that declares both a PDF/A and the PDF/UA
    identification, when no profile was asked for: the module refuses such
    a file, the command validates it once per declaration."""
    return declared_profiles(path, result, args.profile)


def _validate_each(path: str, profiles: list[str], args: argparse.Namespace) -> list:
    # Every outcome is reported, errors included, as for one profile.
    return [attempt(path, profile, args.lazy, None) for profile in profiles]


def _error_line(path: str, error: Exception) -> str:
    return _json_line({"file": path, "error": type(error).__name__, "message": str(error)})


def _summary(counts: dict[str, int], total: int, seconds: float) -> str:
    errors = counts["error"]
    return (
        f"tarn: {total} files, {counts['compliant']} compliant, "
        f"{counts['not compliant']} not compliant, "
        f"{errors} error{'' if errors == 1 else 's'} in {seconds:.2f} s\n"
    )


def _write_html(
    args: argparse.Namespace, records: list[Record], counts: dict[str, int], total: int, seconds: float
) -> bool:
    summary = _html.Summary(
        files=total,
        compliant=counts["compliant"],
        not_compliant=counts["not compliant"],
        errors=counts["error"],
        seconds=seconds,
        version=_version(),
        lazy=args.lazy,
        profile=_short_profile(args.profile),
    )
    try:
        _html.write(args.html, _html.render(records, summary))
    except OSError as error:
        if not args.quiet:
            sys.stderr.write(f"tarn: cannot write the HTML report to {args.html}: {error.strerror or error}\n")
        return False
    return True


def _silence_stdout() -> None:
    """After the reader went away (| head): keep Python's exit flush from
    raising again on the closed pipe."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())


def main(argv: Sequence[str] | None = None) -> int:
    started = time.monotonic()
    parser = _parser()
    args = parser.parse_args(argv)
    if args.rules is not None:
        if args.paths:
            parser.error("--rules takes no PATH")
        try:
            sys.stdout.write("".join(f"{rule}\n" for rule in args.rules))
            sys.stdout.flush()
        except BrokenPipeError:
            _silence_stdout()
            return EXIT_ERROR
        return EXIT_COMPLIANT
    if not args.paths:
        parser.error("the following arguments are required: PATH")
    if args.html is not None:
        # Refused before any file is read, like a wrong option, so it is
        # said even with --quiet.
        problem = _html.check_writable(args.html)
        if problem is not None:
            print(f"tarn: cannot write the HTML report to {args.html}: {problem}", file=sys.stderr)
            return EXIT_ERROR
    files = list(_expand(args.paths))
    if not files:
        if not args.quiet:
            print("tarn: no PDF files found", file=sys.stderr)
        return EXIT_ERROR

    progress = _Progress(sys.stderr, len(files), quiet=args.quiet)
    several = len(files) > 1
    counts = {"compliant": 0, "not compliant": 0, "error": 0}
    # One per (file, profile) outcome, for the HTML report.
    records: list[Record] | None = [] if args.html is not None else None

    results = tarn.validate_many(files, profile=args.profile, jobs=args.jobs, lazy=args.lazy)
    try:
        # Results come in input order, so the output does not depend on --jobs.
        for done, (path, result) in enumerate(zip(files, results), start=1):
            progress.clear()
            declared = _both_declared(path, result, args)
            if declared:
                # One report per declaration; the file counts by the worse.
                outcomes = _validate_each(path, declared, args)
                if records is not None:
                    records.extend(record(path, p, o) for p, o in zip(declared, outcomes))
                for profile, outcome in zip(declared, outcomes):
                    if args.quiet:
                        continue
                    if isinstance(outcome, Exception):
                        if args.json:
                            sys.stdout.write(_error_line(path, outcome))
                        sys.stderr.write(f"{path}: {_describe(outcome)}\n")
                    else:
                        lazy_args = argparse.Namespace(**{**vars(args), "profile": profile})
                        sys.stdout.write(_render(path, outcome, lazy_args, several or len(declared) > 1))
                sys.stdout.flush()
                if any(isinstance(o, Exception) for o in outcomes):
                    counts["error"] += 1
                elif all((o if args.lazy else o.is_compliant) for o in outcomes):
                    counts["compliant"] += 1
                else:
                    counts["not compliant"] += 1
                progress.show(done, path)
                continue
            if records is not None:
                records.append(record(path, args.profile, result))
            if isinstance(result, Exception):
                counts["error"] += 1
                if not args.quiet:
                    if args.json:
                        # Every file gets its line, so a batch's output can be
                        # checked against its input.
                        sys.stdout.write(_error_line(path, result))
                    sys.stdout.flush()
                    sys.stderr.write(f"{path}: {_describe(result)}\n")
                    sys.stderr.flush()
            else:
                compliant = result if args.lazy else result.is_compliant
                counts["compliant" if compliant else "not compliant"] += 1
                if not args.quiet:
                    sys.stdout.write(_render(path, result, args, several))
                    sys.stdout.flush()
            progress.show(done, path)
        progress.clear()
    except KeyboardInterrupt:
        progress.clear()
        return 130
    except BrokenPipeError:
        # The reader went away (| head); stop quietly.
        _silence_stdout()
        return EXIT_ERROR
    finally:
        # Drops the files not started yet and waits for the runs under way.
        results.close()

    seconds = time.monotonic() - started
    if several and not args.quiet:
        sys.stderr.write(_summary(counts, len(files), seconds))
        sys.stderr.flush()
    if records is not None and not _write_html(args, records, counts, len(files), seconds):
        return EXIT_ERROR
    if counts["error"]:
        return EXIT_ERROR
    if counts["not compliant"]:
        return EXIT_NOT_COMPLIANT
    return EXIT_COMPLIANT


if __name__ == "__main__":
    sys.exit(main())
