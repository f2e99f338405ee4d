#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "scanner/scanner.hpp"

namespace quendrile {

// A text followed by kScanPadding zero bytes: the buffer type scan_tokens
// expects, so look-ahead never reads outside it. The bytes always live on the
// heap, so moving a PaddedText keeps view() and the token lists scanned from
// it valid.
class PaddedText {
 public:
  PaddedText() : PaddedText(std::string_view()) {}
  explicit PaddedText(std::string_view text) : size_(text.size()) {
    storage_.reserve(heap_capacity(size_));
    storage_.append(text);
    storage_.append(kScanPadding, '\0');
  }
  explicit PaddedText(const char* text) : PaddedText(std::string_view(text)) {}
  // Takes the text over; when its capacity already holds the padding (and
  // it is on the heap), no byte is copied.
  explicit PaddedText(std::string&& text) : storage_(std::move(text)), size_(storage_.size()) {
    storage_.reserve(heap_capacity(size_));
    storage_.append(kScanPadding, '\0');
  }

  std::string_view view() const { return {storage_.data(), size_}; }

  // The text without its padding, taken back out; no byte is copied.
  std::string into_text() && {
    storage_.resize(size_);
    size_ = 0;
    return std::move(storage_);
  }

 private:
  // More than the small-string buffer holds, so the bytes are on the heap
  // and stay put when the string moves.
  static std::size_t heap_capacity(std::size_t size) { return std::max<std::size_t>(size + kScanPadding, 32); }

  std::string storage_;
  std::size_t size_;
};

}  // namespace quendrile
