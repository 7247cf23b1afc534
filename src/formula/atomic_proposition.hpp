// A named proposition with an optional parameter, e.g. `speed(car1)`.
//
// Both texts live in one immutable block shared between copies through an atomic count of
// handles, so copying a proposition (which formulas do constantly) never copies characters.
// The empty parameter means "no parameter": `with_parameter("a", "")` is `new_("a")`.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

class AtomicProposition {
 public:
  // The proposition `name` without parameter.
  static AtomicProposition new_(std::string_view name) { return with_parameter(name, {}); }
  // Throws `ResultTooLarge` for a text longer than 4294967295 bytes.
  static AtomicProposition with_parameter(std::string_view name, std::string_view parameter);

  AtomicProposition(const AtomicProposition& other) noexcept : texts_(other.texts_) {
    texts_->references.fetch_add(1, std::memory_order_relaxed);
  }
  AtomicProposition(AtomicProposition&& other) noexcept : texts_(other.texts_) {
    other.texts_ = nullptr;
  }
  AtomicProposition& operator=(AtomicProposition other) noexcept {
    std::swap(texts_, other.texts_);
    return *this;
  }
  ~AtomicProposition() { release(texts_); }

  std::string_view name() const noexcept { return {texts_->chars(), texts_->name_size}; }
  std::string_view parameter() const noexcept {
    return {texts_->chars() + texts_->name_size, texts_->parameter_size};
  }
  bool has_parameter() const noexcept { return texts_->parameter_size != 0; }

  // Texts compare bytewise as UTF-8: name first, then parameter.
  friend bool operator==(const AtomicProposition& a, const AtomicProposition& b) noexcept {
    return a.texts_ == b.texts_ || (a.name() == b.name() && a.parameter() == b.parameter());
  }
  friend std::strong_ordering operator<=>(const AtomicProposition& a,
                                          const AtomicProposition& b) noexcept;

  std::size_t hash() const noexcept { return hash(name(), parameter()); }
  // The hash of the proposition with these texts.
  static std::size_t hash(std::string_view name, std::string_view parameter) noexcept;

  // `name` or `name(parameter)`.
  std::string display() const;
  void append_display(std::string& out) const;
  // `AtomicProposition { name: "a", parameter: "" }`.
  void append_debug(std::string& out) const;

 private:
  // The count of handles and the sizes of the texts, followed by the name and the parameter.
  struct Texts {
    mutable std::atomic<std::size_t> references{1};
    std::uint32_t name_size = 0;
    std::uint32_t parameter_size = 0;
    const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  };

  explicit AtomicProposition(const Texts* texts) noexcept : texts_(texts) {}
  static void release(const Texts* texts) noexcept;

  const Texts* texts_;
};

// Appends `text` as a double-quoted string with backslash escapes: `\"`, `\\`, `\0`, `\t`, `\r`,
// `\n`, and `\u{hex}` for every other non-printable or grapheme-extending character.
void append_escaped_debug_string(std::string& out, std::string_view text);

}  // namespace corvane

template <>
struct std::hash<corvane::AtomicProposition> {
  std::size_t operator()(const corvane::AtomicProposition& p) const noexcept { return p.hash(); }
};
