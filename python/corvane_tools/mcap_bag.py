"""ROS 2 bags in MCAP format as scenarios: each column is a topic and a field of its messages.

A column is written ``/topic.field.path``, e.g. ``/ego/odometry.twist.twist.linear.x``: the topic
runs up to the first ``.`` (ROS 2 topic names have none), and the field path follows, with
``[i]`` for an item of an array field. Rules files usually give such columns short names with an
alias (``speed = /ego/odometry.twist.twist.linear.x``); a boolean field read through an alias is
the proposition of the alias's name.

Each message is a sample of its topic's fields at the message's log time; the samples are held
over steps as for any timestamped scenario (`corvane_tools.columns`), each topic on its own
times. Only the topics the definitions and aliases name are decoded, one message at a time; what
is kept is the fields' values, not the messages. Needs the ``mcap`` and ``mcap-ros2-support``
packages (``pip install 'corvane[mcap]'``).
"""

from __future__ import annotations

import importlib
import os
import re
from collections.abc import Iterator
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

import numpy as np

from .columns import (
    Column,
    ColumnKind,
    Held,
    Int64Array,
    Plan,
    StepBase,
    align,
    evaluate,
    hold,
    knowledge_from_states,
    make_plan,
    step_base,
)
from .errors import InputError
from .files import open_binary
from .knowledge import Knowledge
from .signals import Signals, Timing

MCAP_EXTRA = "pip install 'corvane[mcap]'"
_MAGIC = b"\x89MCAP0\r\n"
_PART = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)((?:\[[0-9]+\])*)")
_INDEX = re.compile(r"\[([0-9]+)\]")


def _modules() -> tuple[Any, Any, Any]:
    try:
        reader = importlib.import_module("mcap.reader")
        exceptions = importlib.import_module("mcap.exceptions")
        decoder = importlib.import_module("mcap_ros2.decoder")
    except ImportError:
        raise InputError(f"reading MCAP needs mcap and mcap-ros2-support: {MCAP_EXTRA}") from None
    return reader, exceptions, decoder


@dataclass
class _Field:
    """One column of the bag: a field of a topic's messages, and its values as read."""

    path: str
    topic: str
    steps: list[tuple[str, tuple[int, ...]]]
    error: InputError  # where the rules file names the column, for a missing topic or field
    values: list[Any] = field(default_factory=list)

    def read(self, message: Any) -> Any:
        value = message
        for name, indexes in self.steps:
            value = getattr(value, name)
            for index in indexes:
                value = value[index]
        return value


def _split(path: str, error: InputError) -> _Field:
    topic, dot, rest = path.partition(".")
    if not topic.startswith("/") or len(topic) < 2:
        error.message = (f"{path!r} is not an MCAP column: write /topic.field, e.g. "
                         "/ego/odometry.twist.twist.linear.x")
        raise error
    steps = []
    for part in rest.split(".") if dot else []:
        match = _PART.fullmatch(part)
        if match is None:
            error.message = f"{path!r}: {part!r} is not a field name"
            raise error
        steps.append((match.group(1), tuple(int(i) for i in _INDEX.findall(match.group(2)))))
    return _Field(path, topic, steps, error)


def _fields(signals: Signals) -> dict[str, _Field]:
    """The columns the definitions and aliases name, each with where it is first named."""
    fields: dict[str, _Field] = {}
    for alias in signals.aliases:
        if alias.column not in fields:
            fields[alias.column] = _split(alias.column, InputError(
                "", source=alias.source, line=alias.line, field=f"alias {alias.name}"))
    for definition in signals.definitions:
        for side in (definition.left, definition.right):
            if side.column is not None:
                path = signals.column(side.column)
                if path not in fields:
                    fields[path] = _split(path, definition.error("", side))
    return fields


def _kind(values: list[Any]) -> ColumnKind:
    first = next((value for value in values if value is not None), None)
    if isinstance(first, bool):
        return "boolean"
    if isinstance(first, (int, float)):
        return "number"
    if isinstance(first, str):
        return "string"
    return "other"


def _column(item: _Field, kind: ColumnKind, name: str) -> Column:
    values = item.values
    if kind == "number":
        try:
            array = np.array(values, dtype=np.float64)
        except (TypeError, ValueError):
            raise InputError(f"the field {item.path!r} does not always hold a number",
                             source=name) from None
        missing = np.isnan(array)
        return Column(array, missing if missing.any() else None, kind)
    if kind == "boolean":
        return Column(np.array([bool(value) for value in values]), None, kind)
    return Column(np.array(values, dtype=object), None, kind)


def load_mcap_held(path: str | Path, signals: Signals, timing: Timing) -> Held:
    """The propositions of an MCAP file of ROS 2 messages in segments of steps (see the module
    description)."""
    plan, starts, end, aligned = mcap_columns(path, signals, timing)
    states = evaluate(plan, aligned, signals, len(starts))
    return Held(plan.texts, starts, states, end, str(path))


def mcap_columns(path: str | Path, signals: Signals,
                 timing: Timing) -> tuple[Plan, Int64Array, int, dict[str, Column]]:
    """The propositions of an MCAP file, and the values of their columns from each step where
    one changes, up to the end (one past the last step)."""
    bag = _Bag(path, signals, timing)
    for _ in bag.messages():
        pass
    bag.start()
    end = bag.last_first_step() + 1 if bag.topics else 0
    starts, aligned = bag.window(0, end)
    assert bag.plan is not None
    return bag.plan, starts, end, aligned


BATCH_MESSAGES = 65536
"""Messages read before the steps they make final are given (`stream_mcap_knowledge`)."""


def stream_mcap_knowledge(path: str | Path, signals: Signals,
                          timing: Timing) -> Iterator[Knowledge]:
    """The knowledge of an MCAP file, `BATCH_MESSAGES` messages at a time: the same as
    `load_mcap_held` gives, each step once it is final. Messages come in log-time order, so a
    step is final once a message after its time has come; of the messages before, each topic's
    latest is kept, as it may hold at later steps. The first knowledge comes once every topic
    has had a message, when the kinds of all columns are known."""
    bag = _Bag(path, signals, timing)
    origin = count = 0
    for _ in bag.messages():
        count += 1
        if count % BATCH_MESSAGES or not all(bag.times.values()):
            continue
        bag.start()
        final = bag.last_first_step()
        yield bag.knowledge(origin, final)
        origin = final
        bag.keep_latest()
    bag.start()
    if bag.topics:
        yield bag.knowledge(origin, bag.last_first_step() + 1)


class _Bag:
    """The columns of an MCAP file as its messages are read: each topic's times and each
    field's values since the last `keep_latest`."""

    def __init__(self, path: str | Path, signals: Signals, timing: Timing) -> None:
        self.path, self.name, self.signals, self.timing = path, str(path), signals, timing
        if timing.column is not None:
            raise InputError("an MCAP scenario takes its times from the messages' log times; "
                             "leave out --time", source=self.name)
        timing.check(timestamped=True)
        self.modules = _modules()
        self.fields = _fields(signals)
        self.topics: dict[str, list[_Field]] = {}
        for item in self.fields.values():
            self.topics.setdefault(item.topic, []).append(item)
        self.times: dict[str, list[int]] = {topic: [] for topic in self.topics}
        self.plan: Plan | None = None
        self.kinds: dict[str, ColumnKind] = {}
        self.base: StepBase | None = None

    def messages(self) -> Iterator[None]:
        """Read the messages of the topics in log-time order, adding each to its topic's times
        and its fields' values; yield after each."""
        reader_module, exceptions, decoder = self.modules
        name, topics, times = self.name, self.topics, self.times
        try:
            with open_binary(self.path) as file:
                # A complete file ends with the magic bytes it starts with. The reader takes a
                # file cut short (a recording that was killed) for a shorter one, so it is
                # refused here.
                file.seek(0, os.SEEK_END)
                if file.tell() >= len(_MAGIC):
                    file.seek(-len(_MAGIC), os.SEEK_END)
                if file.tell() < len(_MAGIC) or file.read() != _MAGIC:
                    raise InputError("the file is not a complete MCAP file: it does not end "
                                     "with the MCAP magic bytes", source=name)
                file.seek(0)
                reader = reader_module.make_reader(
                    file, decoder_factories=[decoder.DecoderFactory()])
                summary = reader.get_summary()
                if summary is not None:
                    present = {channel.topic for channel in summary.channels.values()}
                    for topic, items in topics.items():
                        if topic not in present:
                            _missing_topic(items[0], name)
                if topics:
                    for _, channel, message, decoded in reader.iter_decoded_messages(
                            topics=list(topics), log_time_order=True):
                        times[channel.topic].append(message.log_time)
                        for item in topics[channel.topic]:
                            try:
                                item.values.append(item.read(decoded))
                            except (AttributeError, IndexError, TypeError):
                                item.error.message = (
                                    f"the messages of {item.topic} have no field "
                                    f"{item.path.partition('.')[2]!r} in {name}")
                                raise item.error from None
                        yield
        except OSError as error:
            raise InputError(f"cannot read the file: {error.strerror or error}",
                             source=name) from None
        except (exceptions.McapError, ValueError, KeyError, EOFError) as error:
            raise InputError(f"cannot read the file as MCAP: {error}", source=name) from None
        for topic, items in topics.items():
            if not times[topic]:
                _missing_topic(items[0], name)

    def start(self) -> None:
        """Fix the plan, the kinds of the columns and the steps, from the messages read so
        far, if not yet done: every topic must have had a message."""
        if self.plan is not None:
            return
        self.kinds = {path: _kind(item.values) for path, item in self.fields.items()}
        self.plan = make_plan(self.kinds, self.signals, scenario=self.name)
        if self.topics:
            self.base = step_base(self.timing, min(times[0] for times in self.times.values()))

    def last_first_step(self) -> int:
        """The first step at or after the latest message's time."""
        assert self.base is not None
        latest = max(times[-1] for times in self.times.values())
        return int(self.base.first_steps(np.array([latest], dtype=np.int64))[0])

    def keep_latest(self) -> None:
        """Forget all but each topic's latest message."""
        for topic, items in self.topics.items():
            del self.times[topic][:-1]
            for item in items:
                del item.values[:-1]

    def window(self, origin: int, end: int) -> tuple[Int64Array, dict[str, Column]]:
        """The steps from `origin` up to `end` where a held value changes, and the values of
        the columns from each, from the messages kept (none before `origin` is final)."""
        if not self.topics:
            return np.zeros(0, dtype=np.int64), {}
        base = self.base
        assert base is not None
        order = list(self.topics)
        held = []
        for topic in order:
            stamps = np.array(self.times[topic], dtype=np.int64)
            first = np.maximum(base.first_steps(stamps), origin) - origin
            held.append(hold(first, base.last_steps(stamps) - origin, end - origin))
        starts, indexes = align(held)
        aligned: dict[str, Column] = {}
        for topic, index in zip(order, indexes):
            absent = index < 0
            rows = np.where(absent, 0, index)
            for item in self.topics[topic]:
                column = _column(item, self.kinds[item.path], self.name)
                missing = absent if column.missing is None else absent | column.missing[rows]
                aligned[item.path] = Column(column.values[rows], missing, column.kind)
        return starts + origin, aligned

    def knowledge(self, origin: int, end: int) -> Knowledge:
        assert self.plan is not None
        starts, aligned = self.window(origin, end)
        states = evaluate(self.plan, aligned, self.signals, len(starts))
        return knowledge_from_states(starts, states, end, self.plan.texts, source=self.name)


def _missing_topic(item: _Field, name: str) -> None:
    item.error.message = f"no messages on the topic {item.topic} in {name}"
    raise item.error
