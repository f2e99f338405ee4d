#include "ffi/convert/decode.hpp"

#include <cstdint>
#include <string>

#include "core/stack_guard.hpp"
#include "ffi/convert/collector_pause.hpp"
#include "ffi/convert/decode_timestamp.hpp"
#include "ffi/errors/exception_classes.hpp"

namespace quendrile::ffi {

namespace {

// The value walk looks at the stack only every this many levels.
constexpr std::uint32_t kStackCheckInterval = 8;

// Walks one tree. Items of a list or tuple wait on `items_` until all of them
// exist; only then is the container created and filled, so no Python code (a
// tag hook, a collector callback) can ever meet a half-filled one.
class Converter {
 public:
  Converter(const TagHooks& hooks, KeyInternCache& keys) : hooks_(hooks), keys_(keys) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { release_items(0); }

  // value_to_python: depth 0, with the stack checked first.
  PyResult<Ref> root(Value& value) {
    return with_stack_guard([&] { return convert(value, 0); });
  }

  // A list of the documents of a stream, each converted as a root.
  PyResult<Ref> documents(std::vector<Value>& roots) {
    std::size_t base = items_.size();
    for (Value& document : roots) {
      if (PyResult<void> pushed = push(root(document)); !pushed) return unwind(base, pushed);
    }
    return collect(base, PyList_New, PyList_SET_ITEM);
  }

 private:
  PyResult<Ref> sequence(Sequence& values, std::uint32_t depth) {
    std::size_t base = items_.size();
    for (Value& item : values) {
      if (PyResult<void> pushed = push(child(item, depth + 1)); !pushed) return unwind(base, pushed);
    }
    Sequence().swap(values);
    return collect(base, PyList_New, PyList_SET_ITEM);
  }

  PyResult<Ref> convert(Value& value, std::uint32_t depth) {
    switch (value.kind()) {
      case ValueKind::Null:
        return Ref::borrow(Py_None);
      case ValueKind::Bool:
        return Ref::borrow(*value.as_bool() ? Py_True : Py_False);
      case ValueKind::Int:
        return checked(PyLong_FromLongLong(*value.as_int()));
      case ValueKind::BigInt:
        return bigint_to_python(value.as_big_int()->text);
      case ValueKind::Float:
        return checked(PyFloat_FromDouble(*value.as_float()));
      case ValueKind::String:
      case ValueKind::BorrowedString:
        return make_str(*value.string_text());
      case ValueKind::Timestamp:
        return timestamp_to_python(*value.as_timestamp());
      case ValueKind::Sequence:
        return sequence(*value.as_sequence(), depth);
      case ValueKind::Mapping:
        return mapping(*value.as_mapping(), depth);
      case ValueKind::Tagged: {
        Tagged& tagged = *value.as_tagged();
        PyResult<Ref> inner = child(*tagged.value, depth + 1);
        if (!inner) return inner;
        return apply_tag_hooks(tagged.tag, std::move(*inner), hooks_);
      }
    }
    return Ref::borrow(Py_None);  // unreachable: every kind is handled above
  }

  PyResult<Ref> child(Value& value, std::uint32_t depth) {
    if (depth % kStackCheckInterval != 0) return convert(value, depth);
    return with_stack_guard([&] { return convert(value, depth); });
  }

  PyResult<Ref> mapping(Mapping& pairs, std::uint32_t depth) {
    PyResult<Ref> dict = checked(_PyDict_NewPresized(static_cast<Py_ssize_t>(pairs.size())));
    if (!dict) return dict;
    for (ValuePair& pair : pairs) {
      PyResult<Ref> key = mapping_key(pair.key, depth);
      if (!key) return key;
      PyResult<Ref> value = child(pair.value, depth + 1);
      if (!value) return value;
      // A repeated key keeps its first position and takes the last value;
      // keys Python finds equal (1, 1.0, True) fold into the first.
      if (PyDict_SetItem(dict->get(), key->get(), value->get()) < 0) {
        PyErr_Clear();
        return std::unexpected(lazy_decode_error("mapping key is not hashable in Python"));
      }
    }
    Mapping().swap(pairs);
    return dict;
  }

  PyResult<Ref> mapping_key(Value& key, std::uint32_t depth) {
    switch (key.kind()) {
      case ValueKind::String:
        return keys_.get(*key.as_string());
      case ValueKind::Sequence:
      case ValueKind::Mapping:
      case ValueKind::Tagged:
        return complex_key(key);
      default:
        return child(key, depth + 1);
    }
  }

  // A hashable form of a sequence or mapping key: a tuple of the items, or a
  // tuple of (key, value) 2-tuples; a tagged collection's tag goes through
  // its hooks with that tuple. Anything else is converted as a value, from
  // depth 0 (tags go through their hooks).
  PyResult<Ref> complex_key(Value& key) {
    return with_stack_guard([&]() -> PyResult<Ref> {
      std::size_t base = items_.size();
      if (Tagged* tagged = key.as_tagged(); tagged && (tagged->value->as_sequence() || tagged->value->as_mapping())) {
        PyResult<Ref> form = complex_key(*tagged->value);
        if (!form) return form;
        return apply_tag_hooks(tagged->tag, std::move(*form), hooks_);
      }
      if (Sequence* items = key.as_sequence()) {
        for (Value& item : *items) {
          if (PyResult<void> pushed = push(complex_key(item)); !pushed) return unwind(base, pushed);
        }
      } else if (Mapping* pairs = key.as_mapping()) {
        for (ValuePair& pair : *pairs) {
          if (PyResult<void> pushed = push(pair_tuple(pair)); !pushed) return unwind(base, pushed);
        }
      } else {
        return convert(key, 0);
      }
      return collect(base, PyTuple_New, PyTuple_SET_ITEM);
    });
  }

  PyResult<Ref> pair_tuple(ValuePair& pair) {
    std::size_t base = items_.size();
    if (PyResult<void> pushed = push(complex_key(pair.key)); !pushed) return unwind(base, pushed);
    if (PyResult<void> pushed = push(complex_key(pair.value)); !pushed) return unwind(base, pushed);
    return collect(base, PyTuple_New, PyTuple_SET_ITEM);
  }

  PyResult<void> push(PyResult<Ref> item) {
    if (!item) return std::unexpected(std::move(item.error()));
    items_.push_back(nullptr);  // may throw; the reference is not taken yet
    items_.back() = item->release();
    return {};
  }

  // Drops the items collected since `base` and passes the failure on.
  PyResult<Ref> unwind(std::size_t base, PyResult<void>& failed) {
    release_items(base);
    return std::unexpected(std::move(failed.error()));
  }

  // Moves the items collected since `base` into a new list or tuple.
  template <class Create, class Store>
  PyResult<Ref> collect(std::size_t base, Create create, Store store) {
    Py_ssize_t count = static_cast<Py_ssize_t>(items_.size() - base);
    PyObject* container = create(count);
    if (container == nullptr) {
      release_items(base);
      return python_error();
    }
    for (Py_ssize_t i = 0; i < count; ++i) store(container, i, items_[base + i]);
    items_.resize(base);
    return Ref::steal(container);
  }

  void release_items(std::size_t base) {
    while (items_.size() > base) {
      Py_DECREF(items_.back());
      items_.pop_back();
    }
  }

  const TagHooks& hooks_;
  KeyInternCache& keys_;
  std::vector<PyObject*> items_;  // owned references
};

}  // namespace

PyResult<Ref> value_to_python(Value& value, const TagHooks& hooks, KeyInternCache& keys) {
  return Converter(hooks, keys).root(value);
}

PyResult<Ref> document_to_python(Value& document, const TagHooks& hooks) {
  CollectorPause pause(hooks);
  KeyInternCache keys;
  return value_to_python(document, hooks, keys);
}

PyResult<Ref> documents_to_python(std::vector<Value>& documents, const TagHooks& hooks) {
  CollectorPause pause(hooks);
  KeyInternCache keys;
  return Converter(hooks, keys).documents(documents);
}

PyResult<Ref> bigint_to_python(std::string_view text) {
  std::string digits(text);
  std::erase(digits, '_');
  if (digits.find('\0') != std::string::npos) return make_str(digits);
  if (PyObject* number = PyLong_FromString(digits.c_str(), nullptr, 10)) return Ref::steal(number);
  // Text past the interpreter's digit limit, or no integer at all, stays
  // text; only running out of memory is an error.
  if (PyErr_ExceptionMatches(PyExc_MemoryError)) return python_error();
  PyErr_Clear();
  return make_str(digits);
}

}  // namespace quendrile::ffi
