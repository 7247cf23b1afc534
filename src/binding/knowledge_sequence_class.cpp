// The `KnowledgeSequence` class. The whole argument is converted before anything is built.
#include "binding/knowledge_sequence_class.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "binding/arguments.hpp"
#include "binding/errors.hpp"
#include "binding/heap_type.hpp"
#include "binding/instance.hpp"
#include "binding/signals.hpp"
#include "binding/without_gil.hpp"
#include "knowledge/knowledge_sequence_builder.hpp"
#include "support/interruption.hpp"
#include "time/time_step.hpp"

namespace corvane::python {

namespace {

HeapType& knowledge_sequence_class();

// The caller changed the dictionary while it was read.
[[noreturn]] void changed_during_iteration(const char* message) {
  set_error(PyExc_RuntimeError, message);
  throw_python_error();
}

// Reads the dictionary into a builder. A proposition text costs one lookup of its proposition,
// whether it is the same string object at every step or equal texts in distinct objects (as a
// JSON reader makes them); the last few string objects read are remembered with their literals,
// so that the names a trace repeats at every step cost no lookup at all.
//
// Entries are read through borrowed references while no Python code can run: the dictionary
// holds them, and only Python code could change it. Python code may run when a key is not an
// `int`, when a sequence other than a list or tuple is iterated, and when a poll for interrupts
// runs signal handlers or lets other threads run (`python_may_have_run`); before any of these the
// reader takes a strong reference to what it still reads, and after it the dictionary's size is
// checked again. A step's value thus costs no reference counting, which is most of the work
// left when its facts are few.
class EdgesReader {
 public:
  using Kind = LiteralIdFact::Kind;

  // Converts the dictionary. A change of the dictionary while it is read raises RuntimeError
  // with the interpreter's own words for it, as iterating over it in Python would, instead of
  // reading freed entries.
  void read(PyObject* edges) {
    if (!PyDict_Check(edges)) raise_wrong_type(edges, "PyDict");
    edges_ = edges;
    size_ = PyDict_Size(edges);
    builder_.reserve_steps(static_cast<std::size_t>(size_));
    Py_ssize_t position = 0;
    Py_ssize_t visited = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // The poll comes before an entry is fetched, so that nothing it runs can free the entry.
    while (poll(), PyDict_Next(edges, &position, &key, &value)) {
      if (++visited > size_) changed_during_iteration("dictionary keys changed during iteration");
      read_entry(key, value);
    }
    check_size();
    if (visited != size_) changed_during_iteration("dictionary keys changed during iteration");
  }

  KnowledgeSequenceBuilder& builder() noexcept { return builder_; }

 private:
  // Polls for interrupts, and notes whether Python code may have run meanwhile (then the
  // dictionary may have changed).
  void poll() {
    poll_interrupt();
    const std::uint64_t epoch = python_may_have_run();
    if (epoch != epoch_) {
      epoch_ = epoch;
      python_ran_ = true;
      check_size();
    }
  }

  void check_size() {
    if (PyDict_Size(edges_) != size_) {
      changed_during_iteration("dictionary changed size during iteration");
    }
  }

  // One entry, both borrowed from the dictionary. Only an `int` key in range is read without
  // running Python code; anything else goes through the general conversion with its errors,
  // while the entry is held.
  void read_entry(PyObject* key, PyObject* value) {
    if (PyLong_CheckExact(key)) {
      int overflow = 0;
      const long long step = PyLong_AsLongLongAndOverflow(key, &overflow);
      if (overflow == 0 && step >= 0 && step <= static_cast<long long>(kMaxTime)) {
        read_step(static_cast<TimeStep>(step), value);
        return;
      }
    }
    const PyRef held_key = PyRef::borrow(key);
    held_value_ = PyRef::borrow(value);
    python_ran_ = true;
    const TimeStep step = convert_u32(key);
    check_size();
    read_step(step, value);
  }

  // The facts of one step: the texts that hold, those that do not, implications, equivalences.
  // A step whose value is the very tuple of the step read just before repeats its facts without
  // reading them again, unless Python code may have run since, which may have changed the lists
  // in the tuple (or freed it, letting another object take its address).
  void read_step(TimeStep step, PyObject* value) {
    if (value == last_value_ && !python_ran_) {
      builder_.repeat_step(step);
      return;
    }
    last_value_ = nullptr;
    python_ran_ = false;
    step_value_ = value;
    builder_.begin_step(step);
    PyObject* tuple = to_tuple(value, 4);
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
    if (held_value_) {
      // Releasing it may free it and run Python code (a finalizer of what it holds).
      python_ran_ = true;
      held_value_ = PyRef();
      return;
    }
    last_value_ = value;
  }

  void read_pairs(PyObject* sequence, Kind kind) {
    for_each_item(sequence, [&](PyObject* item) {
      PyObject* pair = to_tuple(item, 2);
      const LiteralId lhs = proposition(PyTuple_GetItem(pair, 0));
      builder_.add_fact({kind, lhs, proposition(PyTuple_GetItem(pair, 1))});
    });
  }

  // A tuple of exactly `length` items, or the error for a wrong type or length.
  static PyObject* to_tuple(PyObject* object, Py_ssize_t length) {
    if (!PyTuple_CheckExact(object) && !PyTuple_Check(object)) raise_wrong_type(object, "PyTuple");
    const Py_ssize_t actual = Py_SIZE(object);
    if (actual != length) {
      PyErr_Format(PyExc_ValueError, "expected tuple of length %zd, but got tuple of length %zd",
                   length, actual);
      throw_python_error();
    }
    return object;
  }

  // Holds the value of the step being read from the first time Python code may run within it.
  void hold_step_value() {
    if (!held_value_) held_value_ = PyRef::borrow(step_value_);
  }

  // Calls `visit(item)` for every item of a sequence argument, in order, with the errors of
  // `convert_sequence_items`. Lists and tuples are read in place: visiting an item runs no Python
  // code. Only the poll for interrupts every few hundred items may, so a list's length is read
  // again after each poll, as iterating over the list in Python would see a change. Other
  // sequences are iterated into a list of references first, as their iteration may run Python
  // code. (The length of an exact list or tuple is its object's size.)
  template <class Visit>
  [[gnu::always_inline]] void for_each_item(PyObject* sequence, Visit&& visit) {
    if (PyList_CheckExact(sequence)) {
      Py_ssize_t size = Py_SIZE(sequence);
      for (Py_ssize_t i = 0; i < size; ++i) {
        if (i % 256 == 255) {
          hold_step_value();
          poll();
          size = Py_SIZE(sequence);
          if (i >= size) break;
        }
        visit(PyList_GetItem(sequence, i));
      }
    } else if (PyTuple_CheckExact(sequence)) {
      const Py_ssize_t size = Py_SIZE(sequence);
      for (Py_ssize_t i = 0; i < size; ++i) {
        if (i % 256 == 255) {
          hold_step_value();
          poll();
        }
        visit(PyTuple_GetItem(sequence, i));
      }
    } else {
      hold_step_value();
      python_ran_ = true;
      for (const PyRef& item : convert_sequence_items(sequence)) {
        poll();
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
    // Forgetting a string of a subclass may free it and run Python code (a finalizer, a weak
    // reference's callback); an exact string's release never does.
    if (PyObject* forgotten = recent_[next_recent_].object.get();
        forgotten != nullptr && !PyUnicode_CheckExact(forgotten)) {
      hold_step_value();
      python_ran_ = true;
    }
    // Held by a reference, so that no other object can take its address while it is remembered.
    recent_[next_recent_] = Recent{PyRef::borrow(object), literal};
    next_recent_ = (next_recent_ + 1) % recent_.size();
    return literal;
  }

  KnowledgeSequenceBuilder builder_;
  // The dictionary read and its size when reading began.
  PyObject* edges_ = nullptr;
  Py_ssize_t size_ = 0;
  // The string objects read last with their literals, checked by address first.
  struct Recent {
    PyRef object;
    LiteralId literal = LiteralId::true_();
  };
  std::array<Recent, 4> recent_;
  std::size_t next_recent_ = 0;
  // The value of the step being read, and a reference to it once Python code may run within it.
  PyObject* step_value_ = nullptr;
  PyRef held_value_;
  // The value of the step read last (borrowed), and whether Python code may have run since it
  // was read; `epoch_` is the last count of `python_may_have_run` seen.
  PyObject* last_value_ = nullptr;
  bool python_ran_ = false;
  std::uint64_t epoch_ = python_may_have_run();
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
