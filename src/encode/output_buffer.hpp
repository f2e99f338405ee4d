#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace quendrile::encode {

// memcpy for the short runs that writers copy most (keys, words, numbers):
// up to 16 bytes as two overlapping fixed-size moves, which the compiler
// inlines, instead of a library call each.
inline void copy_bytes(char* out, const char* in, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
  } else {
    std::memcpy(out, in, n);
  }
}

// An append-only byte buffer for writers: a writer asks once for room for
// the most it may write (room), stores through the pointer, and hands back
// where it stopped (commit). That spares the size and capacity checks that
// std::string makes on every push_back. Growth doubles without filling the
// new room. (realloc was tried: its page remapping left glibc returning more
// memory to the system between calls, which cost more in page faults.)
class OutputBuffer {
 public:
  OutputBuffer() = default;

  // Where to write at least `n` more bytes.
  char* room(std::size_t n) {
    if (capacity_ - used_ < n) [[unlikely]]
      grow(n);
    return bytes_.get() + used_;
  }
  // Everything before `end` (a pointer into the last room) is written.
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }

  void append(std::string_view text) {
    char* out = room(text.size());
    copy_bytes(out, text.data(), text.size());
    used_ += text.size();
  }
  void push(char c) { *room(1) = c, ++used_; }
  // Room for `n` more bytes at once (untouched room costs no memory).
  void reserve(std::size_t n) { room(n); }

  std::string_view view() const { return {bytes_.get(), used_}; }

 private:
  struct Free {
    void operator()(char* block) const { std::free(block); }
  };

  [[gnu::noinline]] void grow(std::size_t n) {
    std::size_t target = capacity_ < 256 ? 256 : 2 * capacity_;
    if (target < used_ + n) target = used_ + n;
    char* block = static_cast<char*>(std::malloc(target));
    if (block == nullptr) throw std::bad_alloc();
    if (used_ != 0) std::memcpy(block, bytes_.get(), used_);
    bytes_.reset(block);
    capacity_ = target;
  }

  std::unique_ptr<char, Free> bytes_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quendrile::encode
