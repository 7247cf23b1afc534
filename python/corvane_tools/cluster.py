"""Batches on a Dask distributed cluster (an optional dependency, loaded only when asked for).

A worker runs `serve_task`, so a failure inside a task comes back as a value naming the worker.
While the parent waits for a result it watches the cluster: a lost scheduler, tasks whose workers
died, or a cluster that has had no workers for the set time end the batch with a `RunError`.
"""

from __future__ import annotations

import importlib
import time
from collections import deque
from collections.abc import Callable, Iterator
from concurrent.futures import CancelledError
from typing import Any

from .check import ScenarioResult, Task
from .errors import InputError, RunError
from .files import CANNOT_READ
from .workers import Reply, describe_task, results_of, serve_task

_POLL_SECONDS = 1.0


def _run_on_worker(task: Task) -> tuple[Reply, str]:
    """The reply to a task and the address of the worker that ran it. A file the worker cannot
    read is named with the worker, since the caller's machine may well read it."""
    from distributed import get_worker

    address = get_worker().address
    reply = serve_task(task)
    if reply[0] == "done" and reply[2] is not None and reply[2].message.startswith(CANNOT_READ):
        reply[2].message += f" (on worker {address})"
    return reply, address


def _distributed() -> Any:
    try:
        return importlib.import_module("distributed")
    except ImportError:
        raise InputError(
            "running on a cluster needs Dask: pip install 'corvane[cluster]'") from None


def _one_line(error: BaseException) -> str:
    return " ".join(str(error).split()) or type(error).__name__


def _worker_count(client: Any, address: str) -> int:
    try:
        return len(client.nthreads())
    except (OSError, TimeoutError, CancelledError) as error:
        raise RunError(f"lost the scheduler: {_one_line(error)}", source=address) from None


def _wait_for_workers(client: Any, address: str, timeout: float) -> int:
    try:
        client.wait_for_workers(1, timeout=timeout)
    except TimeoutError:
        raise RunError(f"the cluster has no workers (waited {timeout:g} s)",
                       source=address) from None
    except OSError as error:
        raise RunError(f"lost the scheduler: {_one_line(error)}", source=address) from None
    return sum(client.nthreads().values())


def _reply(client: Any, address: str, future: Any, task: Task, timeout: float,
           killed_worker: type[BaseException]) -> tuple[Reply, str]:
    """The reply to a task; a cluster that has had no workers for `timeout` seconds, a lost
    scheduler and tasks that killed their workers raise `RunError`."""
    without_workers: float | None = None
    while True:
        try:
            reply: tuple[Reply, str] = future.result(timeout=_POLL_SECONDS)
            return reply
        except TimeoutError:
            pass
        except CancelledError:
            raise RunError("lost the scheduler: the connection to it closed and the cluster "
                           "cancelled the work", source=address) from None
        except killed_worker as error:
            raise RunError(f"workers died while checking {describe_task(task)}: "
                           f"{_one_line(error)}", source=address) from None
        except OSError as error:
            raise RunError(f"lost the scheduler: {_one_line(error)}", source=address) from None
        except Exception as error:  # raised on a worker before the task ran, e.g. an import
            raise RunError(f"a worker could not run the task for {describe_task(task)}: "
                           f"{type(error).__name__}: {_one_line(error)}", source=address) from None
        if _worker_count(client, address):
            without_workers = None
        elif without_workers is None:
            without_workers = time.monotonic()
        elif time.monotonic() - without_workers >= timeout:
            raise RunError(f"the cluster has had no workers for {timeout:g} s",
                           source=address)


def run_on_cluster(address: str, cut: Callable[[int], Iterator[Task]],
                   worker_timeout: float) -> Iterator[ScenarioResult]:
    """The results of the tasks `cut(workers)` makes, in order, from the cluster of the scheduler
    at `address`, keeping at most two tasks per worker thread in flight."""
    distributed = _distributed()
    try:
        client = distributed.Client(address, timeout="10s", set_as_default=False)
    except (OSError, TimeoutError, ValueError) as error:
        raise RunError(f"cannot connect to the scheduler: {_one_line(error)}",
                       source=address) from None
    killed_worker = getattr(distributed, "KilledWorker", RuntimeError)
    with client:
        threads = _wait_for_workers(client, address, worker_timeout)
        pending: deque[tuple[Any, Task]] = deque()

        def next_results() -> Iterator[ScenarioResult]:
            future, task = pending.popleft()
            reply, worker = _reply(client, address, future, task, worker_timeout, killed_worker)
            yield from results_of(reply, f"worker {worker}", task)

        try:
            for task in cut(threads):
                pending.append((client.submit(_run_on_worker, task, pure=False), task))
                if len(pending) >= max(4, 2 * threads):
                    yield from next_results()
            while pending:
                yield from next_results()
        finally:
            for future, _ in pending:
                future.cancel()
