// Three-valued truth value: known to hold, undetermined, or known to fail.
#pragma once

#include <cstdint>

namespace corvane {

// One byte; the codes are part of the representation (True = 0, Unknown = 1, False = 2).
enum class Kleene : std::uint8_t { True = 0, Unknown = 1, False = 2 };

}  // namespace corvane
