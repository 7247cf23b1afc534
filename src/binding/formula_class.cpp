// The `Formula` class: an immutable wrapper around one `NNFFormula`.
#include "binding/formula_class.hpp"

#include <string>
#include <variant>
#include <vector>

#include "binding/arguments.hpp"
#include "binding/errors.hpp"
#include "binding/heap_type.hpp"
#include "binding/instance.hpp"
#include "binding/method.hpp"
#include "formula/parser/parser.hpp"
#include "formula/parser/proposition_text.hpp"
#include "formula/printing.hpp"
#include "formula/until_rewriting.hpp"
#include "monitoring/relevance.hpp"
#include "support/interruption.hpp"

namespace corvane::python {

namespace {

// Declared ahead so that formula_new, defined above it, can bind its arguments through the class.
HeapType& formula_class();

const NNFFormula& formula_of(PyObject* object) {
  return value_of<NNFFormula>(object);
}

// Parses formula text; a syntax error raises ValueError with the parser's message.
NNFFormula parse_formula_argument(std::string_view text) {
  auto parsed = parse_formula(text);
  // A syntax error becomes ValueError with the parser's displayed message, and no Formula is
  // created.
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    set_error(PyExc_ValueError, error->display());
    throw_python_error();
  }
  return std::get<NNFFormula>(std::move(parsed));
}

Interval interval_arg(const Args& a, std::size_t start, std::size_t end) {
  // start refuses an explicit None, while end treats None like a missing argument and passes an
  // empty optional.
  const TimeStep lb = to_u32_or(a[start], "start", 0);
  return Interval::from_bounds(lb, to_optional_u32(a[end], "end"));
}

// Static constructors.

PyObject* true_formula(PyObject*, const Args&) {
  return wrap_formula(NNFFormula::true_());
}

PyObject* false_formula(PyObject*, const Args&) {
  return wrap_formula(NNFFormula::false_());
}

// A proposition whose printed form would read back as another formula is refused.
PyObject* ap(PyObject*, const Args& a) {
  const std::string_view name = to_str(a[0], "name");
  // An omitted parameter and None both give an empty parameter text.
  const bool has_parameter = a[1] != nullptr && a[1] != Py_None;
  const std::string_view parameter = has_parameter ? to_str(a[1], "parameter") : "";
  AtomicProposition p = AtomicProposition::with_parameter(name, parameter);
  // Such a proposition raises ValueError before any Formula is made.
  if (prints_as_another_formula(p)) {
    set_error(PyExc_ValueError, "the proposition '" + p.display() +
                                    "' would print as formula text that reads back as a "
                                    "different formula; a name of letters, digits and '_' (and a "
                                    "parameter of those, spaces and commas) reads back as itself");
    throw_python_error();
  }
  return wrap_formula(NNFFormula::positive(std::move(p)));
}

PyObject* negation(PyObject*, const Args& a) {
  return wrap_formula(NNFFormula::negated(to_formula(a[0], "formula")));
}

std::vector<NNFFormula> formulas_arg(PyObject* object, const char* parameter) {
  // Each item is checked on its own, and an item that is not a Formula gets the error prefix of
  // the whole "formulas" parameter. The PyRefs in items keep every object alive while push_back
  // copies its formula out.
  std::vector<PyRef> items = to_sequence_items(object, parameter);
  std::vector<NNFFormula> formulas;
  formulas.reserve(items.size());
  for (const auto& item : items) {
    poll_interrupt_every(formulas.size());
    formulas.push_back(to_formula(item.get(), parameter));
  }
  return formulas;
}

PyObject* conjunction(PyObject*, const Args& a) {
  return wrap_formula(NNFFormula::and_(formulas_arg(a[0], "formulas")));
}

PyObject* disjunction(PyObject*, const Args& a) {
  return wrap_formula(NNFFormula::or_(formulas_arg(a[0], "formulas")));
}

PyObject* implication(PyObject*, const Args& a) {
  NNFFormula lhs = to_formula(a[0], "lhs");
  NNFFormula rhs = to_formula(a[1], "rhs");
  return wrap_formula(NNFFormula::implication(lhs, std::move(rhs)));
}

PyObject* next(PyObject*, const Args& a) {
  NNFFormula formula = to_formula(a[0], "formula");
  // time defaults to 1 when it is not given.
  const TimeStep time = to_u32_or(a[1], "time", 1);
  return wrap_formula(NNFFormula::next(time, std::move(formula)));
}

PyObject* always(PyObject*, const Args& a) {
  NNFFormula formula = to_formula(a[0], "formula");
  const Interval interval = interval_arg(a, 1, 2);
  return wrap_formula(NNFFormula::globally(interval, std::move(formula)));
}

PyObject* eventually(PyObject*, const Args& a) {
  NNFFormula formula = to_formula(a[0], "formula");
  const Interval interval = interval_arg(a, 1, 2);
  return wrap_formula(NNFFormula::eventually(interval, std::move(formula)));
}

PyObject* until(PyObject*, const Args& a) {
  NNFFormula lhs = to_formula(a[0], "lhs");
  NNFFormula rhs = to_formula(a[1], "rhs");
  const Interval interval = interval_arg(a, 2, 3);
  return wrap_formula(NNFFormula::until(std::move(lhs), interval, std::move(rhs)));
}

PyObject* release(PyObject*, const Args& a) {
  NNFFormula lhs = to_formula(a[0], "lhs");
  NNFFormula rhs = to_formula(a[1], "rhs");
  const Interval interval = interval_arg(a, 2, 3);
  return wrap_formula(NNFFormula::release(std::move(lhs), interval, std::move(rhs)));
}

// Queries.

PyObject* is_true(PyObject* self, const Args&) {
  // Methods return new references, so even the shared True and False singletons get one.
  return Py_NewRef(formula_of(self).is_true() ? Py_True : Py_False);
}

PyObject* split_at_top_level_conjunction(PyObject* self, const Args&) {
  const NNFFormula& formula = formula_of(self);
  // A top-level And yields one new Formula per member; any other formula yields a one-item list
  // holding a copy of itself.
  PyRef list = PyRef::steal_checked(PyList_New(0));
  auto append = [&](const NNFFormula& f) {
    poll_interrupt();
    PyRef item = PyRef::steal_checked(wrap_formula(f));
    // PyList_Append takes its own reference, so item's is released when the lambda ends.
    if (PyList_Append(list.get(), item.get()) < 0) throw_python_error();
  };
  if (formula.kind() == NNFFormula::Kind::And) {
    for (const auto& member : formula.members()) append(member);
  } else {
    append(formula);
  }
  return list.release();
}

// Time windows.

// What the answer of `relevant_aps` takes as Python objects (CPython 3.12 and 3.13, 64-bit), and
// the most it may take: per step an int key (32 bytes), a list (64) and its share of the dict
// (up to about 64 while the dict grows); per (step, proposition) entry one slot of a list (8); per
// text one str object (about 64 bytes and the text), shared by all the steps that list it.
constexpr ListingCost kRelevantApsCost{160, 8, 64, std::uint64_t{1} << 30};

// end comes first and is required, while start defaults to 0. The answer groups consecutive steps
// that share one member list into spans, and members holds indices into texts. Each text becomes a
// single str shared by every list, so a span with first 3, last 5 and members [0, 2] gives keys 3,
// 4 and 5, each with a fresh list of texts[0] and texts[2].
PyObject* relevant_aps(PyObject* self, const Args& a) {
  const TimeStep end = to_u32(a[0], "end");
  const TimeStep start = to_u32_or(a[1], "start", 0);
  const RelevantAps answer = corvane::relevant_aps(formula_of(self), start, end, kRelevantApsCost);
  std::vector<PyRef> texts;
  texts.reserve(answer.texts.size());
  for (const std::string& text : answer.texts) texts.push_back(make_str(text));
  PyRef result = PyRef::steal_checked(PyDict_New());
  for (const RelevantAps::Span& span : answer.spans) {
    const auto size = static_cast<Py_ssize_t>(span.members_end - span.members_begin);
    // The counter is 64 bits wide, so that a span ending at the largest 32-bit step ends the loop
    // instead of wrapping it.
    for (std::uint64_t step = span.first; step <= span.last; ++step) {
      poll_interrupt();
      // The list starts with empty slots, and every slot is filled in the loop below before the
      // list is stored.
      PyRef list = PyRef::steal_checked(PyList_New(size));
      for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* text =
            texts[answer.members[span.members_begin + static_cast<std::size_t>(i)]].get();
        PyList_SetItem(list.get(), i, Py_NewRef(text));  // steals the new reference
      }
      PyRef key = PyRef::steal_checked(PyLong_FromUnsignedLongLong(step));
      if (PyDict_SetItem(result.get(), key.get(), list.get()) < 0) throw_python_error();
    }
  }
  return result.release();
}

PyObject* remove_delayed_until(PyObject* self, const Args&) {
  return wrap_formula(corvane::remove_delayed_until(formula_of(self)));
}

PyObject* remove_timed_until(PyObject* self, const Args&) {
  return wrap_formula(corvane::remove_timed_until(formula_of(self)));
}

// Printing.

PyObject* format_as_string(PyObject* self, const Args& a) {
  // With None the default printing is used. Otherwise the callable is called once per literal with
  // (name, parameter), or with ("true" or "false", None) for a constant, and the str it returns is
  // appended to the output.
  PyObject* callable = a[0] == Py_None ? nullptr : a[0];
  if (callable == nullptr) return make_str(corvane::format_as_string(formula_of(self))).release();
  // A Python error raised by the callable, or by reading its answer, stops the formatting and
  // propagates.
  const LiteralFormatter formatter = [callable](const Literal& literal, std::string& out) {
    const bool constant = literal.is_constant();
    const PyRef first =
        make_str(constant ? (literal.is_true() ? "true" : "false") : literal.proposition().name());
    const PyRef second =
        constant ? PyRef::borrow(Py_None) : make_str(literal.proposition().parameter());
    const PyRef result = PyRef::steal_checked(
        PyObject_CallFunctionObjArgs(callable, first.get(), second.get(), nullptr));
    // An answer that is not a str raises the unprefixed TypeError "'T' object cannot be converted
    // to 'PyString'".
    out += convert_str(result.get());
  };
  return make_str(corvane::format_as_string(formula_of(self), &formatter)).release();
}

PyObject* formula_str(PyObject* self) {
  // Slot functions are called straight by the interpreter, so each one runs its body through
  // guarded to keep C++ exceptions from escaping.
  return guarded([&] { return make_str(to_tree_string(formula_of(self))).release(); });
}

PyObject* formula_repr(PyObject* self) {
  return guarded([&] { return make_str(to_debug_string(formula_of(self))).release(); });
}

PyObject* formula_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  // The requested type is not used: the result always comes from wrap_formula, which creates it
  // with formula_type.
  return guarded([&] {
    const Args a = formula_class().bind_new(args, kwargs);
    return wrap_formula(parse_formula_argument(to_str(a[0], "formula_string")));
  });
}

// With METH_STATIC the interpreter passes a null self, which the static functions ignore.
#define CORVANE_STATIC(name, parameters) CORVANE_METHOD(Formula, name, parameters, METH_STATIC)
#define CORVANE_INSTANCE(name, parameters) CORVANE_METHOD(Formula, name, parameters, 0)

PyMethodDef formula_methods[] = {
    CORVANE_STATIC(true_formula, "()"),
    CORVANE_STATIC(false_formula, "()"),
    CORVANE_STATIC(ap, "(name, parameter=None)"),
    CORVANE_STATIC(negation, "(formula)"),
    CORVANE_STATIC(conjunction, "(formulas)"),
    CORVANE_STATIC(disjunction, "(formulas)"),
    CORVANE_STATIC(implication, "(lhs, rhs)"),
    CORVANE_STATIC(next, "(formula, time=1)"),
    CORVANE_STATIC(always, "(formula, start=0, end=None)"),
    CORVANE_STATIC(eventually, "(formula, start=0, end=None)"),
    CORVANE_STATIC(until, "(lhs, rhs, start=0, end=None)"),
    CORVANE_STATIC(release, "(lhs, rhs, start=0, end=None)"),
    CORVANE_INSTANCE(is_true, "($self)"),
    CORVANE_INSTANCE(relevant_aps, "($self, end, start=0)"),
    CORVANE_INSTANCE(split_at_top_level_conjunction, "($self)"),
    CORVANE_INSTANCE(remove_delayed_until, "($self)"),
    CORVANE_INSTANCE(remove_timed_until, "($self)"),
    CORVANE_INSTANCE(format_as_string, "($self, format_literal=None)"),
    {nullptr, nullptr, 0, nullptr},
};

// Built on the first call, with thread-safe initialization by the language; later calls return the
// same HeapType.
HeapType& formula_class() {
  static HeapType type("corvane.Formula", "Formula(formula_string)",
                       static_cast<int>(sizeof(Instance<NNFFormula>)),
                       {
                           {Py_tp_new, reinterpret_cast<void*>(formula_new)},
                           {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<NNFFormula>)},
                           {Py_tp_str, reinterpret_cast<void*>(formula_str)},
                           {Py_tp_repr, reinterpret_cast<void*>(formula_repr)},
                           {Py_tp_methods, formula_methods},
                       });
  return type;
}

}  // namespace

PyTypeObject* formula_type() {
  return formula_class().get();
}

const NNFFormula& to_formula(PyObject* object, const char* parameter) {
  // The type is checked first, so a non-Formula raises the prefixed TypeError naming 'Formula'.
  // The returned reference points into the Python object and is valid only while that object
  // lives.
  return formula_of(to_instance(object, formula_type(), "Formula", parameter));
}

PyObject* wrap_formula(NNFFormula formula) {
  PyTypeObject* type = formula_type();
  // A null type means creating the class failed with a Python exception set, and that exception is
  // what gets thrown.
  if (type == nullptr) throw_python_error();
  return new_instance(type, std::move(formula));
}

}  // namespace corvane::python
