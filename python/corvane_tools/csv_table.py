"""CSV scenarios with numeric and text columns, read in batches of rows.

A CSV file has no types, so a column takes its kind from its values in the first batch of rows:
booleans when every value is ``1``, ``0``, ``true`` or ``false`` (any case), numbers when every
value reads as one, text otherwise. A column that a definition compares with a string is read as
text whatever its values, and one that reads as booleans but is compared with a number as
numbers. A later value that does not fit the column's kind is an error at its line. An empty
cell, ``null`` or ``NaN`` is a missing value. Surrounding spaces are ignored, and blank lines
are skipped.
"""

from __future__ import annotations

import csv
import io
from bisect import bisect_right
from collections.abc import Iterator, Mapping, Sequence
from contextlib import nullcontext
from itertools import islice
from pathlib import Path
from typing import Any, ContextManager, TextIO

import numpy as np

from .columns import Column, ColumnKind
from .errors import InputError
from .files import decode_error, open_text, source_name

BATCH_ROWS = 65536
_BOOLEANS = {"1": True, "0": False, "true": True, "false": False}
_MISSING = {"", "null", "nan"}


def _is_number(text: str) -> bool:
    try:
        float(text)
    except ValueError:
        return False
    return True


def _infer(cells: Sequence[str]) -> ColumnKind | None:
    """The kind of a column from some of its cells; None when all are missing."""
    present = [cell.strip().lower() for cell in cells]
    present = [cell for cell in present if cell not in _MISSING]
    if not present:
        return None
    if all(cell in _BOOLEANS for cell in present):
        return "boolean"
    if all(_is_number(cell) for cell in present):
        return "number"
    return "string"


class CsvTable:
    """A CSV file with a header row, read `BATCH_ROWS` rows at a time."""

    def __init__(self, path: str | Path, *, text: str | None = None, offset: int = 0) -> None:
        """The file at `path`, or the CSV `text` read as lines `offset` + 1, ... of that file
        (part of a file that is still being written)."""
        self.name = source_name(path)
        self.path = path
        self.text = text
        self.offset = offset
        self.header: list[str] = []
        self.types: dict[str, ColumnKind] = {}
        # Kinds that `kinds` keeps (those of earlier parts of the file), and the columns whose
        # kind no value has told yet.
        self.fixed: dict[str, ColumnKind] = {}
        self.unread: set[str] = set()
        # Rows whose line is not the one after the previous row's (blank lines, quoted line
        # feeds), as (row, line): enough to name the line of any row.
        self.jumps: list[tuple[int, int]] = [(0, 2)]

    def part(self, text: str, offset: int) -> CsvTable:
        """More lines of the same file (as for `text` and `offset` above), read with this
        table's header and the kinds of its columns; those that no value has told yet take
        theirs from the new lines when `kinds` is called."""
        table = CsvTable(self.path, text=text, offset=offset)
        table.header, table.types, table.unread = self.header, self.types, self.unread
        table.fixed = {name: kind for name, kind in self.types.items() if name not in self.unread}
        return table

    def where(self, row: int, field: str | None = None) -> dict[str, Any]:
        index = bisect_right(self.jumps, (row, 1 << 62)) - 1
        first_row, line = self.jumps[index]
        return {"source": self.name, "line": line + row - first_row + self.offset,
                "field": field}

    def _open(self) -> ContextManager[TextIO]:
        return nullcontext(io.StringIO(self.text)) if self.text is not None else open_text(
            self.path, newline="")

    def _rows(self, file: TextIO) -> Iterator[list[list[str]]]:
        """The header, then batches of data rows, each checked for its width."""
        reader = csv.reader(file, strict=True)
        line = 0
        try:
            header = next(reader, None)
            if header is None:
                raise InputError("the file is empty; expected a header row", source=self.name)
            self.header = [name.strip() for name in header]
            if len(set(self.header)) != len(self.header):
                repeated = next(n for n in self.header if self.header.count(n) > 1)
                raise InputError(f"column {repeated!r} appears twice", source=self.name,
                                 line=1 + self.offset)
            width = len(self.header)
            count = 0
            expected = reader.line_num + 1
            while True:
                batch: list[list[str]] = []
                for cells in islice(reader, BATCH_ROWS):
                    line = reader.line_num
                    if not cells or (len(cells) == 1 and not cells[0].strip() and width > 1):
                        continue
                    if line != expected:
                        self.jumps.append((count + len(batch), line))
                    expected = line + 1
                    if len(cells) != width:
                        raise InputError(f"expected {width} cells as in the header, got "
                                         f"{len(cells)}", source=self.name,
                                         line=line + self.offset)
                    batch.append(cells)
                else:
                    if not batch:
                        return
                yield batch
                count += len(batch)
        except csv.Error as error:
            raise InputError(f"malformed CSV: {error}", source=self.name,
                             line=reader.line_num + self.offset) from None
        except UnicodeDecodeError:
            raise decode_error(self.path, reader.line_num + 1) from None

    def kinds(self, wanted: Mapping[str, ColumnKind | None]) -> dict[str, ColumnKind]:
        with self._open() as file:
            first = next(self._rows(file), [])
        columns = list(zip(*first)) if first else [()] * len(self.header)
        self.types, self.unread = {}, set()
        for name, cells in zip(self.header, columns):
            if name in self.fixed:
                self.types[name] = self.fixed[name]
                continue
            kind = wanted.get(name)
            inferred = _infer(cells)
            if kind is None and inferred is None:
                self.unread.add(name)
            if kind in ("number", "time"):
                # A column whose first values are text is text: a definition comparing it with
                # a number is then reported at the definition, not at a cell.
                kind = "string" if inferred == "string" else "number"
            self.types[name] = kind or inferred or "string"
        return dict(self.types)

    def batches(self, columns: Sequence[str]) -> Iterator[tuple[int, dict[str, Column]]]:
        positions = [self.header.index(name) for name in columns]
        first_row = 0
        self.jumps = [(0, 2)]
        with self._open() as file:
            for batch in self._rows(file):
                cells = list(zip(*batch))
                yield first_row, {name: self._column(name, cells[position], first_row)
                                  for name, position in zip(columns, positions)}
                first_row += len(batch)

    def _column(self, name: str, cells: Sequence[str], first_row: int) -> Column:
        kind = self.types[name]
        if kind == "number":
            return self._numbers(name, cells, first_row)
        texts = [cell.strip() for cell in cells]
        missing = np.array([text.lower() in _MISSING for text in texts], dtype=bool)
        if kind == "boolean":
            values = [_BOOLEANS.get(text.lower()) for text in texts]
            for row, (value, absent) in enumerate(zip(values, missing.tolist())):
                if value is None and not absent:
                    raise InputError(f"expected 1, 0, true, false or empty, got {cells[row]!r}",
                                     **self.where(first_row + row, f"column {name!r}"))
            return Column(np.array([bool(value) for value in values]), missing, "boolean")
        return Column(np.array(texts, dtype=object), missing, "string")

    def _numbers(self, name: str, cells: Sequence[str], first_row: int) -> Column:
        try:
            values = np.array(cells, dtype=np.float64)
        except ValueError:
            numbers = []
            for row, cell in enumerate(cells):
                text = cell.strip()
                if text.lower() in _MISSING:
                    numbers.append(np.nan)
                    continue
                try:
                    numbers.append(float(text))
                except ValueError:
                    raise InputError(f"expected a number, got {cell!r}",
                                     **self.where(first_row + row, f"column {name!r}")) from None
            values = np.array(numbers, dtype=np.float64)
        missing = np.isnan(values)
        return Column(values, missing if missing.any() else None, "number")
