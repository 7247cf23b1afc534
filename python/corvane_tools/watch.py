"""``corvane watch``: verdicts of rules on a trace while it is written.

The trace (CSV or JSON Lines, as ``check`` reads them, from a file or standard input) is read as
it arrives, line by line, and fed to a `Monitor`. Each verdict change is printed and flushed at
once; at the end of the input the final table follows, as ``check`` prints it.

Steps go to the monitor in chunks. A chunk ends when `CHUNK` steps have arrived or when the input
has nothing more to give at the moment, whichever comes first. A trace read from a file at full
speed therefore goes in large chunks, where a chunk costs little per step; a trace written live
goes step by step as it comes, so a verdict is printed as soon as the line of its deciding step
has been read (a few milliseconds later), and never later than the chunk holding that step.
"""

from __future__ import annotations

import os
import select
import stat
import sys
import time
from collections.abc import Callable, Iterator
from typing import Any, TextIO, TypeAlias

from .check import RuleResult, ScenarioResult
from .errors import InputError
from .files import decode_error
from .knowledge import Facts
from .monitor import Monitor, VerdictChange, check_next_step
from .output import ResultWriter, json_record
from .rules import Rule
from .scenarios import scenario_format
from .trace import _check_width, _csv_cells, _csv_columns, _csv_facts, _csv_step, jsonl_record

CHUNK = 4096
"""The most steps fed to the monitor at once (see the module description)."""

_IDLE = None
"""Yielded by `lines` when the input has no complete line ready."""

FOLLOW_POLL = 0.1
"""Seconds between looks at a followed file that has stopped growing."""


def lines(fd: int, *, follow: bool = False) -> Iterator[bytes | None]:
    """The lines of a file or pipe as they come (without their line feed), and `_IDLE` whenever
    no complete line is ready. At the end of the input a last line without line feed is given
    too; with `follow` a regular file is watched for more instead, until interrupted."""
    pending = b""
    regular = stat.S_ISREG(os.fstat(fd).st_mode)
    while True:
        if not select.select([fd], [], [], 0)[0]:
            yield _IDLE
        data = os.read(fd, 1 << 16)
        if not data:
            if follow and regular:
                yield _IDLE
                time.sleep(FOLLOW_POLL)
                continue
            if pending:
                yield pending
            return
        *complete, pending = (pending + data).split(b"\n")
        yield from complete


LineReader: TypeAlias = Callable[[str, int], "tuple[int, Facts] | None"]
"""Reads one line of a trace (its text and line number): its step and facts, or None for a line
that states no step."""


def _csv_reader(header: str, source: str, line: int) -> LineReader:
    """Rows of a CSV trace after its header."""
    names = [cell.strip() for cell in _csv_cells(header, source, line)]
    step_column, columns = _csv_columns(names, source, line)
    shared: dict[tuple[str, ...], Facts] = {}

    def read(text: str, line: int) -> tuple[int, Facts] | None:
        if not text.strip():
            return None
        cells = _csv_cells(text, source, line)
        _check_width(len(cells), len(names), source, line)
        step = _csv_step(cells.pop(step_column), source, line)
        key = tuple(cells)
        facts = shared.get(key)
        if facts is None:
            facts = shared[key] = _csv_facts(cells, columns, source, line)
        return step, facts

    return read


def _jsonl_reader(first: str, source: str, line: int) -> LineReader:
    shared: dict[tuple[tuple[str, Any], ...], Facts] = {}
    checked: set[str] = set()
    return lambda text, number: jsonl_record(text, source, number, shared, checked)


# The line-based trace formats watch reads: each makes its reader from the first line that is not
# blank, and says whether that line is a header (read) or already a step (given to the reader).
LINE_FORMATS: dict[str, tuple[Callable[[str, str, int], LineReader], bool]] = {
    "csv": (_csv_reader, True),
    "jsonl": (_jsonl_reader, False),
}


def records(raw: Iterator[bytes | None], source: str,
            format_name: str | None) -> Iterator[tuple[int, Facts, int] | None]:
    """(step, facts, line) of every trace line, in input order, and None whenever the input has
    nothing ready. The format is `format_name`, or for a nameless input the look of its first
    line: JSON Lines when it starts with ``{``, CSV otherwise."""
    read: LineReader | None = None
    number = 0
    for data in raw:
        if data is _IDLE:
            yield None
            continue
        number += 1
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            raise decode_error(source, number) from None
        if read is None:
            text = text.removeprefix("\ufeff")
            if not text.strip() and format_name != "csv":
                continue
            if format_name is None:
                format_name = "jsonl" if text.lstrip().startswith("{") else "csv"
            make, header = LINE_FORMATS[format_name]
            read = make(text, source, number)
            if header:
                continue
        record = read(text, number)
        if record is not None:
            yield record[0], record[1], number


def _stream_format(source: str, override: str | None) -> str | None:
    if source == "-" and override is None:
        return None
    found = scenario_format(source, override)
    if found not in LINE_FORMATS:
        raise InputError("watch reads traces (CSV or JSON Lines); a JSON knowledge file has no "
                         "order of steps: check it with 'corvane check'", source=source)
    return found


class _Printer:
    """Verdict changes as lines of text or JSON, each flushed, and the final table."""

    def __init__(self, out: TextIO, output_format: str, scenario: str,
                 rules: tuple[Rule, ...]) -> None:
        self.out = out
        self.format = output_format
        self.scenario = scenario
        self.rules = rules

    def change(self, change: VerdictChange) -> None:
        if self.format == "json":
            result = RuleResult(change.rule, change.verdict, step=change.step)
            line = json_record(self.scenario, result, ("scenario", "rule", "verdict", "step"))
        else:
            line = f"step {change.step}: {change.rule}: {change.verdict}"
        self.out.write(line + "\n")
        self.out.flush()

    def table(self, result: ScenarioResult) -> None:
        if self.format == "json":
            # One line, so that the whole output stays JSON Lines: objects for the changes, then
            # the array of check's records.
            columns = ("scenario", "rule", "verdict", "step")
            rows = ", ".join(json_record(result.scenario, rule, columns)
                             for rule in result.results)
            self.out.write(f"[{rows}]\n")
            self.out.flush()
            return
        self.out.write("\n")
        writer = ResultWriter(self.out, "text", scenarios=[result.scenario],
                              rules=[rule.name for rule in self.rules], show_augmented=False)
        writer.write(result)
        writer.close()


def watch(rules: tuple[Rule, ...], source: str, *, out: TextIO, output_format: str = "text",
          scenario_format_name: str | None = None, follow: bool = False,
          chunk: int = CHUNK) -> int:
    """Run ``corvane watch``: print verdict changes as the trace at `source` (a path, or ``-``
    for standard input) arrives and the final table at its end. Returns the exit status: 1 when
    a rule is violated, 0 otherwise, 130 when interrupted (after the table so far)."""
    format_name = _stream_format(source, scenario_format_name)
    monitor = Monitor(rules)
    printer = _Printer(out, output_format, source, rules)
    for state in monitor.states():
        if state.step is not None:
            printer.change(VerdictChange(state.rule, state.verdict, state.step))
    try:
        _follow(monitor, printer, source, format_name, follow, chunk)
        status = 0
    except KeyboardInterrupt:
        status = 130
    result = ScenarioResult(source, tuple(RuleResult(state.rule, state.verdict, step=state.step)
                                          for state in monitor.states()))
    printer.table(result)
    return status or (1 if result.violated else 0)


def _follow(monitor: Monitor, printer: _Printer, source: str, format_name: str | None,
            follow: bool, chunk: int) -> None:
    if source == "-":
        fd, close = sys.stdin.fileno(), False
    else:
        try:
            fd, close = os.open(source, os.O_RDONLY), True
        except OSError as error:
            raise InputError(f"cannot read the file: {error.strerror or error}",
                             source=source) from None
    batch: list[tuple[int, Facts]] = []

    def feed() -> None:
        items = batch[:]
        batch.clear()
        for change in monitor.feed_many(items):
            printer.change(change)

    last = monitor.last_step
    bad_line: InputError | None = None
    try:
        for record in records(lines(fd, follow=follow), source, format_name):
            if record is None:
                if batch:
                    feed()
                continue
            step, facts, line = record
            try:
                check_next_step(step, last)
            except InputError as error:
                error.source, error.line = source, line
                raise
            last = step
            batch.append((step, facts))
            if len(batch) >= chunk:
                feed()
    except InputError as error:
        bad_line = error
    except OSError as error:
        bad_line = InputError(f"cannot read the file: {error.strerror or error}", source=source)
    finally:
        if close:
            os.close(fd)
    # What was read before a bad line is sound: its verdicts come before the error.
    feed()
    if bad_line is not None:
        raise bad_line
