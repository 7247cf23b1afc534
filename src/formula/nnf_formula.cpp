#include "formula/nnf_formula.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

#include "formula/traversal.hpp"
#include "support/hash_table.hpp"
#include "support/internal_error.hpp"
#include "support/refusal.hpp"
#include "support/spin_lock.hpp"

namespace corvane {

namespace {

std::size_t mix(std::size_t seed, std::size_t value) noexcept {
  return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

const NNFFormula& shared_true() {
  static const NNFFormula f(Literal::true_());
  return f;
}

const NNFFormula& shared_false() {
  static const NNFFormula f(Literal::false_());
  return f;
}

}  // namespace

// The table of all nodes, split into shards by hash so that threads building formulas at the same
// time rarely wait for each other. A shard's lock is held only while its table is read or changed;
// no handle is ever dropped under it, since dropping may take a shard's lock.
//
// A node whose last handle is dropped stays in the table until the thread that dropped it takes
// it out. In the meantime a lookup must not hand it out again: lookups take a handle only from a
// node whose count is not zero, so a node that has reached zero is never revived, and a lookup
// that passes over it builds a new node instead.
class NNFFormula::Interner {
 public:
  // Never destroyed: formulas kept in static objects are dropped after the destructors run.
  static Interner& instance() {
    static Interner* const interner = new Interner;
    return *interner;
  }

  // The live node under `hash` for which `matches(node)` holds, with a handle taken for the
  // caller; otherwise a new one with one handle, of `bytes` bytes, constructed by `build(storage)`
  // (which must not throw) and entered into the table.
  template <class Matches, class Build>
  const Node* intern(std::size_t hash, Matches&& matches, std::size_t bytes, Build&& build) {
    Shard& shard = shard_of(hash);
    std::unique_lock guard(shard.lock);
    // The storage of a new node is allocated while the slot is loaded from memory: in a large
    // table the probe would otherwise wait for the load alone.
    shard.nodes.prefetch(hash);
    void* storage = ::operator new(bytes);
    const auto live_match = [&](const Node* node) { return matches(*node) && revive(*node); };
    if (const Node* const* found = shard.nodes.find(hash, live_match)) {
      const Node* node = *found;  // the slot may move once the lock is released
      guard.unlock();
      ::operator delete(storage);
      return node;
    }
    try {
      shard.nodes.insert(hash, static_cast<const Node*>(storage));
    } catch (...) {
      guard.unlock();
      ::operator delete(storage);
      throw;
    }
    return build(storage);
  }

  // Takes nodes whose last handle was dropped out of the table, at most `kBatch` at a time. They
  // are taken shard by shard, one lock for each shard they reach, and all their slots are loaded
  // before the first is erased, so that the loads overlap instead of each erasure waiting for its
  // own.
  static constexpr std::size_t kBatch = 256;
  void erase(std::span<const Node* const> nodes) noexcept {
    // A counting sort by shard: `next[s]` counts the nodes of shard s, then is where the next of
    // them goes in `sorted`.
    std::array<std::uint8_t, kBatch> shard_of_node;
    std::array<std::uint16_t, kShards> next{};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      shard_of_node[i] = static_cast<std::uint8_t>(shard_index(nodes[i]->hash));
      ++next[shard_of_node[i]];
    }
    std::uint16_t start = 0;
    for (std::uint16_t& position : next) position = std::exchange(start, start + position);
    std::array<const Node*, kBatch> sorted;
    for (std::size_t i = 0; i < nodes.size(); ++i) sorted[next[shard_of_node[i]]++] = nodes[i];

    // Calls `action(table, node)` for the sorted nodes, under the lock of each shard in turn.
    const auto each_shard = [&](auto&& action) {
      for (std::size_t i = 0; i < nodes.size();) {
        const std::size_t shard = shard_index(sorted[i]->hash);
        const std::lock_guard guard(shards_[shard].lock);
        do {
          action(shards_[shard].nodes, sorted[i]);
        } while (++i < nodes.size() && shard_index(sorted[i]->hash) == shard);
      }
    };
    each_shard(
        [](const HashTable<const Node*>& table, const Node* node) { table.prefetch(node->hash); });
    each_shard([](HashTable<const Node*>& table, const Node* node) {
      table.erase(node->hash, [&](const Node* entry) { return entry == node; });
    });
  }

 private:
  struct alignas(64) Shard {
    SpinLock lock;
    HashTable<const Node*> nodes;
  };
  static constexpr unsigned kShardBits = 6;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;

  // Takes a handle of `node` unless its count has reached zero.
  static bool revive(const Node& node) noexcept {
    std::size_t count = node.references.load(std::memory_order_relaxed);
    while (count != 0) {
      if (node.references.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }

  // The top bits of another multiplicative hash than the one each table uses for its slots, so
  // that the hashes of one shard still spread over its whole table.
  static std::size_t shard_index(std::size_t hash) noexcept {
    return static_cast<std::size_t>((std::uint64_t{hash} * 0xD6E8FEB86659FD93ull) >>
                                    (64 - kShardBits));
  }
  Shard& shard_of(std::size_t hash) noexcept { return shards_[shard_index(hash)]; }

  std::array<Shard, kShards> shards_;
};

NNFFormula::NNFFormula() : NNFFormula(shared_true()) {}

const Literal& NNFFormula::no_literal() noexcept {
  static const Literal literal = Literal::true_();
  return literal;
}

NNFFormula::NNFFormula(Literal literal)
    : NNFFormula(make(Kind::Literal, Interval::empty(), {}, &literal)) {}

NNFFormula NNFFormula::true_() {
  return shared_true();
}
NNFFormula NNFFormula::false_() {
  return shared_false();
}

NNFFormula NNFFormula::make(Kind kind, Interval interval, std::span<NNFFormula> children,
                            Literal* literal) {
  std::uint32_t depth = 0;
  std::uint32_t tree_size = 1;
  std::size_t hash =
      mix(static_cast<std::size_t>(kind), literal != nullptr ? literal->hash() : interval.hash());
  for (const auto& c : children) {
    depth = std::max(depth, c.depth());
    tree_size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{tree_size} + c.tree_size(), 0xFFFFFFFFu));
    hash = mix(hash, c.hash());
  }
  if (depth >= kMaxNestingDepth) {
    throw NestingTooDeep("formula nesting exceeds the maximum depth of " +
                         std::to_string(kMaxNestingDepth) + " levels");
  }
  const auto count = static_cast<std::uint32_t>(children.size());
  check(count == children.size(), "a formula has more operands than a node can hold");
  const auto same_fields = [&](const Node& node) {
    if (node.kind != kind || node.count != count || node.interval != interval) return false;
    if (literal != nullptr) return node.value == *literal;
    const std::span<const NNFFormula> operands = node.operands();
    return std::equal(operands.begin(), operands.end(), children.begin());
  };
  const Node* node = Interner::instance().intern(
      hash, same_fields, sizeof(Node) + count * sizeof(NNFFormula), [&](void* storage) {
        Node* made = new (storage)
            Node(kind, static_cast<std::uint16_t>(depth + 1), tree_size, hash, interval, count);
        if (literal != nullptr) new (&made->value) Literal(std::move(*literal));
        NNFFormula* operands = made->mutable_operands();
        for (std::uint32_t i = 0; i < count; ++i) {
          new (operands + i) NNFFormula(std::move(children[i]));
        }
        return made;
      });
  return NNFFormula(node);
}

void NNFFormula::drop(const Node* node) noexcept {
  if (node == nullptr || node->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Nodes whose last handle is gone, chained through `next`. Freeing one drops a handle of each
  // operand, which may add the operand here: a loop instead of a recursion per level. The nodes
  // leave the table in batches (see `Interner::erase`); a node's operands are released while it
  // is still there, which is safe because a lookup never revives a node without handles.
  std::array<const Node*, Interner::kBatch> batch;
  std::size_t batched = 0;
  const Node* dying = node;
  node->next = nullptr;
  while (dying != nullptr) {
    const Node* current = dying;
    dying = current->next;
    for (const NNFFormula& operand : current->operands()) {
      if (operand.node_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        operand.node_->next = dying;
        dying = operand.node_;
      }
    }
    batch[batched++] = current;
    if (batched < batch.size() && dying != nullptr) continue;
    Interner::instance().erase(std::span(batch).first(batched));
    for (const Node* freed : std::span(batch).first(batched)) {
      Node* storage = const_cast<Node*>(freed);  // created non-const by `make`
      if (storage->kind == Kind::Literal) storage->value.~Literal();
      storage->~Node();
      ::operator delete(storage);
    }
    batched = 0;
  }
}

namespace {

// The start of the order of formulas in one word: the kind, and for a literal its kind and the
// first seven bytes of its proposition's name. Formulas whose keys differ are ordered as their
// keys are; equal keys need the full comparison.
std::uint64_t order_key(const NNFFormula& f) noexcept {
  std::uint64_t key = std::uint64_t{static_cast<std::uint8_t>(f.kind())} << 61;
  if (!f.is_literal()) return key;
  const Literal& l = f.literal();
  key |= std::uint64_t{static_cast<std::uint8_t>(l.kind())} << 59;
  if (l.is_constant()) return key;
  const std::string_view name = l.proposition().name();
  for (std::size_t i = 0; i < 7 && i < name.size(); ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (48 - 8 * i);
  }
  return key;
}

// Sorts members that arrive in no useful order by their keys first: keys sit side by side in
// memory, where comparing the members themselves reads every member's node and name at each of the
// sort's comparisons.
void sort_by_keys(std::vector<NNFFormula>& members) {
  std::vector<std::pair<std::uint64_t, NNFFormula>> keyed;
  keyed.reserve(members.size());
  for (NNFFormula& m : members) keyed.emplace_back(order_key(m), std::move(m));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  for (std::size_t i = 0; i < members.size(); ++i) members[i] = std::move(keyed[i].second);
}

// Sorts the members of a junction. Members mostly arrive in a few long ascending runs: those of a
// flattened junction are sorted already, and rules build their terms step by step. So the runs
// are found and merged pairwise, a comparison per member and level of merging, where sorting takes
// about log2(n) comparisons per member.
void sort_members(std::vector<NNFFormula>& members) {
  const std::size_t n = members.size();
  if (n <= 16) {
    std::sort(members.begin(), members.end());  // an insertion sort: one comparison per member
    return;
  }
  std::vector<std::size_t> bounds{0};  // where each run starts, then the end
  for (std::size_t i = 1; i < n; ++i) {
    if (members[i] < members[i - 1]) {
      bounds.push_back(i);
      if (bounds.size() > n / 8 + 2) return sort_by_keys(members);
    }
  }
  bounds.push_back(n);
  const auto at = [&](std::size_t i) { return members.begin() + static_cast<std::ptrdiff_t>(i); };
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{0};
    std::size_t r = 0;
    for (; r + 2 < bounds.size(); r += 2) {
      std::inplace_merge(at(bounds[r]), at(bounds[r + 1]), at(bounds[r + 2]));
      merged.push_back(bounds[r + 2]);
    }
    if (r + 1 < bounds.size()) merged.push_back(bounds.back());  // an odd run left over
    bounds = std::move(merged);
  }
}

}  // namespace

// `and_` and `or_` differ only in which constant is neutral and which absorbs.
NNFFormula NNFFormula::make_junction(Kind kind, std::vector<NNFFormula> formulas) {
  const bool is_and = kind == Kind::And;
  // The absorbing constant decides the result, and a single remaining argument is the result
  // (an `And` given to `and_` is already flat, sorted and free of duplicates), so neither needs
  // the member set built.
  std::size_t kept = 0;
  std::size_t total = 0;
  NNFFormula* only = nullptr;
  for (auto& f : formulas) {
    if (is_and ? f.is_true() : f.is_false()) continue;
    if (is_and ? f.is_false() : f.is_true()) return f;
    ++kept;
    only = &f;
    total += f.kind() == kind ? f.members().size() : 1;
  }
  if (kept == 0) return is_and ? true_() : false_();
  if (kept == 1) return std::move(*only);

  // Without nested junctions to flatten, the members are the arguments themselves.
  std::vector<NNFFormula> members;
  if (total == kept) {
    std::erase_if(formulas,
                  [&](const NNFFormula& f) { return is_and ? f.is_true() : f.is_false(); });
    members = std::move(formulas);
  } else {
    members.reserve(total);
    for (auto& f : formulas) {
      if (is_and ? f.is_true() : f.is_false()) continue;
      if (f.kind() == kind) {
        members.insert(members.end(), f.members().begin(), f.members().end());
      } else {
        members.push_back(std::move(f));
      }
    }
  }
  sort_members(members);
  members.erase(std::unique(members.begin(), members.end()), members.end());
  if (members.size() == 1) return std::move(members.front());
  return make(kind, Interval::empty(), members);
}

NNFFormula NNFFormula::and_(std::vector<NNFFormula> formulas) {
  return make_junction(Kind::And, std::move(formulas));
}

NNFFormula NNFFormula::or_(std::vector<NNFFormula> formulas) {
  return make_junction(Kind::Or, std::move(formulas));
}

NNFFormula NNFFormula::until(NNFFormula lhs, Interval interval, NNFFormula rhs) {
  if (rhs.is_false() || interval.is_empty()) return false_();
  if (rhs.is_true()) return true_();
  if (lhs.is_false() || interval.is_singleton()) {
    const TimeStep c = interval.lb();
    return c == 0 ? rhs : globally(Interval::singleton(c), std::move(rhs));
  }
  NNFFormula operands[] = {std::move(lhs), std::move(rhs)};
  return make(Kind::Until, interval, operands);
}

NNFFormula NNFFormula::globally(Interval interval, NNFFormula formula) {
  if (formula.is_true() || interval.is_empty()) return true_();
  if (formula.is_false()) return false_();
  if (interval == Interval::singleton(0)) return formula;
  return make(Kind::Globally, interval, std::span<NNFFormula>(&formula, 1));
}

NNFFormula NNFFormula::release(NNFFormula lhs, Interval interval, NNFFormula rhs) {
  // Over an empty window a release demands nothing, whatever its operands: it is the negation
  // of an until over an empty window, which is false.
  if (interval.is_empty() || rhs.is_true()) return true_();
  if (rhs.is_false()) return false_();
  if (lhs.is_true() || interval.is_singleton()) {
    const TimeStep c = interval.lb();
    return c == 0 ? rhs : globally(Interval::singleton(c), std::move(rhs));
  }
  // rhs throughout the interval, or rhs until lhs and rhs hold together.
  NNFFormula always_rhs = globally(interval, rhs);
  NNFFormula both = and_({std::move(lhs), rhs});
  NNFFormula rhs_until_both = until(std::move(rhs), interval, std::move(both));
  return or_({std::move(always_rhs), std::move(rhs_until_both)});
}

NNFFormula NNFFormula::negated(const NNFFormula& formula) {
  if (formula.is_literal()) return NNFFormula(formula.literal().negation());
  // Each node is negated once, so a shared operand (the rhs a release holds three times) costs
  // one negation however often it occurs, and the negation shares it in turn.
  NodeMemo<NNFFormula> negations;
  return fold(
      formula, negations,
      [](const NNFFormula& f, std::span<const NNFFormula* const> negated_operands) {
        switch (f.kind()) {
          case Kind::Literal:
            return NNFFormula(f.literal().negation());
          case Kind::And:
          case Kind::Or: {
            std::vector<NNFFormula> members;
            members.reserve(negated_operands.size());
            for (const NNFFormula* m : negated_operands) members.push_back(*m);
            return f.kind() == Kind::And ? or_(std::move(members)) : and_(std::move(members));
          }
          case Kind::Until:
            return release(*negated_operands[0], f.interval(), *negated_operands[1]);
          case Kind::Globally:
            return until(true_(), f.interval(), *negated_operands[0]);
        }
        throw InternalError("internal error: entered unreachable code: unknown formula kind");
      });
}

NNFFormula NNFFormula::with_operands(std::vector<NNFFormula> operands) const {
  check(operands.size() == subformulas().size(),
        "a formula was rebuilt with another number of operands");
  switch (kind()) {
    case Kind::Literal:
      return *this;
    case Kind::And:
      return and_(std::move(operands));
    case Kind::Or:
      return or_(std::move(operands));
    case Kind::Until:
      return until(std::move(operands[0]), interval(), std::move(operands[1]));
    case Kind::Globally:
      return globally(interval(), std::move(operands[0]));
  }
  throw InternalError("internal error: entered unreachable code: unknown formula kind");
}

NNFFormula NNFFormula::next(std::uint32_t delay, NNFFormula formula) {
  if (delay == 0) return formula;
  return globally(Interval::singleton(delay), std::move(formula));
}

NNFFormula NNFFormula::implication(const NNFFormula& lhs, NNFFormula rhs) {
  NNFFormula not_lhs = negated(lhs);
  return or_({std::move(not_lhs), std::move(rhs)});
}

std::strong_ordering operator<=>(const NNFFormula& a, const NNFFormula& b) noexcept {
  using Node = NNFFormula::Node;
  const Node* x = a.node_;
  const Node* y = b.node_;
  // Distinct nodes are distinct formulas, so the first pair of distinct operands decides.
  while (x != y) {
    if (auto c = x->kind <=> y->kind; c != 0) return c;
    if (x->kind == NNFFormula::Kind::Literal) return x->value <=> y->value;
    const NNFFormula* xs = x->operands().data();
    const NNFFormula* ys = y->operands().data();
    if (!NNFFormula::is_temporal(x->kind)) {  // `And` and `Or`: the members, then their number
      const std::uint32_t common = std::min(x->count, y->count);
      std::uint32_t i = 0;
      while (i < common && xs[i] == ys[i]) ++i;
      if (i == common) return x->count <=> y->count;
      x = xs[i].node_;
      y = ys[i].node_;
      continue;
    }
    // A temporal operator: the operands before the last, the interval, the last operand.
    const std::uint32_t last = x->count - 1;
    std::uint32_t i = 0;
    while (i < last && xs[i] == ys[i]) ++i;
    if (i == last) {
      if (auto c = x->interval <=> y->interval; c != 0) return c;
    }
    x = xs[i].node_;
    y = ys[i].node_;
  }
  return std::strong_ordering::equal;
}

}  // namespace corvane
