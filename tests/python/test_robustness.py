"""The validator survives damaged and hostile files: every file gives a
verdict or one of the module's own exceptions; nothing crashes or hangs; the
exhaustive and the lazy mode agree."""
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = pathlib.Path(os.environ.get("TARN_CORPUS_DIR", ROOT.parent / "shared" / "corpora" / "robustness"))
SEEDS = ROOT / "fuzz" / "seeds"

# Runs in a child process so that a crash or hang shows up as a failed test
# with the file name instead of killing the test session.
CHILD = textwrap.dedent(
    """
    import sys, tarn
    allowed = (tarn.ParseError, tarn.SafetyLimitError, tarn.ProfileError)
    def outcome(function, data, profile):
        try:
            return function(data, profile=profile)
        except allowed as e:
            return type(e)
    for path in sys.argv[1:]:
        data = open(path, "rb").read()
        for profile in ("1b", "2u", "ua1"):
            full = outcome(tarn.validate_pdf_bytes, data, profile)
            lazy = outcome(tarn.is_pdf_compliant_bytes, data, profile)
            # The two modes agree, except that the lazy run may stop with
            # False before a later inspection raises.
            if isinstance(full, type):
                agree = lazy is False or lazy is full
            else:
                agree = lazy is full.is_compliant
            if not agree:
                print("disagree", profile, path, full, lazy, flush=True)
        try:
            tarn.validate_pdf_bytes(data)
        except allowed:
            pass
        print("ok", path, flush=True)
    """
)


def pdf_files(folder):
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.rglob("*") if p.is_file() and p.suffix.lower() == ".pdf")


def run_batch(files, timeout):
    proc = subprocess.run(
        [sys.executable, "-c", CHILD, *map(str, files)],
        capture_output=True,
        text=True,
        timeout=timeout,
    )
    done = {line.split(" ", 1)[1] for line in proc.stdout.splitlines() if line.startswith("ok ")}
    disagreements = [line for line in proc.stdout.splitlines() if line.startswith("disagree ")]
    assert not disagreements, disagreements[:5]
    missing = [str(f) for f in files if str(f) not in done]
    assert proc.returncode == 0, f"exit {proc.returncode}; first unfinished: {missing[:1]}\n{proc.stderr[-2000:]}"
    assert not missing


def batches(files, size):
    for i in range(0, len(files), size):
        yield files[i : i + size]


@pytest.mark.parametrize("folder", [SEEDS, CORPUS], ids=["fuzz-seeds", "robustness-corpus"])
def test_every_file_gives_a_verdict_or_our_exception(folder):
    files = pdf_files(folder)
    if not files:
        pytest.skip(f"no files under {folder}")
    for batch in batches(files, 100):
        run_batch(batch, timeout=300)
