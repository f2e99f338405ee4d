#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "resolver/timestamp.hpp"

namespace quendrile {

struct Value;
struct ValuePair;

struct NullValue {
  friend bool operator==(NullValue, NullValue) = default;
};

// Decimal digits of an integer outside 64 bits ("-" for a negative one), or a
// plain decimal literal kept as written.
struct BigIntText {
  std::string text;
};

using Sequence = std::vector<Value>;
// Pairs in document order; repeated keys are kept as separate pairs.
using Mapping = std::vector<ValuePair>;

// A custom tag (fully expanded) or the merge marker's tag, around one value.
// `value` is never null in a tree built through Value::tagged. A Value holds
// its Tagged in a heap box: tags are rare, and keeping the tag text out of
// the Value makes every value of the tree 40 bytes instead of 48.
struct Tagged {
  std::string tag;
  std::unique_ptr<Value> value;
};

// A text owned elsewhere. Only the writing road builds it, from Python str
// objects that the call holds by reference until the tree is written; the
// decoder never makes one. Every reader takes it as a String.
struct BorrowedString {
  std::string_view text;
};

// Alternatives in the order of ValueKind.
enum class ValueKind : std::uint8_t {
  Null,
  Bool,
  Int,
  BigInt,
  Float,
  String,
  Timestamp,
  Sequence,
  Mapping,
  Tagged,
  BorrowedString,
};

// The plain value tree. Trees may be far deeper than any nesting limit
// (aliases paste whole copies), so nothing here recurses on depth: the
// destructor releases through a heap work list, and clone_value,
// value_equals, count_value_nodes and debug_value walk iteratively.
// Copying is explicit (clone_value) so that no deep copy happens by accident.
struct Value {
  using Data = std::variant<NullValue, bool, std::int64_t, BigIntText, double, std::string,
                            Timestamp, Sequence, Mapping, std::unique_ptr<Tagged>, BorrowedString>;
  Data data;

  Value() noexcept = default;  // Null
  explicit Value(Data d) noexcept;
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  inline ~Value();

  // Defined below ValuePair: anything that builds or destroys a Data needs
  // every alternative complete, and clang instantiates inline bodies where
  // they stand.
  static Value null() noexcept;
  static Value boolean(bool b) noexcept;
  static Value integer(std::int64_t i) noexcept;
  static Value big_int(std::string text) noexcept;
  static Value floating(double d) noexcept;
  static Value string(std::string text) noexcept;
  static Value borrowed_string(std::string_view text) noexcept;
  static Value timestamp(const Timestamp& ts) noexcept;
  static Value sequence(Sequence items) noexcept;
  static Value mapping(Mapping pairs) noexcept;
  static Value tagged(std::string tag, Value inner);

  ValueKind kind() const noexcept { return static_cast<ValueKind>(data.index()); }
  bool is_null() const noexcept { return kind() == ValueKind::Null; }
  bool is_string() const noexcept { return kind() == ValueKind::String || kind() == ValueKind::BorrowedString; }

  // Typed access: a pointer to the payload, or null for another kind.
  bool* as_bool() noexcept { return std::get_if<1>(&data); }
  const bool* as_bool() const noexcept { return std::get_if<1>(&data); }
  std::int64_t* as_int() noexcept { return std::get_if<2>(&data); }
  const std::int64_t* as_int() const noexcept { return std::get_if<2>(&data); }
  BigIntText* as_big_int() noexcept { return std::get_if<3>(&data); }
  const BigIntText* as_big_int() const noexcept { return std::get_if<3>(&data); }
  double* as_float() noexcept { return std::get_if<4>(&data); }
  const double* as_float() const noexcept { return std::get_if<4>(&data); }
  std::string* as_string() noexcept { return std::get_if<5>(&data); }
  const std::string* as_string() const noexcept { return std::get_if<5>(&data); }
  // The text of a String or a BorrowedString; empty for another kind.
  std::optional<std::string_view> string_text() const noexcept {
    if (const auto* owned = std::get_if<5>(&data)) return std::string_view(*owned);
    if (const auto* borrowed = std::get_if<10>(&data)) return borrowed->text;
    return std::nullopt;
  }
  Timestamp* as_timestamp() noexcept { return std::get_if<6>(&data); }
  const Timestamp* as_timestamp() const noexcept { return std::get_if<6>(&data); }
  Sequence* as_sequence() noexcept { return std::get_if<7>(&data); }
  const Sequence* as_sequence() const noexcept { return std::get_if<7>(&data); }
  Mapping* as_mapping() noexcept { return std::get_if<8>(&data); }
  const Mapping* as_mapping() const noexcept { return std::get_if<8>(&data); }
  // Null also for a Tagged value whose box was moved away.
  Tagged* as_tagged() noexcept {
    auto* box = std::get_if<9>(&data);
    return box ? box->get() : nullptr;
  }
  const Tagged* as_tagged() const noexcept {
    const auto* box = std::get_if<9>(&data);
    return box ? box->get() : nullptr;
  }

 private:
  // Moves the whole subtree below this value onto a work list and releases
  // it there, so that depth costs heap, never stack.
  void release_children() noexcept;
};

struct ValuePair {
  Value key;
  Value value;
};
// Trees hold millions of values: large or rare payloads stay boxed.
static_assert(sizeof(Value) <= 40);

inline Value::~Value() {
  if (kind() >= ValueKind::Sequence && kind() <= ValueKind::Tagged) release_children();
}

inline Value::Value(Data d) noexcept : data(std::move(d)) {}
inline Value Value::null() noexcept { return Value(); }
inline Value Value::boolean(bool b) noexcept { return Value(Data(std::in_place_index<1>, b)); }
inline Value Value::integer(std::int64_t i) noexcept { return Value(Data(std::in_place_index<2>, i)); }
inline Value Value::big_int(std::string text) noexcept {
  return Value(Data(std::in_place_index<3>, BigIntText{std::move(text)}));
}
inline Value Value::floating(double d) noexcept { return Value(Data(std::in_place_index<4>, d)); }
inline Value Value::string(std::string text) noexcept {
  return Value(Data(std::in_place_index<5>, std::move(text)));
}
inline Value Value::borrowed_string(std::string_view text) noexcept {
  return Value(Data(std::in_place_index<10>, BorrowedString{text}));
}
inline Value Value::timestamp(const Timestamp& ts) noexcept { return Value(Data(std::in_place_index<6>, ts)); }
inline Value Value::sequence(Sequence items = {}) noexcept {
  return Value(Data(std::in_place_index<7>, std::move(items)));
}
inline Value Value::mapping(Mapping pairs = {}) noexcept {
  return Value(Data(std::in_place_index<8>, std::move(pairs)));
}

// Releases a whole tree (what the destructor does; named for call sites that
// hand a tree over to be released).
inline void drop_value(Value value) noexcept { (void)value; }

// 1 per value: scalars 1, containers 1 plus their contents. Saturates at
// UINT32_MAX.
std::uint32_t count_value_nodes(const Value& value);
inline std::uint32_t value_node_count(const Value& value) { return count_value_nodes(value); }

// A deep copy; list buffers get exactly the source's length.
Value clone_value(const Value& value);

// Structural equality: kinds must match (Int 1, Float 1.0 and BigInt "1"
// differ), floats compare by IEEE rules (NaN != NaN, 0.0 == -0.0), pairs and
// items compare in order.
bool value_equals(const Value& a, const Value& b);

// The diagnostic form used in messages: Sequence([Int(1), Null]).
std::string debug_value(const Value& value);
// Stops once `out` holds at least `limit` bytes (the last scalar is
// appended whole).
void append_debug_value(std::string& out, const Value& value, std::size_t limit = SIZE_MAX);

}  // namespace quendrile
