"""The companion package as notebooks use it: formula hints, knowledge checks, proposition texts."""
import pytest

from corvane import Augmenter, Formula, KnowledgeSequence
from corvane_tools import InputError, check_knowledge, formula_hints, parse_formula, parse_rules
from corvane_tools.knowledge import proposition_problem


@pytest.mark.parametrize("text, hint", [
    ("G[0,10](req -> F[0,3] ack)", "a window needs a space after it: write 'G[0,10] (', not "
     "'G[0,10]('"),
    ("F[0,5]a", "write 'F[0,5] a', not 'F[0,5]a'"),
    ("a U[0,3]b", "write 'U[0,3] b', not 'U[0,3]b'"),
    ("G[0,5]!a", "write 'G[0,5] !', not 'G[0,5]!'"),
    ("F [0,5] a", "the window must follow its letter directly: write 'F[', not 'F ['"),
    ("G[5,2] a", "the window '[5,2]' ends before it starts: write the lower bound first, '[2,5]'"),
    ("X[4294967296] a", "window bounds are at most 4294967295"),
    ("a <-> b", "write 'a <-> b' as '(a -> b) & (b -> a)'"),
    ("a W[0,3] b", "write 'a W[0,3] b' as '(a U[0,3] b) | G[0,3] a'"),
    ("lane_grün", "propositions are written with ASCII letters, digits and '_' only; 'ü'"),
])
def test_parse_errors_of_known_pitfalls_come_with_one_hint(text, hint):
    with pytest.raises(ValueError, match=r"^error at \d+:\d+: expected "):
        Formula(text)  # the module's own message stays as it is
    hints = formula_hints(text)
    assert len(hints) == 1 and hint in hints[0], hints
    with pytest.raises(InputError) as error:
        parse_formula(text)
    assert error.value.hints == tuple(hints)


@pytest.mark.parametrize("text", ["a & b", "G[0,10] (a)", "Fa & aUb", "a U b", "F[0,2] !a"])
def test_formulas_that_parse_get_no_hint(text):
    Formula(text)
    assert formula_hints(text) == []


@pytest.mark.parametrize("knowledge, message", [
    ({0: ("a", [], [], [])}, "step 0: holds: expected a list, got a string ('a')"),
    ({0: ([1], [], [], [])}, "step 0: holds[0]: expected a proposition text, got a number (1)"),
    ({"0": ([], [], [], [])},
     "key '0': expected a time step from 0 to 4294967295, got a string ('0')"),
    ({-1: ([], [], [], [])}, "key -1: expected a time step from 0 to 4294967295, got a number (-1)"),
    ({0: [[], [], [], []]}, "step 0: expected a tuple of 4 items (holds, does_not_hold, "
     "implications, equivalences), got a list"),
    ({0: ([], [], [("a",)], [])}, "step 0: implications[0]: expected a pair (lhs, rhs) of "
     "proposition texts, got ('a',)"),
])
def test_knowledge_of_the_wrong_shape_is_named_in_words(knowledge, message):
    with pytest.raises(InputError) as error:
        check_knowledge(parse_rules("a"), knowledge, name="notebook")
    assert str(error.value) == f"notebook: {message}"


@pytest.mark.parametrize("text", [
    "a", "1a_b", "p(x)", "p(a b, c)", "p()", "G(a)", "True", "false", "Trueish", "TRUE", " p",
    "p ", "p(x", "p(x))", "a & b", "!a", "_a", "p(x-y)", "grün", "p\n",
])
def test_a_text_is_a_proposition_when_knowledge_about_it_decides_its_formula(text):
    """The check of proposition texts agrees with the module: a text passes exactly when the
    formula it parses to is decided by knowledge stated with that text, both ways."""
    try:
        formula = Formula(text)
    except ValueError:
        decided = False
    else:
        verdicts = [Augmenter(KnowledgeSequence({0: facts})).augment(formula)
                    for facts in (([text], [], [], []), ([], [text], [], []))]
        decided = verdicts[0].is_true() and Formula.negation(verdicts[1]).is_true()
    assert (proposition_problem(text) is None) == decided
