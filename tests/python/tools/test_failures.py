"""Failures of a run, never mistaken for a verdict: lost workers, a lost cluster, signals, output
that cannot be written, internal errors. Each ends with one line on standard error and a status
other than 0 and 1, and a table cut short says so."""
import os
import pty
import re
import signal
import subprocess
import sys

import pytest
from support import CORVANE, EXAMPLES, children, ended, run, slow_batch, start, wait_for


def _check_with_workers(tmp_path):
    """A `check --jobs 2` in the background, once both its workers run: (process, worker ids)."""
    process = start(CORVANE, "check", *slow_batch(tmp_path), "--jobs", "2", cwd=tmp_path)
    workers = wait_for(lambda: len(found := children(process.pid)) == 2 and found)
    return process, workers


def test_a_killed_worker_fails_the_run_and_is_named(tmp_path):
    process, workers = _check_with_workers(tmp_path)
    os.kill(workers[0], signal.SIGKILL)
    out, err = process.communicate(timeout=300)
    assert process.returncode == 2 and out.count("\n") < 81
    assert re.fullmatch(rf"corvane: worker process {workers[0]} ended unexpectedly \(killed by "
                        r"SIGKILL\) while checking long\.csv( and \d+ more)?"
                        r"(; no verdicts for the \d+ scenarios from long\.csv on)?\n", err), err
    wait_for(lambda: all(ended(pid) for pid in workers))


@pytest.mark.parametrize("signum, status, message", [
    (signal.SIGTERM, 143, "corvane: stopped by SIGTERM"),
    (signal.SIGHUP, 129, "corvane: stopped by SIGHUP"),
    (signal.SIGKILL, -9, ""),  # no clean-up at all: the kernel ends the workers
])
def test_the_workers_end_with_the_command(tmp_path, signum, status, message):
    process, workers = _check_with_workers(tmp_path)
    process.send_signal(signum)
    _, err = process.communicate(timeout=300)
    assert process.returncode == status, err
    assert err.split(";")[0].rstrip("\n") == message
    wait_for(lambda: all(ended(pid) for pid in workers), timeout=30)


@pytest.mark.parametrize("redirect, reason", [
    (">/dev/full", "No space left on device"),
    (">&-", "standard output is closed"),
])
@pytest.mark.parametrize("command, trace", [
    (("check", "overtaking.rules", "overtaking.json", "knowledge.json"), None),
    (("parse", "a"), None),
    (("watch", "overtaking.rules"), '{"step": 0, "overtaking": true}\n'),
])
def test_output_that_cannot_be_written_fails_the_run(redirect, reason, command, trace):
    done = subprocess.run(["bash", "-c", f'"$0" "$@" {redirect}', CORVANE, *command],
                          capture_output=True, text=True, cwd=EXAMPLES, timeout=300,
                          input=trace)
    assert done.returncode == 2
    assert re.fullmatch(f"corvane: cannot write the results: {reason}(; no verdicts .*)?\n",
                        done.stderr), done.stderr


def _in_terminal(*args, env=None):
    """Run the command with standard error on a pseudo-terminal: (status, stdout, terminal)."""
    main, terminal = pty.openpty()
    try:
        done = subprocess.run([str(CORVANE), *args], stdout=subprocess.PIPE, stderr=terminal,
                              text=True, cwd=EXAMPLES, env=env, timeout=300)
    finally:
        os.close(terminal)
    shown = b""
    try:
        while chunk := os.read(main, 65536):
            shown += chunk
    except OSError:  # the terminal's other end is closed: all is read
        pass
    os.close(main)
    return done.returncode, done.stdout, shown.decode(errors="replace")


def test_check_in_a_terminal_shows_the_table(corvane):
    status, out, shown = _in_terminal("check", "overtaking.rules", "overtaking.json",
                                      "knowledge.json")
    assert (status, out) == (1, corvane("check", "overtaking.rules", "overtaking.json",
                                        "knowledge.json", cwd=EXAMPLES).stdout)
    assert "Traceback" not in shown


@pytest.mark.parametrize("flag, env, traceback", [
    ((), {}, False),
    (("--traceback",), {}, True),
    ((), {"CORVANE_TRACEBACK": "1"}, True),
])
def test_an_internal_error_is_status_3_with_the_traceback_on_request(tmp_path, flag, env,
                                                                      traceback):
    # A progress-bar library that fails to import stands for any defect of the command.
    (tmp_path / "tqdm.py").write_text("raise ImportError('tqdm is broken here')\n")
    path = os.pathsep.join([str(tmp_path), *sys.path])
    status, out, shown = _in_terminal(*flag, "check", "overtaking.rules", "overtaking.json",
                                      "knowledge.json", env={**os.environ, "PYTHONPATH": path,
                                                             **env})
    assert (status, out) == (3, "")
    lines = shown.splitlines()
    assert lines[-1].startswith("corvane: internal error (a defect in corvane): ImportError: "
                                "tqdm is broken here")
    assert ("Traceback (most recent call last):" in lines) == traceback
    assert traceback or len(lines) == 1


@pytest.fixture
def scheduler(tmp_path):
    """A Dask scheduler on this machine, without workers: (address, process)."""
    pytest.importorskip("distributed")
    dask = os.path.join(os.path.dirname(sys.executable), "dask")
    address_file = tmp_path / "scheduler.json"
    process = subprocess.Popen([dask, "scheduler", "--host", "127.0.0.1", "--port", "0",
                                "--no-dashboard", "--scheduler-file", str(address_file)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(address_file.exists)
        address = wait_for(lambda: _address(address_file))
        yield address, process, dask
    finally:
        process.kill()
        process.wait()


def _address(path):
    import json

    try:
        return json.loads(path.read_text())["address"]
    except (ValueError, KeyError):
        return None


def _worker(dask, address):
    return subprocess.Popen([dask, "worker", address, "--no-nanny", "--nthreads", "1",
                             "--no-dashboard"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def _stopped_after_a_row(arguments, cwd, stop):
    """Run `check`, call `stop()` once its first row is out: (status, rows, standard error)."""
    check = start(CORVANE, "check", *arguments, cwd=cwd)
    check.stdout.readline()  # the header comes with the first row
    stop()
    out, err = check.communicate(timeout=300)
    return check.returncode, out.count("\n") + 1, err


def test_a_lost_cluster_fails_the_run(scheduler, tmp_path):
    address, process, dask = scheduler
    batch = slow_batch(tmp_path, count=30)
    no_workers = run(CORVANE, "check", *batch, "--scheduler", address, "--worker-timeout", "1",
                     cwd=tmp_path)
    assert (no_workers.returncode, no_workers.stdout, no_workers.stderr) == (
        2, "", f"corvane: {address}: the cluster has no workers (waited 1 s)\n")

    worker = _worker(dask, address)
    try:
        # A file the worker cannot read is named with the worker.
        missing = run(CORVANE, "check", "slow.txt", "missing.csv", "--scheduler", address,
                      cwd=tmp_path)
        assert re.fullmatch(r"corvane: missing\.csv: cannot read the file: No such file or "
                            r"directory \(on worker tcp://127\.0\.0\.1:\d+\)\n", missing.stderr)
        status, rows, err = _stopped_after_a_row(
            [*batch, "--scheduler", address, "--worker-timeout", "1"], tmp_path, worker.kill)
        assert status == 2 and rows < 60
        assert re.fullmatch(f"corvane: {address}: the cluster has had no workers for 1 s; no "
                            r"verdicts for the \d+ scenarios from long\.csv on\n", err), err
    finally:
        worker.kill()
        worker.wait()

    worker = _worker(dask, address)
    try:
        status, rows, err = _stopped_after_a_row([*batch, "--scheduler", address], tmp_path,
                                                 process.kill)
    finally:
        worker.kill()
        worker.wait()
    assert status == 2 and rows < 60
    assert re.fullmatch(f"corvane: {address}: lost the scheduler: .*; no verdicts for the \\d+ "
                        r"scenarios from long\.csv on\n", err), err
