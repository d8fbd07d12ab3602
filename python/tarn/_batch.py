"""Validating many files on a pool of threads, streamed in input order."""

from __future__ import annotations

import os
from collections import deque
from collections.abc import Callable, Generator, Iterable, Iterator
from concurrent.futures import Future, ThreadPoolExecutor
from typing import Literal, TypeVar, overload

from tarn._enums import ValidationProfile
from tarn._tarn import (
    SafetyLimits,
    ValidationError,
    ValidationReport,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    validate_pdf,
)

__all__ = ["validate_many"]

# Results queued ahead of the reader, per thread: enough to keep every thread
# busy while the reader is slow for a moment, few enough that a long input
# never piles up in memory.
IN_FLIGHT_PER_JOB = 4

_T = TypeVar("_T")
_Path = str | os.PathLike[str]


@overload
def validate_many(
    paths: Iterable[_Path],
    *,
    profile: ValidationProfile | str | None = None,
    jobs: int | None = None,
    lazy: Literal[False] = False,
    limits: SafetyLimits | None = None,
) -> Generator[ValidationReport | Exception, None, None]: ...
@overload
def validate_many(
    paths: Iterable[_Path],
    *,
    profile: ValidationProfile | str | None = None,
    jobs: int | None = None,
    lazy: Literal[True],
    limits: SafetyLimits | None = None,
) -> Generator[bool | Exception, None, None]: ...
@overload
def validate_many(
    paths: Iterable[_Path],
    *,
    profile: ValidationProfile | str | None = None,
    jobs: int | None = None,
    lazy: bool = False,
    limits: SafetyLimits | None = None,
) -> Generator[ValidationReport | bool | Exception, None, None]: ...


def validate_many(
    paths: Iterable[_Path],
    *,
    profile: ValidationProfile | str | None = None,
    jobs: int | None = None,
    lazy: bool = False,
    limits: SafetyLimits | None = None,
) -> Generator[ValidationReport | bool | Exception, None, None]:
    """Validate each path on ``jobs`` threads; yield one result per path, in input order.

    A result is the ``ValidationReport`` (with ``lazy=True`` the bool of
    ``is_pdf_compliant``), or the exception raised for that file, so one bad
    file does not end the batch. ``paths`` may be any iterable, read as the
    results are taken: at most ``jobs * 4`` results wait for the reader.
    ``jobs`` defaults to the number of CPUs this process may use.

    A wrong ``profile`` or ``limits`` raises here, before any file is read.
    Closing the iterator early drops the files not started yet and waits for
    the runs already under way.
    """
    if jobs is None:
        jobs = _available_cpus()
    elif isinstance(jobs, bool) or not isinstance(jobs, int):
        raise TypeError(f"jobs must be an int or None, not {type(jobs).__name__}")
    elif jobs < 1:
        raise ValueError(f"jobs must be at least 1, not {jobs}")
    _check_options(profile, limits)

    run: Callable[..., ValidationReport | bool] = is_pdf_compliant if lazy else validate_pdf

    def one(path: _Path) -> ValidationReport | bool | Exception:
        try:
            return run(path, profile=profile, limits=limits)
        except Exception as error:  # the error is that file's result
            return error

    return _in_order(iter(paths), one, jobs)


def _in_order(
    items: Iterator[_Path], work: Callable[[_Path], _T], jobs: int
) -> Generator[_T, None, None]:
    window = jobs * IN_FLIGHT_PER_JOB
    pending: deque[Future[_T]] = deque()
    executor = ThreadPoolExecutor(max_workers=jobs, thread_name_prefix="tarn")
    try:
        for item in items:
            pending.append(executor.submit(work, item))
            if len(pending) >= window:
                yield pending.popleft().result()
        while pending:
            yield pending.popleft().result()
    finally:
        # Runs inside the validator cannot be interrupted; queued ones are
        # dropped when the reader stops early.
        executor.shutdown(wait=True, cancel_futures=True)


def _check_options(profile: object, limits: object) -> None:
    # Arguments are converted only inside a run; an empty buffer gets that far
    # without reading anything, so a bad profile or limits value fails once
    # here rather than once per file.
    try:
        is_pdf_compliant_bytes(b"", profile=profile, limits=limits)  # type: ignore[arg-type]
    except ValidationError:
        pass


def _available_cpus() -> int:
    try:
        return max(len(os.sched_getaffinity(0)), 1)
    except (AttributeError, OSError):
        return os.cpu_count() or 1
