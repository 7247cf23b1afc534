/*
 * Gives each distinct proposition, keyed by its name and parameter, a dense index into
 * `propositions_`, with `indices_` mapping the hash of the texts to that index. `add` and
 * `index_of` both go through `find`, so a proposition is found again only under the same name and
 * parameter. `id_of` and `literal` translate between `Literal` and `LiteralId`, handling the two
 * constants without a lookup.
 */
#include "knowledge_graph/proposition_table.hpp"

#include "support/internal_error.hpp"

namespace corvane {

const std::uint32_t* PropositionTable::find(std::size_t hash, std::string_view name,
                                            std::string_view parameter) const {
  // The hash only narrows the candidates; comparing both texts keeps apart two propositions whose
  // hashes collide.
  return indices_.find(hash, [&](std::uint32_t index) {
    return propositions_[index].name() == name && propositions_[index].parameter() == parameter;
  });
}

std::uint32_t PropositionTable::add(std::string_view name, std::string_view parameter) {
  const std::size_t hash = AtomicProposition::hash(name, parameter);
  if (const std::uint32_t* found = find(hash, name, parameter)) return *found;
  // The new index will equal size(), so this lets indices up to kMaxProposition through and
  // refuses the next.
  if (propositions_.size() > LiteralId::kMaxProposition) {
    throw InternalError("too many distinct propositions for literal ids");
  }
  const auto index = static_cast<std::uint32_t>(propositions_.size());
  propositions_.push_back(AtomicProposition::with_parameter(name, parameter));
  // If indexing fails, the appended proposition is removed again, so every proposition in
  // `propositions_` keeps an entry in `indices_`.
  try {
    indices_.insert(hash, index);
  } catch (...) {
    propositions_.pop_back();
    throw;
  }
  return index;
}

std::optional<std::uint32_t> PropositionTable::index_of(
    const AtomicProposition& proposition) const {
  const std::uint32_t* found =
      find(proposition.hash(), proposition.name(), proposition.parameter());
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::optional<LiteralId> PropositionTable::id_of(const Literal& literal) const {
  // Only the two polarities need the table; a proposition it does not hold gives no id.
  switch (literal.kind()) {
    case Literal::Kind::True:
      return LiteralId::true_();
    case Literal::Kind::False:
      return LiteralId::false_();
    case Literal::Kind::Positive:
    case Literal::Kind::Negative:
      break;
  }
  const std::optional<std::uint32_t> index = index_of(literal.proposition());
  if (!index) return std::nullopt;
  return literal.kind() == Literal::Kind::Positive ? LiteralId::positive(*index)
                                                   : LiteralId::negative(*index);
}

Literal PropositionTable::literal(LiteralId literal) const {
  if (literal.is_true()) return Literal::true_();
  if (literal.is_false()) return Literal::false_();
  const AtomicProposition& p = proposition(literal.proposition());
  return literal.is_positive() ? Literal::positive(p) : Literal::negative(p);
}

const AtomicProposition& PropositionTable::proposition(std::uint32_t index) const {
  check(index < propositions_.size(), "proposition index out of range");
  return propositions_[index];
}

}  // namespace corvane
