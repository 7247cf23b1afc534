"""A timeline picture of a scenario: what is known of each proposition and each rule's verdict.

One row per proposition (known true, known false or unknown at each step, as the knowledge
entails it, implications and equivalences included) and one row per rule: at each step t, the
rule's verdict at step 0 given the knowledge of steps 0 to t, so the row is open up to the
deciding step and from there on shows the verdict `check` prints. A diamond marks the deciding
step.

Rows are computed and drawn by runs of equal states: a step's knowledge applies to that step
alone, so a proposition's state changes only where the knowledge does, and a rule's only at its
deciding step. The cost follows the number of steps with knowledge, never the step values.
"""

from __future__ import annotations

from collections.abc import Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

from corvane import Formula

from .check import augmenter_for, check_knowledge, compile_rules, verdict_of
from .errors import InputError
from .knowledge import MAX_STEP, Facts, Knowledge, proposition_problem, stated_propositions
from .rules import Rule, proposition_text, propositions

if TYPE_CHECKING:
    from matplotlib.figure import Figure

    from .signal_plot import SignalSeries

# Row states and their colours; the legend lists them in this order.
_STATES = {
    "known true": "#2e7d32",
    "known false": "#c62828",
    "unknown": "#d9d9d9",
    "satisfied": "#81c784",
    "violated": "#e57373",
    "open": "#ffd54f",
}
_PROPOSITION_STATE = {"satisfied": "known true", "violated": "known false", "open": "unknown"}

ROW_HEIGHT = 0.4
"""Inches per row; the figure is 10 inches wide and grows by this much per row."""

MIN_RUN = 1 / 300
"""The narrowest run drawn, as a share of the steps drawn: shorter runs are widened to it so
that a single step among billions still shows."""


@dataclass(frozen=True)
class Row:
    """One row of the picture: its label, its runs of equal states as (first step, number of
    steps, state) covering the steps drawn, and the deciding step of a rule row (None for a
    proposition or an open rule)."""

    label: str
    runs: tuple[tuple[int, int, str], ...]
    decided: int | None = None


def _merged(runs: list[tuple[int, int, str]]) -> tuple[tuple[int, int, str], ...]:
    """The runs with neighbours of equal state joined and empty ones left out."""
    merged: list[tuple[int, int, str]] = []
    for first, length, state in runs:
        if length <= 0:
            continue
        if merged and merged[-1][2] == state:
            merged[-1] = (merged[-1][0], merged[-1][1] + length, state)
        else:
            merged.append((first, length, state))
    return tuple(merged)


def _facts_key(facts: Facts) -> tuple[tuple[Any, ...], ...]:
    return tuple(tuple(item) for item in facts)


def timeline_rows(rules: Sequence[Rule], knowledge: Knowledge, steps: int) -> list[Row]:
    """The rows of the picture over steps 0 to `steps` - 1.

    Propositions come first, sorted, those of the knowledge and of the rules alike; then the
    rules in their order.
    """
    # Checked first: it also checks the knowledge's shape, naming the step and field.
    results = check_knowledge(rules, knowledge).results
    formulas = compile_rules(rules)
    values, related = stated_propositions(knowledge)
    mentioned = values | related
    for formula in formulas:
        mentioned.update(proposition_text(*p) for p in propositions(formula) or ())
    texts = sorted(mentioned)
    atoms = []
    for text in texts:
        problem = proposition_problem(text)
        if problem is not None:  # knowledge from a notebook, not checked on the way in
            raise InputError(problem)
        atoms.append(Formula(text))
    # A step's state depends on its own facts alone: one augmentation per distinct facts.
    states_of: dict[tuple[tuple[Any, ...], ...], list[str]] = {}
    runs: list[list[tuple[int, int, str]]] = [[] for _ in atoms]
    drawn = 0
    for step in sorted(step for step in knowledge if step < steps):
        facts = knowledge[step]
        key = _facts_key(facts)
        states = states_of.get(key)
        if states is None:
            augmenter = augmenter_for({0: facts})
            states = states_of[key] = [
                _PROPOSITION_STATE[verdict_of(augmenter.augment(atom))] for atom in atoms]
        for row, state in zip(runs, states):
            row.append((drawn, step - drawn, "unknown"))
            row.append((step, 1, state))
        drawn = step + 1
    rows = []
    for text, row in zip(texts, runs):
        row.append((drawn, steps - drawn, "unknown"))
        rows.append(Row(text, _merged(row)))
    for result in results:
        decided = result.step if result.step is not None and result.step < steps else None
        until = steps if decided is None else decided
        row = [(0, until, "open"), (until, steps - until, result.verdict)]
        rows.append(Row(result.rule, _merged(row), decided))
    return rows


def _visible(first: int, length: int, narrowest: float, steps: int) -> tuple[float, float]:
    """A run as drawn: at least `narrowest` wide, and within the steps drawn."""
    if length >= narrowest:
        return first, length
    return min(first, steps - narrowest), narrowest


def plot_timeline(rules: Sequence[Rule], knowledge: Knowledge, *, steps: int | None = None,
                  title: str | None = None, signals: Sequence[SignalSeries] = ()) -> Figure:
    """Draw the timeline (see the module description) and return the matplotlib figure.

    `steps` is the number of steps drawn, from 0; by default up to the last step the knowledge
    mentions. `signals` (from `signal_series`) are drawn in panels above the rows. Needs
    matplotlib (``pip install 'corvane[plot]'``); uses the non-interactive Agg backend, so it
    works without a display.
    """
    try:
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
        from matplotlib.lines import Line2D
        from matplotlib.patches import Patch
    except ImportError:
        raise InputError("plotting needs matplotlib: pip install 'corvane[plot]'") from None
    if steps is None:
        steps = max(knowledge, default=0) + 1
    if not 1 <= steps <= MAX_STEP + 1:
        raise InputError(f"the number of steps to draw must be from 1 to {MAX_STEP + 1}, "
                         f"got {steps}")
    rows = timeline_rows(rules, knowledge, steps)
    from .signal_plot import PANEL_HEIGHT, draw_signal

    height = ROW_HEIGHT * len(rows)
    figure = Figure(figsize=(10, 1.6 + height + PANEL_HEIGHT * len(signals)),
                    layout="constrained")
    FigureCanvasAgg(figure)
    grid = figure.add_gridspec(len(signals) + 1, 1,
                               height_ratios=[PANEL_HEIGHT] * len(signals) + [max(height, 1)])
    axes: Any = figure.add_subplot(grid[len(signals)])
    for index, series in enumerate(signals):
        draw_signal(figure.add_subplot(grid[index], sharex=axes), series, steps)
    narrowest = steps * MIN_RUN
    for index, row in enumerate(rows):
        # One call per state; the unknown and open runs go first so that a widened run of a
        # known state is drawn over them.
        states = sorted({run[2] for run in row.runs}, key=lambda s: s not in ("unknown", "open"))
        for state in states:
            bars = [_visible(first, length, narrowest, steps)
                    for first, length, run_state in row.runs if run_state == state]
            axes.broken_barh(bars, (index - 0.4, 0.8), color=_STATES[state], linewidth=0)
        if row.decided is not None:
            axes.plot([row.decided + 0.5], [index], marker="D", color="black", markersize=5)
    if rules and len(rows) > len(rules):
        axes.axhline(len(rows) - len(rules) - 0.5, color="black", linewidth=0.8)
    axes.set_yticks(range(len(rows)), [row.label for row in rows])
    axes.set_ylim(len(rows) - 0.5, -0.5)
    axes.set_xlim(0, steps)
    axes.set_xlabel("step t (a rule's row: its verdict given the knowledge of steps 0 to t)")
    axes.xaxis.get_major_locator().set_params(integer=True)
    if title:
        (figure.axes[1] if signals else axes).set_title(title)
    handles: list[Any] = [Patch(color=colour, label=state) for state, colour in _STATES.items()]
    handles.append(Line2D([], [], linestyle="none", marker="D", color="black",
                          label="deciding step"))
    figure.legend(handles=handles, loc="outside lower center", ncols=len(handles),
                  frameon=False)
    return figure
