// The atomic propositions of one body of knowledge, each named by a dense index, so that its
// graphs can hold literals as `LiteralId`s (knowledge_graph/literal_id.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formula/atomic_proposition.hpp"
#include "formula/literal.hpp"
#include "knowledge_graph/literal_id.hpp"

namespace corvane {

class PropositionTable {
 public:
  PropositionTable();
  // The index set refers to the table's own list of propositions.
  PropositionTable(const PropositionTable&) = delete;
  PropositionTable& operator=(const PropositionTable&) = delete;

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
  // A proposition's texts, as the index set finds and compares them.
  struct Texts {
    std::string_view name;
    std::string_view parameter;
  };
  // Hashes and compares indices by their propositions' texts, and texts alike, so that a text can
  // be looked up without building a proposition. (The hash is not `noexcept`, which makes the set
  // keep it with each index instead of hashing texts again when it grows.)
  struct TextHash {
    using is_transparent = void;
    const PropositionTable* table;
    std::size_t operator()(Texts texts) const;
    std::size_t operator()(std::uint32_t index) const { return (*this)(table->texts_of(index)); }
  };
  struct SameTexts {
    using is_transparent = void;
    const PropositionTable* table;
    bool operator()(Texts a, Texts b) const noexcept {
      return a.name == b.name && a.parameter == b.parameter;
    }
    bool operator()(std::uint32_t a, std::uint32_t b) const noexcept { return a == b; }
    bool operator()(Texts a, std::uint32_t b) const noexcept {
      return (*this)(a, table->texts_of(b));
    }
    bool operator()(std::uint32_t a, Texts b) const noexcept {
      return (*this)(table->texts_of(a), b);
    }
  };
  Texts texts_of(std::uint32_t index) const noexcept {
    return {propositions_[index].name(), propositions_[index].parameter()};
  }

  std::vector<AtomicProposition> propositions_;
  std::unordered_set<std::uint32_t, TextHash, SameTexts> indices_;
};

}  // namespace corvane
