#include "ffi/convert/annotation_source.hpp"

#include <array>
#include <string_view>

#include "decode/tags.hpp"
#include "ffi/binding/lazy_class.hpp"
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
  if (node.source) return &node.source->tag;
  if (node.tag && is_custom_tag(*node.tag)) return &*node.tag;
  return nullptr;
}

PyResult<Ref> optional_str(const std::string* text) {
  if (text == nullptr) return Ref::borrow(Py_None);
  return make_str(*text);
}

PyResult<Ref> number(std::uint64_t value) { return checked(PyLong_FromUnsignedLongLong(value)); }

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
  return Annotator(std::move(file_names), std::move(file_objects), std::move(style_names), numbers);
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
  if (node.source) record.source_target = node.source->target;
  return record;
}

PyResult<std::optional<Ref>> Annotator::scalar(const YamlNode& node, const ScalarNode& scalar,
                                               const Resolution& resolution) const {
  PyObject* cls = nullptr;
  PyResult<Ref> value = Ref();
  switch (resolution.kind) {
    case ResolutionKind::Str:
      cls = annotated_str_class.get();
      value = make_str(scalar.text);
      break;
    case ResolutionKind::Merge:
      cls = annotated_str_class.get();
      value = make_str("<<");
      break;
    case ResolutionKind::BigInt:
      // A radix literal too long to convert reads as its text.
      if (big_int_text(scalar.text)) return std::optional<Ref>();
      cls = annotated_str_class.get();
      value = make_str(scalar.text);
      break;
    case ResolutionKind::Int:
      if (!numbers_) return std::optional<Ref>();
      cls = annotated_int_class.get();
      value = checked(PyLong_FromLongLong(resolution.int_value));
      break;
    case ResolutionKind::Float:
      if (!numbers_) return std::optional<Ref>();
      cls = annotated_float_class.get();
      value = checked(PyFloat_FromDouble(resolution.float_value));
      break;
    default:
      return std::optional<Ref>();
  }
  if (cls == nullptr) return python_error();
  if (!value) return std::unexpected(std::move(value.error()));
  PyResult<Ref> made = call(cls, std::move(*value), node, scalar.style);
  if (!made) return std::unexpected(std::move(made.error()));
  return std::optional<Ref>(std::move(*made));
}

PyResult<Ref> Annotator::call(PyObject* cls, Ref value, const YamlNode& node, ScalarStyle style) const {
  const Span& span = node.span;
  Ref file = Ref::borrow(span.file_id < file_objects_.size() ? file_objects_[span.file_id].get() : Py_None);
  PyResult<Ref> tag = optional_str(source_tag(node));
  PyResult<Ref> target = optional_str(node.source ? &node.source->target : nullptr);
  PyResult<Ref> fields[] = {line_number(span.line),    number(std::uint64_t{span.column} + 1),
                            line_number(node.end_line), number(std::uint64_t{node.end_column} + 1),
                            number(span.offset),        number(node.end_offset)};
  for (PyResult<Ref>* part : {&tag, &target}) {
    if (!*part) return std::unexpected(std::move(part->error()));
  }
  for (PyResult<Ref>& field : fields) {
    if (!field) return std::unexpected(std::move(field.error()));
  }
  PyObject* arguments[] = {value.get(),     fields[0]->get(), fields[1]->get(),
                           file.get(),      fields[2]->get(), fields[3]->get(),
                           style_names_[static_cast<std::size_t>(style)].get(),
                           tag->get(),      target->get(),    fields[4]->get(),
                           fields[5]->get()};
  return checked(PyObject_Vectorcall(cls, arguments, 11, nullptr));
}

PyResult<Ref> Annotator::line_number(std::uint32_t line) const {
  if (line >= line_numbers_.size()) line_numbers_.resize(std::size_t{line} + 1);
  Ref& cached = line_numbers_[line];
  if (!cached) {
    PyResult<Ref> made = number(std::uint64_t{line} + 1);
    if (!made) return made;
    cached = std::move(*made);
  }
  return cached.clone();
}

}  // namespace quendrile::ffi
