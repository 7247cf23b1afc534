"""Reading input files with errors that name the file and line; ``-`` is standard input."""

from __future__ import annotations

import io
import os
import sys
from collections.abc import Iterator
from contextlib import contextmanager
from pathlib import Path
from typing import BinaryIO, TextIO

from .errors import InputError

STDIN = "-"
"""The path that stands for standard input."""

CANNOT_READ = "cannot read the file"


def source_name(path: str | Path) -> str:
    """How messages name a file: its path as given, or ``<stdin>`` for standard input."""
    return "<stdin>" if str(path) == STDIN else str(path)


def cannot_read(path: str | Path, error: OSError) -> InputError:
    reason = error.strerror or str(error)
    return InputError(f"{CANNOT_READ}: {reason}", source=source_name(path))


def decode_error(path: str | Path, line: int | None) -> InputError:
    return InputError("the file is not UTF-8 text", source=source_name(path), line=line)


def _undecodable_line(path: str | Path) -> int | None:
    """The number of the first line of a file that is not UTF-8, found by decoding each line on
    its own (text files are decoded in blocks, which says nothing of the line)."""
    try:
        with open(path, "rb") as file:
            for number, data in enumerate(file, start=1):
                try:
                    data.decode("utf-8-sig" if number == 1 else "utf-8")
                except UnicodeDecodeError:
                    return number
    except OSError:
        pass
    return None


def _stdin() -> BinaryIO:
    if sys.stdin is None:
        raise InputError(f"{CANNOT_READ}: standard input is closed", source=source_name(STDIN))
    return sys.stdin.buffer


def decoded_line(data: bytes, number: int, path: str | Path) -> str:
    """Line `number` of `path`, read as bytes, as text; a byte order mark may start line 1."""
    try:
        return data.decode("utf-8-sig" if number == 1 else "utf-8")
    except UnicodeDecodeError:
        raise decode_error(path, number) from None


def _stdin_lines() -> Iterator[tuple[int, str]]:
    # Standard input cannot be read twice to find a bad line: each line is decoded on its own.
    for number, data in enumerate(_stdin(), start=1):
        yield number, decoded_line(data, number, STDIN)


@contextmanager
def descriptor(path: str | Path) -> Iterator[int]:
    """A file descriptor of `path` (``-``: standard input's, left open) for reading with
    `os.read` inside the ``with`` block, as a stream that may still grow."""
    if str(path) == STDIN:
        yield _stdin().fileno()
        return
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError as error:
        raise cannot_read(path, error) from None
    try:
        yield fd
    finally:
        os.close(fd)


@contextmanager
def numbered_lines(path: str | Path) -> Iterator[Iterator[tuple[int, str]]]:
    """The lines of a UTF-8 text file, ``-`` for standard input, as (number from 1, text with its
    line end), for reading inside the ``with`` block. Failures to open, read or decode become
    `InputError`s naming the line."""
    if str(path) == STDIN:
        yield _stdin_lines()
        return
    try:
        file = open(path, encoding="utf-8-sig", newline="")
    except OSError as error:
        raise cannot_read(path, error) from None
    with file:
        try:
            yield enumerate(file, start=1)
        except UnicodeDecodeError:
            raise decode_error(path, _undecodable_line(path)) from None
        except OSError as error:
            raise cannot_read(path, error) from None


_stdin_data: bytes | None = None


def stdin_bytes() -> bytes:
    """All of standard input, read at the first call and kept: a table of signals is read more
    than once, and standard input can be read only once."""
    global _stdin_data
    if _stdin_data is None:
        try:
            _stdin_data = _stdin().read()
        except OSError as error:
            raise cannot_read(STDIN, error) from None
    return _stdin_data


@contextmanager
def open_binary(path: str | Path) -> Iterator[BinaryIO]:
    """A file opened to read bytes inside the ``with`` block (``-``: standard input, see
    `stdin_bytes`); failures to open or read become `InputError`s."""
    if str(path) == STDIN:
        yield io.BytesIO(stdin_bytes())
        return
    try:
        file = open(path, "rb")
    except OSError as error:
        raise cannot_read(path, error) from None
    with file:
        try:
            yield file
        except OSError as error:
            raise cannot_read(path, error) from None


@contextmanager
def open_text(path: str | Path, *, newline: str | None = None) -> Iterator[TextIO]:
    """A UTF-8 text file opened for reading, as `open_binary` opens it. A decoding failure while
    the caller reads is left to the caller, who knows the line (see `decode_error`)."""
    with open_binary(path) as binary:
        yield io.TextIOWrapper(binary, encoding="utf-8-sig", newline=newline)


def read_text(path: str | Path) -> str:
    """The whole text of a small UTF-8 file (rules, a knowledge object), newlines as line feeds."""
    try:
        data = _stdin().read() if str(path) == STDIN else Path(path).read_bytes()
    except OSError as error:
        raise cannot_read(path, error) from None
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise decode_error(path, data.count(b"\n", 0, error.start) + 1) from None
    return text.replace("\r\n", "\n").replace("\r", "\n")
