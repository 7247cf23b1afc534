// Stream printers for the core's value types, so that test failures show intervals, sets, truth
// values and sequences readably. The test target includes this header into every translation unit
// (CMakeLists.txt), so each test sees the same printers.
#pragma once

#include <concepts>
#include <ostream>
#include <string>

#include "formula/literal.hpp"
#include "sequence/normalized_sequence.hpp"
#include "sequence/plain_sequence.hpp"
#include "sets/interval_set.hpp"
#include "time/interval.hpp"
#include "truth_values/kleene.hpp"

namespace corvane {

// The display form of an interval or a literal.
template <class T>
std::string display_of(const T& value) {
  std::string text;
  value.append_display(text);
  return text;
}

inline std::ostream& operator<<(std::ostream& out, const Interval& interval) {
  return out << display_of(interval);
}
inline std::ostream& operator<<(std::ostream& out, const Literal& literal) {
  return out << display_of(literal);
}

// "True", "Unknown" or "False".
inline std::ostream& operator<<(std::ostream& out, Kleene value) {
  switch (value) {
    case Kleene::True:
      return out << "True";
    case Kleene::Unknown:
      return out << "Unknown";
    case Kleene::False:
      return out << "False";
  }
  return out << "Kleene(" << static_cast<int>(value) << ')';
}

// "{}", or the positive intervals, e.g. "{[3, 5], [10, inf]}".
inline std::ostream& operator<<(std::ostream& out, const IntervalSet& set) {
  out << '{';
  const char* separator = "";
  for (const Interval& run : set.positive_intervals()) {
    out << separator << run;
    separator = ", ";
  }
  return out << '}';
}

// Values that can be written to a stream.
template <class V>
concept StreamableValue = requires(std::ostream& out, const V& value) {
  out << value;
};

// The entries, e.g. "{0: a, 3: b}".
template <StreamableValue V>
std::ostream& operator<<(std::ostream& out, const PlainSequence<V>& sequence) {
  out << '{';
  const char* separator = "";
  for (const auto& [key, value] : sequence.entries()) {
    out << separator << key << ": ";
    if constexpr (std::same_as<V, bool>) {
      out << (value ? "true" : "false");
    } else {
      out << value;
    }
    separator = ", ";
  }
  return out << '}';
}

template <StreamableValue V>
std::ostream& operator<<(std::ostream& out, const NormalizedSequence<V>& sequence) {
  return out << sequence.plain();
}

}  // namespace corvane
