#include "core/hash.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>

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
}  // namespace

std::uint64_t process_hash_seed() {
  // A thread-safe static: draw_seed never calls into Python.
  static const std::uint64_t seed = draw_seed();
  return seed;
}

}  // namespace quendrile
