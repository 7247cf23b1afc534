#include "formula/parser/parser.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formula/ltl_to_nnf.hpp"
#include "formula/parser/proposition_text.hpp"
#include "support/hash_table.hpp"
#include "support/internal_error.hpp"
#include "support/interruption.hpp"
#include "support/refusal.hpp"
#include "support/stack_guard.hpp"

namespace corvane {

namespace {

using ltl::Formula;

// Descriptions of the tokens that a failed match reports.
constexpr std::string_view kNameStart = "['a'..='z' | 'A'..='Z' | '0'..='9']";
constexpr std::string_view kNameChar = "['a'..='z' | 'A'..='Z' | '0'..='9' | '_']";
constexpr std::string_view kParameterChar = "['a'..='z' | 'A'..='Z' | '0'..='9' | '_' | ' ' | ',']";
constexpr std::string_view kDigit = "['0'..='9']";
constexpr std::string_view kU32 = "u32";
constexpr std::string_view kAnyInterval = "Bounded, unbounded, or singleton interval";
constexpr std::string_view kInvertedInterval =
    "Invalid bounded interval: Upper bound is smaller than lower bound";
constexpr std::string_view kEof = "EOF";

bool is_whitespace(char c) {
  return c == ' ' || c == '\n' || c == '\t';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A successful match: where it ended, and what it produced.
template <typename T>
struct Match {
  std::size_t end;
  T value;
};
template <typename T>
using Result = std::optional<Match<T>>;

// An infix continuation that matched: its interval (temporal operators only) and right operand.
struct Continuation {
  Interval interval;
  Formula rhs;
};

// Counts one level of operand nesting for as long as it lives.
class NestingLevel {
 public:
  explicit NestingLevel(std::uint32_t& depth) : depth_(depth) { ++depth_; }
  ~NestingLevel() { --depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  std::uint32_t& depth_;
};

// Operand levels.
constexpr int kLevelTemporal = 0;  // U, R; also the level of a whole (parenthesised) formula
constexpr int kLevelImplies = 2;   // ->; also the operand level of F, G, X
constexpr int kLevelOr = 3;
constexpr int kLevelAnd = 4;
constexpr int kLevelNegated = 6;  // the operand of !: no continuation at all
constexpr int kLevelCount = 7;

// The left operand of the next continuation: one formula, or the members of a chain `a & b & c`
// (or `|`) read so far, which become one node when the chain ends.
class LeftOperand {
 public:
  explicit LeftOperand(Formula formula) { members_.push_back(std::move(formula)); }

  // Adds `rhs` to the chain of `kind`, or starts one with the formula so far.
  void extend(Formula::Kind kind, Formula rhs) {
    if (members_.size() > 1 && kind != kind_) {
      Formula chain = take();
      members_.clear();
      members_.push_back(std::move(chain));
    }
    kind_ = kind;
    members_.push_back(std::move(rhs));
  }

  // The formula; the operand is empty afterwards.
  Formula take() {
    if (members_.size() == 1) return std::move(members_.front());
    return kind_ == Formula::Kind::And ? Formula::and_(std::move(members_))
                                       : Formula::or_(std::move(members_));
  }

 private:
  Formula::Kind kind_ = Formula::Kind::And;
  std::vector<Formula> members_;
};

// One pass over the text. The first pass finds the furthest position at which a token failed to
// match; the reporting pass, given that position, collects every token that failed there.
//
// Each operand is parsed once, with one exception. An operand that matched is part of the match of
// the rule that asked for it, which never asks again. But an infix continuation whose rhs failed
// is undone, and the enclosing operands, one per level of nesting, each try the same
// continuation at the same position again: `F F F a & (` would parse the failing rhs once per
// `F`, and a failing rhs nested inside it once per such try, exponentially often. So the
// (position, level) pairs of the operands that failed are remembered. An operand's result depends
// only on those two, and replaying a failure would only report what it reported before, so this
// changes no outcome.
class Parser {
 public:
  Parser(std::string_view text, std::optional<std::size_t> report_at)
      : text_(text), reporting_(report_at.has_value()), furthest_(report_at.value_or(0)) {}

  std::optional<Formula> formula() {
    const std::size_t start = skip_whitespace(0);
    auto parsed = operand(start, kLevelTemporal);
    if (!parsed) return std::nullopt;
    const std::size_t end = skip_whitespace(parsed->end);
    if (end != text_.size()) {
      fail(end, kEof);
      return std::nullopt;
    }
    return std::move(parsed->value);
  }

  std::size_t furthest() const noexcept { return furthest_; }
  ExpectedSet take_expected() { return std::move(expected_); }

 private:
  void fail(std::size_t pos, std::string_view description) {
    if (reporting_) {
      if (pos == furthest_) expected_.insert(description);
    } else if (pos > furthest_) {
      furthest_ = pos;
    }
  }

  char at(std::size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }

  // Matches `token` at `pos`, advancing `pos` past it; reports the quoted token otherwise.
  bool token(std::size_t& pos, std::string_view token) {
    if (pos <= text_.size() && text_.compare(pos, token.size(), token) == 0) {
      pos += token.size();
      return true;
    }
    // The quoted description is only built when it is reported.
    if (!reporting_) {
      furthest_ = std::max(furthest_, pos);
    } else if (pos == furthest_) {
      expected_.insert(std::string("\"").append(token).append("\""));
    }
    return false;
  }

  // `_`: optional whitespace.
  std::size_t skip_whitespace(std::size_t pos) const {
    while (pos < text_.size() && is_whitespace(text_[pos])) ++pos;
    return pos;
  }

  // `__`: required whitespace.
  bool whitespace(std::size_t& pos) const {
    const std::size_t end = skip_whitespace(pos);
    if (end == pos) return false;
    pos = end;
    return true;
  }

  // One or more decimal digits whose value fits in 32 bits.
  Result<TimeStep> number(std::size_t pos) {
    std::size_t end = pos;
    std::uint64_t value = 0;
    bool overflow = false;
    while (end < text_.size() && is_digit(text_[end])) {
      value = value * 10 + static_cast<std::uint64_t>(text_[end] - '0');
      if (value > kMaxTime) {
        overflow = true;
        value = 0;
      }
      ++end;
    }
    fail(end, kDigit);  // the digit that ended the run
    if (end == pos) return std::nullopt;
    if (overflow) {
      fail(end, kU32);
      return std::nullopt;
    }
    return Match<TimeStep>{end, static_cast<TimeStep>(value)};
  }

  // "[" n _ "," _ — the part shared by the unbounded and the bounded form.
  Result<TimeStep> interval_start(std::size_t pos) {
    if (!token(pos, "[")) return std::nullopt;
    auto lb = number(pos);
    if (!lb) return std::nullopt;
    pos = skip_whitespace(lb->end);
    if (!token(pos, ",")) return std::nullopt;
    return Match<TimeStep>{skip_whitespace(pos), lb->value};
  }

  Result<Interval> interval(std::size_t pos) {
    // "[" n _ "," _ ("*" / "inf") "]"
    if (auto start = interval_start(pos)) {
      std::size_t p = start->end;
      if ((token(p, "*") || token(p, "inf")) && token(p, "]")) {
        return Match<Interval>{p, Interval::unbounded(start->value)};
      }
    }
    // "[" n _ "," _ n "]", with the upper bound not below the lower one
    if (auto start = interval_start(pos)) {
      if (auto ub = number(start->end)) {
        std::size_t p = ub->end;
        if (token(p, "]")) {
          if (ub->value >= start->value) {
            return Match<Interval>{p, Interval::bounded(start->value, ub->value)};
          }
          fail(p, kInvertedInterval);
        }
      }
    }
    if (auto n = singleton(pos)) return Match<Interval>{n->end, Interval::singleton(n->value)};
    fail(pos, kAnyInterval);
    return std::nullopt;
  }

  // "[" n "]"
  Result<TimeStep> singleton(std::size_t pos) {
    if (!token(pos, "[")) return std::nullopt;
    auto n = number(pos);
    if (!n) return std::nullopt;
    std::size_t p = n->end;
    if (!token(p, "]")) return std::nullopt;
    return Match<TimeStep>{p, n->value};
  }

  Result<Formula> operand(std::size_t pos, int level) {
    const std::uint64_t key = static_cast<std::uint64_t>(pos) * kLevelCount + level;
    const auto same_key = [key](std::uint64_t failed) { return failed == key; };
    if (failed_.find(key, same_key) != nullptr) return std::nullopt;
    ensure_stack_space();
    poll_interrupt();
    if (depth_ >= kMaxNestingDepth) {
      throw NestingTooDeep("formula nesting exceeds the maximum depth of " +
                           std::to_string(kMaxNestingDepth) + " levels");
    }
    Result<Formula> result;
    {
      NestingLevel nested(depth_);
      result = parse_operand(pos, level);
    }
    if (!result) failed_.insert(key, key);
    return result;
  }

  // One prefix form, then the continuations of level `level` or more, as often as they match.
  Result<Formula> parse_operand(std::size_t pos, int level) {
    auto first = prefix(pos);
    if (!first) return std::nullopt;
    LeftOperand left(std::move(first->value));
    std::size_t end = first->end;
    for (;;) {
      std::optional<Match<Continuation>> next;
      if (level <= kLevelTemporal) {
        const ltl::TemporalOperator* matched = nullptr;
        for (const ltl::TemporalOperator& op : ltl::kTemporalOperators) {
          if (op.infix && (next = temporal_infix(end, op.letter))) {
            matched = &op;
            break;
          }
        }
        if (matched != nullptr) {
          Formula operands[] = {left.take(), std::move(next->value.rhs)};
          left = LeftOperand(Formula::temporal(matched->kind, next->value.interval, operands));
          end = next->end;
          continue;
        }
      }
      if (level <= kLevelImplies && (next = infix(end, "->", kLevelImplies))) {
        left = LeftOperand(Formula::implies(left.take(), std::move(next->value.rhs)));
      } else if (level <= kLevelOr && (next = infix(end, "|", kLevelOr + 1))) {
        left.extend(Formula::Kind::Or, std::move(next->value.rhs));
      } else if (level <= kLevelAnd && (next = infix(end, "&", kLevelAnd + 1))) {
        left.extend(Formula::Kind::And, std::move(next->value.rhs));
      } else {
        return Match<Formula>{end, left.take()};
      }
      end = next->end;
    }
  }

  // __ letter interval? __ operand(0)
  std::optional<Match<Continuation>> temporal_infix(std::size_t pos, std::string_view letter) {
    if (!whitespace(pos) || !token(pos, letter)) return std::nullopt;
    Interval window = Interval::unbounded(0);
    if (auto i = interval(pos)) {
      window = i->value;
      pos = i->end;
    }
    if (!whitespace(pos)) return std::nullopt;
    auto rhs = operand(pos, kLevelTemporal);
    if (!rhs) return std::nullopt;
    return Match<Continuation>{rhs->end, {window, std::move(rhs->value)}};
  }

  // _ symbol _ operand(rhs_level)
  std::optional<Match<Continuation>> infix(std::size_t pos, std::string_view symbol,
                                           int rhs_level) {
    pos = skip_whitespace(pos);
    if (!token(pos, symbol)) return std::nullopt;
    auto rhs = operand(skip_whitespace(pos), rhs_level);
    if (!rhs) return std::nullopt;
    return Match<Continuation>{rhs->end, {Interval::empty(), std::move(rhs->value)}};
  }

  Result<Formula> prefix(std::size_t pos) {
    // Outside the reporting pass, a form that cannot start with the character at `pos` is not
    // tried: it would fail right at `pos`, which only moves the furthest failure there.
    const char c = at(pos);
    const auto may_start = [&](bool starts) {
      if (starts || reporting_) return true;
      furthest_ = std::max(furthest_, pos);
      return false;
    };
    for (const ltl::TemporalOperator& op : ltl::kTemporalOperators) {
      if (op.infix || !may_start(c == op.letter.front())) continue;
      if (auto f = temporal_prefix(pos, op)) return f;
    }
    if (may_start(c == 'X')) {
      if (auto x = next_prefix(pos)) return x;
    }
    if (std::size_t p = pos; may_start(c == '!') && token(p, "!")) {
      if (auto child = operand(skip_whitespace(p), kLevelNegated)) {
        return Match<Formula>{child->end, Formula::not_(std::move(child->value))};
      }
    }
    if (may_start(c == 'T' || c == 't' || c == 'F' || c == 'f')) {
      for (auto [text, value] : {std::pair{"True", true}, std::pair{"true", true},
                                 std::pair{"False", false}, std::pair{"false", false}}) {
        if (std::size_t p = pos; token(p, text)) {
          return Match<Formula>{p, value ? Formula::true_() : Formula::false_()};
        }
      }
    }
    if (may_start(is_name_start(c))) {
      if (auto p = proposition(pos)) return p;
    }
    if (!may_start(c == '(')) return std::nullopt;
    return parenthesised(pos);
  }

  // The operator's letter with an optional interval, e.g. "G[0, 5]". For "F" and "G" an interval
  // with equal bounds makes it a next.
  Result<Formula> temporal_prefix(std::size_t pos, const ltl::TemporalOperator& op) {
    if (!token(pos, op.letter)) return std::nullopt;
    Interval window = Interval::unbounded(0);
    if (auto i = interval(pos)) {
      window = i->value;
      pos = i->end;
    }
    if (!whitespace(pos)) return std::nullopt;
    auto child = operand(pos, kLevelImplies);
    if (!child) return std::nullopt;
    Formula& body = child->value;
    if (op.singleton_is_next && window.is_singleton()) {
      return Match<Formula>{child->end, Formula::next(window.lb(), std::move(body))};
    }
    return Match<Formula>{child->end, Formula::temporal(op.kind, window, std::span(&body, 1))};
  }

  // "X" with an optional delay (1 when absent).
  Result<Formula> next_prefix(std::size_t pos) {
    if (!token(pos, "X")) return std::nullopt;
    TimeStep delay = 1;
    if (auto n = singleton(pos)) {
      delay = n->value;
      pos = n->end;
    }
    if (!whitespace(pos)) return std::nullopt;
    auto child = operand(pos, kLevelImplies);
    if (!child) return std::nullopt;
    return Match<Formula>{child->end, Formula::next(delay, std::move(child->value))};
  }

  // name ("(" parameter ")")?
  Result<Formula> proposition(std::size_t pos) {
    if (!is_name_start(at(pos))) {
      fail(pos, kNameStart);
      return std::nullopt;
    }
    std::size_t name_end = pos + 1;
    while (is_name_char(at(name_end))) ++name_end;
    fail(name_end, kNameChar);
    const std::string_view name = text_.substr(pos, name_end - pos);

    std::size_t p = name_end;
    if (token(p, "(")) {
      const std::size_t parameter_start = p;
      while (is_parameter_char(at(p))) ++p;
      fail(p, kParameterChar);
      const std::string_view parameter = text_.substr(parameter_start, p - parameter_start);
      if (token(p, ")")) {
        return Match<Formula>{p, Formula::atom(AtomicProposition::with_parameter(name, parameter))};
      }
    }
    return Match<Formula>{name_end, Formula::atom(AtomicProposition::new_(name))};
  }

  // "(" _ operand(0) _ ")"
  Result<Formula> parenthesised(std::size_t pos) {
    if (!token(pos, "(")) return std::nullopt;
    auto inner = operand(skip_whitespace(pos), kLevelTemporal);
    if (!inner) return std::nullopt;
    std::size_t p = skip_whitespace(inner->end);
    if (!token(p, ")")) return std::nullopt;
    return Match<Formula>{p, std::move(inner->value)};
  }

  std::string_view text_;
  bool reporting_;
  std::size_t furthest_;
  ExpectedSet expected_;
  std::uint32_t depth_ = 0;
  HashTable<std::uint64_t> failed_;  // (position, level) of the operands that failed
};

}  // namespace

std::variant<ltl::Formula, ParseError> parse_ltl(std::string_view text) {
  std::size_t furthest = 0;
  {
    Parser first(text, std::nullopt);
    if (auto formula = first.formula()) return std::move(*formula);
    furthest = first.furthest();
  }
  Parser reporting(text, furthest);
  if (reporting.formula()) {
    throw InternalError("Parser is nondeterministic: succeeded when reparsing for error position");
  }
  return ParseError{LineCol::of(text, furthest), reporting.take_expected()};
}

std::variant<NNFFormula, ParseError> parse_formula(std::string_view text) {
  auto parsed = parse_ltl(text);
  if (auto* error = std::get_if<ParseError>(&parsed)) return std::move(*error);
  return to_nnf(std::get<ltl::Formula>(parsed));
}

}  // namespace corvane
