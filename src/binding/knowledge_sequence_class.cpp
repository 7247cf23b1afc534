// The `KnowledgeSequence` class. The whole argument is converted before anything is built.
#include "binding/knowledge_sequence_class.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "knowledge/knowledge_sequence_builder.hpp"
#include "binding/arguments.hpp"
#include "binding/errors.hpp"
#include "binding/heap_type.hpp"
#include "binding/instance.hpp"
#include "binding/without_gil.hpp"
#include "support/interruption.hpp"
#include "time/time_step.hpp"

namespace corvane::python {

namespace {

HeapType& knowledge_sequence_class();

// A tuple of exactly `length` items, or the error for a wrong type or length.
PyObject* to_tuple(PyObject* object, Py_ssize_t length) {
  if (!PyTuple_CheckExact(object) && !PyTuple_Check(object)) raise_wrong_type(object, "PyTuple");
  const Py_ssize_t actual = PyTuple_Size(object);
  if (actual != length) {
    PyErr_Format(PyExc_ValueError, "expected tuple of length %zd, but got tuple of length %zd",
                 length, actual);
    throw_python_error();
  }
  return object;
}

// The caller changed the dictionary while it was read.
[[noreturn]] void changed_during_iteration(const char* message) {
  set_error(PyExc_RuntimeError, message);
  throw_python_error();
}

// Reads the dictionary into a builder. A proposition text costs one lookup of its proposition,
// whether it is the same string object at every step or equal texts in distinct objects (as a
// JSON reader makes them); the last few string objects read are remembered with their literals,
// so that the names a trace repeats at every step cost no lookup at all.
class EdgesReader {
 public:
  using Kind = LiteralIdFact::Kind;

  // Converts the dictionary. Converting a key may run Python code (`__index__`) that changes the
  // dictionary; every key and value is held by a strong reference while it is used, and a change
  // raises RuntimeError with the interpreter's own words for it, as iterating over the dictionary
  // in Python would, instead of reading freed entries.
  void read(PyObject* edges) {
    if (!PyDict_Check(edges)) raise_wrong_type(edges, "PyDict");
    const Py_ssize_t size = PyDict_Size(edges);
    builder_.reserve_steps(static_cast<std::size_t>(size));
    Py_ssize_t position = 0;
    Py_ssize_t visited = 0;
    PyObject* borrowed_key = nullptr;
    PyObject* borrowed_value = nullptr;
    while (PyDict_Next(edges, &position, &borrowed_key, &borrowed_value)) {
      if (++visited > size) changed_during_iteration("dictionary keys changed during iteration");
      PyRef key = PyRef::borrow(borrowed_key);
      PyRef value = PyRef::borrow(borrowed_value);
      poll_interrupt();
      const TimeStep step = to_step(key.get());
      if (PyDict_Size(edges) != size) {
        changed_during_iteration("dictionary changed size during iteration");
      }
      read_step(step, std::move(value));
    }
    if (PyDict_Size(edges) != size) {
      changed_during_iteration("dictionary changed size during iteration");
    }
    if (visited != size) changed_during_iteration("dictionary keys changed during iteration");
  }

  KnowledgeSequenceBuilder& builder() noexcept { return builder_; }

 private:
  // A key as a time step. Only an `int` is read without running Python code; one in range is
  // read directly, anything else by the general conversion with its errors.
  TimeStep to_step(PyObject* key) {
    if (PyLong_CheckExact(key)) {
      int overflow = 0;
      const long long value = PyLong_AsLongLongAndOverflow(key, &overflow);
      if (overflow == 0 && value >= 0 && value <= static_cast<long long>(kMaxTime)) {
        return static_cast<TimeStep>(value);
      }
    } else {
      python_ran_ = true;
    }
    return convert_u32(key);
  }

  // The facts of one step: the texts that hold, those that do not, implications, equivalences.
  // A step whose value is the very tuple of the step read just before repeats its facts without
  // reading them again, unless Python code has run since (a key's `__index__`, the iteration of
  // a sequence other than a list or tuple), which may have changed the lists in the tuple.
  void read_step(TimeStep step, PyRef value) {
    if (value.get() == last_value_.get() && !python_ran_) {
      builder_.repeat_step(step);
      return;
    }
    last_value_ = PyRef();
    python_ran_ = false;
    builder_.begin_step(step);
    PyObject* tuple = to_tuple(value.get(), 4);
    for_each_item(PyTuple_GetItem(tuple, 0), [&](PyObject* text) {
      const LiteralId literal = proposition(text);
      builder_.add_fact({Kind::IsTrue, literal, literal});
    });
    for_each_item(PyTuple_GetItem(tuple, 1), [&](PyObject* text) {
      const LiteralId literal = proposition(text);
      builder_.add_fact({Kind::IsFalse, literal, literal});
    });
    read_pairs(PyTuple_GetItem(tuple, 2), Kind::Implication);
    read_pairs(PyTuple_GetItem(tuple, 3), Kind::Equivalence);
    last_value_ = std::move(value);
  }

  void read_pairs(PyObject* sequence, Kind kind) {
    for_each_item(sequence, [&](PyObject* item) {
      PyObject* pair = to_tuple(item, 2);
      const LiteralId lhs = proposition(PyTuple_GetItem(pair, 0));
      builder_.add_fact({kind, lhs, proposition(PyTuple_GetItem(pair, 1))});
    });
  }

  // Calls `visit(item)` for every item of a sequence argument, in order, with the errors of
  // `convert_sequence_items`. Lists and tuples are read in place: visiting an item runs no Python
  // code. Only the interrupt check every few hundred items may (a signal handler), so a list's
  // length is read again after each check, as iterating over the list in Python would see a
  // change. (The step that holds the sequence has just been checked.) Other sequences are
  // iterated into a list of references first, as their iteration may run Python code.
  template <class Visit>
  void for_each_item(PyObject* sequence, Visit&& visit) {
    if (PyList_CheckExact(sequence)) {
      Py_ssize_t size = PyList_Size(sequence);
      for (Py_ssize_t i = 0; i < size; ++i) {
        if (i % 256 == 255) {
          poll_interrupt();
          size = PyList_Size(sequence);
          if (i >= size) break;
        }
        visit(PyList_GetItem(sequence, i));
      }
    } else if (PyTuple_CheckExact(sequence)) {
      const Py_ssize_t size = PyTuple_Size(sequence);
      for (Py_ssize_t i = 0; i < size; ++i) {
        if (i % 256 == 255) poll_interrupt();
        visit(PyTuple_GetItem(sequence, i));
      }
    } else {
      python_ran_ = true;
      for (const PyRef& item : convert_sequence_items(sequence)) {
        poll_interrupt();
        visit(item.get());
      }
    }
  }

  LiteralId proposition(PyObject* object) {
    for (const Recent& recent : recent_) {
      if (recent.object.get() == object) return recent.literal;
    }
    if (!PyUnicode_CheckExact(object) && !PyUnicode_Check(object)) {
      raise_wrong_type(object, "PyString");
    }
    const LiteralId literal = builder_.proposition(convert_str(object));
    // Held by a reference, so that no other object can take its address while it is remembered.
    recent_[next_recent_] = Recent{PyRef::borrow(object), literal};
    next_recent_ = (next_recent_ + 1) % recent_.size();
    return literal;
  }

  KnowledgeSequenceBuilder builder_;
  // The string objects read last with their literals, checked by address first.
  struct Recent {
    PyRef object;
    LiteralId literal = LiteralId::true_();
  };
  std::array<Recent, 4> recent_;
  std::size_t next_recent_ = 0;
  // The value of the step read last, and whether Python code may have run since it was read.
  PyRef last_value_;
  bool python_ran_ = false;
};

PyObject* knowledge_sequence_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    const Args a = knowledge_sequence_class().bind_new(args, kwargs);
    EdgesReader reader;
    with_argument_prefix("edges", [&] { reader.read(a[0]); });
    KnowledgeSequenceBuilder& builder = reader.builder();
    return new_instance(type, without_gil([&] { return std::move(builder).build(); }));
  });
}

HeapType& knowledge_sequence_class() {
  static HeapType type(
      "corvane.KnowledgeSequence", "KnowledgeSequence(edges)",
      static_cast<int>(sizeof(Instance<KnowledgeSequence>)),
      {
          {Py_tp_new, reinterpret_cast<void*>(knowledge_sequence_new)},
          {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<KnowledgeSequence>)},
      });
  return type;
}

}  // namespace

PyTypeObject* knowledge_sequence_type() {
  return knowledge_sequence_class().get();
}

const KnowledgeSequence& knowledge_of(PyObject* object) {
  return value_of<KnowledgeSequence>(object);
}

}  // namespace corvane::python
