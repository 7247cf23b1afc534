#include "formula/printing.hpp"

#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "formula/traversal.hpp"
#include "support/internal_error.hpp"
#include "support/interruption.hpp"
#include "support/refusal.hpp"
#include "support/stack_guard.hpp"

namespace corvane {

namespace {

// Text lengths add up to the largest 64-bit value and stay there.
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();
std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > kSaturated - b ? kSaturated : a + b;
}
std::uint64_t multiply(std::uint64_t a, std::uint64_t b) noexcept {
  return b != 0 && a > kSaturated / b ? kSaturated : a * b;
}

// The texts of the constants in the infix form.
constexpr std::string_view kTrueText = "true";
constexpr std::string_view kFalseText = "false";

// What the tree form draws before a node: its connector on its own line, the column of each of
// its ancestors below the root on every line under it.
constexpr std::string_view kBranch = "├── ";
constexpr std::string_view kLastBranch = "└── ";
constexpr std::string_view kColumn = "│   ";
constexpr std::string_view kLastColumn = "    ";

// Refuses a text of `size` bytes when that is more than `limit`.
void check_size(std::uint64_t size, std::size_t limit, const char* form) {
  if (size > limit) {
    throw ResultTooLarge(std::string("the ") + form +
                         " of this formula is longer than the limit of " + std::to_string(limit) +
                         " bytes");
  }
}

// Where a printer writes: into the text, or only adding up its length (saturating). The text of
// a node and its length come from the same writer, so they cannot disagree. Texts that are
// appended to a string to be measured go to `scratch`.
class Length {
 public:
  explicit Length(std::string& scratch) noexcept : scratch_(scratch) {}

  Length& operator+=(std::string_view text) noexcept {
    add_bytes(text.size());
    return *this;
  }
  Length& operator+=(char) noexcept {
    add_bytes(1);
    return *this;
  }
  void add_bytes(std::uint64_t bytes) noexcept { bytes_ = add(bytes_, bytes); }
  std::uint64_t bytes() const noexcept { return bytes_; }
  std::string& scratch() noexcept { return scratch_; }

 private:
  std::string& scratch_;
  std::uint64_t bytes_ = 0;
};

// Writes what `append(text)` appends to a string.
template <class Append>
void write(std::string& out, Append&& append) {
  append(out);
}
template <class Append>
void write(Length& out, Append&& append) {
  out.scratch().clear();
  append(out.scratch());
  out += out.scratch();
}

// An eventually (an `Until` whose lhs is `True`) prints as "F" over its rhs alone.
constexpr std::string_view kEventuallyLetter = "F";

// The letter of a temporal operator in the infix form, and the operands it prints.
std::string_view printed_letter(const NNFFormula& f) {
  return f.is_eventually() ? kEventuallyLetter : NNFFormula::spelling(f.kind()).infix;
}
std::span<const NNFFormula> printed_operands(const NNFFormula& f) {
  return f.is_eventually() ? f.subformulas().subspan(1) : f.subformulas();
}

// More bytes of the infix form without the literals' texts than any node of the formula's tree
// accounts for: its parentheses and `!`, the separator before it as a member of a junction, and
// for a temporal operator a space, its letter, an interval as long as "[4294967295, 4294967295]"
// and another space. A formula of n tree nodes has a text shorter than n times this.
constexpr std::uint64_t kMaxInfixBytesPerNode = 64;

// The debug form of `f` around its operands, `operand(i)` writing the i-th: Literal(l);
// And({a, b}); a temporal operator with its fields in order: Until(a, I, b), Globally(I, a).
template <class Out, class Operand>
void write_debug(const NNFFormula& f, Out& out, Operand&& operand) {
  out += NNFFormula::spelling(f.kind()).name;
  if (f.is_literal()) {
    out += '(';
    write(out, [&](std::string& text) { f.literal().append_debug(text); });
    out += ')';
    return;
  }
  const std::size_t count = f.subformulas().size();
  if (f.is_junction()) {
    out += "({";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += ", ";
      operand(i);
    }
    out += "})";
    return;
  }
  out += '(';
  for (std::size_t i = 0; i + 1 < count; ++i) {
    operand(i);
    out += ", ";
  }
  write(out, [&](std::string& text) { f.interval().append_debug(text); });
  out += ", ";
  operand(count - 1);
  out += ')';
}

// A literal's text in the infix form without a formatter.
template <class Out>
void write_literal_text(const Literal& l, Out& out) {
  if (l.is_true()) {
    out += kTrueText;
  } else if (l.is_false()) {
    out += kFalseText;
  } else {
    write(out, [&](std::string& text) { l.proposition().append_display(text); });
  }
}

// The infix form of `f` around its printed operands, `operand(i)` writing the i-th operand and
// `literal_text()` the text of a literal. (l) or (!l); (a & b);
// (a U[1, 3] b): the operands before the last, each followed by a space, then the letter with
// the interval (none for the whole time line) and a space, then the last operand.
template <class Out, class Operand, class LiteralText>
void write_infix(const NNFFormula& f, Out& out, Operand&& operand, LiteralText&& literal_text) {
  out += '(';
  if (f.is_literal()) {
    if (f.literal().kind() == Literal::Kind::Negative) out += '!';
    literal_text();
  } else if (f.is_junction()) {
    for (std::size_t i = 0; i < f.subformulas().size(); ++i) {
      if (i > 0) out += NNFFormula::spelling(f.kind()).infix;
      operand(i);
    }
  } else {
    const std::size_t last = f.subformulas().size() - 1;
    for (std::size_t i = last + 1 - printed_operands(f).size(); i < last; ++i) {
      operand(i);
      out += ' ';
    }
    out += printed_letter(f);
    if (f.interval() != Interval::unbounded(0)) {
      write(out, [&](std::string& text) { f.interval().append_display(text); });
    }
    out += ' ';
    operand(last);
  }
  out += ')';
}

// The length of a printed form, computed once per node: `write_node(f, length, operand)` writes
// the node's own text into `length` and calls `operand(i)` where the i-th operand goes.
template <class WriteNode>
std::uint64_t form_size(const NNFFormula& formula, WriteNode&& write_node) {
  NodeMemo<std::uint64_t> sizes;
  std::string scratch;
  return fold(formula, sizes,
              [&](const NNFFormula& f, std::span<const std::uint64_t* const> operands) {
                Length length(scratch);
                write_node(f, length, [&](std::size_t i) { length.add_bytes(*operands[i]); });
                return length.bytes();
              });
}

void render_children(const TermTree& tree, TermTree::Node node, std::string& prefix,
                     std::string& out) {
  ensure_stack_space();
  poll_interrupt();
  const std::span<const TermTree::Node> children = tree.children(node);
  for (std::size_t i = 0; i < children.size(); ++i) {
    const bool last = i + 1 == children.size();
    out += prefix;
    out += last ? kLastBranch : kBranch;
    out += tree.label(children[i]);
    out += '\n';
    const std::size_t saved = prefix.size();
    prefix += last ? kLastColumn : kColumn;
    render_children(tree, children[i], prefix, out);
    prefix.resize(saved);
  }
}

void append_debug(const NNFFormula& f, std::string& out) {
  ensure_stack_space();
  poll_interrupt();
  write_debug(f, out, [&](std::size_t i) { append_debug(f.subformulas()[i], out); });
}

void append_infix(const NNFFormula& f, const LiteralFormatter* formatter, std::size_t limit,
                  std::string& out) {
  ensure_stack_space();
  poll_interrupt();
  write_infix(
      f, out, [&](std::size_t i) { append_infix(f.subformulas()[i], formatter, limit, out); },
      [&] {
        if (formatter == nullptr) {
          write_literal_text(f.literal(), out);
          return;
        }
        (*formatter)(f.literal(), out);
        check_size(out.size(), limit, "infix form");
      });
}

}  // namespace

TermTree::Node TermTree::add(std::string_view label, std::span<const Node> children) {
  check(ends_.size() < 0xFFFFFFFFu, "a labelled tree ran out of node numbers");
  labels_ += label;
  children_.insert(children_.end(), children.begin(), children.end());
  ends_.push_back({labels_.size(), children_.size()});
  return root();
}

TermTree to_termtree(const NNFFormula& formula) {
  TermTree tree;
  NodeMemo<TermTree::Node> nodes;
  // The label and children of the node being added, reused from node to node.
  std::string label;
  std::vector<TermTree::Node> children;
  fold(formula, nodes, [&](const NNFFormula& f, std::span<const TermTree::Node* const> subtrees) {
    label.clear();
    if (f.is_literal()) {
      f.literal().append_display(label);
    } else if (f.is_junction()) {
      label = NNFFormula::spelling(f.kind()).symbol;
    } else {
      // The letter and the interval, always written; the `True` lhs of an eventually is not
      // drawn.
      label = f.is_eventually() ? kEventuallyLetter : NNFFormula::spelling(f.kind()).symbol;
      f.interval().append_display(label);
      subtrees = subtrees.last(printed_operands(f).size());
    }
    children.clear();
    for (const TermTree::Node* subtree : subtrees) children.push_back(*subtree);
    return tree.add(label, children);
  });
  return tree;
}

std::uint64_t rendered_size(const TermTree& tree) {
  check(!tree.empty(), "an empty labelled tree has nothing to render");
  // Per node, the lines its subtree draws and their length without the columns of the node's
  // ancestors. Each child adds its connector to its first line and its column to every other
  // one. Children come before their parents in the list.
  std::vector<std::uint64_t> lines(std::size_t{tree.root()} + 1);
  std::vector<std::uint64_t> bytes(std::size_t{tree.root()} + 1);
  for (TermTree::Node node = 0; node <= tree.root(); ++node) {
    std::uint64_t node_lines = 1;
    std::uint64_t node_bytes = tree.label(node).size() + 1;
    const std::span<const TermTree::Node> children = tree.children(node);
    for (std::size_t i = 0; i < children.size(); ++i) {
      const TermTree::Node child = children[i];
      const bool last = i + 1 == children.size();
      node_lines = add(node_lines, lines[child]);
      node_bytes = add(node_bytes, add((last ? kLastBranch : kBranch).size(), bytes[child]));
      node_bytes =
          add(node_bytes, multiply((last ? kLastColumn : kColumn).size(), lines[child] - 1));
    }
    lines[node] = node_lines;
    bytes[node] = node_bytes;
  }
  return bytes[tree.root()];
}

std::string render_termtree(const TermTree& tree, std::size_t limit) {
  const std::uint64_t size = rendered_size(tree);
  check_size(size, limit, "tree form");
  std::string out;
  out.reserve(size);
  out += tree.label(tree.root());
  out += '\n';
  std::string prefix;
  render_children(tree, tree.root(), prefix, out);
  return out;
}

std::string to_tree_string(const NNFFormula& formula, std::size_t limit) {
  return render_termtree(to_termtree(formula), limit);
}

std::uint64_t debug_string_size(const NNFFormula& formula) {
  return form_size(formula, [](const NNFFormula& f, Length& length, auto&& operand) {
    write_debug(f, length, operand);
  });
}

std::string to_debug_string(const NNFFormula& formula, std::size_t limit) {
  const std::uint64_t size = debug_string_size(formula);
  check_size(size, limit, "debug form");
  std::string out;
  out.reserve(size);
  append_debug(formula, out);
  return out;
}

std::uint64_t infix_size(const NNFFormula& formula, bool with_literal_texts) {
  return form_size(formula, [&](const NNFFormula& f, Length& length, auto&& operand) {
    write_infix(f, length, operand, [&] {
      if (with_literal_texts) write_literal_text(f.literal(), length);
    });
  });
}

std::string format_as_string(const NNFFormula& formula, const LiteralFormatter* formatter,
                             std::size_t limit) {
  std::string out;
  if (formatter == nullptr) {
    const std::uint64_t size = infix_size(formula);
    check_size(size, limit, "infix form");
    out.reserve(size);
  } else if (std::uint64_t{formula.tree_size()} * kMaxInfixBytesPerNode > limit) {
    // The text around the literals is only worth computing when it could exceed the limit.
    check_size(infix_size(formula, false), limit, "infix form");
  }
  append_infix(formula, formatter, limit, out);
  check_size(out.size(), limit, "infix form");
  return out;
}

}  // namespace corvane
