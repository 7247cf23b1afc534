"""The ``corvane`` command: check, augment, parse and plot from files.

Results go to standard output; every failure ends with one line on standard error (a formula
error adds the formula with a caret under the error, and hint lines for known pitfalls), and an
exit status that is never 0 or 1:

0    all went well and, for ``check``, no rule is violated
1    ``check`` found a violated rule
2    an input could not be used, or the run failed: a worker or the cluster was lost, the output
     could not be written, a result was too large to print
3    an internal error, a defect in corvane (``--traceback`` or ``CORVANE_TRACEBACK=1`` shows it)
130  interrupted with Ctrl-C; 129 and 143 for SIGHUP and SIGTERM; 141 when the reader of the
     output went away (``corvane check ... | head``)
"""

from __future__ import annotations

import argparse
import importlib
import os
import signal
import sys
import traceback
from collections.abc import Callable, Iterator, Sequence
from contextlib import contextmanager
from types import FrameType
from typing import Any, NoReturn, TextIO

from corvane import Formula

from .check import (
    MAX_JOBS,
    ScenarioResult,
    augment,
    augmenter_for,
    check_many,
    compile_rules,
    rule_propositions,
)
from .errors import InputError, RunError, Stopped, cut_short, cut_short_notes
from .files import STDIN
from .output import OUTPUT_FORMATS, ResultWriter
from .rules import Rule, load_rules_and_signals, operator_lookalikes, parse_formula
from .scenarios import FORMATS, load_knowledge, scenario_paths
from .signals import TIME_UNITS, Signals, Timing, load_signals

PROGRAM = "corvane"

EXIT_OK, EXIT_VIOLATED, EXIT_FAILED, EXIT_INTERNAL = 0, 1, 2, 3
EXIT_INTERRUPTED, EXIT_BROKEN_PIPE = 130, 141

EXIT_CODES = """\
exit status:
  0    no rule is violated
  1    a rule is violated
  2    an input could not be used, or the run failed (a worker or the cluster was lost, the
       output could not be written, an augmented formula was too large to print); one line on
       standard error says which, and which scenarios have no verdict
  3    an internal error (a defect in corvane); --traceback shows where
  130  interrupted (Ctrl-C); 129 and 143 for SIGHUP and SIGTERM; 141 when the reader of the
       output went away"""


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        # One line, like every other failure of the command, instead of the usage block.
        self.exit(EXIT_FAILED, f"{self.prog}: {message} (see '{self.prog} --help')\n")


def _say(line: str) -> None:
    """One line on standard error, which may be closed or full: then the line is lost."""
    if sys.stderr is not None:
        try:
            print(f"{PROGRAM}: {line}", file=sys.stderr, flush=True)
        except OSError:
            pass


def _warn(message: str) -> None:
    _say(f"warning: {message}")


def _stdout() -> TextIO:
    if sys.stdout is None:
        raise RunError("cannot write the results: standard output is closed")
    return sys.stdout


@contextmanager
def _writing() -> Iterator[None]:
    """Failures to write the results become a `RunError` (a vanished reader stays quiet)."""
    try:
        yield
    except BrokenPipeError:
        raise
    except OSError as error:
        raise RunError(f"cannot write the results: {error.strerror or error}") from None


def _warn_lookalikes(rules: Sequence[Rule], source: str) -> None:
    for rule, formula in zip(rules, compile_rules(rules)):
        for warning in operator_lookalikes(formula):
            _warn(f"{source}:{rule.line}: rule {rule.name!r}: {warning}")


def _formula_argument(text: str) -> Formula:
    """Parse a formula given on the command line; a syntax error shows the text with a caret."""
    try:
        formula = parse_formula(text, source="formula")
    except InputError as error:
        if error.line is not None and error.column is not None:
            lines = text.split("\n")
            shown = lines[error.line - 1] if error.line <= len(lines) else ""
            # Tabs are kept so that the caret lines up under the character it points at.
            indent = "".join(c if c == "\t" else " " for c in shown[:error.column - 1])
            error.message += f"\n  {shown}\n  {indent}^"
        raise
    for warning in operator_lookalikes(formula):
        _warn(warning)
    return formula


def _load_rules(path: str) -> tuple[tuple[Rule, ...], Signals]:
    """The rules of a rules file, and its definitions and aliases."""
    rules, signals = load_rules_and_signals(path)
    _warn_lookalikes(rules, "<stdin>" if path == STDIN else path)
    return rules, signals


def _reading(arguments: argparse.Namespace, signals: Signals = Signals()) -> tuple[Signals, Timing]:
    """How scenarios are read: `signals` with the definitions of the --definitions files, and the
    --time options."""
    for path in arguments.definitions or ():
        signals = signals.merged(load_signals(path))
    timing = Timing(arguments.time, arguments.period, arguments.start, arguments.max_gap,
                    arguments.time_unit)
    return signals, timing


def _read_once(*paths: str) -> None:
    """Refuse standard input named twice among the files of a command."""
    if paths.count(STDIN) > 1:
        raise InputError("standard input ('-') can be read only once")


def _progress(total: int) -> Any:
    """A progress bar on standard error when it is a terminal, shown only once the batch has run
    for a second and erased when it ends; None otherwise."""
    if total < 2 or sys.stderr is None or not sys.stderr.isatty():
        return None
    tqdm = importlib.import_module("tqdm").tqdm  # imported only for a terminal
    return tqdm(total=total, unit="scenario", file=sys.stderr, delay=1.0, leave=False)


class _PropositionWarnings:
    """Warnings about propositions that rules and scenarios do not share, each proposition once
    per batch: a misspelt name on either side leaves rules open without a word otherwise."""

    def __init__(self, rules: Sequence[Rule], say: Callable[[str], None]) -> None:
        self.uses, unlisted = rule_propositions(rules)
        self.say = say
        self.unmentioned: set[str] = set()
        self.unused: set[str] = set()
        for name in unlisted:
            say(f"rule {name!r} is too large to list its propositions; it is left out of the "
                "warnings about propositions that scenarios do not state")

    def note(self, result: ScenarioResult) -> None:
        if not result.results:
            return
        if result.stated == 0:
            self.say(f"{result.scenario}: the scenario states nothing (no steps, or only "
                     "unknown values)")
            return
        for text in result.unmentioned:
            if text not in self.unmentioned:
                self.unmentioned.add(text)
                self.say(f"{result.scenario}: the scenario states nothing about {text!r}, which "
                         f"rule {self.uses[text]!r} uses")
        new = [text for text in result.unused if text not in self.unused]
        self.unused.update(new)
        if new:
            shown = ", ".join(repr(text) for text in new[:10])
            more = f" and {len(new) - 10} more" if len(new) > 10 else ""
            self.say(f"{result.scenario}: no rule uses {shown}{more}, which the scenario "
                     "states")


def _scenarios(arguments: argparse.Namespace) -> list[str]:
    paths = scenario_paths(arguments.scenarios, arguments.scenario_format)
    if not paths:
        raise InputError("no scenario files to check", source=" ".join(arguments.scenarios))
    _read_once(*paths, arguments.rules, *(arguments.definitions or ()))
    return paths


def command_check(arguments: argparse.Namespace) -> int:
    out = _stdout()
    paths = _scenarios(arguments)
    rules, signals = _load_rules(arguments.rules)
    signals, timing = _reading(arguments, signals)
    jobs = arguments.jobs or min(os.cpu_count() or 1, MAX_JOBS)
    if arguments.scheduler is not None:
        _quiet_cluster_logs()
    results = check_many(rules, paths, scenario_format=arguments.scenario_format,
                         show_augmented=arguments.show_augmented, strict=arguments.strict,
                         jobs=jobs, scheduler=arguments.scheduler,
                         worker_timeout=arguments.worker_timeout, signals=signals, timing=timing)
    writer = ResultWriter(out, arguments.format, scenarios=paths,
                          rules=[rule.name for rule in rules],
                          show_augmented=arguments.show_augmented)
    bar = _progress(len(paths))
    say: Callable[[str], None] = _warn
    if bar is not None:
        say = lambda line: bar.write(f"{PROGRAM}: warning: {line}", file=sys.stderr)  # noqa: E731
    warnings = _PropositionWarnings(rules, say)
    violated = False
    unprintable: list[tuple[str, str, str]] = []
    written = 0
    try:
        for result in results:
            with _writing():
                writer.write(result)
            written += 1
            warnings.note(result)
            violated = violated or result.violated
            unprintable += [(result.scenario, rule.rule, rule.unprintable)
                            for rule in result.results if rule.unprintable is not None]
            if bar is not None:
                bar.update()
        with _writing():
            writer.close()
    except BaseException as error:
        if written < len(paths) and (written > 0 or writer.started):
            cut_short(error, f"no verdicts for the {len(paths) - written} scenarios from "
                              f"{paths[written]} on")
        raise
    finally:
        results.close()
        if bar is not None:
            bar.close()
    if unprintable:
        scenario, rule, reason = unprintable[0]
        rows = ("the augmented formula of" if len(unprintable) == 1 else
                f"the augmented formulas of {len(unprintable)} rows are left out, the first")
        left_out = " is left out of the table" if len(unprintable) == 1 else ""
        raise InputError(f"{rows} rule {rule!r}{left_out}: {reason}", source=scenario)
    return EXIT_VIOLATED if violated else EXIT_OK


def _quiet_cluster_logs() -> None:
    """Keep Dask's own log lines off standard error: the command reports a lost scheduler or
    worker in its one line. Dask sets its log levels when imported, so it is imported first."""
    import logging

    try:
        importlib.import_module("distributed")
    except ImportError:
        return  # check_many says how to install it
    # Its loggers hand their records to the handlers it gives the "distributed" logger.
    for handler in logging.getLogger("distributed").handlers:
        handler.setLevel(logging.CRITICAL + 1)


def _print(form: str, make: Callable[[], str], source: str | None) -> str:
    """A printed form of a formula, or an `InputError` when it is too large to print."""
    try:
        return make()
    except MemoryError as error:
        raise InputError(f"the {form} is too large to print ({error})", source=source) from None


def command_augment(arguments: argparse.Namespace) -> int:
    out = _stdout()
    formula = _formula_argument(arguments.formula)
    _read_once(arguments.scenario, *(arguments.definitions or ()))
    signals, timing = _reading(arguments)
    knowledge = load_knowledge(arguments.scenario, arguments.scenario_format, signals=signals,
                               timing=timing)
    augmented = augment(augmenter_for(knowledge), formula, scenario=arguments.scenario)
    if arguments.form == "tree":
        text = _print("augmented formula", lambda: str(augmented), arguments.scenario)
    else:
        text = _print("augmented formula", augmented.format_as_string, arguments.scenario) + "\n"
    with _writing():
        out.write(text)
    return EXIT_OK


def command_parse(arguments: argparse.Namespace) -> int:
    out = _stdout()
    formula = _formula_argument(arguments.formula)
    tree = _print("tree form of the formula", lambda: str(formula), "formula")
    debug = _print("debug form of the formula", lambda: repr(formula), "formula")
    infix = _print("infix form of the formula", formula.format_as_string, "formula")
    with _writing():
        out.write(f"tree:\n{tree}debug: {debug}\ninfix: {infix}\n")
    return EXIT_OK


def command_plot(arguments: argparse.Namespace) -> int:
    from .timeline import plot_timeline

    output: str = arguments.output
    extension = os.path.splitext(output)[1].lower()
    if extension not in (".png", ".svg"):
        raise InputError("the picture must be a .png or .svg file", source=output)
    _read_once(arguments.rules, arguments.scenario, *(arguments.definitions or ()))
    rules, signals = _load_rules(arguments.rules)
    signals, timing = _reading(arguments, signals)
    knowledge = load_knowledge(arguments.scenario, arguments.scenario_format, signals=signals,
                               timing=timing)
    series = []
    if arguments.signals is not None:
        from .signal_plot import signal_series

        wanted = None if arguments.signals == "" else arguments.signals.split(",")
        series = signal_series(arguments.scenario, arguments.scenario_format, signals=signals,
                               timing=timing, propositions=wanted)
    figure = plot_timeline(rules, knowledge, steps=arguments.steps, title=arguments.scenario,
                           signals=series)
    try:
        figure.savefig(output, dpi=100)
    except OSError as error:
        raise InputError(f"cannot write the picture: {error.strerror or error}",
                         source=output) from None
    return EXIT_OK


def command_watch(arguments: argparse.Namespace) -> int:
    from .watch import watch

    out = _stdout()
    if arguments.rules == STDIN and arguments.source == STDIN:
        raise InputError("standard input ('-') can be read only once; name the trace file")
    _read_once(arguments.rules, arguments.source, *(arguments.definitions or ()))
    rules, signals = _load_rules(arguments.rules)
    signals, timing = _reading(arguments, signals)
    with _writing():
        result = watch(rules, arguments.source, out=out, output_format=arguments.format,
                       scenario_format_name=arguments.scenario_format, follow=arguments.follow,
                       strict=arguments.strict, signals=signals, timing=timing)
    _PropositionWarnings(rules, _warn).note(result)
    return EXIT_VIOLATED if result.violated else EXIT_OK


def _count(minimum: int, maximum: int | None = None) -> Callable[[str], int]:
    def convert(text: str) -> int:
        value = int(text)
        if value < minimum or (maximum is not None and value > maximum):
            raise ValueError(text)
        return value

    convert.__name__ = (f"integer of at least {minimum}" if maximum is None
                        else f"integer from {minimum} to {maximum}")
    return convert


def _seconds(minimum: float) -> Callable[[str], float]:
    def convert(text: str) -> float:
        value = float(text)
        if not value >= minimum or value == float("inf"):
            raise ValueError(text)
        return value

    convert.__name__ = "number of seconds" + (" above 0" if minimum > 0 else "")
    return convert


def signal_options(command: argparse.ArgumentParser) -> None:
    """The options of tables of signals: extra definitions and how rows become steps."""
    group = command.add_argument_group(
        "tables of signals", "Rows are steps by their 'step' column, or timestamps resampled "
        "onto steps PERIOD seconds apart, each value held until the next sample (see the README).")
    group.add_argument("--definitions", action="append", metavar="FILE",
                       help="read definitions and aliases from this file too (repeatable)")
    group.add_argument("--time", metavar="COLUMN",
                       help="the column of timestamps: numbers, ISO 8601 texts or timestamps")
    group.add_argument("--time-unit", choices=list(TIME_UNITS), default="s",
                       help="the unit of numeric timestamps and of a numeric --start "
                       "(default: s)")
    group.add_argument("--period", type=_seconds(1e-9), metavar="SECONDS",
                       help="the time between two steps")
    group.add_argument("--start", metavar="TIME",
                       help="the time of step 0 (default: the first sample's)")
    group.add_argument("--max-gap", type=_seconds(0), metavar="SECONDS",
                       help="hold a value at most this long after its sample; later steps "
                       "are unknown until the next sample")


class _Version(argparse.Action):
    """--version, looked up only when asked for (reading the installed metadata takes time)."""

    def __init__(self, option_strings: Sequence[str], dest: str, **kwargs: Any) -> None:
        super().__init__(option_strings, dest, nargs=0, default=argparse.SUPPRESS,
                         help="print the version and exit")

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace,
                 values: Any, option_string: str | None = None) -> None:
        from importlib.metadata import PackageNotFoundError, version

        try:
            number = version("corvane")
        except PackageNotFoundError:  # run from a source tree
            number = "unknown"
        print(f"{PROGRAM} {number}")
        parser.exit()


def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(prog=PROGRAM, description="Check temporal-logic rules against scenarios.",
                     epilog="A file argument of '-' reads standard input. " + EXIT_CODES,
                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", action=_Version)
    parser.add_argument("--traceback", action="store_true",
                        help="on an internal error, print the traceback (as CORVANE_TRACEBACK=1)")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    def scenario_format_option(command: argparse.ArgumentParser) -> None:
        command.add_argument("--scenario-format", choices=sorted(FORMATS), default=None,
                             help="read scenario files in this format whatever their extension "
                             "(needed for '-', standard input)")
        signal_options(command)

    check = commands.add_parser(
        "check", help="verdict of every rule on every scenario",
        description="Print the verdict at step 0 of every rule on every scenario: satisfied, "
        "violated or open. Warns about propositions that a scenario never states and that no "
        "rule uses.", epilog=EXIT_CODES, formatter_class=argparse.RawDescriptionHelpFormatter)
    check.add_argument("rules", metavar="RULES",
                       help="rules file: one 'name: formula' per line ('-': standard input)")
    check.add_argument("scenarios", metavar="SCENARIO", nargs="+",
                       help="knowledge (.json), trace (.csv, .jsonl) or table of signals "
                       "(.csv, .parquet, .arrow, .mcap) file, a folder of them, or '-' for "
                       "standard input")
    check.add_argument("--format", choices=OUTPUT_FORMATS, default="text",
                       help="output as an aligned table (default), JSON or CSV")
    check.add_argument("--show-augmented", action="store_true",
                       help="add the augmented formula of every rule in infix form")
    check.add_argument("--strict", action="store_true",
                       help="a scenario that states nothing about a proposition of the rules is "
                       "bad input (status 2) instead of a warning")
    scenario_format_option(check)
    where = check.add_mutually_exclusive_group()
    where.add_argument("--jobs", type=_count(0, MAX_JOBS), default=1, metavar="N",
                       help="check scenarios in N local processes (0: one per core)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="check scenarios on the Dask cluster of this scheduler")
    check.add_argument("--worker-timeout", type=_seconds(1e-3), default=60.0, metavar="SECONDS",
                       help="with --scheduler: fail when the cluster has had no workers for "
                       "this long (default 60)")
    check.set_defaults(run=command_check)

    augment_command = commands.add_parser(
        "augment", help="a formula augmented with a scenario's knowledge",
        description="Print the formula augmented with the scenario's knowledge at step 0.")
    augment_command.add_argument("formula", metavar="FORMULA")
    augment_command.add_argument("scenario", metavar="SCENARIO",
                                 help="scenario file, or '-' for standard input")
    augment_command.add_argument("--form", choices=("infix", "tree"), default="infix")
    scenario_format_option(augment_command)
    augment_command.set_defaults(run=command_augment)

    parse = commands.add_parser(
        "parse", help="check a formula and print its forms",
        description="Parse a formula and print its tree, debug and infix forms.")
    parse.add_argument("formula", metavar="FORMULA")
    parse.set_defaults(run=command_parse)

    watch_command = commands.add_parser(
        "watch", help="verdicts of every rule while a trace is written",
        description="Read a trace as it grows and print each rule's verdict as soon as the "
        "knowledge decides it, with the deciding step; at the end of the input print the table "
        "'check' prints and warn, as 'check' does, about propositions the trace never stated or "
        "no rule uses. Ctrl-C prints the table so far. With timestamps (--time) a step is "
        "reported once a sample after its time has come, or at the end. Parquet, Arrow IPC and "
        "MCAP files are read batch by batch, and cannot be followed. The format of standard "
        "input is told by its first line unless given: JSON Lines when it starts with '{', CSV "
        "otherwise.",
        epilog=EXIT_CODES, formatter_class=argparse.RawDescriptionHelpFormatter)
    watch_command.add_argument("rules", metavar="RULES",
                               help="rules file: one 'name: formula' per line ('-': standard "
                               "input, when the trace is a file)")
    watch_command.add_argument("source", metavar="SOURCE", nargs="?", default=STDIN,
                               help="trace (.csv, .jsonl) or table of signals (.csv, .parquet, "
                               ".arrow, .mcap), or '-' for standard input (default)")
    watch_command.add_argument("--format", choices=("text", "json"), default="text",
                               help="lines of text (default) or JSON Lines")
    watch_command.add_argument("--follow", action="store_true",
                               help="at the end of the file wait for it to grow, until Ctrl-C")
    watch_command.add_argument("--strict", action="store_true",
                               help="a trace that has stated nothing about a proposition of the "
                               "rules by its end is bad input (status 2) instead of a warning")
    watch_command.add_argument("--scenario-format", choices=sorted(set(FORMATS) - {"json"}),
                               default=None,
                               help="read the trace in this format whatever its extension")
    signal_options(watch_command)
    watch_command.set_defaults(run=command_watch)

    plot = commands.add_parser(
        "plot", help="timeline picture of a scenario and the rules' verdicts",
        description="Draw, per step, what is known of each proposition and each rule's verdict "
        "given the knowledge up to that step, with the step that decided it.")
    plot.add_argument("rules", metavar="RULES", help="rules file ('-': standard input)")
    plot.add_argument("scenario", metavar="SCENARIO",
                      help="scenario file, or '-' for standard input")
    plot.add_argument("-o", "--output", required=True, metavar="FILE",
                      help="picture to write (.png or .svg)")
    plot.add_argument("--steps", type=_count(1), default=None, metavar="N",
                      help="draw steps 0 to N-1 (default: up to the last step with knowledge)")
    plot.add_argument("--signals", nargs="?", const="", metavar="P,Q,...",
                      help="draw the numeric signals the propositions P, Q, ... (by default "
                      "every one defined by comparing numbers) are defined from, above the rows")
    scenario_format_option(plot)
    plot.set_defaults(run=command_plot)
    return parser


_received: list[int] = []


def _stop(signum: int, frame: FrameType | None) -> None:
    # Should the exception be lost (raised inside a callback that ignores exceptions), the
    # command still ends with the signal's status once the work returns.
    _received.append(signum)
    raise Stopped(signum)


@contextmanager
def _stopping_on_signals() -> Iterator[None]:
    """SIGTERM and SIGHUP unwind the command (stopping its workers) instead of ending the process
    where it stands; the previous handlers come back afterwards."""
    previous = {signum: signal.signal(signum, _stop) for signum in (signal.SIGTERM, signal.SIGHUP)}
    try:
        yield
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)


def _settle_output() -> None:
    """Flush standard output; when it cannot take the rest, send the rest nowhere, so that the
    interpreter's own flush at exit does not fail a second time."""
    try:
        if sys.stdout is not None:
            sys.stdout.flush()
    except OSError:
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def _report(error: InputError) -> None:
    _say(str(error))
    for hint in error.hints:
        _say(f"hint: {hint}")


def main(argv: Sequence[str] | None = None) -> int:
    arguments = build_parser().parse_args(argv)
    _received.clear()
    show_traceback = arguments.traceback or os.environ.get("CORVANE_TRACEBACK", "") not in ("",
                                                                                         "0")
    try:
        with _stopping_on_signals():
            status: int = arguments.run(arguments)
            with _writing():
                if sys.stdout is not None:
                    sys.stdout.flush()
            if _received:
                raise Stopped(_received[0])
        return status
    except BrokenPipeError:
        # The reader went away (`corvane check ... | head`): stop quietly, as a pipe would.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_BROKEN_PIPE
    except InputError as error:
        _settle_output()
        _report(error)
        return EXIT_FAILED
    except KeyboardInterrupt as error:
        _settle_output()
        _say("; ".join(["interrupted", *cut_short_notes(error)]))
        return EXIT_INTERRUPTED
    except Stopped as error:
        _settle_output()
        name = signal.Signals(error.signum).name
        _say("; ".join([f"stopped by {name}", *cut_short_notes(error)]))
        return 128 + error.signum
    except (SystemExit, GeneratorExit):
        raise
    except BaseException as error:  # a defect: PanicException from the module, or a bug here
        _settle_output()
        if show_traceback and sys.stderr is not None:
            traceback.print_exception(error, file=sys.stderr)
        description = " ".join(f"{type(error).__name__}: {error}".split())
        how = "" if show_traceback else "; --traceback or CORVANE_TRACEBACK=1 shows where"
        _say(f"internal error (a defect in corvane): {description}{how}")
        return EXIT_INTERNAL


if __name__ == "__main__":
    sys.exit(main())
