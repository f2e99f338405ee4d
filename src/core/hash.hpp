#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

namespace quendrile {

// Drawn once per process from the operating system's random source, so that
// hostile keys cannot be chosen to collide.
std::uint64_t process_hash_seed();

// A fast 64-bit hash of a text, keyed by `seed`, for tables on hot paths
// (abseil's string hash is several times slower on short keys). Pass
// process_hash_seed() where hostile input could choose the texts.
std::uint64_t hash_text(std::string_view text, std::uint64_t seed);

namespace detail {
template <class T>
struct SeededValue {
  std::uint64_t seed;
  const T& value;
  template <class H>
  friend H AbslHashValue(H state, const SeededValue& v) {
    return H::combine(std::move(state), v.seed, v.value);
  }
};
}  // namespace detail

template <class T>
struct SeededHash {
  std::size_t operator()(const T& value) const {
    return absl::Hash<detail::SeededValue<T>>{}({process_hash_seed(), value});
  }
};

// Strings hash through their view so that lookups by std::string_view need no
// temporary std::string.
struct SeededStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return absl::Hash<detail::SeededValue<std::string_view>>{}({process_hash_seed(), text});
  }
};

struct StringEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

template <class K, class V>
using HashMap = absl::flat_hash_map<K, V, SeededHash<K>>;
template <class K>
using HashSet = absl::flat_hash_set<K, SeededHash<K>>;
template <class V>
using StringMap = absl::flat_hash_map<std::string, V, SeededStringHash, StringEqual>;
using StringSet = absl::flat_hash_set<std::string, SeededStringHash, StringEqual>;

}  // namespace quendrile
