"""The command line: exit statuses, output forms, folders and threads."""

from __future__ import annotations

import json
import os
import pty
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

import tarn
from tarn import cli

from rawpdf import minimal_pdf

CLEAN = minimal_pdf(declares="2b")
FAILING = minimal_pdf(header=b"%PDF-1.4\n", declares="2b") + b"junk\n"
BROKEN = b"not a pdf"


@pytest.fixture
def files(tmp_path):
    def make(**contents: bytes) -> list[str]:
        paths = []
        for name, data in contents.items():
            path = tmp_path / name.replace("__", "/")
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            paths.append(str(path))
        return paths

    return make


def run(capsys, *argv: str):
    status = cli.main(list(argv))
    out, err = capsys.readouterr()
    return status, out, err


@pytest.mark.parametrize(
    "contents, status",
    [
        ({"a.pdf": CLEAN}, 0),
        ({"a.pdf": CLEAN, "b.pdf": CLEAN}, 0),
        ({"a.pdf": FAILING}, 1),
        ({"a.pdf": CLEAN, "b.pdf": FAILING}, 1),
        ({"a.pdf": BROKEN}, 2),
        ({"a.pdf": FAILING, "b.pdf": BROKEN, "c.pdf": CLEAN}, 2),
    ],
)
@pytest.mark.parametrize("mode", [[], ["--json"], ["--lazy"], ["--lazy", "--json"]], ids=" ".join)
def test_exit_status(capsys, files, contents, status, mode):
    paths = files(**contents)
    got, _, err = run(capsys, "--profile", "2b", *mode, *paths)
    assert got == status
    # Only errors go to stderr (no progress line off a terminal).
    assert bool(err) == (status == 2)


def test_errors_are_reported_per_file_and_the_batch_goes_on(capsys, files, tmp_path):
    paths = files(**{"a.pdf": BROKEN, "b.pdf": CLEAN})
    missing = str(tmp_path / "missing.pdf")
    status, out, err = run(capsys, "--profile", "1b", "--json", paths[0], missing, paths[1])
    assert status == 2
    assert err.splitlines() == [
        f"{paths[0]}: PDF parser rejected the input: no '%PDF-' header",
        f"{missing}: {os.strerror(2)} (os error 2)",
    ]
    assert [json.loads(line)["file"] for line in out.splitlines()] == [paths[1]]


def test_missing_profile_declaration_is_an_error(capsys, files):
    [path] = files(**{"a.pdf": minimal_pdf(declares=None)})
    status, out, err = run(capsys, path)
    assert status == 2 and out == ""
    assert err == (
        f"{path}: document does not declare a PDF/A or PDF/UA validation profile; "
        "an explicit profile is required\n"
    )


def test_text_output(capsys, files):
    [one] = files(**{"a.pdf": FAILING})
    _, out, _ = run(capsys, "--profile", "3b", one)
    assert out == str(tarn.validate_pdf(one, profile="3b"))

    paths = files(**{"b.pdf": CLEAN, "c.pdf": FAILING})
    _, out, _ = run(capsys, "--profile", "3b", *paths)
    expected = "".join(f"{p}\n{tarn.validate_pdf(p, profile='3b')}\n" for p in paths)
    assert out == expected


def test_json_lines_are_the_reports(capsys, files):
    paths = files(**{"a.pdf": CLEAN, "b.pdf": FAILING})
    _, out, _ = run(capsys, "--profile", "ua1", "--json", *paths)
    assert out.splitlines() == [tarn.validate_pdf(p, profile="ua1").to_json() for p in paths]


def test_lazy_output(capsys, files):
    paths = files(**{"a.pdf": CLEAN, "b.pdf": FAILING})
    _, out, _ = run(capsys, "--profile", "2b", "--lazy", *paths)
    assert out.splitlines() == [f"{paths[0]}: compliant", f"{paths[1]}: not compliant"]
    _, out, _ = run(capsys, "--profile", "2b", "--lazy", "--json", *paths)
    assert [json.loads(line) for line in out.splitlines()] == [
        {"file": paths[0], "compliant": True},
        {"file": paths[1], "compliant": False},
    ]


def test_folders_are_searched_recursively_for_pdfs(capsys, files, tmp_path):
    files(
        **{
            "z.pdf": CLEAN,
            "b__one.pdf": CLEAN,
            "b__c__two.PDF": FAILING,
            "b__notes.txt": b"not looked at",
            "a__three.pdf": CLEAN,
        }
    )
    _, out, _ = run(capsys, "--profile", "2b", "--lazy", str(tmp_path))
    found = [line.rsplit(": ", 1)[0] for line in out.splitlines()]
    root = str(tmp_path)
    assert found == [
        f"{root}/z.pdf",
        f"{root}/a/three.pdf",
        f"{root}/b/one.pdf",
        f"{root}/b/c/two.PDF",
    ]


def test_jobs_do_not_change_the_output(capsys, files):
    contents = {f"f{i:02}.pdf": [CLEAN, FAILING, BROKEN][i % 3] for i in range(12)}
    paths = files(**contents)
    single = run(capsys, "--profile", "2u", "--json", *paths)
    threaded = run(capsys, "--profile", "2u", "--json", "--jobs", "4", *paths)
    assert threaded == single


@pytest.mark.parametrize(
    "argv, message",
    [
        (["--profile", "PDF/A-4"], "unknown validation profile: PDF/A-4"),
        (["--jobs", "0"], "--jobs"),
        (["--jobs", "x"], "--jobs"),
        ([], "PATH"),
    ],
)
def test_usage_errors(capsys, files, argv, message):
    paths = files(**{"a.pdf": CLEAN}) if argv else []
    with pytest.raises(SystemExit) as caught:
        cli.main([*argv, *paths])
    assert caught.value.code == 2
    assert message in capsys.readouterr().err


def test_a_folder_without_pdfs_is_an_error(capsys, tmp_path):
    status, out, err = run(capsys, "--profile", "1b", str(tmp_path))
    assert status == 2 and out == "" and "no PDF files" in err


def _many(files, count=cli.PROGRESS_MIN_FILES):
    return files(**{f"f{i:02}.pdf": CLEAN for i in range(count)})


def test_no_progress_line_when_stderr_is_not_a_terminal(capsys, files):
    status, _, err = run(capsys, "--profile", "2b", "--lazy", *_many(files))
    assert status == 0 and err == ""


def test_progress_line_on_a_terminal(files):
    paths = _many(files)
    primary, secondary = pty.openpty()
    with subprocess.Popen(
        [sys.executable, "-m", "tarn", "--profile", "2b", "--lazy", *paths],
        stdout=subprocess.DEVNULL,
        stderr=secondary,
    ) as process:
        os.close(secondary)
        shown = b""
        # Read while it runs, so a full terminal buffer cannot stall it.
        while True:
            try:
                chunk = os.read(primary, 65536)
            except OSError:  # the child closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        os.close(primary)
    assert process.returncode == 0
    assert f"[{len(paths)}/{len(paths)}] {paths[-1]}".encode() in shown
    # The line is cleared at the end, so nothing is left on the terminal.
    assert shown.endswith(b"\r\x1b[K")


def test_module_entry_point(files):
    [path] = files(**{"a.pdf": FAILING})
    result = subprocess.run(
        [sys.executable, "-m", "tarn", "--profile", "2b", "--lazy", path],
        capture_output=True,
        text=True,
        check=False,
    )
    assert (result.returncode, result.stdout, result.stderr) == (1, f"{path}: not compliant\n", "")


def test_console_script(files):
    script = Path(sysconfig.get_path("scripts")) / "tarn"
    if not script.exists():
        script = shutil.which("tarn")
    if script is None:
        pytest.skip("the package is not installed with its scripts")
    [path] = files(**{"a.pdf": CLEAN})
    result = subprocess.run([str(script), "--profile", "2b", "--lazy", path], capture_output=True, text=True)
    assert (result.returncode, result.stdout) == (0, f"{path}: compliant\n")
