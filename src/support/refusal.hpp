// The two ways an input is refused before it can exhaust the machine. Both carry a message; they
// are distinct types so that callers, and the Python binding, tell them apart.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace corvane {

template <class Reason>
class Refusal : public std::exception {
 public:
  explicit Refusal(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Thrown when a formula would nest deeper than the supported limit. Every algorithm over formulas
// recurses once per nesting level, so refusing such formulas up front is what keeps the stack safe.
// The Python binding raises RecursionError.
using NestingTooDeep = Refusal<struct NestingTooDeepReason>;

// Thrown when an answer would be too large to build: listing or computing it would take memory
// and time in proportion to a count of time steps that can reach into the billions. Refusing up
// front keeps such a call from exhausting the machine; the Python binding raises MemoryError.
using ResultTooLarge = Refusal<struct ResultTooLargeReason>;

}  // namespace corvane
