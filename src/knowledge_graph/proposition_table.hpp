// The atomic propositions of one body of knowledge, each named by a dense index, so that its
// graphs can hold literals as `LiteralId`s (knowledge_graph/literal_id.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formula/atomic_proposition.hpp"
#include "formula/literal.hpp"
#include "knowledge_graph/literal_id.hpp"
#include "support/hash_table.hpp"

namespace corvane {

class PropositionTable {
 public:
  // The index of the proposition with this name and parameter, which is added if new. Indices
  // count from 0 in order of addition. A proposition is only built when it is new.
  std::uint32_t add(std::string_view name, std::string_view parameter);
  std::uint32_t add(const AtomicProposition& proposition) {
    return add(proposition.name(), proposition.parameter());
  }
  std::optional<std::uint32_t> index_of(const AtomicProposition& proposition) const;

  // The id of `literal`: always for the constants, for a proposition when it is in the table.
  std::optional<LiteralId> id_of(const Literal& literal) const;
  // The literal an id stands for; `literal` must come from this table.
  Literal literal(LiteralId literal) const;
  const AtomicProposition& proposition(std::uint32_t index) const;

  std::size_t size() const noexcept { return propositions_.size(); }

 private:
  // Where `indices_` finds the proposition with these texts, if it holds it.
  const std::uint32_t* find(std::size_t hash, std::string_view name,
                            std::string_view parameter) const;

  std::vector<AtomicProposition> propositions_;
  // The index of each proposition, under the hash of its texts (its low 32 bits kept per slot).
  HashTable<std::uint32_t, TaggedSlot<std::uint32_t, std::uint32_t>> indices_;
};

}  // namespace corvane
