"""Runs on several threads at once are independent of each other."""

from __future__ import annotations

from concurrent.futures import ThreadPoolExecutor

import tarn

from rawpdf import minimal_pdf


def test_concurrent_runs_match_sequential_ones(tmp_path):
    # Different inputs, profiles, entry points and outcomes interleaved, so a
    # run that leaked state into another would show up as a changed result.
    jobs = []
    for i in range(24):
        data = minimal_pdf(pages=1 + i % 4)
        if i % 3 == 0:
            data = minimal_pdf(header=b"%PDF-1.4\n", pages=1 + i % 4) + b"junk"
        profile = ["1b", "2u", "3a", "ua1"][i % 4]
        if i % 2:
            path = tmp_path / f"{i}.pdf"
            path.write_bytes(data)
            jobs.append((tarn.validate_pdf, path, profile))
        else:
            jobs.append((tarn.validate_pdf_bytes, data, profile))
        jobs.append((tarn.is_pdf_compliant_bytes, data, profile))
    jobs.append((tarn.validate_pdf, tmp_path / "missing.pdf", "1b"))

    def run(job):
        function, subject, profile = job
        try:
            result = function(subject, profile=profile)
        except Exception as error:  # the error is part of the result here
            return type(error), str(error)
        return result.to_json() if isinstance(result, tarn.ValidationReport) else result

    expected = [run(job) for job in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            assert list(pool.map(run, jobs)) == expected
