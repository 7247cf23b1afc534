"""Propositions defined from recorded signals, and names for signal columns, in rules files.

Besides rules, a rules file may hold two kinds of lines:

- a definition ``proposition := comparison``, e.g. ``close := distance < 5.0``,
  ``in_lane(left) := lane == "left"`` or ``overtaking := ego_speed > lead_speed + 2``: the
  proposition holds at a step when the comparison does. A comparison puts one of ``<``, ``<=``,
  ``>``, ``>=``, ``==``, ``!=`` between two sides, each a column, a column plus or minus a number,
  a number, or a quoted string (``"..."`` or ``'...'``, a backslash escaping the next character),
  with a column on at least one side. A column is written as a name of letters, digits, ``_``,
  ``.``, ``/``, ``[`` and ``]`` that does not start with a digit, or between backquotes
  (`` `speed [m/s]` ``) when it holds other characters.
- an alias ``name = column``, e.g. ``speed = /ego/odometry.twist.twist.linear.x``: ``name``
  stands for that column in definitions, and a boolean column read through an alias is the
  proposition ``name``.

A formula never contains ``:=`` or ``=``, so these lines cannot be mistaken for rules. ``#``
outside a quoted string starts a comment.

`Timing` says how a scenario's rows become time steps (a ``step`` column, or timestamps resampled
at a fixed period); `corvane_tools.columns` does the reading.
"""

from __future__ import annotations

import math
import re
from dataclasses import dataclass
from pathlib import Path
from typing import Literal, TypeAlias

from .errors import InputError
from .files import read_text
from .knowledge import proposition_problem

TimeUnit: TypeAlias = Literal["s", "ms", "us", "ns"]
TIME_UNITS: dict[str, int] = {"s": 1_000_000_000, "ms": 1_000_000, "us": 1_000, "ns": 1}

Operator: TypeAlias = Literal["<", "<=", ">", ">=", "==", "!="]
OPERATORS: tuple[Operator, ...] = ("<=", ">=", "==", "!=", "<", ">")  # longest first
_FLIPPED: dict[Operator, Operator] = {"<": ">", "<=": ">=", ">": "<", ">=": "<=", "==": "==",
                                      "!=": "!="}

_NAME = re.compile(r"[A-Za-z_/][A-Za-z0-9_./\[\]]*")
_NUMBER = re.compile(r"[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_ALIAS_NAME = re.compile(r"[A-Za-z][A-Za-z0-9_]*")
_SPACES = re.compile(r"[ \t]*")


@dataclass(frozen=True)
class Operand:
    """One side of a comparison: a column, a column plus a number, or a constant.

    `column` is None for a constant, which is then `constant` (a number or a string); otherwise
    the side is the column's value plus `constant` (0 when nothing is added). `position` is the
    column of the rules file where the side starts, for messages.
    """

    column: str | None
    constant: float | str
    position: int

    @property
    def text(self) -> str:
        if self.column is None:
            return repr(self.constant) if isinstance(self.constant, str) else f"{self.constant:g}"
        if isinstance(self.constant, str) or self.constant == 0:
            return self.column
        sign = "+" if self.constant > 0 else "-"
        return f"{self.column} {sign} {abs(self.constant):g}"


@dataclass(frozen=True)
class Definition:
    """``proposition := left operator right``, from line `line` of `source`.

    The left side always holds a column (a definition written with the constant first is turned
    around), so each definition reads as "column compared with something".
    """

    proposition: str
    left: Operand
    operator: Operator
    right: Operand
    source: str | None = None
    line: int | None = None

    @property
    def columns(self) -> tuple[str, ...]:
        return tuple(side.column for side in (self.left, self.right) if side.column is not None)

    @property
    def text(self) -> str:
        return f"{self.left.text} {self.operator} {self.right.text}"

    def error(self, message: str, side: Operand | None = None) -> InputError:
        """An input error located at this definition (at `side` when given)."""
        return InputError(message, source=self.source, line=self.line,
                          column=None if side is None else side.position,
                          field=f"definition of {self.proposition}")


@dataclass(frozen=True)
class Alias:
    """``name = column``: `name` stands for the column `column`."""

    name: str
    column: str
    source: str | None = None
    line: int | None = None


@dataclass(frozen=True)
class Signals:
    """The definitions and aliases of a rules file (empty when it has none)."""

    definitions: tuple[Definition, ...] = ()
    aliases: tuple[Alias, ...] = ()

    def __bool__(self) -> bool:
        return bool(self.definitions or self.aliases)

    def column(self, name: str) -> str:
        """The column a name in a definition stands for: its alias's column, or the name."""
        for alias in self.aliases:
            if alias.name == name:
                return alias.column
        return name

    def merged(self, other: Signals) -> Signals:
        """Both sets of definitions and aliases, checked for names given twice."""
        return _checked(self.definitions + other.definitions, self.aliases + other.aliases)


@dataclass(frozen=True)
class Timing:
    """How a scenario's rows become time steps.

    Without `column`, a ``step`` column gives each row's step (a table of arrays without one
    takes its row numbers as steps). With `column`, that column holds timestamps: numbers in
    `unit` (seconds by default), ISO 8601 texts or timestamp values; they are resampled onto steps
    `period` seconds apart from `start` (a number in `unit` or an ISO 8601 text; by default the
    first sample's time), and a value is held for at most `max_gap` seconds after its sample.
    """

    column: str | None = None
    period: float | None = None
    start: float | str | None = None
    max_gap: float | None = None
    unit: TimeUnit = "s"

    @property
    def timestamped(self) -> bool:
        return self.column is not None

    def check(self, *, timestamped: bool | None = None) -> None:
        """Raise `InputError` for options that contradict each other or are out of range."""
        stamped = self.timestamped if timestamped is None else timestamped
        if self.unit not in TIME_UNITS:
            raise InputError(f"unknown time unit {self.unit!r}; use s, ms, us or ns")
        if not stamped:
            given = [name for name, value in (("--period", self.period), ("--start", self.start),
                                              ("--max-gap", self.max_gap)) if value is not None]
            if given:
                verb = "needs" if len(given) == 1 else "need"
                raise InputError(f"{' and '.join(given)} {verb} timestamps: name the time "
                                 "column with --time")
            return
        if self.period is None:
            raise InputError("a scenario with timestamps needs --period SECONDS, the time "
                             "between two steps")
        if not (math.isfinite(self.period) and round(self.period * 1e9) >= 1):
            raise InputError(f"the period must be at least 1 ns, got {self.period!r}")
        if self.max_gap is not None and not 0 <= self.max_gap < 1e9:
            raise InputError(f"the largest gap must be from 0 to 1e9 seconds, got "
                             f"{self.max_gap!r}")


@dataclass
class _Cursor:
    """A position in one line of a rules file, for the small definition grammar."""

    text: str
    source: str | None
    line: int
    at: int = 0

    def skip_spaces(self) -> None:
        self.at = _SPACES.match(self.text, self.at).end()  # type: ignore[union-attr]

    def fail(self, message: str, at: int | None = None) -> InputError:
        return InputError(message, source=self.source, line=self.line,
                          column=(self.at if at is None else at) + 1)


def _comment_start(text: str) -> int:
    """Where a ``#`` comment starts in a definition line (outside quoted strings), or its length."""
    quote = None
    escaped = False
    for index, character in enumerate(text):
        if quote is not None:
            if escaped:
                escaped = False
            elif character == "\\":
                escaped = True
            elif character == quote:
                quote = None
        elif character in "\"'`":
            quote = character
        elif character == "#":
            return index
    return len(text)


def signal_line_kind(raw: str) -> Literal["definition", "alias"] | None:
    """Whether a line of a rules file is a definition, an alias or neither (a rule, a comment or
    blank). A rule's first ``:`` ends its name and its formula has no ``=``: a first ``:`` that
    is followed by ``=`` makes a definition, and an ``=`` without any ``:`` an alias."""
    content = raw.split("#", 1)[0]
    colon = content.find(":")
    if colon >= 0:
        return "definition" if content.startswith("=", colon + 1) else None
    return "alias" if "=" in content else None


def _quoted(cursor: _Cursor) -> str:
    quote = cursor.text[cursor.at]
    start = cursor.at
    cursor.at += 1
    characters = []
    while cursor.at < len(cursor.text):
        character = cursor.text[cursor.at]
        cursor.at += 1
        if character == "\\" and cursor.at < len(cursor.text):
            characters.append(cursor.text[cursor.at])
            cursor.at += 1
        elif character == quote:
            return "".join(characters)
        else:
            characters.append(character)
    raise cursor.fail("the quoted text has no closing " + quote, start)


def _operand(cursor: _Cursor) -> Operand:
    """A side of a comparison: a quoted string, a number, or a column with an optional ± number."""
    cursor.skip_spaces()
    start = cursor.at
    text = cursor.text
    if start < len(text) and text[start] in "\"'":
        return Operand(None, _quoted(cursor), start + 1)
    number = _NUMBER.match(text, start)
    if number is not None:
        cursor.at = number.end()
        return Operand(None, float(number.group()), start + 1)
    if start < len(text) and text[start] == "`":
        column = _quoted(cursor)
        if not column:
            raise cursor.fail("the column name between backquotes is empty", start)
    else:
        name = _NAME.match(text, start)
        if name is None:
            raise cursor.fail("expected a column name, a number or a quoted string")
        cursor.at = name.end()
        column = name.group()
    cursor.skip_spaces()
    offset = 0.0
    if cursor.at < len(text) and text[cursor.at] in "+-":
        sign = -1.0 if text[cursor.at] == "-" else 1.0
        cursor.at += 1
        cursor.skip_spaces()
        number = _NUMBER.match(text, cursor.at)
        if number is None or number.group()[0] in "+-":
            raise cursor.fail("expected a number to add to the column")
        cursor.at = number.end()
        offset = sign * float(number.group())
    return Operand(column, offset, start + 1)


def parse_definition(raw: str, *, source: str | None = None, line: int = 1) -> Definition:
    """Parse one definition line (comment included); errors name the line and column."""
    cursor = _Cursor(raw[:_comment_start(raw)], source, line)
    marker = cursor.text.find(":=")
    proposition = cursor.text[:marker].strip()
    if not proposition:
        raise cursor.fail("the definition has no proposition before ':='", 0)
    problem = proposition_problem(proposition)
    if problem is not None:
        raise cursor.fail(problem, len(cursor.text[:marker]) - len(cursor.text[:marker].lstrip()))
    cursor.at = marker + 2
    cursor.skip_spaces()
    if not cursor.text[cursor.at:].strip():
        raise cursor.fail(f"the definition of {proposition} has no comparison after ':='")
    left = _operand(cursor)
    cursor.skip_spaces()
    operator = next((op for op in OPERATORS if cursor.text.startswith(op, cursor.at)), None)
    if operator is None:
        raise cursor.fail("expected a comparison: <, <=, >, >=, == or !=")
    cursor.at += len(operator)
    right = _operand(cursor)
    cursor.skip_spaces()
    if cursor.text[cursor.at:].strip():
        raise cursor.fail("expected the end of the definition")
    if left.column is None:
        if right.column is None:
            raise cursor.fail("a definition compares a column with a constant or with another "
                              "column plus a constant, not two constants", left.position - 1)
        left, right, operator = right, left, _FLIPPED[operator]
    # `a + 2 > b` is `a > b - 2` only up to rounding: both sides keep their own numbers, so
    # that the comparison is computed exactly as written.
    return Definition(proposition, left, operator, right, source, line)


def parse_alias(raw: str, *, source: str | None = None, line: int = 1) -> Alias:
    """Parse one alias line ``name = column`` (comment included)."""
    content = raw.split("#", 1)[0]
    name_text, _, column_text = content.partition("=")
    name = name_text.strip()
    start = len(name_text) - len(name_text.lstrip())
    if _ALIAS_NAME.fullmatch(name) is None:
        raise InputError("expected 'name = column': a name of ASCII letters, digits and '_' "
                         "before '='", source=source, line=line, column=start + 1)
    column = column_text.strip()
    if not column:
        raise InputError(f"the alias {name} names no column after '='", source=source,
                         line=line, column=len(name_text) + 2)
    if column.startswith("`") and column.endswith("`") and len(column) > 2:
        column = column[1:-1]
    return Alias(name, column, source, line)


def _checked(definitions: tuple[Definition, ...], aliases: tuple[Alias, ...]) -> Signals:
    seen: dict[str, Definition] = {}
    for definition in definitions:
        first = seen.setdefault(definition.proposition, definition)
        if first is not definition:
            raise definition.error(f"{definition.proposition} is already defined"
                                   + ("" if first.line is None else f" on line {first.line}")
                                   + ("" if first.source in (None, definition.source)
                                      else f" of {first.source}"))
    names: dict[str, Alias] = {}
    for alias in aliases:
        first_alias = names.setdefault(alias.name, alias)
        if first_alias is not alias:
            raise InputError(f"the alias {alias.name} is already given on line {first_alias.line}",
                             source=alias.source, line=alias.line)
    return Signals(definitions, aliases)


def read_signal_line(raw: str, *, source: str | None = None,
                     line: int = 1) -> Definition | Alias | None:
    """The definition or alias a rules-file line holds, or None for any other line."""
    kind = signal_line_kind(raw)
    if kind == "definition":
        return parse_definition(raw, source=source, line=line)
    if kind == "alias":
        return parse_alias(raw, source=source, line=line)
    return None


def parse_signals(text: str, *, source: str | None = None) -> Signals:
    """The definitions and aliases of a rules file's text (its rules are left to `parse_rules`)."""
    definitions: list[Definition] = []
    aliases: list[Alias] = []
    for number, raw in enumerate(text.split("\n"), start=1):
        item = read_signal_line(raw, source=source, line=number)
        if isinstance(item, Definition):
            definitions.append(item)
        elif isinstance(item, Alias):
            aliases.append(item)
    return _checked(tuple(definitions), tuple(aliases))


def load_signals(path: str | Path) -> Signals:
    """The definitions and aliases of a rules file."""
    return parse_signals(read_text(path), source=str(path))
