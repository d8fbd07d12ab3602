"""The command's HTML report: its contents against the module's own results,
the escaping of document text and file names, the options it works with,
and the page's script run in a headless browser."""

from __future__ import annotations

import importlib.metadata
import json
import os
import re
import shutil
import stat
import subprocess
import sys
from collections import Counter
from pathlib import Path

import html5lib
import pytest

import tarn

from rawpdf import TITLE, FILE_ID, RawPdf, minimal_pdf, xmp_packet

HOSTILE = "<script>alert(1)</script> & \"q\" 'a'"

CLEAN = minimal_pdf(declares="2b")
FAILING = minimal_pdf(header=b"%PDF-1.4\n", declares="2b") + b"junk\n"
BROKEN = b"not a pdf"
BOTH_DECLARED = minimal_pdf(packet=xmp_packet(
    TITLE + b"<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance><pdfuaid:part>1</pdfuaid:part>"))


def hostile_pdf() -> bytes:
    """Declares PDF/A-1b and has an Info object (5 0) whose Title differs from
    the XMP title: the failure message quotes the Info text."""
    packet = xmp_packet(TITLE + b"<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>")
    pdf = RawPdf()
    pdf.object(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    pdf.object(2, b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
    pdf.object(3, b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream" % (len(packet), packet))
    pdf.object(4, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
    pdf.object(5, b"<< /Title (%s) >>" % HOSTILE.encode())
    return pdf.xref(b"/Root 1 0 R /Info 5 0 R " + FILE_ID).startxref().bytes()


@pytest.fixture(scope="module")
def batch(tmp_path_factory) -> list[str]:
    """A compliant, a failing and a broken file, one whose name and whose
    Info title hold markup, and one that declares two profiles."""
    root = tmp_path_factory.mktemp("batch")
    # A slash cannot be in a file name, so the markup spans a folder and a file.
    folder, name = f"{HOSTILE}.pdf".split("/", 1)
    (root / folder).mkdir()
    contents = [
        (root / "a-clean.pdf", CLEAN),
        (root / "b-failing.pdf", FAILING),
        (root / "c-broken.pdf", BROKEN),
        (root / folder / name, hostile_pdf()),
        (root / "e-both.pdf", BOTH_DECLARED),
    ]
    for path, data in contents:
        path.write_bytes(data)
    paths = [str(path) for path, _ in contents]
    assert HOSTILE in paths[3]
    return paths


def command(*argv: str) -> subprocess.CompletedProcess:
    return subprocess.run(
        [sys.executable, "-m", "tarn", *argv], capture_output=True, text=True, check=False, timeout=300
    )


def outcome(path: str, profile: str | None, lazy: bool):
    function = tarn.is_pdf_compliant if lazy else tarn.validate_pdf
    try:
        return function(path, profile=profile)
    except Exception as error:
        return error


def expected_outcomes(paths: list[str], profile: str | None, lazy: bool) -> list[tuple[str, str | None, object]]:
    """(path, profile, outcome) per row, from the module called directly; a
    file declaring two profiles gets a row per profile when none is given."""
    rows = []
    for path in paths:
        if profile is None and path.endswith("both.pdf"):
            rows += [(path, each, outcome(path, each, lazy)) for each in ("2b", "ua1")]
        else:
            rows.append((path, profile, outcome(path, profile, lazy)))
    return rows


def verdict_of(result) -> str:
    if isinstance(result, Exception):
        return "error"
    compliant = result if isinstance(result, bool) else result.is_compliant
    return "compliant" if compliant else "not compliant"


def file_counts(rows) -> dict[str, int]:
    """Per file, the worse verdict of its rows, counted as the summary does."""
    worst: dict[str, str] = {}
    order = ["compliant", "not compliant", "error"]
    for path, _, result in rows:
        verdict = verdict_of(result)
        if path not in worst or order.index(verdict) > order.index(worst[path]):
            worst[path] = verdict
    counts = Counter(worst.values())
    return {"files": len(worst), "compliant": counts["compliant"],
            "not-compliant": counts["not compliant"], "errors": counts["error"]}


def object_text(failure) -> str:
    oid = failure.object_id
    return "" if oid is None else f"{oid.object_number} {oid.generation}"


def parse(page: str):
    """The page's tree; a markup error the parser reports fails the test."""
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    return parser.parse(page)


def text(element) -> str:
    return "".join(element.itertext())


def cells(row) -> list[str]:
    return [text(cell) for cell in row.findall("td")]


def summary_of(tree) -> dict[str, str]:
    return {stat.get("data-stat"): text(stat.find("dd")) for stat in tree.iter("div") if stat.get("data-stat")}


def file_rows(tree) -> list[list[str]]:
    table = tree.find(".//table[@id='files']")
    return [cells(row) for row in table.find("tbody").findall("tr")]


def report_sections(tree) -> dict[int, object]:
    return {int(article.get("data-index")): article for article in tree.iter("article")}


SCRIPT_TEXT = re.compile(r"<\s*/?\s*script", re.I)


def assert_self_contained(page: str, tree) -> None:
    # Only the page's own two script elements: the data and the code.
    scripts = list(tree.iter("script"))
    assert [(s.get("type"), s.get("id")) for s in scripts] == [("application/json", "tarn-data"), (None, None)]
    assert scripts[1].get("src") is None
    # Document text never appears as markup.
    assert len(SCRIPT_TEXT.findall(page)) == 4  # two openings, two closings
    assert "alert(1)</script>" not in page
    for element in tree.iter():
        assert element.get("src") is None, element.tag
        href = element.get("href")
        assert href is None or href.startswith("#"), href
        assert element.tag not in ("link", "img", "iframe", "object", "embed", "base")
    for style in tree.iter("style"):
        assert "@import" not in style.text and "url(" not in style.text


@pytest.mark.parametrize(
    "options",
    [[], ["--json"], ["--profile", "1b"], ["--jobs", "2", "--json"]],
    ids=lambda options: " ".join(options) or "text",
)
def test_the_page_shows_what_the_module_reports(batch, tmp_path, options):
    page_path = tmp_path / "report.html"
    with_page = command(*options, "--html", str(page_path), *batch)
    without = command(*options, *batch)
    # The page comes on top of the usual output, which does not change.
    assert with_page.returncode == without.returncode == 2
    assert with_page.stdout == without.stdout
    assert re.sub(r"\d+\.\d\d s", "", with_page.stderr) == re.sub(r"\d+\.\d\d s", "", without.stderr)

    profile = options[options.index("--profile") + 1] if "--profile" in options else None
    rows = expected_outcomes(batch, profile, lazy=False)
    page = page_path.read_text(encoding="utf-8")
    tree = parse(page)
    assert_self_contained(page, tree)

    summary = summary_of(tree)
    assert {key: int(summary[key]) for key in ("files", "compliant", "not-compliant", "errors")} == file_counts(rows)
    assert summary["version"] == importlib.metadata.version("tarn")
    assert re.fullmatch(r"\d+\.\d\d s", summary["elapsed"])
    # The same counts as the summary line on stderr.
    counted = re.search(r"tarn: (\d+) files, (\d+) compliant, (\d+) not compliant, (\d+) error", with_page.stderr)
    assert tuple(int(summary[key]) for key in ("files", "compliant", "not-compliant", "errors")) == tuple(
        map(int, counted.groups()))

    assert file_rows(tree) == [
        [
            path,
            result.profile.value if isinstance(result, tarn.ValidationReport) else (wanted or ""),
            verdict_of(result),
            *([str(result.rules.failed), str(result.checks.failed)]
              if isinstance(result, tarn.ValidationReport) else ["", ""]),
        ]
        for path, wanted, result in rows
    ]

    sections = report_sections(tree)
    with_details = {i for i, (_, _, r) in enumerate(rows) if isinstance(r, Exception) or r.failures}
    assert set(sections) == with_details
    for index, (path, _, result) in enumerate(rows):
        if index not in sections:
            continue
        article = sections[index]
        assert text(article.find(".//span[@class='path']")) == path
        if isinstance(result, Exception):
            assert text(article.find(".//span[@class='error-kind']")) == type(result).__name__
            assert text(article.find(".//span[@class='error-message']")) == str(result)
            continue
        assert [cells(row) for row in article.find(".//tbody").findall("tr")] == [
            [f.rule_id, f.message, object_text(f), f.category.value] for f in result.failures
        ]

    # The markup in the document's title is text in its failure message.
    hostile = next(r for p, _, r in rows if HOSTILE in p)
    quoted = [f.message for f in hostile.failures if HOSTILE.replace('"', '\\"') in f.message]
    assert quoted and any(object_text(f) == "5 0" for f in hostile.failures)
    assert any(quoted[0] in cells(row) for row in tree.iter("tr"))

    files_per_rule = Counter()
    failures_per_rule = Counter()
    for path, _, result in rows:
        if isinstance(result, tarn.ValidationReport):
            failures_per_rule.update(f.rule_id for f in result.failures)
            files_per_rule.update({f.rule_id for f in result.failures})
    rules = tree.find(".//table[@id='rules']")
    assert sorted(cells(row) for row in rules.find("tbody").findall("tr")) == sorted(
        [rule, str(files_per_rule[rule]), str(failures_per_rule[rule])] for rule in failures_per_rule
    )

    # The embedded data gives back the records, document text unchanged.
    data = json.loads(tree.find(".//script[@id='tarn-data']").text)
    assert [(r["path"], r["compliant"], r["error_message"]) for r in data["records"]] == [
        (path, None if isinstance(r, Exception) else r.is_compliant, str(r) if isinstance(r, Exception) else None)
        for path, _, r in rows
    ]
    assert any(f["message"] == quoted[0] for r in data["records"] for f in r["failures"] or ())


@pytest.mark.parametrize("options", [["--lazy"], ["--lazy", "--json", "--quiet"]], ids=" ".join)
def test_a_lazy_run_shows_verdicts_only(batch, tmp_path, options):
    page_path = tmp_path / "lazy.html"
    result = command(*options, "--html", str(page_path), *batch)
    assert result.returncode == 2
    if "--quiet" in options:
        assert (result.stdout, result.stderr) == ("", "")
    rows = expected_outcomes(batch, None, lazy=True)
    page = page_path.read_text(encoding="utf-8")
    tree = parse(page)
    assert_self_contained(page, tree)
    # A lazy run names no profile unless a file declares two.
    assert file_rows(tree) == [[path, wanted or "", verdict_of(r)] for path, wanted, r in rows]
    headers = [text(th) for th in tree.find(".//table[@id='files']/thead").iter("th")]
    assert headers == ["File", "Profile", "Verdict"]
    assert tree.find(".//table[@id='rules']") is None
    assert tree.find(".//table[@class='failures']") is None
    # The broken file still shows its error.
    [error] = [a for a in tree.iter("article")]
    assert text(error.find(".//span[@class='error-kind']")) == "ParseError"
    summary = summary_of(tree)
    assert {key: int(summary[key]) for key in ("files", "compliant", "not-compliant", "errors")} == file_counts(rows)


@pytest.mark.parametrize(
    "target, reason",
    [
        ("missing/report.html", "No such file or directory"),
        ("folder", "is a directory"),
        ("a-clean.pdf/report.html", "Not a directory"),
    ],
)
def test_an_unwritable_page_is_refused_before_validating(batch, tmp_path, target, reason):
    (tmp_path / "folder").mkdir()
    (tmp_path / "a-clean.pdf").write_bytes(CLEAN)
    before = sorted(os.listdir(tmp_path))
    for options in ([], ["--quiet"]):
        result = command(*options, "--json", "--html", str(tmp_path / target), *batch)
        # One line, and no file's line or summary: nothing was validated.
        assert result.returncode == 2 and result.stdout == ""
        assert result.stderr == f"tarn: cannot write the HTML report to {tmp_path / target}: {reason}\n"
    assert sorted(os.listdir(tmp_path)) == before


def test_the_page_replaces_a_file_whole(batch, tmp_path):
    page_path = tmp_path / "report.html"
    page_path.write_text("old")
    link = tmp_path / "latest.html"
    link.symlink_to(page_path.name)
    assert command("--html", str(link), *batch[:2]).returncode == 1
    # Written through the link, with the usual mode, and no temporary left.
    assert link.is_symlink() and sorted(os.listdir(tmp_path)) == ["latest.html", "report.html"]
    assert page_path.read_text(encoding="utf-8").startswith("<!DOCTYPE html>")
    mask = os.umask(0)
    os.umask(mask)
    assert stat.S_IMODE(page_path.stat().st_mode) == 0o666 & ~mask


def test_a_name_that_is_not_text_is_shown_with_replacements(tmp_path):
    # Python keeps an undecodable byte of a file name as a lone surrogate,
    # which UTF-8 cannot encode; a control character is a markup error.
    path = os.path.join(os.fsencode(tmp_path), b"bad\xff\x01name.pdf")
    with open(path, "wb") as stream:
        stream.write(FAILING)
    page_path = tmp_path / "report.html"
    result = subprocess.run(
        [sys.executable, "-m", "tarn", "--html", str(page_path), path], capture_output=True, check=False, timeout=300
    )
    assert result.returncode == 1, result.stderr
    tree = parse(page_path.read_text(encoding="utf-8"))
    assert [row[:3] for row in file_rows(tree)] == [[f"{tmp_path}/bad\ufffd\ufffdname.pdf", "2b", "not compliant"]]


def test_no_page_when_no_file_is_found(tmp_path):
    # The run ends before any result, so there is nothing to show.
    page_path = tmp_path / "report.html"
    result = command("--html", str(page_path), str(tmp_path))
    assert result.returncode == 2 and "no PDF files" in result.stderr
    assert os.listdir(tmp_path) == []


# The page in a real browser: Debian's chromium, headless.

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")

# What chromium logs for a page's uncaught exception or console message.
CONSOLE_LINE = re.compile(r":CONSOLE[:(]|Uncaught")

# Run after the page's own script: sorts and filters through the controls a
# reader uses, and leaves what the rows showed in an attribute.
EXERCISE = """<script>
(function () {
  function visible() {
    return Array.prototype.filter.call(document.querySelectorAll("#files tbody tr"), function (row) {
      return !row.hidden;
    }).map(function (row) { return Number(row.getAttribute("data-index")); });
  }
  var result = {};
  var headers = document.querySelectorAll("#files thead th");
  headers[3].click();
  result.rulesAscending = visible();
  headers[3].click();
  result.rulesDescending = visible();
  headers[0].click();
  result.byName = visible();
  var filter = document.getElementById("filter");
  filter.value = "ALERT(1)";
  filter.dispatchEvent(new Event("input"));
  result.filtered = visible();
  result.shown = document.getElementById("shown-count").textContent;
  filter.value = "";
  filter.dispatchEvent(new Event("input"));
  var verdict = document.getElementById("verdict-filter");
  verdict.value = "error";
  verdict.dispatchEvent(new Event("change"));
  result.errors = visible();
  result.hiddenReports = Array.prototype.filter.call(document.querySelectorAll("article"), function (a) {
    return a.hidden;
  }).length;
  document.querySelector("#rules button.rule-filter").click();
  result.ruleButton = [document.getElementById("filter").value, visible()];
  document.body.setAttribute("data-exercised", JSON.stringify(result));
})();
</script>
"""


def in_browser(page: Path, profile_dir: Path) -> tuple[str, list[str]]:
    """The DOM after the page's scripts ran, and the console lines logged."""
    result = subprocess.run(
        [
            CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-extensions", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--enable-logging=stderr", "--v=0", f"--user-data-dir={profile_dir}",
            "--dump-dom", page.as_uri(),
        ],
        capture_output=True, text=True, timeout=120, check=False,
        env={**os.environ, "HOME": str(profile_dir)},
    )
    assert result.returncode == 0, result.stderr
    return result.stdout, [line for line in result.stderr.splitlines() if CONSOLE_LINE.search(line)]


@pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed (scripts/bootstrap installs it)")
def test_the_script_runs_in_a_browser(batch, tmp_path):
    page_path = tmp_path / "report.html"
    command("--html", str(page_path), *batch)
    page = page_path.read_text(encoding="utf-8")
    exercised = tmp_path / "exercised.html"
    exercised.write_text(page.replace("</body>", EXERCISE + "</body>"), encoding="utf-8")

    dom, console = in_browser(exercised, tmp_path / "profile")
    assert console == []
    body = html5lib.parse(dom, namespaceHTMLElements=False).find("body")
    assert body.get("data-ready") == "1"
    got = json.loads(body.get("data-exercised"))

    rows = expected_outcomes(batch, None, lazy=False)
    failed = [r.rules.failed if isinstance(r, tarn.ValidationReport) else -1 for _, _, r in rows]
    ascending = sorted(range(len(rows)), key=lambda i: failed[i])
    assert got["rulesAscending"] == ascending
    assert got["rulesDescending"] == sorted(range(len(rows)), key=lambda i: -failed[i])
    assert got["byName"] == sorted(range(len(rows)), key=lambda i: rows[i][0].lower())
    # The filter finds the hostile file by its name and message, ignoring case.
    hostile = [i for i, (path, _, _) in enumerate(rows) if HOSTILE in path]
    assert got["filtered"] == hostile and got["shown"] == "1"
    assert got["errors"] == [i for i, (_, _, r) in enumerate(rows) if isinstance(r, Exception)]
    # Details of the rows filtered out are hidden with them.
    assert got["hiddenReports"] == len(list(html5lib.parse(page, namespaceHTMLElements=False).iter("article"))) - 1
    rule, shown = got["ruleButton"]
    assert shown == [i for i, (_, _, r) in enumerate(rows)
                     if isinstance(r, tarn.ValidationReport) and rule in {f.rule_id for f in r.failures}]


@pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed (scripts/bootstrap installs it)")
@pytest.mark.parametrize(
    "script",
    ["<script>notDefinedAnywhere();</script>", "<script>console.error('broken');</script>"],
)
def test_the_browser_check_sees_script_errors(tmp_path, script):
    # The console check above means something only if it catches these.
    page = tmp_path / "broken.html"
    page.write_text(f"<!DOCTYPE html><html><head><title>t</title></head><body>{script}</body></html>")
    _, console = in_browser(page, tmp_path / "profile")
    assert len(console) == 1
