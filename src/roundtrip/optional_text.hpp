/*
 * Holds a text behind an owning pointer, where a null pointer means absent and an allocated empty
 * string is still a present value. Copies are deep and go through std::optional, while moves hand
 * over the pointer and leave the source absent. Reading through `*` or `->` needs a present text,
 * which only value() checks for.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quendrile {

// An optional text that costs one pointer while absent: for node fields
// that most nodes leave empty (anchor, tag). It reads and assigns like
// std::optional<std::string>, and converts to one where that is asked for.
class OptionalText {
 public:
  OptionalText() noexcept = default;
  OptionalText(std::nullopt_t) noexcept {}  // NOLINT: reads like optional
  OptionalText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}  // NOLINT
  OptionalText(const char* text) : OptionalText(std::string(text)) {}  // NOLINT
  // An engaged optional holding "" still allocates, so an empty text stays distinct from an absent
  // one.
  OptionalText(std::optional<std::string> text) {  // NOLINT
    if (text) text_ = std::make_unique<std::string>(std::move(*text));
  }
  OptionalText(const OptionalText& other) : OptionalText(other.as_optional()) {}
  OptionalText(OptionalText&&) noexcept = default;
  OptionalText& operator=(const OptionalText& other) {
    // The copy is finished before it is moved in, so an allocation that throws leaves the old text
    // in place.
    if (this != &other) *this = OptionalText(other);
    return *this;
  }
  OptionalText& operator=(OptionalText&&) noexcept = default;
  OptionalText& operator=(std::nullopt_t) noexcept {
    text_.reset();
    return *this;
  }
  ~OptionalText() = default;

  bool has_value() const noexcept { return text_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  std::string& operator*() noexcept { return *text_; }
  const std::string& operator*() const noexcept { return *text_; }
  std::string* operator->() noexcept { return text_.get(); }
  const std::string* operator->() const noexcept { return text_.get(); }
  const std::string& value() const {
    if (!text_) throw std::bad_optional_access();
    return *text_;
  }
  std::string value_or(std::string fallback) const { return text_ ? *text_ : std::move(fallback); }
  void reset() noexcept { text_.reset(); }
  template <class... Args>
  std::string& emplace(Args&&... args) {
    // The new string is built before the old one is freed, so the arguments may refer to the
    // current text.
    text_ = std::make_unique<std::string>(std::forward<Args>(args)...);
    return *text_;
  }

  std::optional<std::string> as_optional() const {
    return text_ ? std::optional<std::string>(*text_) : std::nullopt;
  }
  operator std::optional<std::string>() const { return as_optional(); }  // NOLINT: reads like optional

  // Presence is compared first, so neither null pointer is dereferenced; two absent texts are
  // equal.
  friend bool operator==(const OptionalText& a, const OptionalText& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }
  // An absent text equals no string, not even an empty one.
  friend bool operator==(const OptionalText& a, std::string_view b) { return a.has_value() && *a == b; }
  friend bool operator==(const OptionalText& a, const std::string& b) { return a.has_value() && *a == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a.has_value() && *a == b; }
  friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  std::unique_ptr<std::string> text_;
};

}  // namespace quendrile
