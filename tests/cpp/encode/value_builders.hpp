/*
 * Lets a test write a whole Value tree as one nested expression. The one-letter functions make
 * leaves or wrap a value in a tag, while seq and map gather their arguments into collections in
 * the order given.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "resolver/value.hpp"

// Short builders for Value trees in table-driven tests.
namespace quendrile::encode::testing {

inline Value I(std::int64_t v) { return Value::integer(v); }
inline Value F(double v) { return Value::floating(v); }
inline Value S(std::string v) { return Value::string(std::move(v)); }
inline Value B(std::string digits) { return Value::big_int(std::move(digits)); }
inline Value N() { return Value::null(); }
inline Value T(std::string tag, Value inner) { return Value::tagged(std::move(tag), std::move(inner)); }

// Appending one by one lets temporaries be moved in, where an initializer list would copy them.
template <class... Items>
Value seq(Items&&... items) {
  Sequence list;
  (list.push_back(std::forward<Items>(items)), ...);
  return Value::sequence(std::move(list));
}

// map(key, value, key, value, ...)
inline void add_pairs(Mapping&) {}
// Takes two arguments per step until the empty overload ends it, so an odd count does not compile.
// Repeated keys are kept.
template <class K, class V, class... Rest>
void add_pairs(Mapping& pairs, K&& key, V&& value, Rest&&... rest) {
  pairs.push_back(ValuePair{std::forward<K>(key), std::forward<V>(value)});
  add_pairs(pairs, std::forward<Rest>(rest)...);
}
template <class... Items>
Value map(Items&&... items) {
  Mapping pairs;
  add_pairs(pairs, std::forward<Items>(items)...);
  return Value::mapping(std::move(pairs));
}

}  // namespace quendrile::encode::testing
