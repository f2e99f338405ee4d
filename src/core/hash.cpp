#include "core/hash.hpp"

#include <sys/random.h>

#include <absl/numeric/int128.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quendrile {

namespace {
std::uint64_t draw_seed() {
  std::uint64_t seed = 0;
  std::size_t filled = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&seed);
  while (filled < sizeof seed) {
    ssize_t got = getrandom(bytes + filled, sizeof seed - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No random source: still vary between runs rather than use zero.
      return static_cast<std::uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count());
    }
  }
  return seed;
}

// Multiply into 128 bits and fold the halves: the mixing step of the wyhash
// family.
std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
  absl::uint128 product = absl::uint128(a) * b;
  return absl::Uint128Low64(product) ^ absl::Uint128High64(product);
}

std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint64_t load32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr std::uint64_t kSecret0 = 0xa0761d6478bd642full;
constexpr std::uint64_t kSecret1 = 0xe7037ed1a0b428dbull;
constexpr std::uint64_t kSecret2 = 0x8ebc6af09c88c6e3ull;
}  // namespace

std::uint64_t hash_text(std::string_view text, std::uint64_t seed) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  seed ^= fold_multiply(seed ^ kSecret0, kSecret1);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n <= 16) {
    if (n >= 4) {
      // Two overlapping pairs of 4-byte reads cover every length from 4 to 16.
      std::size_t step = (n >> 3) << 2;
      a = (load32(p) << 32) | load32(p + step);
      b = (load32(p + n - 4) << 32) | load32(p + n - 4 - step);
    } else if (n > 0) {
      a = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[n >> 1]} << 8) | p[n - 1];
    }
  } else {
    std::size_t rest = n;
    const unsigned char* q = p;
    while (rest > 16) {
      seed = fold_multiply(load64(q) ^ kSecret1, load64(q + 8) ^ seed);
      q += 16;
      rest -= 16;
    }
    // The last 16 bytes of the text, overlapping what was mixed already.
    a = load64(p + n - 16);
    b = load64(p + n - 8);
  }
  return fold_multiply(kSecret1 ^ n, fold_multiply(a ^ kSecret1, b ^ seed ^ kSecret2));
}

std::uint64_t process_hash_seed() {
  // A thread-safe static: draw_seed never calls into Python.
  static const std::uint64_t seed = draw_seed();
  return seed;
}

}  // namespace quendrile
