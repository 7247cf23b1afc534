"""``corvane watch``: verdicts of rules on a trace while it is written.

A trace or table of signals in CSV or JSON Lines (from a file or standard input) is read as it
arrives, line by line; Parquet, Arrow IPC and MCAP files, which cannot be read while they are
written, a batch of rows or messages at a time. Either way it is read as ``check`` reads it and
fed to a `Monitor`; timestamps are resampled as samples come (`SampleHold`). Each verdict change
is printed and flushed at once; at the end of the input the final table follows, as ``check``
prints it. Ctrl-C, SIGTERM and SIGHUP print the table so far and then let the interruption end
the command.

Steps go to the monitor in chunks. A chunk ends when `CHUNK` steps have arrived or when the input
has nothing more to give at the moment, whichever comes first. A trace read from a file at full
speed therefore goes in large chunks, where a chunk costs little per step; a trace written live
goes step by step as it comes, so a verdict is printed as soon as the line of its deciding step
has been read (a few milliseconds later), and never later than the chunk holding that step.

What the trace states of the rules' propositions is known only at its end, since any step may
state a proposition for the first time: the warnings about propositions that the trace never
states or that no rule uses, and ``--strict``, apply when the input ends.
"""

from __future__ import annotations

import os
import select
import stat
import time
from collections.abc import Iterable, Iterator
from typing import TextIO

from .check import RuleResult, ScenarioResult, coverage
from .errors import InputError, Stopped, cut_short
from .files import STDIN, cannot_read, decoded_line, descriptor, source_name
from .knowledge import Facts, Knowledge, stated_propositions
from .monitor import Monitor, VerdictChange, check_next_step
from .output import ResultWriter, json_record
from .rules import Rule
from .scenarios import JSONL_SIGNALS, scenario_format
from .signals import Signals, Timing
from .trace import Record, Rows, csv_records, jsonl_records

CHUNK = 16384
"""The most steps fed to the monitor at once (see the module description)."""

_IDLE = None
"""Yielded by `lines` when the input has no complete line ready."""

FOLLOW_POLL = 0.1
"""Seconds between looks at a followed file that has stopped growing."""


def lines(fd: int, source: str, *, follow: bool = False) -> Iterator[bytes | None]:
    """The lines of a file or pipe as they come (without their line feed), and `_IDLE` whenever
    no complete line is ready. At the end of the input a last line without line feed is given
    too; with `follow` a regular file is watched for more instead, until interrupted."""
    pending = b""
    try:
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
    except OSError as error:
        raise cannot_read(source, error) from None


# The line-based trace formats watch reads, by name.
LINE_FORMATS: dict[str, Rows] = {"csv": csv_records, "jsonl": jsonl_records}


def signal_csv_records(signals: Signals, timing: Timing) -> Rows:
    """The reader of a CSV table of signals, read with the definitions and aliases of `signals`
    and the steps of `timing` as ``check`` reads it, one chunk of lines at a time (see `Rows`):
    the lines up to a None, or `CHUNK` lines. A column keeps the kind the first chunk where it
    has a value gives it. A step's record comes once the step is final (see `SampleHold`), without a line: the
    reader itself names the line of a row out of order."""
    from .columns import SampleHold, TableReading
    from .csv_table import CsvTable

    def records(source: str, header: str, header_line: int,
                lines: Iterable[tuple[int, str] | None]) -> Iterator[Record]:
        chunk: list[str] = []
        first = 0
        table: CsvTable | None = None
        reading: TableReading | None = None
        held: SampleHold | None = None

        def knowledge() -> Iterator[Record]:
            nonlocal table, reading, held
            padding = "\n" * (first - header_line - 1) if chunk else ""
            text = header + "\n" + padding + "\n".join(chunk)
            chunk.clear()
            if table is None:
                table = CsvTable(source, text=text, offset=header_line - 1)
                reading = TableReading(table, signals, timing)
                held = SampleHold(reading)
            else:
                assert reading is not None and held is not None
                table = table.part(text, header_line - 1)
                if table.unread:
                    # A column whose values were all missing so far may be a proposition.
                    reading = TableReading(table, signals, timing)
                    held.replan(reading)
                else:
                    reading.table = table
            assert held is not None
            for first_row, times, _, columns in reading.batches():
                yield from _records(held.add(first_row, times, columns))

        for item in lines:
            if item is None:
                if chunk:
                    yield from knowledge()
                yield None
                continue
            line, text = item
            if not chunk:
                first = line
            chunk.append(text.rstrip("\r\n"))
            if len(chunk) >= CHUNK:
                yield from knowledge()
        if chunk or table is None:
            yield from knowledge()
        assert held is not None
        yield from _records(held.finish())

    return records


def _records(knowledge: Knowledge) -> Iterator[Record]:
    for step, facts in knowledge.items():
        yield step, facts, None


def table_records(source: str, format_name: str, signals: Signals,
                  timing: Timing) -> Iterator[Record]:
    """The records of a Parquet file, an Arrow IPC file or stream or an MCAP bag, batch by
    batch (of rows, or of messages), with a None after each batch."""
    if format_name == "mcap":
        from .mcap_bag import stream_mcap_knowledge

        batches = stream_mcap_knowledge(source, signals, timing)
    else:
        from .columns import TableReading, stream_knowledge
        from .scenarios import table_of

        table = table_of(source, format_name)
        assert table is not None
        batches = stream_knowledge(TableReading(table, signals, timing))
    for knowledge in batches:
        yield from _records(knowledge)
        yield None


def _numbered(raw: Iterator[bytes | None], source: str) -> Iterator[tuple[int, str] | None]:
    """The lines as (number from 1, text), and None whenever the input has nothing ready."""
    number = 0
    for data in raw:
        if data is _IDLE:
            yield None
        else:
            number += 1
            yield number, decoded_line(data, number, source)


def records(raw: Iterator[bytes | None], source: str, format_name: str | None,
            signals: Signals = Signals(), timing: Timing = Timing()) -> Iterator[Record]:
    """(step, facts, line) of every trace line, in input order, and None whenever the input has
    nothing ready. The format is `format_name`, or for a nameless input the look of its first
    line: JSON Lines when it starts with ``{``, CSV otherwise (a CSV header starts with a name)."""
    lines = _numbered(raw, source)
    for item in lines:
        if item is None:
            yield None
        elif item[1].strip():
            if format_name is None:
                format_name = "jsonl" if item[1].lstrip().startswith("{") else "csv"
            read = LINE_FORMATS[format_name]
            if signals or timing.timestamped:
                if format_name != "csv":
                    raise InputError(JSONL_SIGNALS, source=source)
                read = signal_csv_records(signals, timing)
            yield from read(source, item[1], item[0], lines)
            return


# The formats watch reads whole tables of, batch by batch, and why it cannot follow them.
TABLE_FORMATS = {
    "parquet": "a Parquet file is readable only once it is complete (its index is at its end)",
    "arrow": "an Arrow IPC reader takes the end of what is written so far for the table's end",
    "mcap": "an MCAP bag is readable only once it is complete (it ends with its magic bytes)",
}


def _stream_format(source: str, override: str | None, signals: Signals, timing: Timing,
                   follow: bool) -> str | None:
    """The format of the trace, None for standard input to be told by its first line."""
    found = None if source == STDIN and override is None else scenario_format(source, override)
    # An MCAP bag has its log times, read without --time.
    timing.check(timestamped=True if found == "mcap" else None)
    if found is None:
        return None
    if found == "json":
        raise InputError("watch reads traces and tables of signals; a JSON knowledge file has "
                         "no order of steps: check it with 'corvane check'",
                         source=source_name(source))
    if follow and found in TABLE_FORMATS:
        raise InputError(f"--follow reads CSV or JSON Lines as they grow; {TABLE_FORMATS[found]}",
                         source=source_name(source))
    if found == "jsonl" and (signals or timing.timestamped):
        raise InputError(JSONL_SIGNALS, source=source_name(source))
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


class _Stated:
    """The propositions a trace stated so far, collected once per distinct facts tuple (the
    readers share one tuple between the steps of a state)."""

    def __init__(self) -> None:
        self.seen: dict[int, Facts] = {}
        self.values: set[str] = set()
        self.related: set[str] = set()

    def add(self, facts: Facts) -> None:
        if id(facts) not in self.seen:
            self.seen[id(facts)] = facts  # kept, so that its id is not reused
            values, related = stated_propositions({0: facts})
            self.values |= values
            self.related |= related


def watch(rules: tuple[Rule, ...], source: str, *, out: TextIO, output_format: str = "text",
          scenario_format_name: str | None = None, follow: bool = False, strict: bool = False,
          signals: Signals = Signals(), timing: Timing = Timing(),
          chunk: int = CHUNK) -> ScenarioResult:
    """Run ``corvane watch``: print verdict changes as the trace at `source` (a path, or ``-``
    for standard input) arrives and the final table at its end, and return that table's result,
    with what the trace stated of the rules' propositions.

    A bad line raises `InputError` after the verdicts of the lines before it; with `strict`, so
    does a trace that never stated a proposition of the rules, instead of the table. Ctrl-C,
    SIGTERM and SIGHUP print the table so far, then go on ending the command.

    A table of signals (CSV, Parquet, Arrow IPC, MCAP) is read with the definitions and aliases
    of `signals` and the steps of `timing`, as ``check`` reads it; timestamps are resampled as
    they come (see `SampleHold`). Parquet, Arrow IPC and MCAP cannot be followed."""
    format_name = _stream_format(source, scenario_format_name, signals, timing, follow)
    monitor = Monitor(rules)
    printer = _Printer(out, output_format, source, rules)
    stated = _Stated()
    for state in monitor.states():
        if state.step is not None:
            printer.change(VerdictChange(state.rule, state.verdict, state.step))

    def result() -> ScenarioResult:
        return ScenarioResult(source, tuple(RuleResult(state.rule, state.verdict, step=state.step)
                                            for state in monitor.states()))

    try:
        _follow(monitor, printer, stated, _trace(source, format_name, follow, signals, timing),
                source_name(source), chunk)
    except (KeyboardInterrupt, Stopped) as interruption:
        last = monitor.last_step
        printer.table(result())
        cut_short(interruption, "the table holds the verdicts of no steps" if last is None else
                  f"the table holds the verdicts of the steps up to {last}")
        raise
    counts = coverage(rules, stated.values, stated.related, name=source_name(source),
                      strict=strict, defined=[item.proposition for item in signals.definitions])
    final = result()
    printer.table(final)
    return ScenarioResult(final.scenario, final.results, *counts)


def _trace(source: str, format_name: str | None, follow: bool, signals: Signals,
           timing: Timing) -> Iterator[Record]:
    """The records of the trace or table at `source`, in its format."""
    name = source_name(source)
    if format_name in TABLE_FORMATS:
        yield from table_records(source, format_name, signals, timing)
        return
    with descriptor(source) as fd:
        yield from records(lines(fd, name, follow=follow), name, format_name, signals, timing)


def _follow(monitor: Monitor, printer: _Printer, stated: _Stated, trace: Iterator[Record],
            name: str, chunk: int) -> None:
    batch: list[tuple[int, Facts]] = []

    def feed() -> None:
        items = batch[:]
        batch.clear()
        for change in monitor.feed_many(items):
            printer.change(change)

    last = monitor.last_step
    try:
        for record in trace:
            if record is None:
                if batch:
                    feed()
                continue
            step, facts, line = record
            if line is not None:  # readers of tables check the order of their rows themselves
                try:
                    check_next_step(step, last)
                except InputError as error:
                    error.source, error.line = name, line
                    raise
            last = step
            stated.add(facts)
            batch.append((step, facts))
            if len(batch) >= chunk:
                feed()
    except InputError:
        # What was read before a bad line is sound: its verdicts come before the error.
        feed()
        raise
    feed()
