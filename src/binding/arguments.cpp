/*
 * Parses each method's parameter list once from its text signature, then binds each call's
 * positional and keyword arguments to those parameters and raises TypeError in the interpreter's
 * own wording for too many positionals, unknown or repeated keywords, and missing required ones.
 * The tuple-and-dict form of bind lays its arguments out as a vectorcall and hands them to the
 * vectorcall form, so both share one set of checks. The converters turn bound objects into string
 * views, time steps, instances and item lists. Each to_* wrapper catches the thrown PythonErrorSet
 * and rewrites a pending TypeError so that it names the parameter before rethrowing.
 */
#include "binding/arguments.hpp"

#include "binding/errors.hpp"
#include "support/interruption.hpp"

namespace corvane::python {

namespace {

// Adds "s" for every count but one, so plural(2, "argument") is "2 arguments", plural(0, ...) is
// "0 arguments" and plural(1, ...) is "1 argument".
std::string plural(std::size_t n, const char* word) {
  std::string out = std::to_string(n) + " " + word;
  if (n != 1) out += 's';
  return out;
}

// Used only to word an error message: a keyword that cannot be encoded clears the encoding error
// and shows as "?", so the TypeError about the keyword is the one that ends up raised.
std::string utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

Signature::Signature(std::string qualified_name, std::string_view text_signature)
    : qualified_name_(std::move(qualified_name)) {
  // The list is the text between the first "(" and the next ")", split on commas; leading spaces
  // are trimmed and the name is whatever precedes "=", so "($self, end, start=0)" gives end
  // (required) and start (optional).
  const auto open = text_signature.find('(');
  const auto close = text_signature.find(')', open);
  std::string_view list = text_signature.substr(open + 1, close - open - 1);
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // Dropping "$self" keeps parameter indices aligned with the caller's arguments, which never
    // include self.
    if (item.empty() || item.front() == '$') continue;
    const auto equals = item.find('=');
    parameters_.push_back(
        Parameter{std::string(item.substr(0, equals)), equals == std::string_view::npos});
  }
}

void Signature::fail(const std::string& message) const {
  set_error(PyExc_TypeError, qualified_name_ + "() " + message);
  throw_python_error();
}

// Only too many positionals is checked here, because a missing one may still arrive by keyword and
// check_complete catches it later. With all parameters required the message reads "takes 2
// positional arguments but 3 were given"; with some optional it reads "takes from 1 to 3
// positional arguments but 4 were given".
void Signature::check_positional_count(Py_ssize_t nargs) const {
  const auto given = static_cast<std::size_t>(nargs);
  if (given <= parameters_.size()) return;
  std::size_t required = 0;
  for (const auto& p : parameters_) required += p.required ? 1 : 0;
  std::string takes = required == parameters_.size()
                          ? plural(parameters_.size(), "positional argument")
                          : "from " + std::to_string(required) + " to " +
                                plural(parameters_.size(), "positional argument");
  fail("takes " + takes + " but " + std::to_string(given) + (given == 1 ? " was" : " were") +
       " given");
}

// A linear scan by name in which a non-str keyword matches nothing; parameters_.size() is the
// not-found result.
std::size_t Signature::index_of(PyObject* keyword) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (PyUnicode_Check(keyword) &&
        PyUnicode_CompareWithASCIIString(keyword, parameters_[i].name.c_str()) == 0) {
      return i;
    }
  }
  return parameters_.size();
}

void Signature::bind_keyword(std::vector<PyObject*>& bound, PyObject* keyword,
                             PyObject* value) const {
  const std::size_t i = index_of(keyword);
  if (i == parameters_.size()) {
    fail("got an unexpected keyword argument '" + utf8_of(keyword) + "'");
  }
  // A keyword naming a parameter that is already filled, positionally or by an earlier keyword, is
  // refused as the interpreter refuses it.
  if (bound[i] != nullptr) fail("got multiple values for argument '" + parameters_[i].name + "'");
  bound[i] = value;
}

void Signature::check_complete(const std::vector<PyObject*>& bound) const {
  std::vector<const std::string*> missing;
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].required && bound[i] == nullptr) missing.push_back(&parameters_[i].name);
  }
  if (missing.empty()) return;
  std::string names;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    // Names are joined as the interpreter joins them: "'a' and 'b'" for two, "'a', 'b', and 'c'"
    // for three or more.
    if (i > 0) names += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
    names += "'" + *missing[i] + "'";
  }
  fail("missing " + plural(missing.size(), "required positional argument") + ": " + names);
}

std::vector<PyObject*> Signature::bind(PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) const {
  // This runs before any indexing, so nargs never exceeds the parameter count and every positional
  // index below is in range.
  check_positional_count(nargs);
  std::vector<PyObject*> bound(parameters_.size(), nullptr);
  for (Py_ssize_t i = 0; i < nargs; ++i) bound[static_cast<std::size_t>(i)] = args[i];
  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_Size(kwnames);
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    // In vectorcall layout the keyword values follow the positional ones, so the value for the
    // k-th name sits at args[nargs + k].
    bind_keyword(bound, PyTuple_GetItem(kwnames, k), args[nargs + k]);
  }
  check_complete(bound);
  return bound;
}

std::vector<PyObject*> Signature::bind(PyObject* args, PyObject* kwargs) const {
  // Laid out as for a vectorcall: the positional values, then the keyword values, whose names
  // follow in a tuple. The references stay borrowed from `args` and `kwargs`.
  const Py_ssize_t nargs = PyTuple_Size(args);
  std::vector<PyObject*> values;
  for (Py_ssize_t i = 0; i < nargs; ++i) values.push_back(PyTuple_GetItem(args, i));
  // The names tuple is sized to the dict, and each key goes to its index among the keyword values,
  // values.size() - nargs, taken before its value is pushed. PyTuple_SetItem steals the new
  // reference from Py_NewRef, so the tuple owns its names while the values stay borrowed.
  PyRef names = PyRef::steal_checked(PyTuple_New(kwargs == nullptr ? 0 : PyDict_Size(kwargs)));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (kwargs != nullptr && PyDict_Next(kwargs, &position, &key, &value)) {
    PyTuple_SetItem(names.get(), static_cast<Py_ssize_t>(values.size()) - nargs, Py_NewRef(key));
    values.push_back(value);
  }
  return bind(values.data(), nargs, names.get());
}

void raise_wrong_type(PyObject* object, const char* target_name) {
  // PyType_GetName returns a new reference, which name owns; passing 3 where a str is wanted gives
  // "'int' object cannot be converted to 'PyString'".
  PyRef name = PyRef::steal_checked(PyType_GetName(Py_TYPE(object)));
  PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to '%s'", name.get(), target_name);
  throw_python_error();
}

void add_argument_prefix(const char* parameter) noexcept {
  // Any exception other than TypeError is left pending untouched.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  // The pending exception is taken out, and a new TypeError is built whose message is "argument
  // 'NAME': " followed by the old message. If any step of building it fails, the old exception's
  // reference is dropped and the failing call's own error is the one left set.
  PyObject* cause = PyErr_GetRaisedException();
  PyRef text = PyRef::steal(PyObject_Str(cause));
  if (!text) {
    Py_DECREF(cause);
    return;
  }
  PyRef message = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", parameter, text.get()));
  PyObject* error =
      message ? PyObject_CallFunctionObjArgs(PyExc_TypeError, message.get(), nullptr) : nullptr;
  if (error == nullptr) {
    Py_DECREF(cause);
    return;
  }
  // Two references are needed because SetContext and SetCause each steal one: the one from
  // GetRaisedException plus this increment.
  Py_INCREF(cause);
  PyException_SetContext(error, cause);  // steals one reference
  PyException_SetCause(error, cause);    // steals the other
  PyErr_SetRaisedException(error);
}

std::string_view convert_str(PyObject* object) {
  if (!PyUnicode_Check(object)) raise_wrong_type(object, "PyString");
  Py_ssize_t size = 0;
  // The view points into the UTF-8 buffer cached inside the str object, so it stays valid only
  // while that object lives; a str that cannot be encoded, such as one with a lone surrogate,
  // raises here.
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) throw_python_error();
  return std::string_view(data, static_cast<std::size_t>(size));
}

std::string_view to_str(PyObject* object, const char* parameter) {
  return with_argument_prefix(parameter, [&] { return convert_str(object); });
}

TimeStep convert_u32(PyObject* object) {
  // PyNumber_Index accepts any object with __index__ and raises TypeError otherwise. A value too
  // large for long long sets overflow and does not raise, so it joins negatives and values above
  // kMaxTime as an OverflowError; the -1 test tells a real error from a genuine -1.
  PyRef index = PyRef::steal_checked(PyNumber_Index(object));
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) throw_python_error();
  if (overflow != 0 || value < 0 || value > static_cast<long long>(kMaxTime)) {
    set_error(PyExc_OverflowError, "out of range integral type conversion attempted");
    throw_python_error();
  }
  return static_cast<TimeStep>(value);
}

TimeStep to_u32(PyObject* object, const char* parameter) {
  return with_argument_prefix(parameter, [&] { return convert_u32(object); });
}

std::optional<TimeStep> to_optional_u32(PyObject* object, const char* parameter) {
  // A missing argument and an explicit None both give no value.
  if (object == nullptr || object == Py_None) return std::nullopt;
  return to_u32(object, parameter);
}

TimeStep to_u32_or(PyObject* object, const char* parameter, TimeStep default_value) {
  return object == nullptr ? default_value : to_u32(object, parameter);
}

PyObject* to_instance(PyObject* object, PyTypeObject* type, const char* target_name,
                      const char* parameter) {
  // PyObject_TypeCheck also accepts subclasses. The lambda never returns, because raise_wrong_type
  // always throws; the object itself is handed back as a borrowed reference.
  if (!PyObject_TypeCheck(object, type)) {
    with_argument_prefix(parameter, [&] { raise_wrong_type(object, target_name); });
  }
  return object;
}

std::vector<PyRef> convert_sequence_items(PyObject* object) {
  // A str is refused first because it passes PySequence_Check and would otherwise be split into
  // characters.
  if (PyUnicode_Check(object)) {
    set_error(PyExc_TypeError, "Can't extract `str` to `Vec`");
    throw_python_error();
  }
  if (!PySequence_Check(object)) raise_wrong_type(object, "Sequence");
  PyRef iterator = PyRef::steal_checked(PyObject_GetIter(object));
  std::vector<PyRef> items;
  while (PyObject* item = PyIter_Next(iterator.get())) {
    items.push_back(PyRef::steal(item));
    poll_interrupt_every(items.size());
  }
  // PyIter_Next returns null both at the end and on an error, and only PyErr_Occurred tells the
  // two apart.
  if (PyErr_Occurred()) throw_python_error();
  return items;
}

std::vector<PyRef> to_sequence_items(PyObject* object, const char* parameter) {
  return with_argument_prefix(parameter, [&] { return convert_sequence_items(object); });
}

PyRef make_str(std::string_view text) {
  return PyRef::steal_checked(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace corvane::python
