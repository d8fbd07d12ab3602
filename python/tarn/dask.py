"""Validating many files on a Dask cluster (``pip install 'tarn[dask]'``).

    >>> from dask.distributed import Client
    >>> import tarn.dask
    >>> client = Client("scheduler-address:8786")
    >>> tarn.dask.to_parquet("/data/pdfs/**/*.pdf", "/data/tarn-records.parquet")

The files are read by the workers, so the paths must name the same files
there (a shared file system). Each worker imports tarn and validates its
share of the paths; only plain records travel back, one per file and
profile:

    path           the path as given
    profile        the short name ("2b", "ua1") the file was validated
                   under; for a lazy run or an error, the requested one (None
                   when the document's declaration was to decide)
    compliant      bool, or None when the file could not be validated
    rules_failed   number of rules failed (None for a lazy run or an error)
    checks_failed  number of failed checks (None for a lazy run or an error)
    failures       the failures as a JSON array of {"rule", "message",
                   "object_id", "category"}, exactly as in the report's own
                   JSON (None for a lazy run or an error)
    error          None, or "ErrorKind: message" when the file could not be
                   validated

A file that declares both a PDF/A level and PDF/UA-1, validated without a
profile, gives one record per declared profile, as the ``tarn`` command
gives one report per profile.
"""

from __future__ import annotations

import glob
import json
import os
from collections.abc import Iterable
from typing import Any

try:
    import dask.bag as _bag
    import dask.dataframe as _dataframe
    import pandas as _pandas
    import pyarrow as _pyarrow
except ImportError as error:
    raise ImportError(
        "tarn.dask needs Dask, pandas and pyarrow; install them with: pip install 'tarn[dask]'"
    ) from error

from tarn._batch import _check_options
from tarn._enums import ValidationProfile
from tarn._records import Record, short_profile, validate_records
from tarn._tarn import SafetyLimits

__all__ = ["COLUMNS", "DEFAULT_PARTITION_SIZE", "SCHEMA", "to_dataframe", "to_parquet", "validate"]

# Files per task: large enough that scheduling costs little next to the
# validations, small enough that a million files spread over any cluster.
DEFAULT_PARTITION_SIZE = 64

# The record columns with their pandas dtypes; the nullable ones keep their
# type in a partition where every value is missing (all errors, say).
COLUMNS: dict[str, str] = {
    "path": "string",
    "profile": "string",
    "compliant": "boolean",
    "rules_failed": "Int64",
    "checks_failed": "Int64",
    "failures": "string",
    "error": "string",
}

# The same as a Parquet schema.
SCHEMA = _pyarrow.schema(
    [
        ("path", _pyarrow.string()),
        ("profile", _pyarrow.string()),
        ("compliant", _pyarrow.bool_()),
        ("rules_failed", _pyarrow.int64()),
        ("checks_failed", _pyarrow.int64()),
        ("failures", _pyarrow.string()),
        ("error", _pyarrow.string()),
    ]
)

_LIMIT_FIELDS = tuple(name for name in dir(SafetyLimits) if name.startswith("max_"))


def validate(
    paths: str | os.PathLike[str] | Iterable[str | os.PathLike[str]],
    *,
    profile: ValidationProfile | str | None = None,
    lazy: bool = False,
    limits: SafetyLimits | None = None,
    partition_size: int = DEFAULT_PARTITION_SIZE,
) -> _bag.Bag:
    """A ``dask.bag.Bag`` of the records (see the module) of ``paths``.

    ``paths`` is a list of file paths, or one string: a glob pattern
    (``**`` searches folders recursively), or a folder, searched recursively
    for ``*.pdf`` as the ``tarn`` command does. A pattern is expanded here,
    on the client, in sorted order. ``profile``, ``lazy`` and ``limits`` are
    those of ``tarn.validate_pdf`` and ``tarn.is_pdf_compliant``; a wrong
    one raises here, before anything is sent to the cluster. Nothing is
    validated until the bag is computed or written.
    """
    _check_options(profile, limits)
    if isinstance(partition_size, bool) or not isinstance(partition_size, int) or partition_size < 1:
        raise ValueError(f"partition_size must be a positive int, not {partition_size!r}")
    files = _files(paths)
    return _bag.from_sequence(files, partition_size=partition_size).map_partitions(
        _validate_partition, short_profile(profile), lazy, _limit_values(limits)
    )


def to_dataframe(records: _bag.Bag) -> _dataframe.DataFrame:
    """The bag of records as a ``dask.dataframe.DataFrame`` with the
    ``COLUMNS`` dtypes in every partition."""
    meta = _pandas.DataFrame({name: _pandas.Series(dtype=dtype) for name, dtype in COLUMNS.items()})
    # Without the cast, a column whose values are all missing in a partition
    # would come out as objects there.
    return records.to_dataframe(meta=meta).astype(COLUMNS)


def to_parquet(
    records: _bag.Bag | str | os.PathLike[str] | Iterable[str | os.PathLike[str]],
    path: str | os.PathLike[str],
    *,
    profile: ValidationProfile | str | None = None,
    lazy: bool = False,
    limits: SafetyLimits | None = None,
    partition_size: int = DEFAULT_PARTITION_SIZE,
    **parquet_options: Any,
) -> Any:
    """Write the records to a Parquet dataset (a folder) at ``path``, with the
    ``SCHEMA`` column types whatever the partitions hold.

    ``records`` is a bag made by ``validate``, or paths as ``validate``
    takes them, validated with ``profile``, ``lazy``, ``limits`` and
    ``partition_size``. Other keywords go to ``dask.dataframe.to_parquet``
    (``compute=False`` returns the delayed write, for example); the index is
    not written.
    """
    if isinstance(records, _bag.Bag):
        if profile is not None or lazy or limits is not None or partition_size != DEFAULT_PARTITION_SIZE:
            raise TypeError("profile, lazy, limits and partition_size apply to paths, not to a bag of records")
        bag = records
    else:
        bag = validate(records, profile=profile, lazy=lazy, limits=limits, partition_size=partition_size)
    parquet_options.setdefault("write_index", False)
    return _dataframe.to_parquet(to_dataframe(bag), path, schema=SCHEMA, **parquet_options)


def _files(paths: str | os.PathLike[str] | Iterable[str | os.PathLike[str]]) -> list[str]:
    if isinstance(paths, (str, os.PathLike)):
        pattern = os.fspath(paths)
        if os.path.isdir(pattern):
            from tarn.cli import _expand  # the command's own folder walk

            found = list(_expand([pattern]))
        else:
            found = sorted(glob.glob(pattern, recursive=True))
        if not found:
            raise FileNotFoundError(f"no PDF files found for {pattern}")
        return found
    return [os.fspath(path) for path in paths]


def _limit_values(limits: SafetyLimits | None) -> dict[str, int] | None:
    # The native limits object does not pickle; its values do, and make it
    # again on the worker.
    if limits is None:
        return None
    return {name: getattr(limits, name) for name in _LIMIT_FIELDS}


def _validate_partition(
    paths: Iterable[str], profile: str | None, lazy: bool, limit_values: dict[str, int] | None
) -> list[dict[str, Any]]:
    """Runs on a worker: the flat records of a share of the paths."""
    limits = None if limit_values is None else SafetyLimits(**limit_values)
    return [
        _flat(record)
        for path in paths
        for record in validate_records(path, profile=profile, lazy=lazy, limits=limits)
    ]


def _flat(record: Record) -> dict[str, Any]:
    failures = record["failures"]
    error = None
    if record["error_kind"] is not None:
        error = f"{record['error_kind']}: {record['error_message']}"
    return {
        "path": record["path"],
        "profile": record["profile"],
        "compliant": record["compliant"],
        "rules_failed": record["rules_failed"],
        "checks_failed": record["checks_failed"],
        "failures": None if failures is None else json.dumps(failures, ensure_ascii=False),
        "error": error,
    }
