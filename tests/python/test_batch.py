"""validate_many: a batch on a pool of threads, streamed in input order."""

from __future__ import annotations

import threading

import pytest

import tarn
from tarn._batch import IN_FLIGHT_PER_JOB

from rawpdf import minimal_pdf

CLEAN = minimal_pdf(declares="2b")
FAILING = minimal_pdf(header=b"%PDF-1.4\n", declares="2b") + b"junk\n"


@pytest.fixture
def batch(tmp_path):
    """Files that differ in outcome and in their reports, and one that is
    missing, interleaved so that a result handed to the wrong file shows."""
    paths = []
    for i in range(14):
        data = [
            minimal_pdf(declares="2b", pages=1 + i % 3),
            minimal_pdf(header=b"%PDF-1.4\n", declares="2a", pages=1 + i % 4) + b"junk\n",
            b"not a pdf",
            minimal_pdf(declares=None, pages=2),
        ][i % 4]
        path = tmp_path / f"{i:02}.pdf"
        path.write_bytes(data)
        paths.append(str(path))
    paths.insert(5, str(tmp_path / "missing.pdf"))
    return paths


def one_by_one(paths, lazy, **options):
    function = tarn.is_pdf_compliant if lazy else tarn.validate_pdf
    results = []
    for path in paths:
        try:
            results.append(function(path, **options))
        except Exception as error:
            results.append(error)
    return results


def comparable(result):
    if isinstance(result, Exception):
        return type(result), str(result)
    if isinstance(result, tarn.ValidationReport):
        return result.to_json()
    assert type(result) is bool
    return result


@pytest.mark.parametrize(
    "jobs, lazy, options",
    [
        (1, False, {"profile": "2b"}),
        (4, False, {"profile": "2b"}),
        (1, True, {"profile": "2b"}),
        (4, True, {"profile": "2b"}),
        (4, False, {}),
        (3, True, {"profile": tarn.ValidationProfile.PDFUA_1}),
        (2, False, {"profile": "1b", "limits": tarn.SafetyLimits(max_input_size=len(CLEAN))}),
        (None, False, {"profile": "3a"}),
    ],
)
def test_same_results_as_one_by_one_in_input_order(batch, jobs, lazy, options):
    expected = one_by_one(batch, lazy, **options)
    got = list(tarn.validate_many(batch, jobs=jobs, lazy=lazy, **options))
    assert [comparable(result) for result in got] == [comparable(result) for result in expected]
    # The batch has outcomes of every kind, so the comparison above means something.
    kinds = {type(result).__name__ for result in got}
    assert {"FileNotFoundError", "ParseError"} <= kinds and len(kinds) >= 3


def test_errors_are_the_exceptions_raised(batch):
    results = list(tarn.validate_many(batch, profile="2b", jobs=2))
    assert isinstance(results[2], tarn.ParseError)
    assert isinstance(results[5], FileNotFoundError)
    assert isinstance(results[0], tarn.ValidationReport) and results[0].source == batch[0]


class Feed:
    """Paths handed out one at a time, counting how many were taken."""

    def __init__(self, path: str, count: int) -> None:
        self.path = path
        self.count = count
        self.taken = 0

    def __iter__(self):
        for _ in range(self.count):
            self.taken += 1
            yield self.path


@pytest.mark.parametrize("jobs", [1, 3])
def test_a_long_input_streams_with_a_bounded_number_in_flight(tmp_path, jobs):
    path = tmp_path / "a.pdf"
    path.write_bytes(FAILING)
    feed = Feed(str(path), 200)
    read = 0
    for result in tarn.validate_many(feed, profile="2b", jobs=jobs, lazy=True):
        read += 1
        assert result is False
        assert feed.taken - read < jobs * IN_FLIGHT_PER_JOB
    assert read == feed.taken == 200


def _pool_threads():
    return [thread for thread in threading.enumerate() if thread.name.startswith("tarn")]


def test_closing_early_stops_reading_and_leaves_no_threads(tmp_path):
    path = tmp_path / "a.pdf"
    path.write_bytes(CLEAN)
    feed = Feed(str(path), 1000)
    results = tarn.validate_many(feed, profile="2b", jobs=2)
    assert next(results).is_compliant
    assert _pool_threads()
    results.close()
    taken = feed.taken
    assert taken < 1000
    assert _pool_threads() == []
    assert list(results) == [] and feed.taken == taken


def _untouchable():
    raise AssertionError("paths were read")
    yield  # a generator all the same


@pytest.mark.parametrize(
    "options, error, message",
    [
        ({"profile": "PDF/A-4"}, ValueError, "unknown validation profile: PDF/A-4"),
        ({"profile": 2}, TypeError, "profile must be"),
        ({"limits": {"max_input_size": 1}}, TypeError, "limits"),
        ({"jobs": 0}, ValueError, "jobs must be at least 1"),
        ({"jobs": 2.0}, TypeError, "jobs must be an int"),
        ({"jobs": True}, TypeError, "jobs must be an int"),
    ],
)
def test_wrong_options_raise_at_the_call(options, error, message):
    with pytest.raises(error, match=message):
        tarn.validate_many(_untouchable(), **options)


def test_an_empty_input_gives_nothing():
    assert list(tarn.validate_many([], profile="2b")) == []
