#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffi/binding/pending_exception.hpp"
#include "resolver/value.hpp"

// Python objects to Value trees, the first step of dumps and to_json. Runs
// with the interpreter lock held; may call Python code (iterators, hooks).
namespace quendrile::ffi {

// What a tree built for writing borrows from the call: the strs whose UTF-8
// text it points at instead of copying it, held until the tree is written
// and released. Also what the plain scalars add up to, to size the output
// once.
struct WriteLoan {
  std::vector<Ref> strings;
  std::size_t text_bytes = 0;  // of every str converted in place
  std::size_t scalars = 0;     // converted in place

  // Room for the written text of the tree, beyond which the output rarely
  // grows: the texts with their quotes, each other scalar at its longest
  // common form, and a separator each.
  std::size_t output_estimate() const { return text_bytes + 24 * scalars + 16; }
};

// The settings of one conversion. Borrowed references: the caller keeps
// `default_` and `serializers` alive for the whole conversion.
struct EncodeContext {
  PyObject* default_ = nullptr;     // callable, or nullptr
  PyObject* serializers = nullptr;  // dict of exact type -> callable, or nullptr
  // Null: the tree owns every text (it may outlive the call).
  WriteLoan* loan = nullptr;
  std::uint32_t depth = 0;
  bool serialize_numpy = false;
  bool omit_microseconds = false;
  bool naive_utc = false;
  bool utc_z = false;
  bool passthrough_datetime = false;
  bool passthrough_dataclass = false;

  // The context of a member or a replacement value: one level deeper.
  EncodeContext child() const {
    EncodeContext c = *this;
    ++c.depth;
    return c;
  }
};

// Objects at this depth or deeper are refused (self-referencing containers
// end here).
inline constexpr std::uint32_t kMaxEncodeDepth = 1000;

// The whole object graph as a Value tree, or the first failure: an encode
// error, an unserializable error, or an exception raised by Python code.
PyResult<Value> python_to_value(PyObject* obj, const EncodeContext& ctx);

// The errors of the conversion, as deferred package exceptions.
std::unexpected<PendingException> encode_error(std::string message);
std::unexpected<PendingException> unserializable_error(std::string message);

// The bare __name__ of the object's type.
PyResult<std::string> type_name_of(PyObject* obj);

// A str's UTF-8 text; a str with a lone surrogate is the encode error.
PyResult<Value> str_to_value(PyObject* obj);

}  // namespace quendrile::ffi
