#include <charconv>

#include "core/stack_guard.hpp"
#include "encode/dump_tag.hpp"
#include "encode/scalar_writers.hpp"
#include "ffi/convert/encode_fallbacks.hpp"
#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/represent/represent.hpp"
#include "ffi/tags/tag.hpp"

// The walk over Python objects of the represent road: identity tracking
// (anchors and aliases), the represent callable, and the built-in rows for
// objects the callable leaves alone.
namespace quendrile::ffi {
namespace {

constexpr std::uint32_t kMaxRepresentDepth = 1000;

std::string identity_text(std::uintptr_t identity) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, identity).ptr;
  return std::string(buffer, end);
}

// A str, int, float or bytes (or a subclass). The flag tests come first: the
// float test walks the type's bases for every other object.
bool is_scalar_object(PyObject* obj) {
  return PyUnicode_Check(obj) || PyLong_Check(obj) || PyBytes_Check(obj) || PyFloat_Check(obj);
}

// Scalars and the empty tuple are written again wherever they occur; every
// other object can be shared and gets an anchor when it is.
bool is_tracked(PyObject* obj) {
  if (obj == Py_None || is_scalar_object(obj)) return false;
  return !(PyTuple_Check(obj) && PyTuple_GET_SIZE(obj) == 0);
}

// Exact str, int, float and bool become their scalar node at once: the
// conversion to a Value and back would build the same node. False for
// anything else (a big int and a str with a lone surrogate included).
bool exact_scalar_node(const RepresentState& state, PyObject* obj, bool position, YamlNode& out) {
  PyTypeObject* type = Py_TYPE(obj);
  if (type == &PyUnicode_Type) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
    if (utf8 == nullptr) {
      PyErr_Clear();  // the general path reports the lone surrogate
      return false;
    }
    std::string_view text(utf8, static_cast<std::size_t>(size));
    ScalarStyle style = auto_scalar_style(text, state.prefer_double_quotes, state.mode);
    if (style == ScalarStyle::Literal && position) style = ScalarStyle::DoubleQuoted;
    out.kind.emplace<ScalarNode>(text, style);
    return true;
  }
  if (type == &PyLong_Type) {
    const long long value = PyLong_AsLongLong(obj);
    if (value == -1 && PyErr_Occurred()) {
      PyErr_Clear();  // a big int takes the general path
      return false;
    }
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.kind.emplace<ScalarNode>(std::string_view(buffer, end), ScalarStyle::Plain);
    return true;
  }
  if (type == &PyFloat_Type) {
    out.kind.emplace<ScalarNode>(encode::format_float(PyFloat_AS_DOUBLE(obj)), ScalarStyle::Plain);
    return true;
  }
  if (type == &PyBool_Type) {
    out.kind.emplace<ScalarNode>(obj == Py_True ? "true" : "false", ScalarStyle::Plain);
    return true;
  }
  return false;
}

PyResult<void> value_result(PyResult<Value> value, const RepresentState& state, bool position, YamlNode& out) {
  if (!value) return std::unexpected(std::move(value.error()));
  out = value_to_node(std::move(*value), state, position);
  return {};
}

// The (key, value) pairs of a dict (or subclass) from its own storage.
ObjectPairs dict_pairs(PyObject* dict) {
  ObjectPairs pairs;
  pairs.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &position, &key, &value)) pairs.emplace_back(Ref::borrow(key), Ref::borrow(value));
  return pairs;
}

PyResult<void> represent_tagged(RepresentState& state, std::string tag, PyObject* value, std::uint32_t depth,
                                bool in_flow, bool in_key, YamlNode& out) {
  auto written = encode::dump_tag_form(std::move(tag));
  if (!written) return encode_error(std::move(written.error()));
  if (PyResult<void> done = represent_object(state, value, depth + 1, in_flow, in_key, out); !done) return done;
  if (out.type() == NodeType::Alias) return value_error("cannot attach a tag to a self-referential or shared value");
  if (out.tag()) return encode_error("cannot attach a tag to a value that already carries a tag");
  if (auto anchor = state.anchor_of.find(&out); anchor != state.anchor_of.end()) {
    const std::uintptr_t identity = anchor->second;
    if (state.aliased.contains(identity))
      return value_error("cannot attach a tag to a self-referential or shared value");
    state.anchor_of.erase(anchor);
    state.active.erase(identity);
  }
  out.set_tag(std::move(*written));
  return {};
}

PyResult<void> represent_quendrile_tag(RepresentState& state, PyObject* tag_object, std::uint32_t depth,
                                       bool in_flow, bool in_key, YamlNode& out) {
  // Hold the value: representing it may run code that replaces the field.
  Ref value = Ref::borrow(tag_value(tag_object));
  return represent_tagged(state, tag_text(tag_object), value.get(), depth, in_flow, in_key, out);
}

PyResult<void> represent_serializer_result(RepresentState& state, PyObject* result, std::uint32_t depth,
                                           bool in_flow, bool in_key, YamlNode& out) {
  if (is_quendrile_tag(result)) return represent_quendrile_tag(state, result, depth, in_flow, in_key, out);
  if (PyTuple_Check(result) && PyTuple_GET_SIZE(result) == 2) {
    PyObject* tag = PyTuple_GET_ITEM(result, 0);
    if (!PyUnicode_Check(tag)) {
      PyErr_Format(PyExc_TypeError, "the tag of a serializer's (tag, value) tuple must be str, not %.200s",
                   Py_TYPE(tag)->tp_name);
      return python_error();
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(tag, &size);
    if (utf8 == nullptr) return python_error();
    Ref value = Ref::borrow(PyTuple_GET_ITEM(result, 1));
    return represent_tagged(state, std::string(utf8, static_cast<std::size_t>(size)), value.get(), depth, in_flow,
                            in_key, out);
  }
  return encode_error("a tags callback must return a QuendrileTag or a (tag, value) tuple");
}

// An object in another object's place (an enum's value, numpy's plain
// object, default's answer): its node stands for the original, which
// therefore cannot carry an anchor of its own.
PyResult<void> represent_delegate(RepresentState& state, PyObject* replacement, std::uint32_t depth, bool in_flow,
                                  bool in_key, YamlNode& out) {
  PyResult<void> done = represent_object(state, replacement, depth + 1, in_flow, in_key, out);
  if (done) state.delegated = true;
  return done;
}

bool is_unserializable_error(PendingException& error) {
  PyObject* cls = unserializable_error_class_for_matching();
  if (cls == nullptr) {
    PyErr_Clear();
    return false;
  }
  return PyErr_GivenExceptionMatches(error.object(), cls) != 0;
}

// The last row: the plain conversion without `default`; an object it cannot
// serialize goes to `default`, whose answer is represented in its place.
PyResult<void> represent_converted(RepresentState& state, PyObject* obj, std::uint32_t depth, bool in_flow,
                                   bool in_key, YamlNode& out) {
  PyObject* const default_ = state.encode.default_;
  EncodeContext without_default = state.encode;
  without_default.default_ = nullptr;
  PyResult<Value> value = python_to_value(obj, without_default);
  if (value || default_ == nullptr || !is_unserializable_error(value.error()))
    return value_result(std::move(value), state, in_flow || in_key, out);
  PyResult<Ref> replacement = checked(PyObject_CallOneArg(default_, obj));
  if (!replacement) return std::unexpected(std::move(replacement.error()));
  state.encode.default_ = nullptr;  // default is asked once per object, never about its own answer
  PyResult<void> done = represent_delegate(state, replacement->get(), depth, in_flow, in_key, out);
  state.encode.default_ = default_;
  return done;
}

// The node of an object the callable left alone, by the first row that
// applies.
PyResult<void> represent_builtin(RepresentState& state, PyObject* obj, std::uint32_t depth, bool in_flow,
                                 bool in_key, YamlNode& out) {
  const bool position = in_flow || in_key;
  if (obj == Py_None) return {};  // out is the empty node
  if (is_scalar_object(obj)) {
    if (exact_scalar_node(state, obj, position, out)) return {};
    return value_result(python_to_value(obj, state.encode), state, position, out);
  }
  if (PyDict_Check(obj))
    return represent_mapping(state, dict_pairs(obj), depth, std::nullopt, std::nullopt, in_flow, in_key, out);
  if (PyList_Check(obj) || PyTuple_Check(obj) || PyAnySet_Check(obj)) {
    PyResult<std::vector<Ref>> items = iterated_items(obj);
    if (!items) return std::unexpected(std::move(items.error()));
    return represent_sequence(state, std::move(*items), depth, std::nullopt, std::nullopt, in_flow, in_key, out);
  }
  if (is_quendrile_tag(obj)) return represent_quendrile_tag(state, obj, depth, in_flow, in_key, out);
  if (state.encode.serializers != nullptr) {
    PyObject* raw = nullptr;
    if (PyDict_GetItemRef(state.encode.serializers, reinterpret_cast<PyObject*>(Py_TYPE(obj)), &raw) < 0)
      return python_error();
    if (Ref serializer = Ref::steal(raw)) {
      PyResult<Ref> result = checked(PyObject_CallOneArg(serializer.get(), obj));
      if (!result) return std::unexpected(std::move(result.error()));
      return represent_serializer_result(state, result->get(), depth, in_flow, in_key, out);
    }
  }
  PyResult<std::optional<Value>> datetime = datetime_to_value(obj, state.encode);
  if (!datetime) return std::unexpected(std::move(datetime.error()));
  if (*datetime && (*datetime)->kind() == ValueKind::String) {
    out = value_to_node(std::move(**datetime), state, position);
    return {};
  }
  PyResult<bool> member = is_enum_member(obj);
  if (!member) return std::unexpected(std::move(member.error()));
  if (*member) {
    PyResult<Ref> value = checked(PyObject_GetAttrString(obj, "value"));
    if (!value) return std::unexpected(std::move(value.error()));
    return represent_delegate(state, value->get(), depth, in_flow, in_key, out);
  }
  if (!state.encode.passthrough_dataclass) {
    ObjectPairs fields;
    PyResult<bool> found = for_each_dataclass_field(obj, [&](std::string name, PyObject* field) -> PyResult<void> {
      PyResult<Ref> key = make_str(name);
      if (!key) return std::unexpected(std::move(key.error()));
      fields.emplace_back(std::move(*key), Ref::borrow(field));
      return {};
    });
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found)
      return represent_mapping(state, std::move(fields), depth, std::nullopt, std::nullopt, in_flow, in_key, out);
  }
  if (state.encode.serialize_numpy) {
    PyResult<Ref> plain = numpy_to_python(obj);
    if (!plain) return std::unexpected(std::move(plain.error()));
    if (*plain) return represent_delegate(state, plain->get(), depth, in_flow, in_key, out);
  }
  return represent_converted(state, obj, depth, in_flow, in_key, out);
}

}  // namespace

std::unexpected<PendingException> value_error(const char* message) {
  PyErr_SetString(PyExc_ValueError, message);
  return python_error();
}

PyResult<std::vector<Ref>> iterated_items(PyObject* iterable) {
  std::vector<Ref> items;
  if (PyList_CheckExact(iterable) || PyTuple_CheckExact(iterable)) {
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(iterable);
    PyObject** members = PySequence_Fast_ITEMS(iterable);
    items.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) items.push_back(Ref::borrow(members[i]));
    return items;
  }
  Ref iterator = Ref::steal(PyObject_GetIter(iterable));
  if (!iterator) return python_error();
  for (;;) {
    PyObject* raw = nullptr;
    const int status = PyIter_NextItem(iterator.get(), &raw);
    if (status < 0) return python_error();
    if (status == 0) return items;
    items.push_back(Ref::steal(raw));
  }
}

std::unexpected<PendingException> too_deeply_nested_error() {
  return std::unexpected(
      unserializable_error_to_python("object is too deeply nested to serialize (possible self-reference)"));
}

PyResult<void> represent_object(RepresentState& state, PyObject* obj, std::uint32_t depth, bool in_flow, bool in_key,
                                YamlNode& out) {
  // This walk calls Python code at every level, so it fails at the red zone
  // rather than continue on a new stack segment.
  if (depth >= kMaxRepresentDepth || remaining_stack() <= kStackRedZone) return too_deeply_nested_error();
  out.synthetic = true;
  const bool tracks = is_tracked(obj);
  const auto identity = reinterpret_cast<std::uintptr_t>(obj);
  if (tracks) {
    if (state.active.contains(identity)) {
      state.aliased.insert(identity);
      out.kind.emplace<AliasNode>(identity_text(identity));
      return {};
    }
    state.active.insert(identity);
    state.held.push_back(Ref::borrow(obj));
  }

  PyResult<Ref> answer = checked(PyObject_CallOneArg(state.represent, obj));
  if (!answer) return std::unexpected(std::move(answer.error()));
  PyResult<void> done = answer->get() != Py_None
                            ? represented_to_node(state, answer->get(), depth, in_flow, in_key, out)
                            : represent_builtin(state, obj, depth, in_flow, in_key, out);
  if (!done) return done;
  const bool delegated = std::exchange(state.delegated, false);
  if (!tracks) return {};
  if (delegated || out.type() == NodeType::Alias || state.anchor_of.contains(&out)) {
    // The node stands for another object: this one cannot be named by it.
    if (state.aliased.contains(identity)) return value_error("cannot serialize a value that refers only to itself");
    state.active.erase(identity);
  } else {
    state.anchor_of.emplace(&out, identity);
  }
  return {};
}

}  // namespace quendrile::ffi
