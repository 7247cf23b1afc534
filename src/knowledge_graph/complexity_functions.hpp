// How good a literal is as the representative of its equivalence class: lower is better.
#pragma once

#include <concepts>
#include <cstdint>

namespace corvane {

template <typename C, typename L>
concept ComplexityFunction = requires(const L& literal) {
  { C::complexity(literal) } -> std::same_as<std::uint32_t>;
};

// Constants beat propositions, so a class that holds `True` or `False` is represented by it.
// Written for any literal type that can say whether it is a constant.
struct DefaultComplexityFunction {
  template <class L>
  static std::uint32_t complexity(const L& literal) noexcept {
    return literal.is_constant() ? 0 : 1;
  }
};

}  // namespace corvane
