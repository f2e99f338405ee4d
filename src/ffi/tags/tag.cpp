#include "ffi/tags/tag.hpp"

#include <array>
#include <new>
#include <optional>
#include <utility>

#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/once_cell.hpp"
#include "ffi/binding/text_args.hpp"

namespace quendrile::ffi {

namespace {

struct TagObject {
  PyObject_HEAD
  std::string tag;
  PyObject* value;  // owned; null only after the collector cleared it
};

TagObject* as_tag(PyObject* object) { return reinterpret_cast<TagObject*>(object); }

PyResult<Ref> allocate(PyTypeObject* type, std::string tag, Ref value) {
  PyObject* object = type->tp_alloc(type, 0);
  if (object == nullptr) return python_error();
  TagObject* self = as_tag(object);
  new (&self->tag) std::string(std::move(tag));
  self->value = value.release();
  return Ref::steal(object);
}

constexpr std::array<Parameter, 2> kConstructorParameters = {{{"tag", true}, {"value", true}}};
constexpr ArgumentSpec kConstructorArguments{"QuendrileTag.__new__", kConstructorParameters, 0, {}};

PyObject* tag_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, 2> slots{};
    if (PyResult<void> bound = bind_call_arguments(kConstructorArguments, args, kwargs, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    PyResult<std::string> tag = noting_argument(read_str(slots[0]), "tag");
    if (!tag) return std::unexpected(std::move(tag.error()));
    return allocate(type, std::move(*tag), Ref::borrow(slots[1]));
  });
}

// The collector can break cycles through `value` (a tag inside the very
// structure it wraps), so such cycles do not leak.
int tag_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(as_tag(self)->value);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int tag_clear(PyObject* self) {
  Py_CLEAR(as_tag(self)->value);
  return 0;
}

// A long chain of tags, each the value of the next, is freed through the
// interpreter's trashcan, so releasing it cannot exhaust the C stack.
void tag_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  Py_TRASHCAN_BEGIN(self, tag_dealloc)
  PyTypeObject* type = Py_TYPE(self);
  tag_clear(self);
  as_tag(self)->tag.~basic_string();
  type->tp_free(self);
  Py_DECREF(type);
  Py_TRASHCAN_END
}

PyObject* tag_repr(PyObject* self) {
  // The tag verbatim and never the value, so a tag around a large or
  // recursive structure stays short.
  return run_entry([self] { return make_str("QuendrileTag('" + as_tag(self)->tag + "', ...)"); });
}

PyObject* get_tag(PyObject* self, void*) {
  const std::string& tag = as_tag(self)->tag;
  return PyUnicode_FromStringAndSize(tag.data(), static_cast<Py_ssize_t>(tag.size()));
}

PyObject* get_value(PyObject* self, void*) {
  PyObject* value = as_tag(self)->value;
  return Py_NewRef(value != nullptr ? value : Py_None);
}

PyGetSetDef tag_getset[] = {
    {"tag", get_tag, nullptr, "The tag text, for example \"!mytag\".", nullptr},
    {"value", get_value, nullptr, "The tagged value itself.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char kTagName[] = "QuendrileTag";

constexpr const char kTagDoc[] =
    "QuendrileTag(tag, value)\n--\n\n"
    "A custom-tagged YAML value.\n\n"
    "Returned by loads when OPT_PASSTHROUGH_TAG is set and a tag has no handler;\n"
    "accepted by dumps, which writes the tagged value back out. Holds the tag\n"
    "(for example \"!mytag\") and the resolved inner value.";

PyType_Slot tag_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(tag_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(tag_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(tag_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(tag_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(tag_repr)},
    {Py_tp_getset, tag_getset},
    {Py_tp_doc, const_cast<char*>(kTagDoc)},
    {0, nullptr},
};

PyType_Spec tag_spec = {
    "builtins.QuendrileTag",
    sizeof(TagObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE,
    tag_slots,
};

}  // namespace

PyResult<PyTypeObject*> quendrile_tag_class() {
  static OnceCell<PyTypeObject*> cell;
  const auto* type = cell.get_or_init([]() -> std::optional<PyTypeObject*> {
    Ref created = Ref::steal(PyType_FromSpec(&tag_spec));
    if (!created) return std::nullopt;
    // The class is registered without a module: its type name is the bare
    // class name. Creating it from a dotless name would raise a
    // DeprecationWarning at import, so it is created as builtins.QuendrileTag
    // (which also gives it a __module__) and then renamed.
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(created.get());
    type->tp_name = kTagName;
    PyType_Modified(type);
    (void)created.release();  // kept for the life of the process
    return type;
  });
  if (type == nullptr) return python_error();
  return *type;
}

PyResult<Ref> make_quendrile_tag(std::string tag, Ref value) {
  PyResult<PyTypeObject*> type = quendrile_tag_class();
  if (!type) return std::unexpected(std::move(type.error()));
  return allocate(*type, std::move(tag), std::move(value));
}

bool is_quendrile_tag(PyObject* object) {
  // No instance can exist before the class does.
  PyResult<PyTypeObject*> type = quendrile_tag_class();
  return type && Py_TYPE(object) == *type;
}

const std::string& tag_text(PyObject* tag) { return as_tag(tag)->tag; }

PyObject* tag_value(PyObject* tag) {
  PyObject* value = as_tag(tag)->value;
  return value != nullptr ? value : Py_None;
}

}  // namespace quendrile::ffi
