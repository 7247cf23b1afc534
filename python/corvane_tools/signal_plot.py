"""The numeric signals behind defined propositions, for drawing above the timeline.

For a definition such as ``close := distance < 5`` a panel shows the column (plus its number, if
one is added) as a step line over the time steps, the other side as a dashed line (a threshold,
or another column), and along its bottom edge the proposition's state at each step: known true,
known false or unknown. Lines are drawn from the steps where a value changes, so a panel costs
the same whatever the number of steps.
"""

from __future__ import annotations

from collections.abc import Sequence
from dataclasses import dataclass
from pathlib import Path
from typing import Any

import numpy as np
import numpy.typing as npt

from .columns import (
    Column,
    Int8Array,
    Int64Array,
    Plan,
    TableReading,
    evaluate,
    hold,
)
from .errors import InputError
from .signals import Definition, Operand, Signals, Timing

PANEL_HEIGHT = 1.3
"""Inches per signal panel."""

_STATE_COLOURS = {0: "#d9d9d9", 1: "#2e7d32", 2: "#c62828"}  # unknown, known true, known false


@dataclass(frozen=True)
class SignalSeries:
    """What one definition compares, from each step where something changes up to `end`:
    both sides' values (NaN where unknown) and the proposition's state (0 unknown, 1 true,
    2 false)."""

    definition: Definition
    starts: Int64Array
    end: int
    left: npt.NDArray[np.float64]
    right: npt.NDArray[np.float64]
    states: Int8Array


def _side(side: Operand, columns: dict[str, Column], signals: Signals,
          count: int) -> npt.NDArray[np.float64]:
    if side.column is None:
        return np.full(count, float(side.constant))
    column = columns[signals.column(side.column)]
    values = column.values.astype(np.float64) + float(side.constant)
    if column.missing is not None:
        values[column.missing] = np.nan
    return values


def _series(plan: Plan, signals: Signals, starts: Int64Array, end: int,
            columns: dict[str, Column], wanted: Sequence[str] | None) -> list[SignalSeries]:
    numeric = [p for p in plan.propositions if p.definition is not None
               and all(columns[signals.column(c)].kind in ("number", "boolean")
                       for c in p.definition.columns)
               and not any(isinstance(side.constant, str)
                           for side in (p.definition.left, p.definition.right))]
    if wanted is not None:
        known = {p.text for p in numeric}
        for text in wanted:
            if text not in known:
                raise InputError(f"{text} is not defined by comparing numbers, so it has no "
                                 "signal to draw")
        numeric = [p for p in numeric if p.text in wanted]
    chosen = Plan(tuple(numeric), plan.columns)
    states = evaluate(chosen, columns, signals, len(starts))
    result = []
    for index, proposition in enumerate(numeric):
        definition = proposition.definition
        assert definition is not None
        result.append(SignalSeries(
            definition, starts, end, _side(definition.left, columns, signals, len(starts)),
            _side(definition.right, columns, signals, len(starts)), states[:, index].copy()))
    return result


def table_series(reading: TableReading, wanted: Sequence[str] | None = None
                 ) -> list[SignalSeries]:
    """The signals of a table's numeric definitions, each row's values held over steps."""
    times: list[Int64Array] = []
    batches: list[dict[str, Column]] = []
    base = None
    for _, batch_times, base, columns in reading.batches():
        times.append(batch_times)
        batches.append(columns)
    if base is None or not times:
        return []
    all_times = np.concatenate(times)
    order = np.argsort(all_times, kind="stable")
    first = base.first_steps(all_times)[order]
    last = base.last_steps(all_times)[order]
    end = int(first[-1]) + 1
    starts, index = hold(first, last, end)
    rows = order[np.maximum(index, 0)]
    columns = {}
    for name in reading.plan.columns:
        kind = batches[0][name].kind
        values = np.concatenate([batch[name].values for batch in batches])
        missing = np.concatenate([np.zeros(len(batch[name].values), dtype=bool)
                                  if batch[name].missing is None else batch[name].missing
                                  for batch in batches])
        columns[name] = Column(values[rows], missing[rows] | (index < 0), kind)
    return _series(reading.plan, reading.signals, starts, end, columns, wanted)


def signal_series(path: str | Path, scenario_format_name: str | None = None, *,
                  signals: Signals, timing: Timing,
                  propositions: Sequence[str] | None = None) -> list[SignalSeries]:
    """The signals of the numeric definitions (or of `propositions`) in a scenario file."""
    from .scenarios import scenario_format, table_of

    scenario_kind = scenario_format(path, scenario_format_name)
    if scenario_kind == "mcap":
        from .mcap_bag import mcap_columns

        plan, starts, end, columns = mcap_columns(path, signals, timing)
        return _series(plan, signals, starts, end, columns, propositions)
    table = table_of(path, scenario_kind)
    if table is None:
        raise InputError("signals can be drawn from tables of signals only (CSV, Parquet, "
                         "Arrow, MCAP)", source=str(path))
    return table_series(TableReading(table, signals, timing), propositions)


def draw_signal(axes: Any, series: SignalSeries, steps: int) -> None:
    """Draw one panel: the compared values as step lines over steps 0 to `steps` - 1, and the
    proposition's state along the bottom edge."""
    count = int(np.searchsorted(series.starts, steps))  # segments that start before `steps`
    edges = np.minimum(np.append(series.starts, series.end)[:count + 1], steps).astype(float)
    definition = series.definition
    axes.stairs(series.left[:count], edges, baseline=None, color="#1f4e79",
                label=definition.left.text)
    threshold = f"{definition.operator} {definition.right.text}"
    if definition.right.column is None:
        axes.axhline(float(definition.right.constant), color="#444444", linestyle="--",
                     linewidth=1, label=threshold)
    else:
        axes.stairs(series.right[:count], edges, baseline=None, color="#444444",
                    linestyle="--", label=threshold)
    axes.margins(y=0.25)  # room for the state band below the lowest value
    band = axes.get_xaxis_transform()
    for start, stop, state in zip(edges[:-1], edges[1:], series.states[:count].tolist()):
        if stop > start:
            axes.broken_barh([(start, stop - start)], (0, 0.07), transform=band,
                             color=_STATE_COLOURS[state], linewidth=0)
    axes.set_ylabel(definition.proposition, rotation=0, horizontalalignment="right",
                    verticalalignment="center")
    axes.legend(loc="best", fontsize="small", frameon=False)
