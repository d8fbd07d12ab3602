"""The command line: exit statuses, output forms, folders and threads."""

from __future__ import annotations

import importlib.metadata
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

import tarn
from tarn import cli

from rawpdf import TITLE, minimal_pdf, xmp_packet

CLEAN = minimal_pdf(declares="2b")
FAILING = minimal_pdf(header=b"%PDF-1.4\n", declares="2b") + b"junk\n"
BROKEN = b"not a pdf"
UNDECLARED = minimal_pdf(declares=None)

SUMMARY = re.compile(
    r"tarn: (\d+) files, (\d+) compliant, (\d+) not compliant, (\d+) errors? in \d+\.\d\d s"
)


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


def command(*argv: str) -> subprocess.CompletedProcess:
    """The installed command in a process of its own."""
    return subprocess.run(
        [sys.executable, "-m", "tarn", *argv], capture_output=True, text=True, check=False
    )


def split_summary(err: str):
    """The stderr lines before the summary, and the summary's counts (files,
    compliant, not compliant, errors), None when there is no summary."""
    lines = err.splitlines()
    if lines and (match := SUMMARY.fullmatch(lines[-1])):
        return lines[:-1], tuple(int(count) for count in match.groups())
    return lines, None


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
    # Only errors and a batch's summary go to stderr (no progress line off a
    # terminal).
    errors, summary = split_summary(err)
    assert bool(errors) == (status == 2)
    assert (summary is not None) == (len(paths) > 1)


def test_errors_are_reported_per_file_and_the_batch_goes_on(capsys, files, tmp_path):
    paths = files(**{"a.pdf": BROKEN, "b.pdf": CLEAN})
    missing = str(tmp_path / "missing.pdf")
    status, out, err = run(capsys, "--profile", "1b", "--json", paths[0], missing, paths[1])
    assert status == 2
    assert split_summary(err) == (
        [
            f"{paths[0]}: PDF parser rejected the input: no '%PDF-' header",
            f"{missing}: {os.strerror(2)} (os error 2)",
        ],
        (3, 0, 1, 2),
    )
    lines = [json.loads(line) for line in out.splitlines()]
    assert [line["file"] for line in lines] == [paths[0], missing, paths[1]]


def test_missing_profile_declaration_is_an_error(capsys, files):
    [path] = files(**{"a.pdf": minimal_pdf(declares=None)})
    status, out, err = run(capsys, path)
    assert status == 2 and out == ""
    assert err == (
        f"{path}: document does not declare a PDF/A or PDF/UA validation profile; "
        "an explicit profile is required\n"
    )


BOTH_DECLARED = minimal_pdf(packet=xmp_packet(
    TITLE + b"<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance><pdfuaid:part>1</pdfuaid:part>"))


@pytest.mark.parametrize("lazy", [False, True], ids=["exhaustive", "lazy"])
def test_both_declarations_are_validated_one_after_the_other(capsys, files, lazy):
    # The module refuses such a file without a profile; the command reports
    # it under each declared profile and counts the worse.
    (path,) = files(both=BOTH_DECLARED)
    with pytest.raises(tarn.ProfileError):
        tarn.validate_pdf(path)
    status, out, err = run(capsys, "--json", *(["--lazy"] if lazy else []), path)
    lines = [json.loads(line) for line in out.splitlines()]
    assert [line["profile"] for line in lines] == ["2b", "ua1"]
    compliant = [line["compliant"] for line in lines]
    assert compliant == [tarn.is_pdf_compliant(path, profile="2b"), tarn.is_pdf_compliant(path, profile="ua1")]
    assert status == (0 if all(compliant) else 1)
    assert err == ""

    status, out, _ = run(capsys, path)
    assert "Profile: PDF/A-2b" in out and "Profile: PDF/UA-1" in out
    # An explicit profile validates once, as asked.
    status, out, _ = run(capsys, "--profile", "ua1", path)
    assert "Profile: PDF/UA-1" in out and "PDF/A-2b" not in out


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
        {"file": paths[0], "profile": "2b", "compliant": True},
        {"file": paths[1], "profile": "2b", "compliant": False},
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
    # Only the time in the summary may differ.
    assert without_elapsed(threaded) == without_elapsed(single)


def without_elapsed(result):
    status, out, err = result
    return status, out, re.sub(r" in \d+\.\d\d s$", "", err, flags=re.M)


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


@pytest.mark.parametrize("profile", ["2b", "PDF/A-1a", "ua1"])
def test_rules_prints_the_identifiers_of_the_profile(profile):
    result = command("--rules", profile)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == tarn.rule_identifiers(profile)
    assert result.stdout.endswith("\n")


@pytest.mark.parametrize(
    "argv, message",
    [
        (["--rules", "PDF/A-4"], "unknown validation profile: PDF/A-4"),
        (["--rules"], "--rules"),
        (["--rules", "2b", "a.pdf"], "--rules takes no PATH"),
    ],
)
def test_rules_usage_errors(argv, message):
    result = command(*argv)
    assert (result.returncode, result.stdout) == (2, "")
    assert message in result.stderr


def test_a_folder_without_pdfs_is_an_error(capsys, tmp_path):
    status, out, err = run(capsys, "--profile", "1b", str(tmp_path))
    assert status == 2 and out == "" and "no PDF files" in err


def _many(files, count=cli.PROGRESS_MIN_FILES):
    return files(**{f"f{i:02}.pdf": CLEAN for i in range(count)})


def test_no_progress_line_when_stderr_is_not_a_terminal(capsys, files):
    paths = _many(files)
    status, _, err = run(capsys, "--profile", "2b", "--lazy", *paths)
    assert status == 0
    assert split_summary(err) == ([], (len(paths), len(paths), 0, 0))


def on_a_terminal(*argv: str) -> tuple[int, bytes]:
    """Exit status and what the command wrote to a terminal as its stderr."""
    primary, secondary = pty.openpty()
    with subprocess.Popen(
        [sys.executable, "-m", "tarn", *argv],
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
    return process.returncode, shown


def test_progress_line_on_a_terminal(files):
    paths = _many(files)
    status, shown = on_a_terminal("--profile", "2b", "--lazy", *paths)
    assert status == 0
    assert f"[{len(paths)}/{len(paths)}] {paths[-1]}".encode() in shown
    # The line is cleared at the end, so only the summary is left on the
    # terminal.
    progress, cleared, summary = shown.rpartition(b"\r\x1b[K")
    assert progress and cleared
    assert split_summary(summary.decode()) == ([], (len(paths), len(paths), 0, 0))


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


def _expected_line(path: str, profile: str | None, lazy: bool) -> dict:
    """What the module itself says about one file, as its --json line."""
    try:
        if lazy:
            compliant = tarn.is_pdf_compliant(path, profile=profile)
            return {"file": path, "profile": profile, "compliant": compliant}
        return json.loads(tarn.validate_pdf(path, profile=profile).to_json())
    except Exception as error:
        return {"file": path, "error": type(error).__name__, "message": str(error)}


@pytest.mark.parametrize("lazy", [False, True], ids=["full", "lazy"])
@pytest.mark.parametrize(
    "profile, errors",
    [
        ("2b", [None, "ParseError", "FileNotFoundError", None, None]),
        (None, [None, "ParseError", "FileNotFoundError", "ProfileError", None]),
    ],
)
def test_json_gives_every_file_a_line(files, tmp_path, lazy, profile, errors):
    good, broken, undeclared, failing = files(
        **{"a.pdf": CLEAN, "b.pdf": BROKEN, "c.pdf": UNDECLARED, "d.pdf": FAILING}
    )
    missing = str(tmp_path / "missing.pdf")
    paths = [good, broken, missing, undeclared, failing]
    argv = ["--json", *(["--lazy"] if lazy else []), *(["--profile", profile] if profile else [])]
    result = command(*argv, *paths)
    assert result.returncode == 2
    lines = [json.loads(line) for line in result.stdout.splitlines()]
    assert lines == [_expected_line(path, profile, lazy) for path in paths]
    assert [line.get("error") for line in lines] == errors
    failed = [list(line) for line in lines if "error" in line]
    assert failed == [["file", "error", "message"]] * (len(errors) - errors.count(None))
    # The errors are on stderr as well, as before.
    reported = [path for path, error in zip(paths, errors) if error]
    assert [line.split(": ", 1)[0] for line in split_summary(result.stderr)[0]] == reported


@pytest.mark.parametrize(
    "argv, expected",
    [
        (["--profile", "2b"], "2b"),
        (["--profile", "PDF/UA-1"], "ua1"),
        (["--profile", " pdf_a_3U "], "3u"),
        ([], None),
    ],
)
def test_lazy_json_names_the_requested_profile(capsys, files, argv, expected):
    [path] = files(**{"a.pdf": CLEAN})
    _, out, _ = run(capsys, "--lazy", "--json", *argv, path)
    assert json.loads(out)["profile"] == expected


@pytest.mark.parametrize(
    "name",
    ["2b", "PDF/A-1b", "pdfa-1b", "1B", " 2u ", "PDF/A-3A", "pdf/a-3u", "PDF/UA-1", "pdf_ua_1",
     "UA1", "ua-1", "\tPDFA2A\n"],
)
def test_short_profile_matches_the_module(name):
    assert cli._short_profile(name) == tarn.validate_pdf_bytes(CLEAN, profile=name).profile.value


@pytest.mark.parametrize(
    "contents, mode, counts",
    [
        ({"a.pdf": CLEAN}, [], None),
        ({"a.pdf": CLEAN, "b.pdf": CLEAN}, [], (2, 2, 0, 0)),
        ({"a.pdf": CLEAN, "b.pdf": FAILING, "c.pdf": BROKEN, "d.pdf": CLEAN}, [], (4, 2, 1, 1)),
        ({"a.pdf": BROKEN, "b.pdf": FAILING, "c.pdf": BROKEN}, ["--lazy"], (3, 0, 1, 2)),
        ({"a.pdf": FAILING, "b.pdf": BROKEN, "c.pdf": CLEAN}, ["--json", "--jobs", "3"], (3, 1, 1, 1)),
    ],
)
def test_summary_after_a_batch(files, contents, mode, counts):
    paths = files(**contents)
    result = command("--profile", "2b", *mode, *paths)
    # The summary is the last line, after every file's own error.
    errors, summary = split_summary(result.stderr)
    assert summary == counts
    assert len(errors) == list(contents.values()).count(BROKEN)


def test_summary_wording():
    assert cli._summary({"compliant": 3, "not compliant": 1, "error": 1}, 5, 2.345) == (
        "tarn: 5 files, 3 compliant, 1 not compliant, 1 error in 2.35 s\n"
    )
    assert cli._summary({"compliant": 0, "not compliant": 0, "error": 2}, 2, 61) == (
        "tarn: 2 files, 0 compliant, 0 not compliant, 2 errors in 61.00 s\n"
    )


def test_version():
    result = command("--version")
    assert (result.returncode, result.stdout, result.stderr) == (
        0,
        f"tarn {importlib.metadata.version('tarn')}\n",
        "",
    )


@pytest.mark.parametrize(
    "contents, status",
    [
        ({"a.pdf": CLEAN, "b.pdf": CLEAN}, 0),
        ({"a.pdf": FAILING}, 1),
        ({"a.pdf": CLEAN, "b.pdf": FAILING, "c.pdf": BROKEN}, 2),
        ({"a.pdf": UNDECLARED, "b.pdf": CLEAN}, 2),
        ({"notes.txt": b"no PDF in this folder"}, 2),
    ],
)
@pytest.mark.parametrize("mode", [[], ["--json"], ["--lazy", "--json"]], ids=" ".join)
def test_quiet_says_it_with_the_exit_status_only(files, tmp_path, contents, status, mode):
    paths = files(**contents)
    if "notes.txt" in contents:
        paths = [str(tmp_path)]
    loud = command(*mode, *paths)
    quiet = command("--quiet", *mode, *paths)
    assert loud.returncode == status and (loud.stdout or loud.stderr)
    assert (quiet.returncode, quiet.stdout, quiet.stderr) == (status, "", "")


def test_quiet_shows_no_progress_on_a_terminal(files):
    status, shown = on_a_terminal("--quiet", "--profile", "2b", "--lazy", *_many(files))
    assert (status, shown) == (0, b"")
