"""Scenario files by format: knowledge as JSON, boolean traces as CSV or JSON Lines, and tables of
signals as CSV, Parquet, Arrow IPC or MCAP.

The format comes from the extension unless given. Tables of signals are read with the rules'
definitions (`Signals`) and a `Timing`; a CSV file read without either is a boolean trace, read
exactly as `load_trace_csv` reads it.
"""

from __future__ import annotations

import os
from collections.abc import Callable, Iterable
from pathlib import Path
from typing import TYPE_CHECKING, Any, TypeAlias

from .errors import InputError
from .files import STDIN
from .knowledge import Knowledge, load_knowledge_json
from .signals import Signals, Timing, parse_signals
from .trace import load_trace_csv, load_trace_jsonl

if TYPE_CHECKING:
    from .columns import Held, Table

Reader: TypeAlias = Callable[[str | Path, Signals, Timing], Knowledge]


def _json(path: str | Path, signals: Signals, timing: Timing) -> Knowledge:
    if timing.timestamped:
        raise InputError("--time applies to tables of signals (CSV, Parquet, Arrow, MCAP), not "
                         "to JSON knowledge", source=str(path))
    # Knowledge states the propositions themselves: definitions have no columns to read here.
    return load_knowledge_json(path)


JSONL_SIGNALS = ("a JSON Lines trace holds booleans only; definitions and --time need a CSV, "
                 "Parquet, Arrow or MCAP scenario")


def _jsonl(path: str | Path, signals: Signals, timing: Timing) -> Knowledge:
    if signals.definitions or timing.timestamped:
        raise InputError(JSONL_SIGNALS, source=str(path))
    return load_trace_jsonl(path)


def table_of(path: str | Path, scenario_kind: str) -> Table | None:
    """The table of signals a file of a format holds, or None for knowledge and boolean traces
    in JSON and JSON Lines."""
    if scenario_kind == "csv":
        from .csv_table import CsvTable

        return CsvTable(path)
    if scenario_kind == "parquet":
        from .arrow_tables import parquet_table

        return parquet_table(path)
    if scenario_kind == "arrow":
        from .arrow_tables import ipc_table

        return ipc_table(path)
    return None


def _held(path: str | Path, scenario_kind: str, signals: Signals,
          timing: Timing) -> Held | None:
    """The propositions of a table of signals (CSV read with definitions or a time, Parquet,
    Arrow, MCAP) in segments of steps; None for the other formats, which hold knowledge or
    boolean traces."""
    if scenario_kind == "mcap":
        from .mcap_bag import load_mcap_held

        return load_mcap_held(path, signals, timing)
    if scenario_kind == "csv" and not signals and not timing.timestamped:
        return None  # a boolean trace, read as it always was
    table = table_of(path, scenario_kind)
    if table is None:
        return None
    from .columns import TableReading

    return TableReading(table, signals, timing).held()


def _table(scenario_kind: str) -> Reader:
    def read(path: str | Path, signals: Signals, timing: Timing) -> Knowledge:
        held = _held(path, scenario_kind, signals, timing)
        return load_trace_csv(path) if held is None else held.knowledge()

    return read

FORMATS: dict[str, Reader] = {
    "json": _json,
    "csv": _table("csv"),
    "jsonl": _jsonl,
    "parquet": _table("parquet"),
    "arrow": _table("arrow"),
    "mcap": _table("mcap"),
}
EXTENSIONS = {"json": "json", "csv": "csv", "jsonl": "jsonl", "parquet": "parquet",
              "pq": "parquet", "arrow": "arrow", "feather": "arrow", "ipc": "arrow",
              "arrows": "arrow", "mcap": "mcap"}


def scenario_format(path: str | Path, override: str | None = None) -> str:
    """The format of a scenario file: `override` if given, else its extension."""
    if override is not None:
        if override not in FORMATS:
            raise InputError(f"unknown scenario format {override!r}; use "
                             f"{', '.join(FORMATS)}")
        return override
    if str(path) == STDIN:
        raise InputError("standard input has no extension to tell its format by; give the "
                         "scenario format (--scenario-format json, csv or jsonl)")
    suffix = os.path.splitext(path)[1].lower().lstrip(".")
    if suffix not in EXTENSIONS:
        raise InputError(
            "cannot tell the scenario format from the extension; name the file .json, .csv, "
            ".jsonl, .parquet, .arrow or .mcap, or give the format",
            source=str(path),
        )
    return EXTENSIONS[suffix]


def defined_propositions(path: str | Path, scenario_format_name: str | None,
                         signals: Signals | None) -> frozenset[str]:
    """The propositions a scenario states by having the columns their definitions read, whatever
    the values in them: every defined one for a table of signals, whose reading fails when a
    definition's column is missing; none for JSON knowledge and JSON Lines traces, which state
    propositions themselves."""
    if signals is None or not signals.definitions:
        return frozenset()
    if scenario_format(path, scenario_format_name) in ("json", "jsonl"):
        return frozenset()
    return frozenset(definition.proposition for definition in signals.definitions)


def load_knowledge(path: str | Path, scenario_format_name: str | None = None, *,
                   signals: Signals | None = None, timing: Timing | None = None) -> Knowledge:
    """Knowledge from a scenario file: JSON knowledge, a CSV or JSON Lines trace, or a table of
    signals read with the definitions of `signals` and the steps of `timing`; ``-`` reads
    standard input, in the format given."""
    reader = FORMATS[scenario_format(path, scenario_format_name)]
    return reader(path, signals or Signals(), timing or Timing())


def load_held(path: str | Path, scenario_format_name: str | None = None, *,
              signals: Signals | None = None, timing: Timing | None = None) -> Held | None:
    """The propositions of a table of signals in segments of steps, read with the definitions of
    `signals` and the steps of `timing`; None for JSON knowledge and boolean traces."""
    return _held(path, scenario_format(path, scenario_format_name), signals or Signals(),
                 timing or Timing())


def knowledge_from_columns(data: Any, signals: Signals | str = Signals(), *,
                           timing: Timing = Timing(), name: str = "the table") -> Knowledge:
    """Knowledge from signals held in memory, with steps in the same state sharing one facts
    tuple: the fast way to build the dictionary `KnowledgeSequence` takes.

    `data` is a mapping from column name to a one-dimensional array-like (numpy arrays, lists),
    or a table offering the Arrow interchange (a pyarrow table, a pandas or polars DataFrame;
    this needs pyarrow). `signals` holds the definitions, as `parse_signals` returns them or as
    the text of a rules file. Rows are steps 0, 1, 2, ... unless a ``step`` column or `timing`
    says otherwise. Bad input raises `InputError`.
    """
    from .columns import data_table, table_knowledge

    if isinstance(signals, str):
        signals = parse_signals(signals)
    return table_knowledge(data_table(data, name), signals, timing, rows_are_steps=True)


def scenario_paths(arguments: Iterable[str | Path], override: str | None = None) -> list[str]:
    """The scenario files named by `arguments`; a directory stands for its scenario files.

    A directory contributes the files directly in it, sorted by name, leaving out hidden files
    and, unless `override` gives the format, files without a scenario extension.
    """
    paths: list[str] = []
    for argument in arguments:
        argument = str(argument)
        if not os.path.isdir(argument):
            paths.append(argument)
            continue
        try:
            entries = sorted(os.scandir(argument), key=lambda entry: entry.name)
        except OSError as error:
            raise InputError(f"cannot list the folder: {error.strerror}", source=argument) from None
        for entry in entries:
            extension = os.path.splitext(entry.name)[1].lower().lstrip(".")
            wanted = override is not None or extension in EXTENSIONS
            if wanted and not entry.name.startswith(".") and entry.is_file():
                paths.append(os.path.join(argument, entry.name))
    return paths
