"""The online monitor and the deciding step: equal to augmenting the whole trace, chunk by chunk."""
import random

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from model import agreeing_trace, evaluate, formulas, knowledge_edges, random_knowledge, read

from corvane import Augmenter, KnowledgeSequence
from corvane_tools import (InputError, Monitor, Rule, VerdictChange, check_knowledge,
                           deciding_steps, parse_rules)
from corvane_tools.check import compile_rules, verdict_of
from corvane_tools.kleene import Scenario, program
import corvane_tools.monitor as monitor_module
from corvane_tools.monitor import settled


def prefix_verdict(formula, edges, last):
    """The verdict of `formula` given the knowledge of steps 0 to `last` alone."""
    known = {step: facts for step, facts in edges.items() if step <= last}
    return verdict_of(Augmenter(KnowledgeSequence(known)).augment(formula))


@pytest.mark.parametrize("chunk", [1, 7, None], ids=["chunk 1", "chunk 7", "whole trace"])
@settings(max_examples=150, deadline=None)
@given(formula=formulas(max_leaves=8), rng=st.randoms(use_true_random=False))
def test_monitor_agrees_with_the_whole_trace(chunk, formula, rng):
    world, steps = random_knowledge(rng, horizon=rng.randint(1, 12))
    edges = knowledge_edges(steps)
    rule = Rule("r", formula.format_as_string())
    monitor = Monitor([rule])
    decided_from_the_start = monitor.states()[0].step is not None
    items = sorted(edges.items())
    size = chunk or len(items) or 1
    changes = []
    with pytest.MonkeyPatch.context() as patch:
        # Slices of two steps, then four and eight, before the one that decides is halved.
        patch.setattr(monitor_module, "FIRST_SLICE", 2)
        for start in range(0, len(items), size):
            changes += monitor.feed_many(items[start:start + size])
    [state] = monitor.states()
    whole = Augmenter(KnowledgeSequence(edges)).augment(formula)
    assert settled(whole) == (verdict_of(whole) != "open")
    # The verdict of the whole trace, its deciding step as check finds it, and minimal.
    [checked] = check_knowledge([rule], edges).results
    assert (state.verdict, state.step) == (verdict_of(whole), checked.step)
    # Prefixes of at most two steps with facts, then chunks that grow from one step and stop
    # growing at two, find the same step.
    assert deciding_steps([rule], edges, [checked.verdict], first_chunk=1, last_chunk=2,
                          prefix_steps=2, evaluate=False) == [checked.step]
    if state.step is None or decided_from_the_start:
        assert changes == []
    else:
        assert changes == [VerdictChange("r", state.verdict, state.step)]
        assert prefix_verdict(formula, edges, state.step) == state.verdict
        assert state.step == 0 or prefix_verdict(formula, edges, state.step - 1) == "open"
    # The residual means what the rule means on every trace the knowledge allows.
    residual, original = read(state.residual), read(formula)
    for trace in [world] + [agreeing_trace(rng, world, steps) for _ in range(3)]:
        assert evaluate(residual, trace) == evaluate(original, trace)


@settings(max_examples=300, deadline=None)
@given(formula=formulas(max_leaves=8), rng=st.randoms(use_true_random=False))
def test_one_evaluation_finds_the_deciding_step(formula, rng):
    """On knowledge of values alone, a rule whose propositions each occur with one polarity gets
    its verdict and deciding step from one three-valued evaluation: the augmentation's verdict,
    the minimal step, the step the search finds."""
    _, steps = random_knowledge(rng, horizon=rng.randint(1, 30), kinds=("holds", "not"))
    edges = knowledge_edges(steps)
    compiled = program(formula)
    if compiled is None or not edges:
        return
    scenario = Scenario(sorted(edges), [edges[step] for step in sorted(edges)])
    assert scenario.prepare(compiled.propositions)
    verdict, step = scenario.deciding_step(scenario.evaluate(compiled))
    assert verdict == verdict_of(Augmenter(KnowledgeSequence(edges)).augment(formula))
    if step is not None:
        assert prefix_verdict(formula, edges, step) == verdict
        assert step == 0 or prefix_verdict(formula, edges, step - 1) == "open"
    rule = Rule("r", formula.format_as_string())
    assert deciding_steps([rule], edges, [verdict], evaluate=False) == [step]
    # check takes them from the evaluation unless asked for the augmented formula.
    fast, augmented = (check_knowledge([rule], edges, show_augmented=show).results[0]
                       for show in (False, True))
    assert (fast.verdict, fast.step) == (augmented.verdict, augmented.step) == (verdict, step)


LONG_RULES = parse_rules("""\
G[0,299] (a -> F[0,20] b)
c U[0,150] d
G[50,250] F[0,40] b
F[0,299] G[0,30] d
b R[0,280] c
G (e -> (f U[0,10] a))
F[3,inf] (c & d)
""")


@pytest.mark.parametrize("seed", range(6))
def test_evaluation_and_search_agree_on_long_windows(seed):
    """Windows as long as the scenario, unbounded ones and untils over stretches of unknown
    values: the paths that small random formulas rarely take."""
    rng = random.Random(seed)
    names, state, edges = "abcdef", {}, {}
    for step in range(300):
        for name in names:
            if step == 0 or rng.random() < 0.03:
                state[name] = rng.choice([True, False, None])
        edges[step] = ([n for n in names if state[n]], [n for n in names if state[n] is False],
                       [], [])
    verdicts = [r.verdict for r in check_knowledge(LONG_RULES, edges).results]
    assert (deciding_steps(LONG_RULES, edges, verdicts)
            == deciding_steps(LONG_RULES, edges, verdicts, evaluate=False))


@pytest.mark.parametrize("text, facts, evaluated", [
    ("G[0,5] (a -> F[0,2] b)", (["a", "p(x)"], ["b"], [], []), True),
    ("G[0,5] (a -> F[0,2] a)", (["a"], ["b"], [], []), False),  # a with both polarities
    ("!(a U[0,3] !a)", (["a"], ["b"], [], []), False),
    ("G[0,5] (a -> F[0,2] b)", (["a"], [], [("a", "b")], []), False),
    ("G[0,5] (a -> F[0,2] b)", (["a"], [], [], [("a", "b")]), False),
    ("G[0,5] (a -> F[0,2] p(x))", (["a", "p(x)"], ["p(x))"], [], []), False),  # contradiction
    ("G[0,5] (a -> F[0,2] b)", (["c", "a"], ["c", "b"], [], []), True),  # about another one
])
def test_what_one_evaluation_is_trusted_with(text, facts, evaluated):
    rules = parse_rules(f"r: {text}")
    compiled = program(compile_rules(rules)[0])
    scenario = Scenario([0, 1], [facts, facts])
    assert (compiled is not None and scenario.prepare(compiled.propositions)) == evaluated
    edges = {0: facts, 1: facts, 4: facts}
    [result] = check_knowledge(rules, edges).results
    assert deciding_steps(rules, edges, [result.verdict], evaluate=False) == [result.step]


RULES = parse_rules("response: G[0,30] (a -> F[0,10] b)\nreach: F[0,40] c\nalways: true\n")


def trace(length):
    """a at step 3 and never again; b never; c from step 20."""
    return [(step, (["a"] if step == 3 else [], ["b"] + (["a"] if step != 3 else []), [], []))
            if step < 20 else (step, (["c"], ["a", "b"], [], [])) for step in range(length)]


def test_verdicts_come_once_at_their_deciding_step():
    monitor = Monitor(RULES)
    assert [(s.verdict, s.step) for s in monitor.states()] == [
        ("open", None), ("open", None), ("satisfied", 0)]
    steps = trace(30)
    # The window opened by a at step 3 closes unanswered at step 13. Steps may be numpy
    # integers, as the module takes them; the monitor reports ints.
    [change] = monitor.feed_many([(np.int64(step), facts) for step, facts in steps[:15]])
    assert change == VerdictChange("response", "violated", 13) and type(change.step) is int
    assert monitor.feed_many(steps[15:20]) == []
    assert monitor.feed(20, steps[20][1]) == [VerdictChange("reach", "satisfied", 20)]
    assert monitor.feed_many(dict(steps[21:])) == []
    assert monitor.last_step == 29
    assert [r.step for r in check_knowledge(RULES, dict(steps)).results] == [13, 20, 0]


@pytest.mark.parametrize("fed, bad, message", [
    ([0, 5], [(5, ["b"])], "step 5 is given twice"),
    ([0, 5], [(6, ["b"]), (4, ["b"])], "step 4 comes after step 6: steps must increase"),
    ([], [(1, ["c"]), (1, ["c"])], "step 1 is given twice"),
    ([], [(-1, ["c"])], "step: expected a time step from 0 to 4294967295, got -1"),
    ([], [(0.5, ["c"])], "step: expected a time step from 0 to 4294967295, got 0.5"),
    ([], [(False, ["c"]), (2, ["c"])], "step: expected a time step from 0 to 4294967295, got False"),
    ([0], [(True, ["c"])], "step: expected a time step from 0 to 4294967295, got True"),
    ([], [(2, ["c"]), (np.bool_(True), ["c"])],
     "step: expected a time step from 0 to 4294967295, got np.True_"),
])
def test_a_step_out_of_order_changes_nothing(fed, bad, message):
    monitor = Monitor(RULES)
    monitor.feed_many([(step, ([], ["b"], [], [])) for step in fed])
    before = [(s.verdict, s.step, s.residual.format_as_string()) for s in monitor.states()]
    with pytest.raises(InputError) as raised:
        # The good steps of the batch would decide 'reach': they must not count either.
        monitor.feed_many([(step, (holds, [], [], [])) for step, holds in bad])
    assert str(raised.value) == message
    after = [(s.verdict, s.step, s.residual.format_as_string()) for s in monitor.states()]
    assert after == before and monitor.last_step == (fed[-1] if fed else None)
