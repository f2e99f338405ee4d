/*
 * Inline shorthands that let a test write a whole Value tree as one nested expression. The scalar
 * builders wrap a literal, and Seq and Map collect finished subtrees by moving them in, so a named
 * Value has to be passed through std::move.
 */
#pragma once

#include <utility>

#include "decode/merge.hpp"
#include "resolver/value.hpp"

// Short builders for Value trees in tables (Value is move-only, so brace
// lists cannot hold it).
namespace quendrile::testing {

inline Value S(std::string text) { return Value::string(std::move(text)); }
inline Value I(std::int64_t i) { return Value::integer(i); }
inline Value F(double d) { return Value::floating(d); }
inline Value B(bool b) { return Value::boolean(b); }
inline Value N() { return Value::null(); }
inline Value T(std::string tag, Value inner) { return Value::tagged(std::move(tag), std::move(inner)); }
inline Value Merge() { return merge_marker(); }

template <class... Items>
Value Seq(Items&&... items) {
  // The fold pushes items in argument order; with no arguments it expands to nothing and the list
  // stays empty.
  Sequence list;
  (list.push_back(std::forward<Items>(items)), ...);
  return Value::sequence(std::move(list));
}

inline ValuePair KV(Value key, Value value) { return ValuePair{std::move(key), std::move(value)}; }

template <class... Pairs>
Value Map(Pairs&&... pairs) {
  Mapping list;
  (list.push_back(std::forward<Pairs>(pairs)), ...);
  return Value::mapping(std::move(list));
}

}  // namespace quendrile::testing
