/*
 * Turns tag objects, serializer results and default() replacements into encodable Values, running
 * the caller's Python code on the way. A tag object and a (tag, value) tuple both end in
 * tagged_value, which prepares the tag text, converts the value through python_to_value and joins
 * the two. A serializer's result must have one of those two shapes, while the replacement from
 * default goes straight to python_to_value. The first Python exception or encode error stops the
 * work and comes back in the PyResult.
 */
#include "ffi/convert/encode_hooks.hpp"

#include "encode/dump_tag.hpp"
#include "ffi/tags/tag.hpp"

namespace quendrile::ffi {
namespace {

PyResult<std::string> utf8_of(PyObject* str) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size);
  if (utf8 == nullptr) return python_error();
  return std::string(utf8, static_cast<std::size_t>(size));
}

// The tag around the converted value; a value that already carries a tag
// cannot take a second one.
PyResult<Value> attach_tag(std::string tag, Value value) {
  if (value.kind() == ValueKind::Tagged)
    return encode_error("cannot attach a tag to a value that already carries a tag");
  return Value::tagged(std::move(tag), std::move(value));
}

PyResult<Value> tagged_value(std::string tag, PyObject* value, const EncodeContext& ctx) {
  // The tag is prepared before the value is touched, so a tag that dump_tag_form rejects is
  // reported without converting the value.
  auto written = encode::dump_tag_form(std::move(tag));
  if (!written) return encode_error(std::move(written.error()));
  PyResult<Value> converted = python_to_value(value, ctx);
  if (!converted) return converted;
  return attach_tag(std::move(*written), std::move(*converted));
}

PyResult<Value> serializer_result_to_value(PyObject* result, const EncodeContext& ctx) {
  if (is_quendrile_tag(result)) return tag_object_to_value(result, ctx);
  // Tuple subclasses pass too, so a two-field named tuple works. Both items are borrowed from
  // `result`, which the caller keeps alive throughout.
  if (PyTuple_Check(result) && PyTuple_GET_SIZE(result) == 2) {
    PyObject* tag = PyTuple_GET_ITEM(result, 0);
    if (!PyUnicode_Check(tag)) {
      PyErr_Format(PyExc_TypeError, "the tag of a serializer's (tag, value) tuple must be str, not %.200s",
                   Py_TYPE(tag)->tp_name);
      return python_error();
    }
    PyResult<std::string> text = utf8_of(tag);
    if (!text) return std::unexpected(std::move(text.error()));
    return tagged_value(std::move(*text), PyTuple_GET_ITEM(result, 1), ctx);
  }
  return encode_error("a tags callback must return a QuendrileTag or a (tag, value) tuple");
}

}  // namespace

PyResult<Value> tag_object_to_value(PyObject* tag, const EncodeContext& ctx) {
  // Hold the value: converting it may run code that replaces the field.
  Ref value = Ref::borrow(tag_value(tag));
  return tagged_value(tag_text(tag), value.get(), ctx);
}

PyResult<std::optional<Value>> apply_serializer(PyObject* obj, const EncodeContext& ctx) {
  PyObject* raw = nullptr;
  // A negative return means the lookup raised, for example while hashing the type; a missing entry
  // is no error and leaves `raw` null.
  if (PyDict_GetItemRef(ctx.serializers, reinterpret_cast<PyObject*>(Py_TYPE(obj)), &raw) < 0)
    return python_error();
  Ref serializer = Ref::steal(raw);
  if (!serializer) return std::optional<Value>();
  PyResult<Ref> result = checked(PyObject_CallOneArg(serializer.get(), obj));
  if (!result) return std::unexpected(std::move(result.error()));
  PyResult<Value> converted = serializer_result_to_value(result->get(), ctx);
  if (!converted) return std::unexpected(std::move(converted.error()));
  return std::optional<Value>(std::move(*converted));
}

PyResult<Value> apply_default(PyObject* obj, const EncodeContext& ctx) {
  PyResult<Ref> replacement = checked(PyObject_CallOneArg(ctx.default_, obj));
  if (!replacement) return std::unexpected(std::move(replacement.error()));
  // default is called at most once per object, never for what it returned.
  EncodeContext without_default = ctx;
  without_default.default_ = nullptr;
  return python_to_value(replacement->get(), without_default);
}

}  // namespace quendrile::ffi
