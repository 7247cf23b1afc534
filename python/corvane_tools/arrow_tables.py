"""Parquet files, Arrow IPC files and DataFrames as scenario tables, read batch by batch.

Needs pyarrow (``pip install 'corvane[arrow]'``). Columns keep the types the file gives them:
integers, floating-point and decimal numbers are numbers, booleans are booleans, strings (also
dictionary-encoded) are strings, and timestamps are times. Nulls and NaN are missing values.
DataFrames of pandas, polars and other libraries are read through the Arrow interchange they
offer, without importing their library here.
"""

from __future__ import annotations

import importlib
import queue
import threading
from collections.abc import Iterator, Mapping, Sequence
from pathlib import Path
from typing import Any

import numpy as np

from .columns import Column, ColumnKind, join_fields
from .errors import InputError
from .files import STDIN, stdin_bytes

ARROW_EXTRA = "pip install 'corvane[arrow]'"
BATCH_ROWS = 65536


def pyarrow(what: str) -> Any:
    """The pyarrow module, or the one-line error saying what to install."""
    try:
        return importlib.import_module("pyarrow")
    except ImportError:
        raise InputError(f"{what} needs pyarrow: {ARROW_EXTRA}") from None


def _kind(pa: Any, data_type: Any) -> ColumnKind:
    types = pa.types
    if types.is_dictionary(data_type):
        data_type = data_type.value_type
    if types.is_boolean(data_type):
        return "boolean"
    if types.is_integer(data_type) or types.is_floating(data_type) or types.is_decimal(data_type):
        return "number"
    if types.is_string(data_type) or types.is_large_string(data_type) or (
            hasattr(types, "is_string_view") and types.is_string_view(data_type)):
        return "string"
    if types.is_timestamp(data_type):
        return "time"
    return "other"


def arrow_column(pa: Any, array: Any, kind: ColumnKind) -> Column:
    """A column of a record batch as numpy values and missing rows."""
    compute = importlib.import_module("pyarrow.compute")
    if pa.types.is_dictionary(array.type):
        array = array.dictionary_decode()
    if kind == "number" and (pa.types.is_decimal(array.type) or pa.types.is_floating(array.type)):
        array = array.cast(pa.float64())
    missing = None
    if array.null_count:
        missing = compute.is_null(array).to_numpy(zero_copy_only=False)
    if kind == "number" and pa.types.is_floating(array.type):
        values = array.to_numpy(zero_copy_only=False)  # nulls become NaN
        nan = np.isnan(values)
        return Column(values, nan if nan.any() else None, kind)
    if kind == "boolean":
        values = array.fill_null(False).to_numpy(zero_copy_only=False)
    elif kind == "time":
        values = array.cast(pa.timestamp("ns")).cast(pa.int64()).fill_null(0).to_numpy()
    elif kind == "number" and missing is not None and pa.types.is_integer(array.type):
        values = array.fill_null(0).to_numpy()
    else:
        values = array.to_numpy(zero_copy_only=False)
    return Column(np.asarray(values), missing, kind)


class ArrowTable:
    """Record batches of a known schema, read once, in order."""

    def __init__(self, name: str, schema: Any, batches: Any) -> None:
        self.name = name
        self.pa = pyarrow("reading this scenario")
        self.schema = schema
        self._batches = batches  # a callable giving an iterator of record batches

    def kinds(self, wanted: Mapping[str, ColumnKind | None]) -> dict[str, ColumnKind]:
        kinds: dict[str, ColumnKind] = {}
        for field in self.schema:
            if field.name in kinds:
                raise InputError(f"column {field.name!r} appears twice", source=self.name)
            kinds[field.name] = _kind(self.pa, field.type)
        self.types = kinds
        return dict(kinds)

    def batches(self, columns: Sequence[str]) -> Iterator[tuple[int, dict[str, Column]]]:
        first_row = 0
        for batch in self._batches(list(columns)):
            result = {}
            for name in columns:
                array = batch.column(batch.schema.get_field_index(name))
                result[name] = arrow_column(self.pa, array, self.types[name])
            yield first_row, result
            first_row += batch.num_rows

    def where(self, row: int, field: str | None = None) -> dict[str, Any]:
        return {"source": self.name, "field": join_fields(f"row {row + 1}", field)}


def _reading(error: Exception, path: str | Path, what: str) -> InputError:
    return InputError(f"cannot read the file as {what}: {error}", source=str(path))


def parquet_table(path: str | Path) -> ArrowTable:
    """A Parquet file, read `BATCH_ROWS` rows of the needed columns at a time."""
    pa = pyarrow("reading Parquet")
    parquet = importlib.import_module("pyarrow.parquet")
    try:
        # Without pre-buffering a row group's columns are read as they are decoded: the same
        # speed, and about the file's size less memory at the peak.
        file = parquet.ParquetFile(_source(pa, path), pre_buffer=False)
    except OSError as error:
        raise _cannot_open(path, error, "Parquet") from None
    except pa.ArrowException as error:
        raise _reading(error, path, "Parquet") from None

    def batches(columns: list[str]) -> Iterator[Any]:
        try:
            yield from read_ahead(file.iter_batches(batch_size=BATCH_ROWS, columns=columns))
        except (OSError, pa.ArrowException) as error:
            raise _reading(error, path, "Parquet") from None
        # The memory pyarrow's pool kept for decoding goes back before the rules are checked.
        pa.default_memory_pool().release_unused()

    return ArrowTable(str(path), file.schema_arrow, batches)


def read_ahead(batches: Iterator[Any]) -> Iterator[Any]:
    """The items of `batches`, each next one read on another thread while the caller works on
    the one before: pyarrow lets other threads run while it reads and decodes. At most one item
    waits, so memory grows by a batch or two; an error of the reading comes out where its item
    would have, and a caller that stops early stops the reading."""
    waiting: queue.Queue[tuple[bool, Any]] = queue.Queue(maxsize=1)
    stop = threading.Event()

    def put(item: tuple[bool, Any]) -> bool:
        while not stop.is_set():
            try:
                waiting.put(item, timeout=0.05)
                return True
            except queue.Full:
                pass
        return False

    def read() -> None:
        try:
            for batch in batches:
                if not put((True, batch)):
                    return
        except BaseException as error:  # handed to the caller's thread
            put((False, error))
            return
        put((False, None))

    reader = threading.Thread(target=read, name="corvane batch reader", daemon=True)
    reader.start()
    try:
        while True:
            more, item = waiting.get()
            if not more:
                if item is not None:
                    raise item
                return
            yield item
    finally:
        stop.set()
        reader.join()


def _source(pa: Any, path: str | Path, *, mapped: bool = False) -> Any:
    """What pyarrow reads a file from: its path, mapped into memory when `mapped`; for standard
    input, all of it in memory."""
    if str(path) == STDIN:
        return pa.BufferReader(stdin_bytes())
    return pa.memory_map(str(path)) if mapped else str(path)


def _cannot_open(path: str | Path, error: OSError, what: str) -> InputError:
    if isinstance(error, (FileNotFoundError, PermissionError, IsADirectoryError)):
        return InputError(f"cannot read the file: {error.strerror}", source=str(path))
    return _reading(error, path, what)


def ipc_table(path: str | Path) -> ArrowTable:
    """An Arrow IPC file (random-access file format, also called Feather) or stream."""
    pa = pyarrow("reading Arrow IPC")
    ipc = importlib.import_module("pyarrow.ipc")
    try:
        source = _source(pa, path, mapped=True)
    except OSError as error:
        raise _cannot_open(path, error, "Arrow IPC") from None
    try:
        reader: Any = ipc.open_file(source)
        stream = False
    except pa.ArrowException:
        try:
            source.seek(0)
            reader = ipc.open_stream(source)
            stream = True
        except pa.ArrowException as error:
            raise _reading(error, path, "Arrow IPC (file or stream)") from None

    def batches(columns: list[str]) -> Iterator[Any]:
        try:
            if stream:
                yield from reader
            else:
                for index in range(reader.num_record_batches):
                    yield reader.get_batch(index)
        except (OSError, pa.ArrowException) as error:
            raise _reading(error, path, "Arrow IPC") from None

    return ArrowTable(str(path), reader.schema, batches)


def interchange_table(data: Any, name: str) -> ArrowTable:
    """A table offering the Arrow interchange: a pyarrow table or record batch reader, a pandas
    or polars DataFrame (``__arrow_c_stream__``, or the older ``__dataframe__`` protocol)."""
    pa = pyarrow("reading a DataFrame")
    if hasattr(data, "__arrow_c_stream__"):
        try:
            reader = pa.RecordBatchReader.from_stream(data)
        except (TypeError, ValueError, pa.ArrowException) as error:
            raise InputError(f"cannot read the table through the Arrow interchange: {error}",
                             source=name) from None
    elif hasattr(data, "__dataframe__"):
        interchange = importlib.import_module("pyarrow.interchange")
        try:
            reader = interchange.from_dataframe(data).to_reader()
        except (TypeError, ValueError, NotImplementedError, pa.ArrowException) as error:
            raise InputError(f"cannot read the table through the Arrow interchange: {error}",
                             source=name) from None
    else:
        raise InputError(f"expected a mapping of column names to arrays or a table offering "
                         f"the Arrow interchange, got {type(data).__name__}", source=name)
    return ArrowTable(name, reader.schema, lambda columns: iter(reader))
