#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quendrile {

// An owned text in 15 bytes of alignment 1, so that a scalar's text and
// style fit in 16 and the node's payload stays small. Texts up to
// kInlineBytes bytes are held in place; a longer one in a heap block of its
// own size. Reads as a std::string_view.
//
// Layout: the last byte is the inline length, or kOnHeap; on the heap, the
// first 8 bytes are the block's address and the next 6 the length.
class CompactText {
 public:
  static constexpr std::size_t kInlineBytes = 14;

  CompactText() noexcept { bytes_[kTag] = 0; }
  CompactText(std::string_view text) { assign(text); }  // NOLINT: reads like a string
  CompactText(const std::string& text) : CompactText(std::string_view(text)) {}  // NOLINT
  CompactText(const char* text) : CompactText(std::string_view(text)) {}  // NOLINT
  CompactText(const CompactText& other) : CompactText(other.view()) {}
  CompactText(CompactText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kTag] = 0;
  }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) *this = CompactText(other);
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[kTag] = 0;
    }
    return *this;
  }
  CompactText& operator=(std::string_view text) { return *this = CompactText(text); }
  CompactText& operator=(const std::string& text) { return *this = CompactText(text); }
  CompactText& operator=(const char* text) { return *this = CompactText(text); }
  ~CompactText() { release(); }

  std::size_t size() const noexcept {
    if (!on_heap()) return bytes_[kTag];
    std::uint64_t size = 0;
    std::memcpy(&size, bytes_ + sizeof(char*), kSizeBytes);  // little-endian: the low bytes
    return static_cast<std::size_t>(size);
  }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept { return on_heap() ? heap_block() : reinterpret_cast<const char*>(bytes_); }
  std::string_view view() const noexcept { return {data(), size()}; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char back() const noexcept { return data()[size() - 1]; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: reads like a string
  std::string str() const { return std::string(view()); }
  explicit operator std::string() const { return str(); }

  friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  static constexpr std::size_t kTag = 14;
  static constexpr unsigned char kOnHeap = 0xFF;
  static constexpr std::size_t kSizeBytes = 6;
  static_assert(sizeof(char*) + kSizeBytes <= kTag);
  static_assert(std::endian::native == std::endian::little);

  bool on_heap() const noexcept { return bytes_[kTag] == kOnHeap; }
  char* heap_block() const noexcept {
    char* block = nullptr;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
  }

  void assign(std::string_view text) {
    if (text.size() <= kInlineBytes) {
      std::memcpy(bytes_, text.data(), text.size());
      bytes_[kTag] = static_cast<unsigned char>(text.size());
      return;
    }
    if (std::uint64_t{text.size()} >> (8 * kSizeBytes) != 0) throw std::length_error("CompactText");
    char* block = new char[text.size()];
    std::memcpy(block, text.data(), text.size());
    std::memcpy(bytes_, &block, sizeof block);
    const std::uint64_t size = text.size();
    std::memcpy(bytes_ + sizeof block, &size, kSizeBytes);
    bytes_[kTag] = kOnHeap;
  }

  void release() noexcept {
    if (on_heap()) delete[] heap_block();
  }

  unsigned char bytes_[15];
};

static_assert(sizeof(CompactText) == 15 && alignof(CompactText) == 1);

}  // namespace quendrile
