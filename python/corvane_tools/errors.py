"""The exception type of the tools: bad input, located as precisely as the input allows, and its
one kind for a run that could not be completed."""

from __future__ import annotations


class InputError(Exception):
    """An input file, formula or option that cannot be used as given.

    `str(error)` is one line a person can act on, built from the parts that apply:
    ``source:line:column: step N: field: message``. The command prints it after ``corvane:`` and
    exits with status 2. `hints` are further lines for known pitfalls (e.g. of formula syntax),
    which the command prints after it.
    """

    def __init__(
        self,
        message: str,
        *,
        source: str | None = None,
        line: int | None = None,
        column: int | None = None,
        step: int | None = None,
        field: str | None = None,
        hints: tuple[str, ...] = (),
    ) -> None:
        super().__init__(message)
        self.message = message
        self.source = source
        self.line = line
        self.column = column
        self.step = step
        self.field = field
        self.hints = hints

    def __str__(self) -> str:
        parts = []
        if self.source is not None:
            location = self.source
            if self.line is not None:
                location += f":{self.line}"
                if self.column is not None:
                    location += f":{self.column}"
            parts.append(location)
        if self.step is not None:
            parts.append(f"step {self.step}")
        if self.field is not None:
            parts.append(self.field)
        parts.append(self.message)
        return ": ".join(parts)

    def __reduce__(self) -> tuple[object, ...]:
        # Errors raised in worker processes travel back to the parent by pickling; keyword-only
        # arguments need this to survive the trip.
        fields = (self.message, self.source, self.line, self.column, self.step, self.field,
                  self.hints, type(self))
        return (_rebuild, fields)

    def located(self, source: str) -> InputError:
        """This error with `source` filled in when it names no file yet."""
        if self.source is None:
            self.source = source
        return self


def _rebuild(
    message: str,
    source: str | None,
    line: int | None,
    column: int | None,
    step: int | None,
    field: str | None,
    hints: tuple[str, ...] = (),
    kind: type[InputError] = InputError,
) -> InputError:
    return kind(message, source=source, line=line, column=column, step=step, field=field,
                hints=hints)


class RunError(InputError):
    """A batch that could not be run to its end: a worker process or the cluster was lost, or
    the results could not be written. The command reports it like bad input, with status 2."""


class Stopped(BaseException):
    """SIGTERM or SIGHUP arrived: the command unwinds like after Ctrl-C, stopping its workers and
    printing what it has on the way out, instead of ending the process where it stands."""

    def __init__(self, signum: int) -> None:
        super().__init__(signum)
        self.signum = signum


def cut_short(error: BaseException, note: str) -> None:
    """Add to the line that reports `error` what the output left out because of it."""
    if isinstance(error, InputError):
        error.message += f"; {note}"
    else:
        error.cut_short = note  # type: ignore[attr-defined]


def cut_short_notes(error: BaseException) -> list[str]:
    """The note `cut_short` gave an error that is not an `InputError`, if any."""
    note = getattr(error, "cut_short", None)
    return [note] if isinstance(note, str) else []


class HugeNumber:
    """A JSON integer with more digits than the interpreter converts, kept as its digit count."""

    def __init__(self, digits: int) -> None:
        self.digits = digits


def shown(text: str) -> str:
    """`text` quoted for a message, cut short when long: a line must stay readable."""
    if len(text) <= 60:
        return repr(text)
    return f"{text[:40]!r}... ({len(text)} characters)"


def describe(value: object) -> str:
    """A short description of a JSON value for messages: its JSON type and, if small, the value."""
    if isinstance(value, HugeNumber):
        return f"a number of {value.digits} digits"
    names = {bool: "a boolean", int: "a number", float: "a number", str: "a string",
             list: "a list", dict: "an object", type(None): "null"}
    kind = names.get(type(value), type(value).__name__)
    if isinstance(value, (bool, int, float, str)) and len(repr(value)) <= 40:
        shown = "true" if value is True else "false" if value is False else repr(value)
        return f"{kind} ({shown})"
    return kind
