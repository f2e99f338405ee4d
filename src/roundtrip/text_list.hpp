#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quendrile {

// A list of texts that costs one pointer while empty: for node fields that
// only document roots fill (directives). Reads, iterates and assigns like
// the std::vector<std::string> it holds.
class TextList {
 public:
  TextList() noexcept = default;
  TextList(std::vector<std::string> texts) { *this = std::move(texts); }  // NOLINT: reads like a vector
  TextList(std::initializer_list<std::string> texts) : TextList(std::vector<std::string>(texts)) {}
  TextList(const TextList& other) : TextList(other.texts()) {}
  TextList(TextList&&) noexcept = default;
  TextList& operator=(const TextList& other) {
    if (this != &other) *this = TextList(other);
    return *this;
  }
  TextList& operator=(TextList&&) noexcept = default;
  TextList& operator=(std::vector<std::string> texts) {
    list_ = texts.empty() ? nullptr : std::make_unique<std::vector<std::string>>(std::move(texts));
    return *this;
  }
  TextList& operator=(std::initializer_list<std::string> texts) {
    return *this = std::vector<std::string>(texts);
  }
  ~TextList() = default;

  // The texts; an empty list while none is held.
  const std::vector<std::string>& texts() const noexcept { return list_ ? *list_ : empty_list(); }
  operator const std::vector<std::string>&() const noexcept { return texts(); }  // NOLINT

  bool empty() const noexcept { return !list_ || list_->empty(); }
  std::size_t size() const noexcept { return list_ ? list_->size() : 0; }
  const std::string& operator[](std::size_t i) const noexcept { return (*list_)[i]; }
  auto begin() const noexcept { return texts().begin(); }
  auto end() const noexcept { return texts().end(); }
  void push_back(std::string text) { edit().push_back(std::move(text)); }
  void clear() noexcept { list_.reset(); }

  friend bool operator==(const TextList& a, const TextList& b) { return a.texts() == b.texts(); }
  friend bool operator==(const TextList& a, const std::vector<std::string>& b) { return a.texts() == b; }

 private:
  static const std::vector<std::string>& empty_list() noexcept {
    static const std::vector<std::string> empty;
    return empty;
  }
  std::vector<std::string>& edit() {
    if (!list_) list_ = std::make_unique<std::vector<std::string>>();
    return *list_;
  }

  std::unique_ptr<std::vector<std::string>> list_;
};

}  // namespace quendrile
