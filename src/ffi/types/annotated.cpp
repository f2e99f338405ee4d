/*
 * Implements a dict and a list subclass whose instances carry a source record behind the base
 * object's own fields. The loader and Python's class call both end in create_empty, the first with
 * real metadata and the second with an empty record. Getters and pickling read the record under a
 * shared borrow, and __setstate__ replaces it under an exclusive one. One set of methods serves
 * both classes, choosing the layout by testing whether the instance is a dict. The types
 * themselves come from static specs through two TypeCells.
 */
#include "ffi/types/annotated.hpp"

#include <array>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "directives/include_tag.hpp"
#include "ffi/binding/args.hpp"
#include "ffi/binding/borrow_flag.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/type_builder.hpp"
#include "ffi/types/annotation_state.hpp"

namespace quendrile::ffi {
namespace {

// The record as an instance keeps it: the texts, which nodes of a text
// loaded from a string lack, behind one pointer that is null while all three
// are absent. An annotated load makes one instance per collection.
struct RecordTexts {
  std::optional<std::string> file;
  std::optional<std::string> source_tag;
  std::optional<std::string> source_target;
};

// Stands in for a null `texts` pointer, so readers can take a reference to a RecordTexts without
// testing for null.
const RecordTexts kNoTexts;

// The six numbers take 24 bytes and the texts one pointer, which keeps an instance small when it
// has no texts. The unique_ptr makes the record move-only; metadata_of makes the copies.
struct StoredRecord {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
  std::uint32_t offset = 0;
  std::uint32_t end_offset = 0;
  std::unique_ptr<const RecordTexts> texts;

  // The reference points into this record, so it must not be kept past the borrow under which the
  // record was read.
  const RecordTexts& text_fields() const { return texts ? *texts : kNoTexts; }
};

StoredRecord stored(AnnotationMetadata m) {
  StoredRecord record{m.line, m.column, m.end_line, m.end_column, m.offset, m.end_offset, nullptr};
  // One present text is enough to allocate the block; the other two then stay empty optionals
  // inside it.
  if (m.file || m.source_tag || m.source_target) {
    record.texts = std::make_unique<const RecordTexts>(
        RecordTexts{std::move(m.file), std::move(m.source_tag), std::move(m.source_target)});
  }
  return record;
}

AnnotationMetadata metadata_of(const StoredRecord& record) {
  // The texts are copied, not moved, so the result stays valid after the record is replaced. The
  // initializers follow AnnotationMetadata's member order, where `file` sits between `column` and
  // `end_line`.
  const RecordTexts& texts = record.text_fields();
  return AnnotationMetadata{record.line,       record.column, texts.file,        record.end_line,
                            record.end_column, record.offset, record.end_offset, texts.source_tag,
                            texts.source_target};
}

// What follows the base object in both classes' fixed layout.
struct AnnotatedFields {
  StoredRecord record;
  BorrowFlag flag;
};

struct AnnotatedDictObject {
  // The base must come first: the interpreter treats a pointer to this object as a pointer to a
  // plain dict.
  PyDictObject base;
  AnnotatedFields fields;
};

struct AnnotatedListObject {
  PyListObject base;
  AnnotatedFields fields;
};

// Both classes' methods serve either layout; only a dict instance is a dict.
AnnotatedFields& fields_of(PyObject* self) {
  // The two base structs differ in size, so the record's offset depends on the layout. The caller
  // must pass an instance of one of the two classes or of a subclass; nothing here checks that.
  if (PyDict_Check(self)) return reinterpret_cast<AnnotatedDictObject*>(self)->fields;
  return reinterpret_cast<AnnotatedListObject*>(self)->fields;
}

PyTypeObject* base_type(PyObject* self) { return PyDict_Check(self) ? &PyDict_Type : &PyList_Type; }

// An empty instance made by the base type's own creation step, then the
// record. The contents come later: from the inherited __init__ when Python
// calls the class, from the loader otherwise.
PyResult<Ref> create_empty(PyTypeObject* type, PyTypeObject* base, AnnotationMetadata metadata) {
  // The base's tp_new needs an argument tuple, and an empty one is enough because the contents are
  // filled in later.
  PyResult<Ref> no_arguments = checked(PyTuple_New(0));
  if (!no_arguments) return no_arguments;
  // `type` and not `base` is what gets instantiated, so a Python subclass receives an instance of
  // itself with room for its own size.
  PyResult<Ref> object = checked(base->tp_new(type, no_arguments->get(), nullptr));
  if (!object) return object;
  // tp_new set up only the base part. The fields must be constructed in place here, because
  // annotated_dealloc will run their destructor on every instance.
  new (&fields_of(object->get())) AnnotatedFields{stored(std::move(metadata)), {}};
  return object;
}

template <PyTypeObject* Base>
PyObject* annotated_new(PyTypeObject* type, PyObject* /*args*/, PyObject* /*kwargs*/) {
  // The arguments are ignored at this stage; in `QuendrileAnnotatedList([1, 2])` the inherited
  // __init__ receives the same list and fills the instance.
  return run_entry([&] { return create_empty(type, Base, AnnotationMetadata{}); });
}

// The base dealloc frees the contents; a long chain of nested containers
// would recurse once per level, so the trashcan defers the deep ones.
void annotated_dealloc(PyObject* self) {
  // The type is read first because `self` is already freed when its reference is dropped below.
  PyTypeObject* type = Py_TYPE(self);
  // The collector must not visit an object that is being taken apart, and the trashcan expects its
  // objects to be untracked.
  PyObject_GC_UnTrack(self);
  Py_TRASHCAN_BEGIN(self, annotated_dealloc)
  fields_of(self).~AnnotatedFields();
  // This call frees the memory too, so the record had to be destroyed before it.
  base_type(self)->tp_dealloc(self);
  // An instance of a heap type holds a reference to its type, which the static base's dealloc does
  // not give back.
  Py_DECREF(type);
  Py_TRASHCAN_END
}

// A getter that reads the record under shared access.
template <class F>
PyObject* read_record(PyObject* self, F&& read) {
  return run_entry([&]() -> PyResult<Ref> {
    AnnotatedFields& fields = fields_of(self);
    // The borrow lives until the lambda returns, so `read` runs while it is held and the texts it
    // refers to cannot be replaced under it.
    PyResult<SharedBorrow> borrow = fields.flag.try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return read(fields.record);
  });
}

template <std::uint32_t StoredRecord::*Field>
PyObject* get_number(PyObject* self, void*) {
  // The field is a template argument, so each attribute gets its own plain function and the getset
  // closure can stay null.
  return read_record(self, [](const StoredRecord& r) { return checked(PyLong_FromUnsignedLong(r.*Field)); });
}

template <std::optional<std::string> RecordTexts::*Field>
PyObject* get_text(PyObject* self, void*) {
  return read_record(self, [](const StoredRecord& r) -> PyResult<Ref> {
    const std::optional<std::string>& text = r.text_fields().*Field;
    // Only an absent text becomes None; a text that is present but empty is returned as an empty
    // string.
    if (!text) return Ref::borrow(Py_None);
    return make_str(*text);
  });
}

template <bool (*Test)(const std::optional<std::string>&)>
PyObject* get_flag(PyObject* self, void*) {
  return read_record(self, [](const StoredRecord& r) {
    // The test also receives an absent source tag, so it has to accept an empty optional.
    return Ref::borrow(Test(r.text_fields().source_tag) ? Py_True : Py_False);
  });
}

// The null setters make these attributes read-only from Python; the record changes only through
// __setstate__. The type's descriptors keep pointing into this table, so it must have static
// lifetime.
PyGetSetDef annotated_getset[] = {
    {"__line__", get_number<&StoredRecord::line>, nullptr,
     "1-based line of the node's first character.", nullptr},
    {"__column__", get_number<&StoredRecord::column>, nullptr,
     "1-based column of the node's first character, counted in characters.", nullptr},
    {"__file__", get_text<&RecordTexts::file>, nullptr, "The node's file, or None.", nullptr},
    {"__end_line__", get_number<&StoredRecord::end_line>, nullptr,
     "1-based line of the end position, which lies just past the block's last character.", nullptr},
    {"__end_column__", get_number<&StoredRecord::end_column>, nullptr,
     "1-based column of the end position.", nullptr},
    {"__offset__", get_number<&StoredRecord::offset>, nullptr,
     "0-based byte offset of the node's first character. With __end_offset__ it gives the exact "
     "source byte range, so the bytes can be sliced from the source.",
     nullptr},
    {"__end_offset__", get_number<&StoredRecord::end_offset>, nullptr,
     "0-based byte offset just past the node's last character. With __offset__ it gives the exact "
     "source byte range, so the bytes can be sliced from the source.",
     nullptr},
    {"__source_tag__", get_text<&RecordTexts::source_tag>, nullptr,
     "The directive or custom tag that produced the node, or None.", nullptr},
    {"__source_target__", get_text<&RecordTexts::source_target>, nullptr,
     "The directive's argument, or None.", nullptr},
    {"is_secret", get_flag<is_secret_source>, nullptr,
     "Whether this node's value was produced by a `!secret` directive.", nullptr},
    {"is_env_var", get_flag<is_env_var_source>, nullptr,
     "Whether this node's value was produced by an `!env_var` directive.", nullptr},
    {"is_include", get_flag<is_include_source>, nullptr,
     "Whether this node's value was produced by any `!include` directive.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// (type, (), state, list items, dict items): pickle, copy and deepcopy call
// the class with no arguments, restore the record through __setstate__ and
// refill the contents from the iterator.
PyObject* annotated_reduce(PyObject* self, PyObject* /*unused*/) {
  return run_entry([&]() -> PyResult<Ref> {
    // The record is copied in its own block so that the borrow ends before `items` and the
    // iterator are called. Those may run Python code of a subclass, which may itself use this
    // instance's attributes or __setstate__.
    AnnotationMetadata copy;
    {
      AnnotatedFields& fields = fields_of(self);
      PyResult<SharedBorrow> borrow = fields.flag.try_share();
      if (!borrow) return std::unexpected(std::move(borrow.error()));
      copy = metadata_of(fields.record);
    }
    const bool is_dict = PyDict_Check(self);
    // The items method is looked up on the instance, so a subclass's
    // override is honoured.
    PyResult<Ref> contents = is_dict ? checked(PyObject_CallMethod(self, "items", nullptr)) : Ref::borrow(self);
    if (!contents) return contents;
    PyResult<Ref> iterator = checked(PyObject_GetIter(contents->get()));
    if (!iterator) return iterator;
    PyResult<Ref> state = annotation_state_tuple(copy);
    if (!state) return state;
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(self));
    // Every object is passed with "O": the tuple takes its own references,
    // ours are released by the Refs.
    PyObject* list_items = is_dict ? Py_None : iterator->get();
    PyObject* dict_items = is_dict ? iterator->get() : Py_None;
    // The inner `()` builds the empty argument tuple. A list yields (type, (), state, iterator,
    // None) and a dict (type, (), state, None, iterator), the five-element form that pickle and
    // copy expect from __reduce__.
    return checked(Py_BuildValue("(O()OOO)", type, state->get(), list_items, dict_items));
  });
}

constexpr std::array<Parameter, 1> kState = {{{"state", true}}};
constexpr ArgumentSpec kDictSetstate{"QuendrileAnnotatedDict.__setstate__", kState, 0, {}};
constexpr ArgumentSpec kListSetstate{"QuendrileAnnotatedList.__setstate__", kState, 0, {}};

// Converts the whole state first: a bad one leaves the record unchanged.
PyObject* annotated_setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, 1> slots{};
    // The two specs differ only in the name they carry.
    const ArgumentSpec& spec = PyDict_Check(self) ? kDictSetstate : kListSetstate;
    if (PyResult<void> bound = bind_arguments(spec, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    AnnotatedFields& fields = fields_of(self);
    // The borrow is taken before the state is read and held until the return, so it also covers
    // Python code that an element's __index__ may run during the conversion.
    PyResult<ExclusiveBorrow> borrow = fields.flag.try_exclusive();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    PyResult<AnnotationMetadata> metadata = noting_argument(read_annotation_state(slots[0]), "state");
    if (!metadata) return std::unexpected(std::move(metadata.error()));
    // The assignment frees the previous texts, which is why no reader may hold a reference to them
    // here.
    fields.record = stored(std::move(*metadata));
    return Ref::borrow(Py_None);
  });
}

PyMethodDef annotated_methods[] = {
    {"__reduce__", annotated_reduce, METH_NOARGS, "Pickling support: (class, (), state, items, dict items)."},
    {"__setstate__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(annotated_setstate)),
     METH_FASTCALL | METH_KEYWORDS, "__setstate__($self, /, state)\n--\n\nRestores the source record from a state tuple."},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char kDictDoc[] =
    "QuendrileAnnotatedDict(*_args, **_kwargs)\n--\n\n"
    "A dict subclass carrying source-location metadata, returned for mappings in\n"
    "annotated mode. It can be constructed without arguments (or with those of dict)\n"
    "and round-trips through copy, deepcopy and pickle like any plain subclass; its\n"
    "module is set so that pickle finds the class by reference.";

constexpr const char kListDoc[] =
    "QuendrileAnnotatedList(*_args, **_kwargs)\n--\n\n"
    "A list subclass carrying source-location metadata, returned for sequences in\n"
    "annotated mode. It can be constructed without arguments (or with those of list)\n"
    "and round-trips through copy, deepcopy and pickle like any plain subclass; its\n"
    "module is set so that pickle finds the class by reference.";

template <PyTypeObject* Base>
std::array<PyType_Slot, 7> annotated_slots(const char* doc) {
  // Six slots and the terminator make the 7 of the array type; a further slot needs a larger size
  // here and in the two arrays below.
  return {{
      {Py_tp_base, Base},
      {Py_tp_new, reinterpret_cast<void*>(annotated_new<Base>)},
      {Py_tp_dealloc, reinterpret_cast<void*>(annotated_dealloc)},
      {Py_tp_getset, annotated_getset},
      {Py_tp_methods, annotated_methods},
      {Py_tp_doc, const_cast<char*>(doc)},
      {0, nullptr},
  }};
}

std::array<PyType_Slot, 7> dict_slots = annotated_slots<&PyDict_Type>(kDictDoc);
std::array<PyType_Slot, 7> list_slots = annotated_slots<&PyList_Type>(kListDoc);

// Subclassable from Python; the collector support is the base type's.
constexpr unsigned kAnnotatedFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_IMMUTABLETYPE;
// The size covers the base dict and the record behind it. Py_TPFLAGS_HAVE_GC is not listed because
// type creation inherits it, together with traverse and clear, as long as the class defines
// neither of those itself.
PyType_Spec dict_spec = {"quendrile.QuendrileAnnotatedDict", sizeof(AnnotatedDictObject), 0, kAnnotatedFlags,
                         dict_slots.data()};
PyType_Spec list_spec = {"quendrile.QuendrileAnnotatedList", sizeof(AnnotatedListObject), 0, kAnnotatedFlags,
                         list_slots.data()};

TypeCell dict_type(dict_spec);
TypeCell list_type(list_spec);

// Calls create_empty directly instead of calling the class, so the record is complete from the
// start and no __init__ runs. `base` must be the type that the cell's spec names as its base.
PyResult<Ref> new_annotated(TypeCell& cell, PyTypeObject* base, AnnotationMetadata metadata) {
  PyResult<PyTypeObject*> type = cell.get();
  if (!type) return std::unexpected(std::move(type.error()));
  return create_empty(*type, base, std::move(metadata));
}

}  // namespace

PyResult<PyTypeObject*> quendrile_annotated_dict_class() { return dict_type.get(); }
PyResult<PyTypeObject*> quendrile_annotated_list_class() { return list_type.get(); }

PyResult<Ref> new_annotated_dict(AnnotationMetadata metadata) {
  return new_annotated(dict_type, &PyDict_Type, std::move(metadata));
}
PyResult<Ref> new_annotated_list(AnnotationMetadata metadata) {
  return new_annotated(list_type, &PyList_Type, std::move(metadata));
}

}  // namespace quendrile::ffi
