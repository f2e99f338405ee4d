/*
 * Defines the Python class whose instances carry one scalar's text, tag, style and comments from a
 * callback to the dumping side. Construction binds the call to slots, converts every argument,
 * judges the style name and the comments, and only then allocates the object and moves the
 * finished ScalarDescriptor into it. After that the fields are only read: from Python by the
 * getters and the repr, from C++ through scalar_descriptor(). One name table serves both the style
 * argument and the style attribute.
 */
#include "ffi/types/scalar.hpp"

#include <array>
#include <new>
#include <utility>

#include "core/escaped_text.hpp"
#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/text_args.hpp"
#include "ffi/binding/type_builder.hpp"

namespace quendrile::ffi {
namespace {

// Python allocates the memory, so no C++ constructor or destructor runs by itself: scalar_new()
// builds `fields` in place and scalar_dealloc() destroys it.
struct ScalarObject {
  PyObject_HEAD
  ScalarDescriptor fields;
};

ScalarDescriptor& fields_of(PyObject* self) { return reinterpret_cast<ScalarObject*>(self)->fields; }

struct StyleName {
  std::string_view name;
  std::optional<ScalarStyle> style;
};
// Searched in both directions, by name and by style, and the first match wins, so a name or style
// should stand here once.
constexpr std::array<StyleName, 6> kStyleNames = {{
    {"auto", std::nullopt},
    {"plain", ScalarStyle::Plain},
    {"single", ScalarStyle::SingleQuoted},
    {"double", ScalarStyle::DoubleQuoted},
    {"literal", ScalarStyle::Literal},
    {"folded", ScalarStyle::Folded},
}};

// Exact, case-sensitive: "Plain" and " plain" are no style names.
PyResult<std::optional<ScalarStyle>> style_from_name(std::string_view name) {
  for (const StyleName& entry : kStyleNames) {
    if (entry.name == name) return entry.style;
  }
  const std::string message = "invalid scalar style " + escaped_literal(name) +
                              ": expected one of 'auto', 'plain', 'single', 'double', 'literal', 'folded'";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return python_error();
}

// Indexes into the bound slots: the positional parameter first, then the keywords in the order of
// kKeywords. A parameter added to one list needs the same place in the other.
struct Slot {
  enum : std::size_t { value, tag, style, comment, comment_before, comment_after };
};
constexpr std::array<Parameter, 1> kPositional = {{{"value", true}}};
constexpr std::array<Parameter, 5> kKeywords = {
    {{"tag"}, {"style"}, {"comment"}, {"comment_before"}, {"comment_after"}}};
constexpr ArgumentSpec kArguments{"QuendrileScalar.__new__", kPositional, 0, kKeywords};

PyResult<ScalarDescriptor> read_arguments(PyObject* args, PyObject* kwargs) {
  // A slot that stays null marks an omitted argument, which differs from an explicit None.
  std::array<PyObject*, kArguments.slot_count()> slots{};
  if (PyResult<void> bound = bind_call_arguments(kArguments, args, kwargs, slots); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  // Every argument is converted (type errors first, in parameter order)
  // before any value is judged.
  PyResult<std::string> value = noting_argument(read_str(slots[Slot::value]), "value");
  if (!value) return std::unexpected(std::move(value.error()));
  auto tag = read_optional_text_argument(slots[Slot::tag], "tag");
  if (!tag) return std::unexpected(std::move(tag.error()));
  // An omitted style is "auto"; None is no name, which reads as "auto" too.
  PyResult<std::optional<std::string>> style_name =
      slots[Slot::style] == nullptr ? PyResult<std::optional<std::string>>(std::string("auto"))
                                    : read_optional_text_argument(slots[Slot::style], "style");
  if (!style_name) return std::unexpected(std::move(style_name.error()));
  PyResult<DescriptorComments> comments =
      read_comment_arguments(slots[Slot::comment], slots[Slot::comment_before], slots[Slot::comment_after]);
  if (!comments) return std::unexpected(std::move(comments.error()));

  // style=None arrives here without a name and skips the table. With style="bold" and comment=5
  // the comment's type error is raised, because the name is looked up only after all conversions.
  PyResult<std::optional<ScalarStyle>> style =
      style_name->has_value() ? style_from_name(**style_name) : std::optional<ScalarStyle>();
  if (!style) return std::unexpected(std::move(style.error()));
  PyResult<DescriptorComments> checked_comments = check_descriptor_comments(std::move(*comments));
  if (!checked_comments) return std::unexpected(std::move(checked_comments.error()));
  return ScalarDescriptor{std::move(*value), std::move(*tag), *style, std::move(*checked_comments)};
}

PyObject* scalar_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<ScalarDescriptor> fields = read_arguments(args, kwargs);
    if (!fields) return std::unexpected(std::move(fields.error()));
    // The fields are complete before the object exists, so refused arguments never leave a
    // half-built instance to release.
    PyResult<Ref> object = checked(type->tp_alloc(type, 0));
    if (!object) return object;
    // Nothing that can fail may come between the allocation and this line: releasing the object
    // runs ~ScalarDescriptor() on `fields`, which must have been constructed.
    new (&fields_of(object->get())) ScalarDescriptor(std::move(*fields));
    return object;
  });
}

// An instance of a heap type holds a reference to its type, so `type` is read before the memory is
// freed and released last.
void scalar_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  fields_of(self).~ScalarDescriptor();
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* scalar_repr(PyObject* self) {
  const ScalarDescriptor& fields = fields_of(self);
  std::string text = "QuendrileScalar(";
  append_escaped_literal(text, fields.value);
  // The tag appears just when one was given, the style even when it is "auto"; the comments are
  // left out.
  if (fields.tag) {
    text += ", tag=";
    append_escaped_literal(text, *fields.tag);
  }
  text += ", style=";
  append_escaped_literal(text, scalar_style_name(fields.style));
  text += ')';
  return text_to_python(text);
}

PyObject* get_value(PyObject* self, void*) { return text_to_python(fields_of(self).value); }
PyObject* get_tag(PyObject* self, void*) { return optional_text_to_python(fields_of(self).tag); }
PyObject* get_style(PyObject* self, void*) { return text_to_python(scalar_style_name(fields_of(self).style)); }
PyObject* get_comment(PyObject* self, void*) { return optional_text_to_python(fields_of(self).comments.comment); }
PyObject* get_comment_before(PyObject* self, void*) {
  return optional_text_to_python(fields_of(self).comments.comment_before);
}
PyObject* get_comment_after(PyObject* self, void*) {
  return optional_text_to_python(fields_of(self).comments.comment_after);
}

// The null setters make these attributes read-only.
PyGetSetDef scalar_getset[] = {
    {"value", get_value, nullptr, "The scalar's text, written verbatim.", nullptr},
    {"tag", get_tag, nullptr, "The explicit tag, or None.", nullptr},
    {"style", get_style, nullptr, "The style name; \"auto\" lets the writer choose.", nullptr},
    {"comment", get_comment, nullptr, "The trailing comment, or None.", nullptr},
    {"comment_before", get_comment_before, nullptr, "The comment lines above the node, or None.", nullptr},
    {"comment_after", get_comment_after, nullptr, "The comment lines after the node, or None.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// CPython takes the text before the `--` line as the signature shown by inspect and help().
constexpr const char kScalarDoc[] =
    "QuendrileScalar(value, *, tag=None, style=\"auto\", comment=None, comment_before=None, "
    "comment_after=None)\n--\n\n"
    "A scalar node descriptor returned by a represent callback: the text to emit,\n"
    "an optional explicit tag, and a style. The style \"auto\" lets the emitter apply\n"
    "its implicit-resolver quoting; an explicit style is validated against the value\n"
    "and then honoured.";

PyType_Slot scalar_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(scalar_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(scalar_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(scalar_repr)},
    {Py_tp_getset, scalar_getset},
    {Py_tp_doc, const_cast<char*>(kScalarDoc)},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE Python refuses subclasses, which is what lets scalar_descriptor()
// compare the exact type. The type needs no garbage collector support, as its fields hold no
// Python references.
PyType_Spec scalar_spec = {
    "quendrile.QuendrileScalar",
    sizeof(ScalarObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    scalar_slots,
};

TypeCell scalar_type(scalar_spec);

}  // namespace

PyResult<PyTypeObject*> quendrile_scalar_class() { return scalar_type.get(); }

const ScalarDescriptor* scalar_descriptor(PyObject* object) {
  // The class is exact (it cannot be subclassed).
  PyResult<PyTypeObject*> type = scalar_type.get();
  if (!type || Py_TYPE(object) != *type) return nullptr;
  // Points into the object itself, so the caller must keep `object` alive while using the fields.
  return &fields_of(object);
}

// An absent style equals the nullopt of the first entry and so gives "auto". The returned views
// refer to string literals and stay valid.
std::string_view scalar_style_name(std::optional<ScalarStyle> style) {
  for (const StyleName& entry : kStyleNames) {
    if (entry.style == style) return entry.name;
  }
  return "auto";
}

}  // namespace quendrile::ffi
