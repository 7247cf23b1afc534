"""Local worker processes for batches, each fed one task at a time through its own pipe.

The parent sees each worker's pipe and process handle, so a worker that dies is known at once,
with its process id and how it ended, and the batch stops with a `RunError` instead of waiting.
Workers ignore Ctrl-C (the parent stops them), are stopped when the batch ends or is abandoned,
and are killed by the kernel when their parent process ends, by any signal.
"""

from __future__ import annotations

import ctypes
import os
import signal
import threading
import traceback
from collections import deque
from collections.abc import Iterator
from multiprocessing import get_all_start_methods, get_context
from multiprocessing.connection import Connection, wait
from multiprocessing.reduction import ForkingPickler
from typing import Any, Literal, TypeAlias

from .check import ScenarioResult, Task, run_task
from .errors import InputError, RunError

Reply: TypeAlias = (
    "tuple[Literal['done'], list[ScenarioResult], InputError | None]"
    " | tuple[Literal['failed'], str, str, bool]"
)
"""A worker's answer to a task: its results and error, or how it failed (the exception, its
traceback, and whether memory ran out)."""

_PR_SET_PDEATHSIG = 1


def serve_task(task: Task) -> Reply:
    """Run one task in a worker; any failure comes back as a value for the parent to report."""
    try:
        results, error = run_task(task)
    except BaseException as failure:  # a defect or an exhausted resource, reported by the parent
        return ("failed", f"{type(failure).__name__}: {failure}", traceback.format_exc(),
                isinstance(failure, MemoryError))
    return "done", results, error


def describe_task(task: Task) -> str:
    names = [name for name, _ in task.scenarios]
    more = f" and {len(names) - 1} more" if len(names) > 1 else ""
    return f"{names[0]}{more}"


def results_of(reply: Reply, worker: str, task: Task) -> Iterator[ScenarioResult]:
    """The results of a task, in order, then its scenario's error; a failed worker raises."""
    if reply[0] == "failed":
        _, description, trace, out_of_memory = reply
        if out_of_memory:
            raise RunError(f"{worker} ran out of memory while checking {describe_task(task)}")
        failure = RuntimeError(f"{worker} failed while checking {describe_task(task)}: "
                               f"{description}")
        failure.add_note(f"The worker's traceback:\n{trace}")
        raise failure
    _, results, error = reply
    yield from results
    if error is not None:
        raise error


def _end_with_parent(parent: int | None) -> None:
    """Ask the kernel to kill this process when its parent ends (Linux); a parent already gone
    ends it now."""
    try:
        if ctypes.CDLL(None).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0) != 0:
            return
    except (OSError, AttributeError):  # not Linux: the parent's clean-up alone stops workers
        return
    if parent is not None and os.getppid() != parent:
        os._exit(1)


_STOPPING = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}


def _serve(connection: Connection, parent: int | None) -> None:
    _end_with_parent(parent)
    # A forked worker inherits the parent's handlers and blocked signals (see _Worker); it only
    # ever ends where it stands, and leaves Ctrl-C to the parent.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, _STOPPING)
    while True:
        try:
            task = connection.recv()
        except (EOFError, OSError):
            return
        if task is None:
            return
        connection.send(serve_task(task))


def _worker_context() -> tuple[Any, bool]:
    """How worker processes start, and whether the caller is their parent. A caller that runs no
    other thread forks them directly, which starts them at once with everything loaded. A fork
    copies other threads' locks in whatever state they are in (a notebook's, a progress bar's),
    so with threads running the workers come from a fork server instead, which imports this
    package once and forks them from itself."""
    if threading.active_count() == 1 and "fork" in get_all_start_methods():
        return get_context("fork"), True
    context = get_context("forkserver")
    context.set_forkserver_preload(["corvane_tools"])
    return context, False


_QUEUED = 2
"""Tasks a worker holds: the one it works on and the next, so that it never waits for the
parent between two tasks (the parent competes with the workers for the cores)."""

_SMALL = 1 << 15
"""Tasks up to this many bytes may queue behind another. A larger one (knowledge read from
standard input) goes to an idle worker only: the parent must never block sending to a worker
that is itself blocked sending a large answer."""


class _Worker:
    def __init__(self, context: Any, parent: int | None) -> None:
        ours, theirs = context.Pipe()
        self.process = context.Process(target=_serve, args=(theirs, parent), daemon=True)
        # A signal handler that raises must not run inside the fork's own callbacks, where the
        # exception would be lost: the signals wait until the worker has started.
        blocked = signal.pthread_sigmask(signal.SIG_BLOCK, _STOPPING)
        try:
            self.process.start()
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, blocked)
        theirs.close()
        self.connection: Connection = ours
        self.jobs: deque[tuple[int, Task]] = deque()
        """The index in the batch and the task of each job given and not answered, in order."""

    @property
    def name(self) -> str:
        return f"worker process {self.process.pid}"

    def give(self, index: int, task: Task, data: bytes) -> None:
        self.jobs.append((index, task))
        try:
            self.connection.send_bytes(data)
        except OSError:
            raise self.lost() from None

    def lost(self) -> RunError:
        """The error for a worker that ended without answering."""
        self.process.join(timeout=5)
        code = self.process.exitcode
        if code is None:
            how = "its connection closed"
        elif code < 0:
            how = f"killed by {signal.Signals(-code).name}"
        else:
            how = f"exit status {code}"
        task = f" while checking {describe_task(self.jobs[0][1])}" if self.jobs else ""
        return RunError(f"{self.name} ended unexpectedly ({how}){task}")

    def stop(self) -> None:
        if self.process.is_alive():
            self.process.terminate()
        self.process.join(timeout=5)
        if self.process.is_alive():
            self.process.kill()
            self.process.join()
        self.connection.close()


def _worker_for(workers: list[_Worker], jobs: int, size: int, context: Any,
                parent: int | None) -> _Worker | None:
    """The worker to give a task of `size` bytes: an idle one, a new one, or for a small task
    one with room in its queue; None when all are full."""
    least = min(workers, key=lambda worker: len(worker.jobs), default=None)
    if least is not None and not least.jobs:
        return least
    if len(workers) < jobs:
        workers.append(_Worker(context, parent))
        return workers[-1]
    if least is not None and size <= _SMALL and len(least.jobs) < _QUEUED:
        return least
    return None


def run_in_processes(tasks: Iterator[Task], jobs: int) -> Iterator[ScenarioResult]:
    """The results of `tasks`, in order, from at most `jobs` worker processes, which hold at most
    two tasks each between them and the results not yet yielded."""
    context, direct = _worker_context()
    parent = os.getpid() if direct else None
    workers: list[_Worker] = []
    replies: dict[int, tuple[Reply, _Worker, Task]] = {}
    drawn: tuple[Task, bytes] | None = None
    sent = done = 0
    more = True
    try:
        while True:
            while more and sent < done + _QUEUED * jobs:
                if drawn is None:
                    task = next(tasks, None)
                    if task is None:
                        more = False
                        break
                    drawn = (task, bytes(ForkingPickler.dumps(task)))
                worker = _worker_for(workers, jobs, len(drawn[1]), context, parent)
                if worker is None:
                    break
                worker.give(sent, *drawn)
                drawn = None
                sent += 1
            if done in replies:
                reply, worker, task = replies.pop(done)
                done += 1
                yield from results_of(reply, worker.name, task)
                continue  # the window moved on: hand out the next task first
            if not more and done == sent:
                return
            # The task `done` is with a worker, which the wait below includes.
            _collect([worker for worker in workers if worker.jobs], replies)
    finally:
        for worker in workers:
            worker.stop()


def _collect(busy: list[_Worker], replies: dict[int, tuple[Reply, _Worker, Task]]) -> None:
    """Wait until a busy worker answers or ends, and file its answer."""
    handles: list[Any] = [worker.connection for worker in busy]
    ready = wait(handles + [worker.process.sentinel for worker in busy])
    for worker in busy:
        if worker.connection not in ready and worker.process.sentinel not in ready:
            continue
        # A worker that answered and then ended still has its answer in the pipe.
        if not worker.connection.poll():
            raise worker.lost()
        try:
            reply = worker.connection.recv()
        except (EOFError, OSError):
            raise worker.lost() from None
        index, task = worker.jobs.popleft()
        replies[index] = (reply, worker, task)
