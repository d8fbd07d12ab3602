"""tarn.dask: records made on worker processes of a local cluster, equal to
what the module gives when called directly, and their Parquet form."""

from __future__ import annotations

import glob
import json
import subprocess
import sys
from pathlib import Path

import pandas
import pyarrow.parquet
import pytest
from dask.distributed import Client, LocalCluster

import tarn
import tarn.dask

from rawpdf import TITLE, minimal_pdf, xmp_packet

CLEAN = minimal_pdf(declares="2b")
FAILING = minimal_pdf(header=b"%PDF-1.4\n", declares="2b") + b"junk\n"
BROKEN = b"not a pdf"
UNDECLARED = minimal_pdf(declares=None)
BOTH_DECLARED = minimal_pdf(packet=xmp_packet(
    TITLE + b"<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance><pdfuaid:part>1</pdfuaid:part>"))

# Files the command validates once per declared profile when none is given.
DECLARES_TWO = {"e-both.pdf": ["2b", "ua1"]}


@pytest.fixture(scope="module")
def client():
    with LocalCluster(
        n_workers=2, processes=True, threads_per_worker=1, host="127.0.0.1", dashboard_address=None
    ) as cluster, Client(cluster) as connected:
        yield connected


@pytest.fixture(scope="module")
def folder(tmp_path_factory) -> Path:
    root = tmp_path_factory.mktemp("dask")
    for name, data in {
        "a-clean.pdf": CLEAN,
        "b-failing.pdf": FAILING,
        "c-broken.pdf": BROKEN,
        "d-undeclared.pdf": UNDECLARED,
        "e-both.pdf": BOTH_DECLARED,
        "notes.txt": b"not a PDF, and not matched by *.pdf",
        "sub/f-nested.pdf": CLEAN,
    }.items():
        (root / name).parent.mkdir(exist_ok=True)
        (root / name).write_bytes(data)
    return root


def pdfs(folder: Path) -> list[str]:
    return [str(folder / name) for name in sorted(p.name for p in folder.glob("*.pdf"))] + [
        str(folder / "missing.pdf")
    ]


def direct(path: str, profile, short: str | None, lazy: bool = False, limits=None) -> list[dict]:
    """The records of one file, from the module called directly; ``short``
    is the short name of the requested ``profile``, which the record of a
    lazy run or an error names."""
    name = Path(path).name
    if profile is None and name in DECLARES_TWO:
        return [row for each in DECLARES_TWO[name] for row in direct(path, each, each, lazy, limits)]
    function = tarn.is_pdf_compliant if lazy else tarn.validate_pdf
    try:
        result = function(path, profile=profile, limits=limits)
    except Exception as error:
        return [{"path": path, "profile": short, "compliant": None, "rules_failed": None,
                 "checks_failed": None, "failures": None, "error": f"{type(error).__name__}: {error}"}]
    if lazy:
        return [{"path": path, "profile": short, "compliant": result, "rules_failed": None,
                 "checks_failed": None, "failures": None, "error": None}]
    return [{"path": path, "profile": result.profile.value, "compliant": result.is_compliant,
             "rules_failed": result.rules.failed, "checks_failed": result.checks.failed,
             "failures": json.loads(result.to_json())["failures"], "error": None}]


def comparable(record: dict) -> dict:
    """The record with its failures parsed, and pandas' missing values as None."""
    record = {key: (None if value is pandas.NA else value) for key, value in record.items()}
    if record["failures"] is not None:
        record["failures"] = json.loads(record["failures"])
    for key in ("rules_failed", "checks_failed"):
        if record[key] is not None:
            record[key] = int(record[key])
    if record["compliant"] is not None:
        record["compliant"] = bool(record["compliant"])
    return record


CASES = [
    pytest.param({}, None, id="declared"),
    pytest.param({"profile": "2b"}, "2b", id="2b"),
    pytest.param({"profile": tarn.ValidationProfile.PDFUA_1, "partition_size": 1}, "ua1", id="ua1-one-per-partition"),
    pytest.param({"lazy": True}, None, id="lazy"),
    pytest.param({"lazy": True, "profile": "PDF/A-3b"}, "3b", id="lazy-3b"),
    # The failing file is larger than the clean one: a limit that only lets
    # the clean one through shows the limits reach the workers.
    pytest.param({"profile": "1b", "limits": tarn.SafetyLimits(max_input_size=len(CLEAN))}, "1b", id="limits"),
]


@pytest.mark.parametrize("options, short", CASES)
def test_records_are_the_module_results(client, folder, options, short):
    paths = pdfs(folder)
    records = tarn.dask.validate(paths, **options).compute()
    expected = [row for path in paths for row in direct(
        path, options.get("profile"), short, options.get("lazy", False), options.get("limits"))]
    assert [comparable(record) for record in records] == expected
    # Outcomes of every kind are in there, so the comparison means something.
    assert {r["error"].split(":")[0] for r in records if r["error"]} >= {"ParseError", "FileNotFoundError"}
    assert any(r["compliant"] is not None for r in records)
    # The work was done in the worker processes.
    assert any(client.run(lambda: "tarn.dask" in sys.modules).values())


@pytest.mark.parametrize(
    "pattern, nested",
    [("*.pdf", False), ("**/?-*.pdf", True), ("", True)],
    ids=["glob", "recursive-glob", "folder"],
)
def test_a_glob_or_a_folder_gives_the_files_it_names(client, folder, pattern, nested):
    paths = pdfs(folder)[:-1] + ([str(folder / "sub" / "f-nested.pdf")] if nested else [])
    given = str(folder / pattern) if pattern else folder
    assert tarn.dask.validate(given).compute() == tarn.dask.validate(paths).compute()


@pytest.mark.parametrize("partition_size", [1, 3, 64])
def test_parquet_reads_back_as_the_records(client, folder, tmp_path, partition_size):
    bag = tarn.dask.validate(pdfs(folder), partition_size=partition_size)
    records = bag.compute()
    out = tmp_path / "records.parquet"
    tarn.dask.to_parquet(bag, out)
    table = pandas.read_parquet(out)
    assert list(table.columns) == list(tarn.dask.COLUMNS)
    assert [comparable(row) for row in table.to_dict("records")] == [comparable(r) for r in records]
    # Each part has the full schema, also one whose records are all errors
    # (with one file per partition) and so hold no count or verdict at all.
    parts = sorted(out.glob("*.parquet"))
    assert len(parts) == bag.npartitions
    for part in parts:
        schema = pyarrow.parquet.read_schema(part)
        assert [(f.name, f.type) for f in schema] == [(f.name, f.type) for f in tarn.dask.SCHEMA]


def test_parquet_from_a_glob_with_options(client, folder, tmp_path):
    out = tmp_path / "lazy.parquet"
    tarn.dask.to_parquet(str(folder / "*.pdf"), out, profile="2b", lazy=True)
    table = pandas.read_parquet(out)
    expected = [row for path in sorted(glob.glob(str(folder / "*.pdf"))) for row in direct(path, "2b", "2b", lazy=True)]
    assert [comparable(row) for row in table.to_dict("records")] == expected


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda f: tarn.dask.validate([], profile="PDF/A-4"), ValueError, "PDF/A-4"),
        (lambda f: tarn.dask.validate(str(f / "*.tiff")), FileNotFoundError, "*.tiff"),
        (lambda f: tarn.dask.validate(pdfs(f), partition_size=0), ValueError, "partition_size"),
        (lambda f: tarn.dask.to_parquet(tarn.dask.validate(pdfs(f)), f / "x", lazy=True), TypeError, "bag"),
    ],
)
def test_wrong_input_is_refused_on_the_client(folder, call, error, message):
    with pytest.raises(error, match=message.replace("*", r"\*")):
        call(folder)


@pytest.mark.parametrize(
    "code",
    [
        # The package does not load Dask unless asked to.
        "import sys, tarn, tarn.cli; assert 'dask' not in sys.modules, 'dask imported'",
        # Without Dask, the error says what to install.
        "import sys; sys.modules['dask'] = None\n"
        "try:\n    import tarn.dask\nexcept ImportError as e:\n    assert 'tarn[dask]' in str(e), e\n"
        "else:\n    raise SystemExit('imported')",
    ],
    ids=["not-imported", "missing"],
)
def test_dask_is_imported_only_by_tarn_dask(code):
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
