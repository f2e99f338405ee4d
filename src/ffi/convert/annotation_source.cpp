#include "ffi/convert/annotation_source.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "decode/tags.hpp"
#include "ffi/binding/lazy_class.hpp"
#include "ffi/convert/scalar_source.hpp"
#include "resolver/numbers.hpp"

namespace quendrile::ffi {
namespace {

// The package's annotated scalar classes, looked up on first need.
LazyAttribute annotated_str_class("quendrile", "QuendrileAnnotatedStr");
LazyAttribute annotated_int_class("quendrile", "QuendrileAnnotatedInt");
LazyAttribute annotated_float_class("quendrile", "QuendrileAnnotatedFloat");

constexpr std::array<std::string_view, 5> kStyleNames = {"plain", "single", "double", "literal", "folded"};

// The tag a record names: a directive's, else a custom tag of the node's own.
const std::string* source_tag(const YamlNode& node) {
  if (node.source()) return &node.source()->tag;
  if (node.tag() && is_custom_tag(*node.tag())) return &*node.tag();
  return nullptr;
}

PyResult<Ref> optional_str(const std::string* text) {
  if (text == nullptr) return Ref::borrow(Py_None);
  return make_str(*text);
}

// The class behind `attribute` (looked up at its first need: a load that
// makes no annotated scalar works without the package), which must derive
// from `base`.
PyResult<PyObject*> scalar_class(LazyAttribute& attribute, PyTypeObject* base) {
  PyObject* cls = attribute.get();
  if (cls == nullptr) return python_error();
  if (!PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls), base)) {
    PyErr_Format(PyExc_TypeError, "%s.%s is not a %s subclass", attribute.module_name(), attribute.attribute_name(),
                 base->tp_name);
    return python_error();
  }
  return cls;
}

}  // namespace

PyResult<Annotator> Annotator::create(std::vector<std::string> file_names, bool numbers) {
  // Paths are bytes: what is not UTF-8 shows as U+FFFD, in the str and in
  // the records of the containers alike.
  std::vector<Ref> file_objects;
  for (std::string& name : file_names) {
    PyResult<Ref> object =
        checked(PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "replace"));
    if (!object) return std::unexpected(std::move(object.error()));
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object->get(), &size);
    if (utf8 == nullptr) return python_error();
    name.assign(utf8, static_cast<std::size_t>(size));
    file_objects.push_back(std::move(*object));
  }
  std::vector<Ref> style_names;
  for (std::string_view name : kStyleNames) {
    PyResult<Ref> object = checked(PyUnicode_InternFromString(std::string(name).c_str()));
    if (!object) return std::unexpected(std::move(object.error()));
    style_names.push_back(std::move(*object));
  }
  PyResult<Ref> source_name = checked(PyUnicode_InternFromString("_source"));
  if (!source_name) return std::unexpected(std::move(source_name.error()));
  return Annotator(std::move(file_names), std::move(file_objects), std::move(style_names), std::move(*source_name),
                   numbers);
}

AnnotationMetadata Annotator::record(const YamlNode& node) const {
  AnnotationMetadata record;
  record.line = node.span.line + 1;
  record.column = node.span.column + 1;
  if (node.span.file_id < file_names_.size()) record.file = file_names_[node.span.file_id];
  record.end_line = node.end_line + 1;
  record.end_column = node.end_column + 1;
  record.offset = node.span.offset;
  record.end_offset = node.end_offset;
  if (const std::string* tag = source_tag(node)) record.source_tag = *tag;
  if (node.source()) record.source_target = node.source()->target;
  return record;
}

PyResult<std::optional<Ref>> Annotator::scalar(const YamlNode& node, const ScalarNode& scalar,
                                               const Resolution& resolution) const {
  LazyAttribute* cls = &annotated_str_class;
  PyTypeObject* base = &PyUnicode_Type;
  PyResult<Ref> value = Ref();
  switch (resolution.kind) {
    case ResolutionKind::Str:
      value = make_str(scalar.text);
      break;
    case ResolutionKind::Merge:
      value = make_str("<<");
      break;
    case ResolutionKind::BigInt:
      // A radix literal too long to convert reads as its text.
      if (big_int_text(scalar.text)) return std::optional<Ref>();
      value = make_str(scalar.text);
      break;
    case ResolutionKind::Int:
      if (!numbers_) return std::optional<Ref>();
      cls = &annotated_int_class;
      base = &PyLong_Type;
      value = checked(PyLong_FromLongLong(resolution.int_value));
      break;
    case ResolutionKind::Float:
      if (!numbers_) return std::optional<Ref>();
      cls = &annotated_float_class;
      base = &PyFloat_Type;
      value = checked(PyFloat_FromDouble(resolution.float_value));
      break;
    default:
      return std::optional<Ref>();
  }
  PyResult<PyObject*> class_object = scalar_class(*cls, base);
  if (!class_object) return std::unexpected(std::move(class_object.error()));
  if (!value) return std::unexpected(std::move(value.error()));
  PyResult<Ref> made = make(*class_object, base, std::move(*value), node, scalar.style);
  if (!made) return std::unexpected(std::move(made.error()));
  return std::optional<Ref>(std::move(*made));
}

// What the class's own __new__ does, without the interpreter running it: the
// base type builds the instance from the value, and the record goes into
// `_source`. Calling the Python-level __new__ (an argument tuple, a frame,
// the record packed again) was most of the conversion's time.
PyResult<Ref> Annotator::make(PyObject* cls, PyTypeObject* base, Ref value, const YamlNode& node,
                              ScalarStyle style) const {
  PyResult<Ref> source = source_record(node, style);
  if (!source) return source;
  PyResult<PyObject*> arguments = constructor_arguments(std::move(value));
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  PyResult<Ref> made = checked(base->tp_new(reinterpret_cast<PyTypeObject*>(cls), *arguments, nullptr));
  if (!made) return made;
  if (PyObject_GenericSetAttr(made->get(), source_name_.get(), source->get()) < 0) return python_error();
  return made;
}

PyResult<PyObject*> Annotator::constructor_arguments(Ref value) const {
  // The base constructors keep no reference to their arguments, so the
  // tuple is free again after each call unless something else took it.
  if (!arguments_ || Py_REFCNT(arguments_.get()) != 1) {
    PyResult<Ref> made = checked(PyTuple_New(1));
    if (!made) return std::unexpected(std::move(made.error()));
    arguments_ = std::move(*made);
  }
  PyObject* previous = PyTuple_GET_ITEM(arguments_.get(), 0);
  PyTuple_SET_ITEM(arguments_.get(), 0, value.release());
  Py_XDECREF(previous);
  return arguments_.get();
}

PyResult<Ref> Annotator::source_record(const YamlNode& node, ScalarStyle style) const {
  const Span& span = node.span;
  PyResult<Ref> texts = record_texts(node, style);
  if (!texts) return texts;
  ScalarSourceFields fields;
  fields.line = span.line + 1;
  fields.column = span.column + 1;
  fields.end_line = node.end_line + 1;
  fields.end_column = node.end_column + 1;
  fields.offset = span.offset;
  fields.end_offset = node.end_offset;
  fields.texts = texts->get();
  return new_scalar_source(fields);
}

PyResult<Ref> Annotator::record_texts(const YamlNode& node, ScalarStyle style) const {
  const std::size_t file = std::min<std::size_t>(node.span.file_id, file_objects_.size());
  PyObject* file_object = file < file_objects_.size() ? file_objects_[file].get() : Py_None;
  PyObject* style_name = style_names_[static_cast<std::size_t>(style)].get();
  const std::string* tag = source_tag(node);
  if (tag == nullptr && !node.source()) {
    Ref& shared = untagged_texts_[file * style_names_.size() + static_cast<std::size_t>(style)];
    if (!shared) {
      PyResult<Ref> made = checked(PyTuple_Pack(4, file_object, style_name, Py_None, Py_None));
      if (!made) return made;
      shared = std::move(*made);
    }
    return shared.clone();
  }
  PyResult<Ref> source_tag_object = optional_str(tag);
  if (!source_tag_object) return source_tag_object;
  PyResult<Ref> target_object = optional_str(node.source() ? &node.source()->target : nullptr);
  if (!target_object) return target_object;
  return checked(PyTuple_Pack(4, file_object, style_name, source_tag_object->get(), target_object->get()));
}

}  // namespace quendrile::ffi
