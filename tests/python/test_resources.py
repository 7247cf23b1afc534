"""Memory and time: running out of memory, answers too large to build, and Ctrl-C.

The memory cases run in fresh interpreters: one with a limited address space, so that any
allocation may fail, and ones whose peak memory is measured.
"""
import _thread
import os
import subprocess
import sys
import textwrap
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from corvane import Augmenter, Formula, KnowledgeSequence
from large_inputs import balanced_text, even_steps, windowed_terms

# AddressSanitizer reserves terabytes of address space and keeps freed memory for a while: limits
# on the address space and measured peaks mean nothing under it.
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")


def run_child(code, *args):
    """Runs `code` in a fresh interpreter; its standard output, or a failure if it did not exit
    normally (an abort, a signal, an uncaught exception)."""
    source = textwrap.dedent(code)
    result = subprocess.run([sys.executable, "-c", source, *map(str, args)],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, (args, result.returncode, result.stderr[-2000:])
    return result.stdout


# Every operation runs under an address-space limit; each must succeed or raise MemoryError.
SWEEP = """
    import resource, sys
    limit = int(sys.argv[1])
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    outcomes = []

    def attempt(name, call):
        try:
            call()
            outcomes.append(name + ":ok")
        except MemoryError:
            outcomes.append(name + ":MemoryError")
        except (IndexError, NameError):  # an earlier step ran out of memory
            outcomes.append(name + ":skipped")

    try:
        from corvane import Augmenter, Formula, KnowledgeSequence
        sys.path.insert(0, sys.argv[2])
        from large_inputs import balanced_text, windowed_terms
    except MemoryError:
        print("import:MemoryError")
        sys.exit(0)
    made = []
    attempt("text", lambda: made.append(balanced_text(windowed_terms(30_000))))
    attempt("parse", lambda: made.append(Formula(made[0])))
    attempt("negate", lambda: made.append(Formula.negation(made[1])))
    attempt("print", lambda: str(made[2]) + made[2].format_as_string())
    del made[:]
    attempt("facts", lambda: made.append(
        {0: ([], [], [(f"q{i}", f"q{i + 1}") for i in range(10_000)], [])}))
    attempt("knowledge", lambda: made.append(KnowledgeSequence(made[0])))
    attempt("augmenter", lambda: made.append(Augmenter(made[1])))
    attempt("augment", lambda: made[2].augment(Formula("q0 U (q5 U q9999)")))
    attempt("forms", lambda: Augmenter(KnowledgeSequence(
        {10**9: (["c"], [], [], [])})).augment(Formula("b U (d U c)")))
    attempt("relevant", lambda: Formula("G a").relevant_aps(1_000_000))
    print(" ".join(outcomes))
"""


@pytest.mark.skipif(SANITIZED, reason="address-space limits do not apply under AddressSanitizer")
def test_running_out_of_memory_raises_memory_error_and_never_ends_the_process():
    limits_mb = [60, 80, 100, 130, 170, 220, 300, 450, 700, 1100]
    folder = os.path.dirname(__file__)
    with ThreadPoolExecutor(max_workers=2) as pool:
        outputs = list(pool.map(lambda mb: run_child(SWEEP, mb << 20, folder), limits_mb))
    for mb, output in zip(limits_mb, outputs):
        outcomes = output.split()
        assert outcomes == ["import:MemoryError"] or len(outcomes) == 10, (mb, output)
    # The largest limit leaves room for everything but the refused augmentation.
    assert outputs[-1].split() == [
        "text:ok", "parse:ok", "negate:ok", "print:ok", "facts:ok", "knowledge:ok",
        "augmenter:ok", "augment:ok", "forms:MemoryError", "relevant:ok"]


# Answers too large to build are refused at once, before their memory is spent.
REFUSAL = """
    import sys, time
    sys.path.insert(0, sys.argv[2])
    from corvane import Augmenter, Formula, KnowledgeSequence
    from large_inputs import even_steps, nested_windows

    def known_a_at(step, text):
        return lambda: Augmenter(KnowledgeSequence({step: (["a"], [], [], [])})).augment(
            Formula(text))

    cases = {
        "forms": lambda: Augmenter(KnowledgeSequence({10**9: (["c"], [], [], [])})).augment(
            Formula("b U (d U c)")),
        "relevant": lambda: Formula("G p0").relevant_aps(49_999_999),
        "windows": lambda: even_steps(31).relevant_aps(4294967295),
        "gap terms": lambda: Augmenter(KnowledgeSequence({5000: (["a"], [], [], [])})).augment(
            Formula("(a R[1,*] a) R (a & (a R[1,*] a))")),
        # Every step before 2000 has a form of its own whose gaps hold a term per step: some 10^9
        # operand slots, refused before the outer until builds any.
        "nested windows": known_a_at(2000, nested_windows()),
        # An operator whose forms fit is refused with the one above it, before either is built:
        # two million forms of the inner operator, and one more for the outer one.
        "until under globally": known_a_at(1_999_998, "G (a U b)"),
        "until under globally, rhs known": known_a_at(1_999_998, "G (b U a)"),
        "globally under eventually": known_a_at(1_999_998, "F G a"),
        "nested windows, far": known_a_at(1_000_000, nested_windows()),
        "nested windows, nested again": known_a_at(526, nested_windows(f"({nested_windows()})")),
    }
    start = time.process_time()
    try:
        cases[sys.argv[1]]()
        print("built")
    except MemoryError:
        # The peak of this process's own memory: ru_maxrss would also count the parent's size at
        # the fork that started it.
        with open("/proc/self/status") as status:
            peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM")) / 1024
        print(f"refused {time.process_time() - start} {peak}")
"""


@pytest.mark.parametrize("case", [
    "forms", "relevant", "windows", "gap terms", "nested windows", "until under globally",
    "until under globally, rhs known", "globally under eventually", "nested windows, far",
    "nested windows, nested again"])
def test_answers_too_large_to_build_are_refused_quickly_and_in_little_memory(case):
    outcome, seconds, peak_mb = run_child(REFUSAL, case, os.path.dirname(__file__)).split()
    assert outcome == "refused"
    # The instrumented build runs many times slower and keeps freed memory in quarantine, so the
    # bounds hold for the plain build only. Processor time, since other programs share the machine:
    # about 0.3 s for the gap terms and 0.1 s for two million planned forms, a few ms otherwise.
    if not SANITIZED:
        assert float(seconds) < 1.0
        assert float(peak_mb) < 200


# A chain of 40 releases is a graph of about 40 nodes but a tree of about 3^40: every operation on
# it must cost its nodes. Each result still names all 40 propositions at step 0; an operation that
# walked the tree would not end before the child's time limit.
RELEASE_CHAINS = """
    from corvane import Augmenter, Formula, KnowledgeSequence

    def chain(n):
        return Formula(" R ".join(f"a{i}" for i in range(n)))

    f, g = chain(40), chain(40)
    results = [Formula.disjunction([f, Formula.negation(g)]), Formula.implication(f, g),
               f.remove_delayed_until(), f.remove_timed_until(),
               Augmenter(KnowledgeSequence({})).augment(f)]
    aps = f.relevant_aps(5)
    print(*[len(result.relevant_aps(0)[0]) for result in results],
          *[len(aps[step]) for step in range(6)])
"""


def test_release_chains_cost_their_nodes_not_their_tree():
    assert run_child(RELEASE_CHAINS).split() == ["40"] * 11


def interrupt_delay(call, after=0.2):
    """Interrupts `call()` from a timer thread after `after` seconds, as Ctrl-C would; the
    seconds from the interrupt until KeyboardInterrupt reached the caller."""
    fired = []

    def interrupt():
        fired.append(time.perf_counter())
        _thread.interrupt_main()

    timer = threading.Timer(after, interrupt)
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        return time.perf_counter() - fired[0]
    finally:
        timer.cancel()
        timer.join()
    pytest.fail("the call ended before the interrupt")


def long_call(name):
    """A call that takes seconds, with its input ready."""
    if name == "parse":
        text = balanced_text(windowed_terms(300_000))
        return lambda: Formula(text)
    if name == "knowledge":
        chain = {0: ([], [], [(f"q{i}", f"q{i + 1}") for i in range(400_000)], [])}
        return lambda: KnowledgeSequence(chain)
    if name == "augment":  # runs without the interpreter lock, which the check takes back
        augmenter = Augmenter(KnowledgeSequence({1_000_000: (["c"], [], [], [])}))
        return lambda: augmenter.augment(Formula("b U (d U c)"))
    return lambda: even_steps(21).relevant_aps(4294967295)


@pytest.mark.parametrize("name", ["parse", "knowledge", "augment", "relevant_aps"])
def test_ctrl_c_interrupts_a_long_call_promptly(name):
    assert interrupt_delay(long_call(name)) < 0.5
