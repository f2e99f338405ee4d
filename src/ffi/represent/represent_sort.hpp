#pragma once

#include <cstdint>
#include <string>

#include "ffi/compat.hpp"

// The order of mapping entries under OPT_SORT_KEYS on the represent road:
// null, bools, numbers (ints and floats by value), texts (bytewise), then
// everything else in input order.
namespace quendrile::ffi {

struct PythonSortKey {
  enum class Rank : std::uint8_t { Null, Bool, Number, Text, Other };
  Rank rank = Rank::Other;
  bool is_float = false;  // a Number held in `floating`, else in `integer`
  bool boolean = false;
  std::int64_t integer = 0;
  double floating = 0.0;
  std::string text;
  std::uint32_t position = 0;  // Other: the entry's place in the input
};

// The sort key of a key object; never fails (a failing conversion makes the
// key an Other, its exception discarded).
PythonSortKey python_sort_key(PyObject* key, std::uint32_t position);

bool python_key_less(const PythonSortKey& a, const PythonSortKey& b);

}  // namespace quendrile::ffi
