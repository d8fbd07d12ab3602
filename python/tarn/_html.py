"""The HTML report of a batch: one self-contained page (inline style and
script, nothing fetched) with the summary, the files, their failures or
errors, and the rules with how many files fail each.

Every text that comes from a document or a path is escaped where it is put:
messages quote document values and file names may hold any character. The
records are also embedded for the page's script as JSON inside a script
element, with the characters that could end that element escaped.
"""

from __future__ import annotations

import errno
import html
import json
import os
import re
import tempfile
from collections.abc import Sequence
from dataclasses import dataclass
from typing import Any

from tarn._records import Record

COMPLIANT = "compliant"
NOT_COMPLIANT = "not compliant"
ERROR = "error"

# C0 and C1 controls other than tab, line feed and carriage return are parse
# errors in HTML; a path may hold them, the page shows a replacement.
_CONTROLS = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]")


@dataclass(frozen=True)
class Summary:
    files: int
    compliant: int
    not_compliant: int
    errors: int
    seconds: float
    version: str
    lazy: bool = False
    profile: str | None = None


def verdict(record: Record) -> str:
    if record["error_kind"] is not None:
        return ERROR
    return COMPLIANT if record["compliant"] else NOT_COMPLIANT


def clean(text: str) -> str:
    """Text that encodes as UTF-8 and parses as HTML text: undecodable file
    name bytes (kept by Python as lone surrogates) and control characters
    become U+FFFD."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        try:
            text = text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
        except UnicodeEncodeError:  # surrogates that are not escaped bytes
            text = text.encode("utf-16", "surrogatepass").decode("utf-16", "replace")
    return _CONTROLS.sub("\ufffd", text)


def _e(value: object) -> str:
    return html.escape(clean(str(value)), quote=True)


def script_json(value: object) -> str:
    """JSON for a script element's content: no "<", ">" or "&" appears
    literally, so no text inside can close the element or open a comment."""
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    return text.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026")


def _cleaned(value: Any) -> Any:
    if isinstance(value, str):
        return clean(value)
    if isinstance(value, dict):
        return {key: _cleaned(item) for key, item in value.items()}
    if isinstance(value, list):
        return [_cleaned(item) for item in value]
    return value


def object_text(object_id: dict[str, int] | None) -> str:
    if object_id is None:
        return ""
    return f"{object_id['object_number']} {object_id['generation']}"


def rule_counts(records: Sequence[Record]) -> list[tuple[str, int, int]]:
    """(rule, files failing it, failures) for every rule failed, most files
    first. A file validated under two profiles counts once per rule."""
    files: dict[str, set[str]] = {}
    occurrences: dict[str, int] = {}
    for record in records:
        for failure in record["failures"] or ():
            files.setdefault(failure["rule"], set()).add(record["path"])
            occurrences[failure["rule"]] = occurrences.get(failure["rule"], 0) + 1
    return sorted(
        ((rule, len(paths), occurrences[rule]) for rule, paths in files.items()),
        key=lambda row: (-row[1], row[0]),
    )


def render(records: Sequence[Record], summary: Summary) -> str:
    """The page for ``records`` (one per file and profile, in batch order)."""
    out: list[str] = []
    w = out.append
    title = f"tarn report: {summary.files} file{'' if summary.files == 1 else 's'}"
    w("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n")
    w('<meta name="viewport" content="width=device-width, initial-scale=1">\n')
    w(f"<title>{_e(title)}</title>\n<style>{_STYLE}</style>\n</head>\n")
    w('<body data-ready="0">\n<header>\n<h1>tarn report</h1>\n')
    mode = "lazy (verdicts only)" if summary.lazy else "exhaustive"
    profile = summary.profile if summary.profile is not None else "as each document declares"
    w(f'<p class="meta">Profile: <span id="requested-profile">{_e(profile)}</span>'
      f' · Run: <span id="mode">{_e(mode)}</span></p>\n</header>\n')
    _summary(w, summary)
    _files(w, records, summary.lazy)
    _reports(w, records)
    if not summary.lazy:
        _rules(w, records)
    data = {"lazy": summary.lazy, "records": _cleaned(list(records))}
    w(f'<script type="application/json" id="tarn-data">{script_json(data)}</script>\n')
    w(f"<script>{_SCRIPT}</script>\n</body>\n</html>\n")
    return "".join(out)


def _summary(w, summary: Summary) -> None:
    stats = [
        ("files", "Files", str(summary.files)),
        ("compliant", "Compliant", str(summary.compliant)),
        ("not-compliant", "Not compliant", str(summary.not_compliant)),
        ("errors", "Errors", str(summary.errors)),
        ("elapsed", "Elapsed", f"{summary.seconds:.2f} s"),
        ("version", "tarn", summary.version),
    ]
    w('<section id="summary" aria-label="Summary">\n<dl>\n')
    for key, label, value in stats:
        w(f'<div class="stat" data-stat="{key}"><dt>{_e(label)}</dt><dd>{_e(value)}</dd></div>\n')
    w("</dl>\n</section>\n")


def _files(w, records: Sequence[Record], lazy: bool) -> None:
    w('<section id="files-section">\n<h2>Files</h2>\n<div class="controls">\n')
    w('<label>Filter <input type="search" id="filter" placeholder="file, profile, rule or message"'
      ' autocomplete="off"></label>\n<label>Verdict <select id="verdict-filter">'
      '<option value="">all</option>')
    for value in (COMPLIANT, NOT_COMPLIANT, ERROR):
        w(f'<option value="{_e(value)}">{_e(value)}</option>')
    w(f'</select></label>\n<span class="shown"><span id="shown-count">{len(records)}</span>'
      f" of {len(records)} shown</span>\n</div>\n")
    w('<table id="files" class="sortable">\n<thead><tr><th data-type="text">File</th>'
      '<th data-type="text">Profile</th><th data-type="text">Verdict</th>')
    if not lazy:
        w('<th data-type="number">Rules failed</th><th data-type="number">Checks failed</th>')
    w("</tr></thead>\n<tbody>\n")
    for index, record in enumerate(records):
        outcome = verdict(record)
        has_details = bool(record["failures"]) or outcome == ERROR
        name = _e(record["path"])
        link = f'<a href="#report-{index}">{name}</a>' if has_details else name
        w(f'<tr data-index="{index}" data-verdict="{_e(outcome)}">'
          f'<td class="path">{link}</td><td class="profile">{_e(record["profile"] or "")}</td>'
          f'<td class="verdict"><span class="badge {_css(outcome)}">{_e(outcome)}</span></td>')
        if not lazy:
            for key in ("rules_failed", "checks_failed"):
                value = record[key]
                w(f'<td class="number">{"" if value is None else _e(value)}</td>')
        w("</tr>\n")
    w("</tbody>\n</table>\n</section>\n")


def _reports(w, records: Sequence[Record]) -> None:
    w('<section id="reports">\n<h2>Failures and errors</h2>\n')
    shown = 0
    for index, record in enumerate(records):
        outcome = verdict(record)
        if outcome != ERROR and not record["failures"]:
            continue
        shown += 1
        profile = record["profile"]
        w(f'<article class="report {_css(outcome)}" id="report-{index}" data-index="{index}">\n'
          f'<h3><span class="path">{_e(record["path"])}</span>'
          + (f' <span class="profile">{_e(profile)}</span>' if profile else "")
          + "</h3>\n")
        if outcome == ERROR:
            w(f'<p class="error"><span class="error-kind">{_e(record["error_kind"])}</span>: '
              f'<span class="error-message">{_e(record["error_message"])}</span></p>\n')
        else:
            w('<table class="failures">\n<thead><tr><th>Rule</th><th>Message</th><th>Object</th>'
              "<th>Category</th></tr></thead>\n<tbody>\n")
            for failure in record["failures"]:
                w(f'<tr><td class="rule">{_e(failure["rule"])}</td>'
                  f'<td class="message">{_e(failure["message"])}</td>'
                  f'<td class="object">{_e(object_text(failure["object_id"]))}</td>'
                  f'<td class="category">{_e(failure["category"])}</td></tr>\n')
            w("</tbody>\n</table>\n")
        w("</article>\n")
    if not shown:
        w('<p class="none">No failures and no errors.</p>\n')
    w("</section>\n")


def _rules(w, records: Sequence[Record]) -> None:
    rows = rule_counts(records)
    w('<section id="rules-section">\n<h2>Rules</h2>\n')
    if not rows:
        w('<p class="none">No rule failed.</p>\n</section>\n')
        return
    w('<table id="rules" class="sortable">\n<thead><tr><th data-type="text">Rule</th>'
      '<th data-type="number" aria-sort="descending">Files failing</th>'
      '<th data-type="number">Failures</th></tr></thead>\n<tbody>\n')
    for rule, files, failures in rows:
        w(f'<tr><td class="rule"><button type="button" class="rule-filter" data-rule="{_e(rule)}"'
          f' title="Show the files failing this rule">{_e(rule)}</button></td>'
          f'<td class="number">{files}</td><td class="number">{failures}</td></tr>\n')
    w("</tbody>\n</table>\n</section>\n")


def _css(verdict_text: str) -> str:
    return verdict_text.replace(" ", "-")


def check_writable(path: str) -> str | None:
    """Why the report cannot be written to ``path``, or None when it can: the
    batch should not run for an hour and then fail to write its result."""
    target = os.path.realpath(path)
    if os.path.isdir(target):
        return "is a directory"
    if os.path.exists(target) and not os.path.isfile(target):
        # A device or a pipe is written in place.
        return None if os.access(target, os.W_OK) else os.strerror(errno.EACCES)
    folder = os.path.dirname(target)
    try:
        descriptor, probe = tempfile.mkstemp(dir=folder, prefix=f".{os.path.basename(target)}.", suffix=".tmp")
    except OSError as error:
        return error.strerror or str(error)
    os.close(descriptor)
    os.unlink(probe)
    return None


def write(path: str, text: str) -> None:
    """Write ``text`` to ``path`` whole or not at all: through a temporary
    file beside it that is renamed over it, so a run killed while writing
    leaves the previous file (or none), never half a page."""
    target = os.path.realpath(path)
    if os.path.exists(target) and not os.path.isfile(target) and not os.path.isdir(target):
        with open(target, "w", encoding="utf-8") as stream:
            stream.write(text)
        return
    descriptor, temporary = tempfile.mkstemp(
        dir=os.path.dirname(target), prefix=f".{os.path.basename(target)}.", suffix=".tmp"
    )
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8", newline="\n") as stream:
            stream.write(text)
            stream.flush()
            os.fsync(stream.fileno())
        # mkstemp makes the file private; a report gets the usual mode.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


_STYLE = """
:root { color-scheme: light dark; --ok: #1a7f37; --bad: #b35900; --err: #c62828; --line: #8884; }
body { font: 14px/1.45 system-ui, sans-serif; margin: 0 auto; padding: 1em 2em; max-width: 90em; }
h1 { margin: 0 0 .2em; font-size: 1.6em; }
h2 { margin-top: 1.6em; font-size: 1.25em; }
h3 { font-size: 1em; margin: 1.2em 0 .4em; word-break: break-all; }
.meta { color: #888; margin: 0; }
#summary dl { display: flex; flex-wrap: wrap; gap: .6em; margin: 1em 0; }
.stat { border: 1px solid var(--line); border-radius: 6px; padding: .4em .9em; min-width: 7em; }
.stat dt { font-size: .8em; color: #888; }
.stat dd { margin: 0; font-size: 1.3em; font-weight: 600; }
.stat[data-stat="compliant"] dd { color: var(--ok); }
.stat[data-stat="not-compliant"] dd { color: var(--bad); }
.stat[data-stat="errors"] dd { color: var(--err); }
.controls { display: flex; flex-wrap: wrap; gap: 1em; align-items: center; margin: .5em 0; }
#filter { width: 24em; max-width: 70vw; }
table { border-collapse: collapse; width: 100%; }
th, td { border-bottom: 1px solid var(--line); padding: .25em .6em; text-align: left; vertical-align: top; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
td.path, td.message { word-break: break-word; }
td.rule, td.object { white-space: nowrap; font-family: ui-monospace, monospace; }
table.sortable th { cursor: pointer; user-select: none; white-space: nowrap; }
table.sortable th::after { content: " \\2195"; opacity: .35; }
table.sortable th[aria-sort="ascending"]::after { content: " \\2191"; opacity: 1; }
table.sortable th[aria-sort="descending"]::after { content: " \\2193"; opacity: 1; }
.badge { border-radius: 4px; padding: 0 .4em; white-space: nowrap; color: #fff; }
.badge.compliant { background: var(--ok); }
.badge.not-compliant { background: var(--bad); }
.badge.error { background: var(--err); }
.error-kind { font-weight: 600; color: var(--err); }
.profile { color: #888; font-weight: normal; }
button.rule-filter { font: inherit; background: none; border: none; padding: 0; color: inherit;
  text-decoration: underline dotted; cursor: pointer; }
[hidden] { display: none !important; }
"""

_SCRIPT = """
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("tarn-data").textContent);
  var filter = document.getElementById("filter");
  var verdictFilter = document.getElementById("verdict-filter");
  var shownCount = document.getElementById("shown-count");
  var filesTable = document.getElementById("files");
  var rows = Array.prototype.slice.call(filesTable.tBodies[0].rows);
  var collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

  // What the text filter looks in: the path, profile and verdict, and the
  // rule ids and messages of the failures or the error.
  var haystacks = data.records.map(function (record) {
    var parts = [record.path, record.profile || ""];
    (record.failures || []).forEach(function (failure) {
      parts.push(failure.rule, failure.message);
    });
    if (record.error_kind) parts.push(record.error_kind, record.error_message);
    return parts.join("\\n").toLowerCase();
  });

  function applyFilter() {
    var needle = filter.value.trim().toLowerCase();
    var wanted = verdictFilter.value;
    var shown = 0;
    rows.forEach(function (row) {
      var index = Number(row.getAttribute("data-index"));
      var visible = (!wanted || row.getAttribute("data-verdict") === wanted) &&
        (!needle || haystacks[index].indexOf(needle) !== -1);
      row.hidden = !visible;
      var details = document.getElementById("report-" + index);
      if (details) details.hidden = !visible;
      if (visible) shown += 1;
    });
    shownCount.textContent = String(shown);
  }

  function sortKey(cell, numeric) {
    var text = cell.textContent.trim();
    if (!numeric) return text;
    // Empty cells (no count) sort below every count.
    return text === "" ? -1 : Number(text);
  }

  function makeSortable(table) {
    var headers = table.tHead.rows[0].cells;
    var body = table.tBodies[0];
    // Rows that sort equal keep the order the page was written in.
    var original = new Map();
    Array.prototype.forEach.call(body.rows, function (row, position) { original.set(row, position); });
    Array.prototype.forEach.call(headers, function (header, column) {
      header.tabIndex = 0;
      function sort() {
        var ascending = header.getAttribute("aria-sort") !== "ascending";
        Array.prototype.forEach.call(headers, function (other) { other.removeAttribute("aria-sort"); });
        header.setAttribute("aria-sort", ascending ? "ascending" : "descending");
        var numeric = header.getAttribute("data-type") === "number";
        var sorted = Array.prototype.slice.call(body.rows).map(function (row) {
          return { row: row, key: sortKey(row.cells[column], numeric), position: original.get(row) };
        });
        sorted.sort(function (a, b) {
          var order = numeric ? a.key - b.key : collator.compare(a.key, b.key);
          if (!ascending) order = -order;
          return order || a.position - b.position;
        });
        sorted.forEach(function (item) { body.appendChild(item.row); });
      }
      header.addEventListener("click", sort);
      header.addEventListener("keydown", function (event) {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          sort();
        }
      });
    });
  }

  Array.prototype.forEach.call(document.querySelectorAll("table.sortable"), makeSortable);
  filter.addEventListener("input", applyFilter);
  verdictFilter.addEventListener("change", applyFilter);
  Array.prototype.forEach.call(document.querySelectorAll("button.rule-filter"), function (button) {
    button.addEventListener("click", function () {
      filter.value = button.getAttribute("data-rule");
      verdictFilter.value = "";
      applyFilter();
      filesTable.scrollIntoView();
    });
  });
  applyFilter();
  document.body.setAttribute("data-ready", "1");
})();
"""
