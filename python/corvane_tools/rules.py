"""Rules as text: a rules file with one formula per line, and formula texts checked with a location.

A rules file holds one rule per line, written ``formula`` or ``name: formula``. ``#`` starts a
comment that runs to the end of the line, and blank lines are ignored. Lines that define
propositions from signals (``close := distance < 5``) or name columns (``speed = /ego/speed.data``)
are read by `corvane_tools.signals`. A formula text never
contains ``:`` or ``#``, so both splits are unambiguous. A rule without a name is named by its
formula text as written (surrounding whitespace removed).
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path

from corvane import Formula

from .errors import InputError
from .files import read_text
from .signals import Signals, parse_signals, read_signal_line

_PARSE_ERROR = re.compile(r"error at (\d+):(\d+): (.*)", re.DOTALL)

# Propositions named like the prefix operators, with a parameter: "G(a)" reads as the proposition
# G with parameter a, never as "always a".
_OPERATOR_LETTERS = {"F": "eventually", "G": "always", "X": "next"}

MAX_BOUND = 4294967295

# Pitfalls of formula text that the parser reports far from their cause. A windowed operator is
# a letter not preceded by a name character; the window runs to the first "]".
_WINDOW = re.compile(r"(?<![A-Za-z0-9_])([FGXUR])(\[[^\]\n]*\])")
_WINDOW_BEFORE = re.compile(r"(?<![A-Za-z0-9_])([FGX]) +\[")
_BOUNDS = re.compile(r"\[ *([0-9]+) *(?:, *([0-9]+) *)?\]")
_WEAK_UNTIL = re.compile(r"(?<=\s)W(\[[^\]\s]*\])?(?=\s)")
_NON_ASCII = re.compile(r"[^\x00-\x7f]")


def formula_hints(text: str) -> list[str]:
    """Hints for known pitfalls in a formula text that does not parse, for showing beside the
    parser's message, whose position can be far from the cause; empty when none applies.

    Recognised: a window not followed by a space (``G[0,5](a``, ``F[0,5]a``), a space between an
    operator letter and its window, an upper bound below the lower one, a bound past 4294967295,
    ``<->``, ``W`` (weak until) and letters outside ASCII.
    """
    hints: list[str] = []
    for match in _WINDOW.finditer(text):
        following = text[match.end():match.end() + 1]
        if following == "(" or following == "!" or (following.isascii() and following.isalnum()):
            hints.append(f"a window needs a space after it: write '{match.group(0)} "
                         f"{following}', not '{match.group(0)}{following}'")
    for match in _WINDOW_BEFORE.finditer(text):
        hints.append(f"the window must follow its letter directly: write '{match.group(1)}[', "
                     f"not '{match.group(0)}'")
    for match in _BOUNDS.finditer(text):
        numbers = [int(bound) for bound in match.groups() if bound is not None]
        if any(number > MAX_BOUND for number in numbers):
            hints.append(f"window bounds are at most {MAX_BOUND}, the last time step; for a "
                         "window without end write '[a,inf]'")
        elif len(numbers) == 2 and numbers[1] < numbers[0]:
            hints.append(f"the window '{match.group(0)}' ends before it starts: write the lower "
                         f"bound first, '[{numbers[1]},{numbers[0]}]'")
    if "<->" in text:
        hints.append("there is no '<->': write 'a <-> b' as '(a -> b) & (b -> a)'")
    for match in _WEAK_UNTIL.finditer(text):
        window = match.group(1) or ""
        hints.append(f"there is no weak until 'W': write 'a W{window} b' as "
                     f"'(a U{window} b) | G{window} a'")
    found = _NON_ASCII.search(text)
    if found is not None:
        hints.append("propositions are written with ASCII letters, digits and '_' only; "
                     f"{found.group(0)!r} is not ASCII")
    return list(dict.fromkeys(hints))


@dataclass(frozen=True)
class Rule:
    """One rule: its name, its formula text and the line of the rules file it came from."""

    name: str
    text: str
    line: int | None = None


def parse_formula(
    text: str,
    *,
    source: str | None = None,
    line: int = 1,
    column: int = 1,
    field: str | None = None,
) -> Formula:
    """Parse `text` into a `Formula`, raising `InputError` located in the enclosing file.

    `line` and `column` give where the text starts in `source`, so a syntax error points at the
    character of the file (columns count characters, as the parser's do).
    """
    try:
        return Formula(text)
    except ValueError as error:
        hints = tuple(formula_hints(text))
        match = _PARSE_ERROR.fullmatch(str(error))
        if match is None:
            raise InputError(str(error), source=source, line=line, field=field,
                             hints=hints) from None
        error_line, error_column = int(match.group(1)), int(match.group(2))
        if error_line == 1:
            error_column += column - 1
        raise InputError(
            match.group(3),
            source=source,
            line=line + error_line - 1,
            column=error_column,
            field=field,
            hints=hints,
        ) from None
    except RecursionError:
        raise InputError(
            "the formula nests more than 1000 levels deep", source=source, line=line, field=field
        ) from None


def parse_rules(text: str, *, source: str | None = None) -> tuple[Rule, ...]:
    """Read the rules of a rules file's text; every formula is parsed, so errors surface here."""
    rules: list[Rule] = []
    lines_of: dict[str, int] = {}
    for number, raw in enumerate(text.split("\n"), start=1):
        if read_signal_line(raw, source=source, line=number) is not None:
            continue  # a definition or an alias, collected by `parse_signals`
        content = raw.split("#", 1)[0]
        if not content.strip():
            continue
        name, colon, formula_text = content.partition(":")
        if not colon:
            name, formula_text = content.strip(), content
        name = name.strip()
        if not name:
            raise InputError("the rule has an empty name before ':'", source=source, line=number)
        if not formula_text.strip():
            raise InputError(
                f"rule {name!r} has no formula after ':'", source=source, line=number
            )
        if name in lines_of:
            raise InputError(
                f"rule name {name!r} is already used on line {lines_of[name]}",
                source=source,
                line=number,
            )
        lines_of[name] = number
        start = len(content) - len(formula_text) + 1
        parse_formula(formula_text, source=source, line=number, column=start,
                      field=f"rule {name!r}")
        rules.append(Rule(name, formula_text.strip(), number))
    if not rules:
        raise InputError("no rules found (one formula per line, optionally 'name: formula')",
                         source=source)
    return tuple(rules)


def load_rules(path: str | Path) -> tuple[Rule, ...]:
    """Read and check a rules file."""
    return parse_rules(read_text(path), source=str(path))


def load_rules_and_signals(path: str | Path) -> tuple[tuple[Rule, ...], Signals]:
    """The rules of a rules file and its definitions and aliases, from one reading (standard
    input can be read only once)."""
    text = read_text(path)
    return parse_rules(text, source=str(path)), parse_signals(text, source=str(path))


def propositions(formula: Formula) -> list[tuple[str, str]] | None:
    """The (name, parameter) pairs of the propositions in `formula`, each once, in print order;
    None when the formula is too large to print (its subformulas are written out at each place
    they occur, so a short rule can print to more than the module's limit)."""
    found: dict[tuple[str, str], None] = {}

    def collect(name: str, parameter: str | None) -> str:
        if parameter is not None:  # the constants pass None
            found[(name, parameter)] = None
        return ""

    try:
        formula.format_as_string(collect)
    except MemoryError:
        return None
    return list(found)


def proposition_text(name: str, parameter: str) -> str:
    """How a proposition is written: ``name`` or ``name(parameter)``."""
    return f"{name}({parameter})" if parameter else name


def operator_lookalikes(formula: Formula) -> list[str]:
    """Warnings for propositions such as ``G(a)`` that were probably meant as operators."""
    warnings = []
    for name, parameter in propositions(formula) or ():
        if name in _OPERATOR_LETTERS and parameter:
            warnings.append(
                f"'{name}({parameter})' is the proposition {name} with parameter "
                f"'{parameter}'; for {_OPERATOR_LETTERS[name]} write '{name} ({parameter})'"
            )
    return warnings
