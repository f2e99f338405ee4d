/*
 * Implements the two node descriptor classes, one for mappings and one for sequences, on a single
 * object layout. Construction binds and checks the arguments into a CollectionDescriptor, then
 * allocates the object and moves the descriptor in. The getters hand out its fields, and
 * mapping_descriptor and sequence_descriptor give C++ callers a direct view of them. The classes
 * differ in the constructor's argument spec, the name of the collection attribute and the docs.
 * The boolean readers at the end also accept numpy's scalar without importing numpy.
 */
#include "ffi/types/collection.hpp"

#include <array>
#include <new>
#include <string_view>
#include <utility>

#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/type_builder.hpp"

namespace quendrile::ffi {
namespace {

struct CollectionObject {
  PyObject_HEAD
  CollectionDescriptor fields;
};

// An unchecked cast: the caller must know that `self` is an instance of one of the two classes.
CollectionDescriptor& fields_of(PyObject* self) { return reinterpret_cast<CollectionObject*>(self)->fields; }

// Slot 0 is the collection, and the others follow the order of kKeywords, so the two lists must
// change together.
struct Slot {
  enum : std::size_t { collection, tag, flow, comment, comment_before, comment_after };
};
constexpr std::array<Parameter, 1> kPairs = {{{"pairs", true}}};
constexpr std::array<Parameter, 1> kItems = {{{"items", true}}};
constexpr std::array<Parameter, 5> kKeywords = {
    {{"tag"}, {"flow"}, {"comment"}, {"comment_before"}, {"comment_after"}}};
// The 0 matches the text signature, which has no `/` after the first parameter, so `pairs` may
// also be passed by name.
constexpr ArgumentSpec kMappingArguments{"QuendrileMapping.__new__", kPairs, 0, kKeywords};
constexpr ArgumentSpec kSequenceArguments{"QuendrileSequence.__new__", kItems, 0, kKeywords};

PyResult<std::optional<bool>> read_flow_argument(PyObject* slot) {
  // The result has three states: an argument left out (a null slot) or None gives an empty
  // optional, while False gives an optional holding false, which get_flow reports as False and not
  // None.
  if (slot == nullptr || slot == Py_None) return std::nullopt;
  PyResult<bool> flow = noting_argument(read_bool(slot), "flow");
  if (!flow) return std::unexpected(std::move(flow.error()));
  return *flow;
}

// A list or tuple is kept as passed (the caller may still change the list,
// and the writer sees the change); anything else is listed once.
PyResult<Ref> stored_collection(PyObject* collection) {
  if (PyList_Check(collection) || PyTuple_Check(collection)) return Ref::borrow(collection);
  // A generator can be walked only once, so its items are put in a list that can be read
  // repeatedly. An object that cannot be iterated fails here with Python's own exception.
  return checked(PySequence_List(collection));
}

PyResult<CollectionDescriptor> read_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs) {
  // Five keywords and the collection make 6 slots. They start as null, which is how an argument
  // that was not passed is recognised.
  std::array<PyObject*, kKeywords.size() + 1> slots{};
  if (PyResult<void> bound = bind_call_arguments(spec, args, kwargs, slots); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  // Type errors of the keywords come first, then the collection, then the
  // comments' contents.
  auto tag = read_optional_text_argument(slots[Slot::tag], "tag");
  if (!tag) return std::unexpected(std::move(tag.error()));
  PyResult<std::optional<bool>> flow = read_flow_argument(slots[Slot::flow]);
  if (!flow) return std::unexpected(std::move(flow.error()));
  PyResult<DescriptorComments> comments =
      read_comment_arguments(slots[Slot::comment], slots[Slot::comment_before], slots[Slot::comment_after]);
  if (!comments) return std::unexpected(std::move(comments.error()));
  // Listing the collection may run the caller's iterator, so it waits until the keywords have the
  // right types.
  PyResult<Ref> collection = stored_collection(slots[Slot::collection]);
  if (!collection) return std::unexpected(std::move(collection.error()));
  PyResult<DescriptorComments> checked_comments = check_descriptor_comments(std::move(*comments));
  if (!checked_comments) return std::unexpected(std::move(checked_comments.error()));
  // The descriptor holds a raw pointer, so the reference is released into it only in this last
  // step; on each earlier return the Ref still drops it.
  return CollectionDescriptor{collection->release(), std::move(*tag), *flow, std::move(*checked_comments)};
}

template <const ArgumentSpec& Spec>
PyObject* collection_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<CollectionDescriptor> fields = read_arguments(Spec, args, kwargs);
    if (!fields) return std::unexpected(std::move(fields.error()));
    Ref collection = Ref::steal(fields->collection);  // released if allocation fails
    // tp_alloc returns zeroed memory that the collector already tracks, so until the descriptor is
    // built a traversal would find a null collection and skip it.
    PyResult<Ref> object = checked(type->tp_alloc(type, 0));
    if (!object) return object;
    // Nothing can fail from here on, so ownership goes back to the descriptor that is about to be
    // moved into the object.
    fields->collection = collection.release();
    // No constructor has run on the allocated memory, so the descriptor is built in place;
    // collection_dealloc later destroys it by hand.
    new (&fields_of(object->get())) CollectionDescriptor(std::move(*fields));
    return object;
  });
}

// The collector sees the held collection only (the class lives as long as
// the process); a cycle through the collection is broken by the list's own
// clear.
int collection_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(fields_of(self).collection);
  return 0;
}

void collection_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  // Untracking comes before the fields are released, because dropping the collection can run other
  // code and start a collection while this object is half destroyed.
  PyObject_GC_UnTrack(self);
  CollectionDescriptor& fields = fields_of(self);
  // The reference is dropped explicitly here, before the rest of the descriptor is destroyed.
  Py_CLEAR(fields.collection);
  fields.~CollectionDescriptor();
  type->tp_free(self);
  // Instances of a heap type own a reference to it; it goes last because tp_free was reached
  // through `type`.
  Py_DECREF(type);
}

// Returns the held object itself and not a copy, so changes made to a list through this attribute
// show in the descriptor.
PyObject* get_collection(PyObject* self, void*) { return Py_NewRef(fields_of(self).collection); }
PyObject* get_tag(PyObject* self, void*) { return optional_text_to_python(fields_of(self).tag); }
PyObject* get_flow(PyObject* self, void*) {
  const std::optional<bool>& flow = fields_of(self).flow;
  return Py_NewRef(!flow ? Py_None : *flow ? Py_True : Py_False);
}
PyObject* get_comment(PyObject* self, void*) { return optional_text_to_python(fields_of(self).comments.comment); }
PyObject* get_comment_before(PyObject* self, void*) {
  return optional_text_to_python(fields_of(self).comments.comment_before);
}
PyObject* get_comment_after(PyObject* self, void*) {
  return optional_text_to_python(fields_of(self).comments.comment_after);
}

// The attribute table of one class; only the collection's name differs.
constexpr std::array<PyGetSetDef, 7> descriptor_getset(const char* collection_name, const char* collection_doc) {
  // Six attributes and the null terminator make 7. The null setters make the attributes read-only.
  return {{
      {collection_name, get_collection, nullptr, collection_doc, nullptr},
      {"tag", get_tag, nullptr, "The explicit tag, or None.", nullptr},
      {"flow", get_flow, nullptr, "True asks for flow style, False for block style, None lets the writer choose.",
       nullptr},
      {"comment", get_comment, nullptr, "The trailing comment, or None.", nullptr},
      {"comment_before", get_comment_before, nullptr, "The comment lines above the node, or None.", nullptr},
      {"comment_after", get_comment_after, nullptr, "The comment lines after the node, or None.", nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  }};
}

// The type's descriptors point into this table, so it must live as long as the class and cannot be
// a temporary.
std::array<PyGetSetDef, 7> mapping_getset =
    descriptor_getset("pairs", "The (key, value) pairs: the list or tuple given, or the list made from them.");
std::array<PyGetSetDef, 7> sequence_getset =
    descriptor_getset("items", "The items: the list or tuple given, or the list made from them.");

constexpr const char kMappingDoc[] =
    "QuendrileMapping(pairs, *, tag=None, flow=None, comment=None, comment_before=None, "
    "comment_after=None)\n--\n\n"
    "A mapping node descriptor returned by a represent callback: its (key, value)\n"
    "pairs (host objects, re-dispatched through represent), an optional tag and a\n"
    "flow override.";

constexpr const char kSequenceDoc[] =
    "QuendrileSequence(items, *, tag=None, flow=None, comment=None, comment_before=None, "
    "comment_after=None)\n--\n\n"
    "A sequence node descriptor returned by a represent callback: its items (host\n"
    "objects, re-dispatched through represent), an optional tag and an optional flow\n"
    "override.";

// Slot lists differ only in the constructor, the attributes and the doc.
template <const ArgumentSpec& Spec>
std::array<PyType_Slot, 6> descriptor_slots(PyGetSetDef* getset, const char* doc) {
  // Five slots and the terminator make 6.
  return {{
      {Py_tp_new, reinterpret_cast<void*>(collection_new<Spec>)},
      {Py_tp_dealloc, reinterpret_cast<void*>(collection_dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(collection_traverse)},
      {Py_tp_getset, getset},
      {Py_tp_doc, const_cast<char*>(doc)},
      {0, nullptr},
  }};
}

std::array<PyType_Slot, 6> mapping_slots = descriptor_slots<kMappingArguments>(mapping_getset.data(), kMappingDoc);
std::array<PyType_Slot, 6> sequence_slots =
    descriptor_slots<kSequenceArguments>(sequence_getset.data(), kSequenceDoc);

// Py_TPFLAGS_BASETYPE is left out, so Python cannot subclass these classes. descriptor_if relies
// on that when it compares the exact type.
constexpr unsigned kDescriptorFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE;
PyType_Spec mapping_spec = {"quendrile.QuendrileMapping", sizeof(CollectionObject), 0, kDescriptorFlags,
                            mapping_slots.data()};
PyType_Spec sequence_spec = {"quendrile.QuendrileSequence", sizeof(CollectionObject), 0, kDescriptorFlags,
                             sequence_slots.data()};

TypeCell mapping_type(mapping_spec);
TypeCell sequence_type(sequence_spec);

const CollectionDescriptor* descriptor_if(TypeCell& cell, PyObject* object) {
  // The classes are exact (they cannot be subclassed).
  PyResult<PyTypeObject*> type = cell.get();
  // Null also covers a class that could not be created. Otherwise the pointer leads into the
  // object and is valid only while the caller keeps that object alive.
  if (!type || Py_TYPE(object) != *type) return nullptr;
  return &fields_of(object);
}

}  // namespace

// numpy's boolean scalar counts as a bool; numpy itself is never imported.
PyResult<bool> is_numpy_bool(PyObject* object) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  PyResult<Ref> module = checked(PyObject_GetAttrString(type, "__module__"));
  if (!module) return std::unexpected(std::move(module.error()));
  // The comparison needs a str, and a class can set `__module__` to anything, so the type is
  // checked first. An int stops here, since its module is `builtins`.
  if (!PyUnicode_Check(module->get()) || PyUnicode_CompareWithASCIIString(module->get(), "numpy") != 0) {
    return false;
  }
  PyResult<Ref> name = checked(PyObject_GetAttrString(type, "__name__"));
  if (!name) return std::unexpected(std::move(name.error()));
  // numpy's scalar type is called `bool_` or `bool` depending on the release. Another numpy scalar
  // such as `int64` passes the module test and is turned down here.
  return PyUnicode_Check(name->get()) && (PyUnicode_CompareWithASCIIString(name->get(), "bool_") == 0 ||
                                          PyUnicode_CompareWithASCIIString(name->get(), "bool") == 0);
}

// True, False or a numpy bool; an int is refused like any other object.
PyResult<bool> read_bool(PyObject* object) {
  // True and False are singletons, so comparing the pointer is enough.
  if (PyBool_Check(object)) return object == Py_True;
  PyResult<bool> numpy = is_numpy_bool(object);
  if (!numpy) return std::unexpected(std::move(numpy.error()));
  if (!*numpy) {
    // The number 1 ends up here with "'int' object is not an instance of 'bool'".
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'bool'", Py_TYPE(object)->tp_name);
    return python_error();
  }
  // The scalar is not a Python bool, so its value comes from its own truth test, which can raise.
  const int truth = PyObject_IsTrue(object);
  if (truth < 0) return python_error();
  return truth == 1;
}


PyResult<PyTypeObject*> quendrile_mapping_class() { return mapping_type.get(); }
PyResult<PyTypeObject*> quendrile_sequence_class() { return sequence_type.get(); }

// A sequence descriptor passed here gives null, since each function compares with its own class
// only; callers can try one and then the other.
const CollectionDescriptor* mapping_descriptor(PyObject* object) { return descriptor_if(mapping_type, object); }
const CollectionDescriptor* sequence_descriptor(PyObject* object) { return descriptor_if(sequence_type, object); }

}  // namespace quendrile::ffi
