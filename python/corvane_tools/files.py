"""Reading input files with errors that name the file and line; ``-`` is standard input."""

from __future__ import annotations

import sys
from collections.abc import Iterator
from pathlib import Path
from typing import BinaryIO

from .errors import InputError

STDIN = "-"
"""The path that stands for standard input."""

CANNOT_READ = "cannot read the file"


def source_name(path: str | Path) -> str:
    """How messages name a file: its path as given, or ``<stdin>`` for standard input."""
    return "<stdin>" if str(path) == STDIN else str(path)


def _cannot_read(path: str | Path, error: OSError) -> InputError:
    reason = error.strerror or str(error)
    return InputError(f"{CANNOT_READ}: {reason}", source=source_name(path))


def decode_error(path: str | Path, line: int | None) -> InputError:
    return InputError("the file is not UTF-8 text", source=source_name(path), line=line)


def _binary_lines(file: BinaryIO, path: str | Path) -> Iterator[tuple[int, str]]:
    try:
        for number, data in enumerate(file, start=1):
            try:
                # A byte order mark may open the file; it is not part of the first line's text.
                text = data.decode("utf-8-sig" if number == 1 else "utf-8")
            except UnicodeDecodeError:
                raise decode_error(path, number) from None
            yield number, text
    except OSError as error:
        raise _cannot_read(path, error) from None


def _stdin() -> BinaryIO:
    if sys.stdin is None:
        raise InputError(f"{CANNOT_READ}: standard input is closed", source=source_name(STDIN))
    return sys.stdin.buffer


def numbered_lines(path: str | Path) -> Iterator[tuple[int, str]]:
    """(line number from 1, text with its line end) of each line of a UTF-8 text file.

    Lines end at line feeds. Each line is decoded on its own, so text that is not UTF-8 is
    reported at the line that holds it. Failures to open, read or decode become `InputError`s.
    """
    if str(path) == STDIN:
        yield from _binary_lines(_stdin(), path)
        return
    try:
        file = open(path, "rb")
    except OSError as error:
        raise _cannot_read(path, error) from None
    with file:
        yield from _binary_lines(file, path)


def read_text(path: str | Path) -> str:
    """The whole text of a small UTF-8 file (rules, a knowledge object), newlines as line feeds."""
    try:
        data = _stdin().read() if str(path) == STDIN else Path(path).read_bytes()
    except OSError as error:
        raise _cannot_read(path, error) from None
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise decode_error(path, data.count(b"\n", 0, error.start) + 1) from None
    return text.replace("\r\n", "\n").replace("\r", "\n")
