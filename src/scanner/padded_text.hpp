#pragma once

#include <cstring>
#include <memory>
#include <string_view>

#include "scanner/scanner.hpp"

namespace quendrile {

// An owned copy of a text followed by kScanPadding zero bytes: the buffer
// type scan_tokens expects, so look-ahead never reads outside it.
class PaddedText {
 public:
  PaddedText() : PaddedText(std::string_view{}) {}
  explicit PaddedText(std::string_view text)
      : data_(std::make_unique_for_overwrite<char[]>(text.size() + kScanPadding)), size_(text.size()) {
    if (!text.empty()) std::memcpy(data_.get(), text.data(), text.size());
    std::memset(data_.get() + size_, 0, kScanPadding);
  }

  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

}  // namespace quendrile
