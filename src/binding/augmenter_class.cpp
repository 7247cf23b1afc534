/*
 * Defines the Python Augmenter type. Its __new__ binds the single knowledge argument, checks that
 * it is a KnowledgeSequence and builds an Augmenter from it with the GIL released, storing the
 * Augmenter in the new instance. augment reads a Formula argument, runs the augmentation with the
 * GIL released and wraps the result as a new Formula. The type object is a function-local static,
 * created on the first call of augmenter_class.
 */
#include "binding/augmenter_class.hpp"

#include "augmentation/augmenter.hpp"
#include "binding/arguments.hpp"
#include "binding/errors.hpp"
#include "binding/formula_class.hpp"
#include "binding/heap_type.hpp"
#include "binding/instance.hpp"
#include "binding/knowledge_sequence_class.hpp"
#include "binding/method.hpp"
#include "binding/without_gil.hpp"

namespace corvane::python {

namespace {

// Declared ahead so that augmenter_new, defined above it, can bind its arguments through the
// class.
HeapType& augmenter_class();

PyObject* augment(PyObject* self, const Args& a) {
  const NNFFormula& formula = to_formula(a[0], "formula");
  const Augmenter& augmenter = value_of<Augmenter>(self);
  // Only C++ values are touched inside the lambda; the Python work of reading the argument and
  // wrapping the result happens outside it, while the GIL is held.
  return wrap_formula(without_gil([&] { return augmenter.augment(formula); }));
}

PyObject* augmenter_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    const Args a = augmenter_class().bind_new(args, kwargs);
    PyObject* knowledge =
        to_instance(a[0], knowledge_sequence_type(), "KnowledgeSequence", "knowledge");
    const KnowledgeSequence& source = knowledge_of(knowledge);
    return new_instance(type, without_gil([&] { return Augmenter(source); }));
  });
}

PyMethodDef augmenter_methods[] = {
    CORVANE_METHOD(Augmenter, augment, "($self, formula)", 0),
    {nullptr, nullptr, 0, nullptr},
};

HeapType& augmenter_class() {
  static HeapType type("corvane.Augmenter", "Augmenter(knowledge)",
                       static_cast<int>(sizeof(Instance<Augmenter>)),
                       {
                           {Py_tp_new, reinterpret_cast<void*>(augmenter_new)},
                           {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<Augmenter>)},
                           {Py_tp_methods, augmenter_methods},
                       });
  return type;
}

}  // namespace

PyTypeObject* augmenter_type() {
  return augmenter_class().get();
}

}  // namespace corvane::python
