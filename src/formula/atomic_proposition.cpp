/*
 * Builds each proposition as one heap block holding a header followed by the name and parameter
 * bytes, and frees that block when its last handle lets go. Comparison, hashing and printing all
 * read the two texts out of that block. `append_display` writes `name(parameter)`. The debug form
 * passes each text through `append_escaped_debug_string`, which copies runs of plain ASCII whole
 * and decodes everything else one UTF-8 sequence at a time. Each decoded code point then gets a
 * backslash escape or is copied as its original bytes.
 */
#include "formula/atomic_proposition.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "formula/unicode_escape_table.hpp"
#include "support/refusal.hpp"

namespace corvane {

namespace {

// The ranges must be sorted by `first`: `upper_bound` finds the first range starting above `cp`,
// so only the range before it can hold `cp`. When no range starts at or below `cp`, the answer is
// false.
bool needs_unicode_escape(std::uint32_t cp) {
  const auto& ranges = unicode::kEscapedRanges;
  auto it = std::upper_bound(
      ranges.begin(), ranges.end(), cp,
      [](std::uint32_t v, const unicode::CodePointRange& r) { return v < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

// Decodes one UTF-8 sequence starting at `i`; returns the code point and advances `i`. Texts come
// from Python strings and are valid UTF-8; a malformed or truncated sequence yields its first byte.
std::uint32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // A lead byte 110xxxxx has 1 continuation byte, 1110xxxx has 2 and 11110xxx has 3. Continuation
  // bytes and 11111xxx count as 0 and come back as themselves.
  const std::size_t extra = b0 < 0x80           ? 0
                            : (b0 >> 5) == 0x6  ? 1
                            : (b0 >> 4) == 0xE  ? 2
                            : (b0 >> 3) == 0x1E ? 3
                                                : 0;
  // A sequence whose last byte would lie at or past the end is taken as the single byte `b0`.
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b0;
  }
  // `0x3F >> extra` keeps the lead byte's payload bits. For "é" (C3 A9): 0xC3 & 0x1F = 0x03, then
  // (0x03 << 6) | (0xA9 & 0x3F) = 0xE9.
  std::uint32_t cp = b0 & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  }
  i += extra + 1;
  return cp;
}

// Lower-case digits without leading zeros, produced lowest first and emitted reversed. Eight
// places cover any 32-bit value, and 0 still yields "0" because the loop runs once. For 0xE9 the
// buffer holds "9e" and "e9" is appended.
void append_hex(std::string& out, std::uint32_t cp) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  while (n > 0) out += buf[--n];
}

}  // namespace

AtomicProposition AtomicProposition::with_parameter(std::string_view name,
                                                    std::string_view parameter) {
  // The sizes are stored as 32-bit fields, so a longer text could not be recorded.
  constexpr std::size_t kMaxText = UINT32_MAX;
  if (name.size() > kMaxText || parameter.size() > kMaxText) {
    throw ResultTooLarge("a proposition's name or parameter is longer than " +
                         std::to_string(kMaxText) + " bytes");
  }
  // The characters follow the header directly, with no terminator; `chars()` finds them at `texts
  // + 1`.
  void* storage = ::operator new(sizeof(Texts) + name.size() + parameter.size());
  auto* texts = new (storage) Texts;
  texts->name_size = static_cast<std::uint32_t>(name.size());
  texts->parameter_size = static_cast<std::uint32_t>(parameter.size());
  char* chars = reinterpret_cast<char*>(texts + 1);
  std::copy(name.begin(), name.end(), chars);
  std::copy(parameter.begin(), parameter.end(), chars + name.size());
  // The new handle owns the single reference that `Texts` starts with.
  return AtomicProposition(texts);
}

void AtomicProposition::release(const Texts* texts) noexcept {
  // Only the handle that moves the count from 1 to 0 frees the block. Acquire-release makes other
  // threads' earlier reads of the texts happen before the free. Null comes from moved-from
  // handles.
  if (texts == nullptr || texts->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  texts->~Texts();
  ::operator delete(const_cast<Texts*>(texts));
}

std::strong_ordering operator<=>(const AtomicProposition& a, const AtomicProposition& b) noexcept {
  if (auto c = a.name() <=> b.name(); c != 0) return c;
  return a.parameter() <=> b.parameter();
}

// The mix is not symmetric, so swapping name and parameter generally changes the hash. Equal texts
// always hash equally, matching `operator==`.
std::size_t AtomicProposition::hash(std::string_view name, std::string_view parameter) noexcept {
  const std::size_t h1 = std::hash<std::string_view>{}(name);
  const std::size_t h2 = std::hash<std::string_view>{}(parameter);
  return h1 ^ (h2 + 0x9E3779B97F4A7C15ull + (h1 << 6) + (h1 >> 2));
}

void AtomicProposition::append_display(std::string& out) const {
  out += name();
  // An empty parameter prints no parentheses, matching its meaning of "no parameter".
  if (has_parameter()) {
    out += '(';
    out += parameter();
    out += ')';
  }
}

std::string AtomicProposition::display() const {
  std::string out;
  append_display(out);
  return out;
}

void AtomicProposition::append_debug(std::string& out) const {
  // Both fields are always written, the parameter even when empty.
  out += "AtomicProposition { name: ";
  append_escaped_debug_string(out, name());
  out += ", parameter: ";
  append_escaped_debug_string(out, parameter());
  out += " }";
}

void append_escaped_debug_string(std::string& out, std::string_view text) {
  out += '"';
  // Printable ASCII other than the quote and the backslash stands for itself (the table of
  // escaped code points starts above it): runs of it are copied whole.
  const auto plain = [](char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    if (plain(text[i])) {
      while (i < text.size() && plain(text[i])) ++i;
      out.append(text.substr(start, i - start));
      continue;
    }
    // `decode_utf8` advances `i` past the sequence while `start` still marks its first byte, so
    // the copy below reproduces the original one to four bytes. A stray byte is looked up as if
    // its value were a code point.
    const std::uint32_t cp = decode_utf8(text, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\0':
        out += "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      default:
        break;
    }
    // Anything not caught by the switch is escaped only if the range table lists it.
    if (needs_unicode_escape(cp)) {
      out += "\\u{";
      append_hex(out, cp);
      out += '}';
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
}

}  // namespace corvane
