#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffi/binding/pending_exception.hpp"
#include "resolver/value.hpp"

// Python objects to Value trees, the first step of dumps and to_json. Runs
// with the interpreter lock held; may call Python code (iterators, hooks).
namespace quendrile::ffi {

// The settings of one conversion. Borrowed references: the caller keeps
// `default_` and `serializers` alive for the whole conversion.
struct EncodeContext {
  PyObject* default_ = nullptr;     // callable, or nullptr
  PyObject* serializers = nullptr;  // dict of exact type -> callable, or nullptr
  // The strs whose UTF-8 text the tree points at instead of copying it,
  // held here until the tree is written and released; null: the tree owns
  // every text (it may outlive the call).
  std::vector<Ref>* lent_strings = nullptr;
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
