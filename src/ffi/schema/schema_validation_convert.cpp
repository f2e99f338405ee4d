/*
 * Converts a Python schema into a value tree, visiting each exact dict or list once. The first
 * visit fills a slot and records its address; a later one stores a null placeholder and registers
 * a link from it to that slot. This rests on slots that never move and on Python objects kept
 * alive, so that no address comes to name something else.
 */
#include "ffi/schema/schema_validation_convert.hpp"

#include <utility>
#include <vector>

#include "core/hash.hpp"
#include "core/stack_guard.hpp"
#include "ffi/binding/ref.hpp"
#include "ffi/convert/encode.hpp"

namespace quendrile::ffi {
namespace {

class SchemaConverter {
 public:
  explicit SchemaConverter(SchemaLinks& links) : links_(links) {}

  PyResult<void> convert_into(PyObject* obj, std::uint32_t depth, Value& slot) {
    // Dict and list subclasses, like scalars and other objects, go whole to python_to_value, so
    // containers inside them are not shared.
    const bool shareable = PyDict_CheckExact(obj) || PyList_CheckExact(obj);
    if (!shareable || depth >= kMaxEncodeDepth) return convert_other(obj, depth, slot);
    // Passing the depth limit instead of the real depth makes python_to_value fail at once, where
    // following the cycle would never end.
    if (open_.contains(obj)) return convert_other(obj, kMaxEncodeDepth, slot);  // contains itself
    if (const auto found = converted_.find(obj); found != converted_.end()) {
      slot = Value::tagged({}, Value::null());
      // The link is tied to the placeholder in this slot, so the slot must be assigned first and
      // not replaced afterwards.
      links_.add(*slot.as_tagged(), *found->second);
      return {};
    }
    open_.insert(obj);
    PyResult<void> done = with_stack_guard([&] { return convert_container(obj, depth, slot); });
    // Erased on failure too. Only ancestors may be in the set: a list used by two siblings is
    // sharing, not a cycle.
    open_.erase(obj);
    if (!done) return done;
    // The slot lies in its parent's storage, sized once, so it stays put.
    converted_.emplace(obj, &slot);
    held_.push_back(Ref::borrow(obj));  // its address keeps naming it
    return {};
  }

 private:
  static PyResult<void> convert_other(PyObject* obj, std::uint32_t depth, Value& slot) {
    EncodeContext context;
    context.depth = depth;
    PyResult<Value> value = python_to_value(obj, context);
    if (!value) return std::unexpected(std::move(value.error()));
    slot = std::move(*value);
    return {};
  }

  // The members as they stand when the container is met, converted in
  // order (keys before their values); their conversion may run Python code.
  PyResult<void> convert_container(PyObject* obj, std::uint32_t depth, Value& slot) {
    // Holding references before converting anything matters because the conversion may run Python
    // code that changes the container, which would upset PyDict_Next or free a member not yet
    // reached.
    std::vector<Ref> members;
    if (PyList_CheckExact(obj)) {
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj); ++i) members.push_back(Ref::borrow(PyList_GET_ITEM(obj, i)));
      slot = Value::sequence(Sequence(members.size()));
      Sequence& items = *slot.as_sequence();
      for (std::size_t i = 0; i < members.size(); ++i) {
        PyResult<void> item = convert_into(members[i].get(), depth + 1, items[i]);
        if (!item) return item;
      }
      return {};
    }
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(obj, &position, &key, &value)) {
      members.push_back(Ref::borrow(key));
      members.push_back(Ref::borrow(value));
    }
    // Members alternate key and value, so two entries give four members and two pairs; pair 1
    // reads members 2 and 3. The full size is set up front because growing later would move slots
    // that links point to.
    slot = Value::mapping(Mapping(members.size() / 2));
    Mapping& pairs = *slot.as_mapping();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      PyResult<void> key_value = convert_into(members[2 * i].get(), depth + 1, pairs[i].key);
      if (!key_value) return key_value;
      PyResult<void> member = convert_into(members[2 * i + 1].get(), depth + 1, pairs[i].value);
      if (!member) return member;
    }
    return {};
  }

  // Belongs to the schema under construction, which must outlive the converter.
  SchemaLinks& links_;
  // Maps each finished container to its slot; one that is still open or has failed is not entered.
  HashMap<PyObject*, const Value*> converted_;
  HashSet<PyObject*> open_;  // the containers on the current path
  std::vector<Ref> held_;
};

}  // namespace

PyResult<Schema> schema_from_python(PyObject* schema) {
  Schema out;
  SchemaConverter converter(out.links);
  PyResult<void> converted = converter.convert_into(schema, 0, out.root);
  if (!converted) return std::unexpected(std::move(converted.error()));
  // Moving the result changes the address of the root, but no link targets it: the root could only
  // be met again inside itself, and that is refused.
  return out;
}

}  // namespace quendrile::ffi
