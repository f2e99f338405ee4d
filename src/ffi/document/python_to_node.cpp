#include "ffi/document/python_to_node.hpp"

#include <charconv>
#include <utility>
#include <vector>

#include "core/stack_guard.hpp"
#include "encode/plain_safety.hpp"
#include "encode/scalar_writers.hpp"
#include "decode/decoder.hpp"
#include "ffi/document/copied_directives.hpp"
#include "ffi/document/copy_budget.hpp"
#include "ffi/document/node_object.hpp"
#include "ffi/document/view_object.hpp"
#include "ffi/types/collection.hpp"

namespace quendrile::ffi {
namespace {

constexpr std::uint32_t kMaxAssignDepth = 1000;

ScalarNode plain(std::string text) { return ScalarNode{std::move(text), ScalarStyle::Plain}; }


// An attempt that fails clears its exception, so the next case can be tried.
bool cleared_failure() {
  PyErr_Clear();
  return false;
}

std::optional<ScalarNode> as_bool(PyObject* value) {
  if (!PyBool_Check(value)) {
    PyResult<bool> numpy = is_numpy_bool(value);
    if (!numpy || !*numpy) {
      if (!numpy) PyErr_Clear();
      return std::nullopt;
    }
  }
  PyResult<bool> truth = read_bool(value);
  if (!truth) {
    PyErr_Clear();
    return std::nullopt;
  }
  return plain(*truth ? "true" : "false");
}

std::optional<ScalarNode> as_int(PyObject* value) {
  const long long number = PyLong_AsLongLong(value);
  if (number == -1 && PyErr_Occurred()) return cleared_failure(), std::nullopt;
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return plain(std::string(digits, end));
}

PyResult<std::optional<ScalarNode>> as_big_int(PyObject* value) {
  if (!PyLong_Check(value)) return std::optional<ScalarNode>{};
  PyResult<Ref> text = checked(PyObject_Str(value));
  if (!text) return std::unexpected(std::move(text.error()));
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text->get(), &size);
  if (utf8 == nullptr) return python_error();
  return std::optional<ScalarNode>(plain(std::string(utf8, static_cast<std::size_t>(size))));
}

std::optional<ScalarNode> as_float(PyObject* value) {
  const double number = PyFloat_AsDouble(value);
  if (number == -1.0 && PyErr_Occurred()) return cleared_failure(), std::nullopt;
  return plain(encode::format_float(number));
}

std::optional<ScalarNode> as_str(PyObject* value, bool prefer_double_quotes, ResolverMode mode, Place place) {
  if (!PyUnicode_Check(value)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) return cleared_failure(), std::nullopt;  // lone surrogates
  std::string text(utf8, static_cast<std::size_t>(size));
  // Lines of text read best as a literal block; a key stays on its line.
  const ScalarStyle style = place == Place::Value && encode::fits_literal_block(text)
                                ? ScalarStyle::Literal
                                : assigned_string_style(text, prefer_double_quotes, mode);
  return ScalarNode{std::move(text), style};
}

PyResult<YamlNode> unconvertible(PyObject* value) {
  PyResult<Ref> shown = checked(PyObject_Repr(value));
  if (!shown) return std::unexpected(std::move(shown.error()));
  PyErr_Format(PyExc_TypeError, "cannot convert %U to a YAML node", shown->get());
  return python_error();
}

// One assigned value's conversion: the document it goes into, what the
// copies of views and node handles in it have cost so far, held to the
// load's alias budget together (a list of many views of one large anchor),
// and what it has built. A Python value may hold one object many times
// (to_dict() of an alias bomb shares one per anchor), and each time is
// built in full: the nodes and texts built are held to the same budget, so
// such a value is refused before memory runs out.
struct Conversion {
  const DocumentRecord& into;
  CopyCost copied{};
  CopyCost built{};
  // Set while the value a handle read converts: only there does a tuple
  // stand for a collection key the document loaded (assigned tuples stay
  // refused, as they have no YAML form of their own).
  bool copying = false;

  // The node made in the result itself: a node costs more to move than its
  // scalar.
  PyResult<YamlNode> leaf(ScalarNode&& scalar) {
    built.text_bytes += scalar.text.size();
    return PyResult<YamlNode>(std::in_place, std::move(scalar));
  }
};

PyResult<YamlNode> convert(PyObject* value, Conversion& conversion, std::uint32_t depth, Place place);

PyResult<YamlNode> list_to_node(PyObject* list, Conversion& conversion, std::uint32_t depth) {
  // The items as they are now: conversions of items cannot make one be
  // skipped or repeated.
  std::vector<Ref> items;
  items.reserve(static_cast<std::size_t>(PyList_GET_SIZE(list)));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) items.push_back(Ref::borrow(PyList_GET_ITEM(list, i)));
  SequenceNode sequence;
  sequence.items.reserve(items.size());
  for (const Ref& item : items) {
    PyResult<YamlNode> node = convert(item.get(), conversion, depth + 1, Place::Value);
    if (!node) return node;
    sequence.items.push_back(std::move(*node));
  }
  return YamlNode(std::move(sequence));
}

// A collection key as a handle's value reads it: a sequence key is a tuple
// of its items, a mapping key a tuple of (key, value) pairs, which the copy's
// tag keeping turns back into a mapping where the source has one.
PyResult<YamlNode> key_tuple_to_node(PyObject* tuple, Conversion& conversion, std::uint32_t depth) {
  SequenceNode sequence;
  sequence.items.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(tuple)));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(tuple); ++i) {
    PyResult<YamlNode> node = convert(PyTuple_GET_ITEM(tuple, i), conversion, depth + 1, Place::Key);
    if (!node) return node;
    sequence.items.push_back(std::move(*node));
  }
  YamlNode node(std::move(sequence));
  node.style = CollectionStyle::Flow;  // a key stays on its line
  return node;
}

// Converts what a view or node handle reads now.
PyResult<YamlNode> convert_copied(PyObject* read, Conversion& conversion, std::uint32_t depth, Place place) {
  const bool was_copying = std::exchange(conversion.copying, true);
  PyResult<YamlNode> node = convert(read, conversion, depth, place);
  conversion.copying = was_copying;
  return node;
}

PyResult<YamlNode> dict_to_node(PyObject* dict, Conversion& conversion, std::uint32_t depth) {
  std::vector<std::pair<Ref, Ref>> entries;
  entries.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* item = nullptr;
  while (PyDict_Next(dict, &position, &key, &item)) entries.emplace_back(Ref::borrow(key), Ref::borrow(item));
  MappingNode mapping;
  mapping.pairs.reserve(entries.size());
  for (const auto& [key_object, value_object] : entries) {
    PyResult<YamlNode> key_node = convert(key_object.get(), conversion, depth + 1, Place::Key);
    if (!key_node) return key_node;
    PyResult<YamlNode> value_node = convert(value_object.get(), conversion, depth + 1, Place::Value);
    if (!value_node) return value_node;
    mapping.pairs.push_back(NodePair{std::move(*key_node), std::move(*value_node)});
  }
  return YamlNode(std::move(mapping));
}

PyResult<YamlNode> convert(PyObject* value, Conversion& conversion, std::uint32_t depth, Place place) {
  const bool prefer_double_quotes = conversion.into.prefer_double_quotes;
  const ResolverMode mode = conversion.into.mode;
  return with_stack_guard([&]() -> PyResult<YamlNode> {
    if (depth >= kMaxAssignDepth) {
      PyErr_SetString(PyExc_ValueError, "value is too deeply nested to assign (possible self-reference)");
      return python_error();
    }
    ++conversion.built.nodes;
    if (conversion.built.nodes > kAliasNodeBudget || conversion.built.text_bytes > kAliasTextBudget) [[unlikely]] {
      if (PyResult<void> fits = check_copy_budget(conversion.built, "cannot assign this value"); !fits) {
        return std::unexpected(std::move(fits.error()));
      }
    }
    if (value == Py_None) {
      YamlNode empty;
      empty.synthetic = true;
      return empty;
    }
    // Keys are mostly str: the numeric readings below would each raise and
    // clear a TypeError for one.
    if (PyUnicode_CheckExact(value)) {
      if (std::optional<ScalarNode> scalar = as_str(value, prefer_double_quotes, mode, place)) return conversion.leaf(std::move(*scalar));
    }
    // An exact int or float is no bool: asking its type for numpy's costs
    // more than the rest of its conversion.
    if (!PyLong_CheckExact(value) && !PyFloat_CheckExact(value)) {
      if (std::optional<ScalarNode> scalar = as_bool(value)) return conversion.leaf(std::move(*scalar));
    }
    if (std::optional<ScalarNode> scalar = as_int(value)) return conversion.leaf(std::move(*scalar));
    PyResult<std::optional<ScalarNode>> big = as_big_int(value);
    if (!big) return std::unexpected(std::move(big.error()));
    if (*big) return conversion.leaf(std::move(**big));
    if (std::optional<ScalarNode> scalar = as_float(value)) return conversion.leaf(std::move(*scalar));
    if (std::optional<ScalarNode> scalar = as_str(value, prefer_double_quotes, mode, place)) return conversion.leaf(std::move(*scalar));
    if (PyList_Check(value)) return list_to_node(value, conversion, depth);
    if (PyDict_Check(value)) return dict_to_node(value, conversion, depth);
    // A view or node handle is copied: its value as read now, its secrets
    // kept as their directives.
    const bool view = is_document_view(value);
    if (view || is_node_handle(value)) {
      Ref read;
      return copy_handle_value(value, view, conversion.into, place, conversion.copied, read,
                               [&](PyObject* object) { return convert_copied(object, conversion, depth, place); });
    }
    if (conversion.copying && PyTuple_Check(value)) return key_tuple_to_node(value, conversion, depth);
    return unconvertible(value);
  });
}

}  // namespace

PyResult<YamlNode> python_to_node(PyObject* value, const DocumentRecord& into, Ref& compared) {
  Conversion conversion{into};
  if (const bool view = is_document_view(value); view || is_node_handle(value)) {
    return copy_handle_value(value, view, into, Place::Value, conversion.copied, compared,
                             [&](PyObject* read) { return convert_copied(read, conversion, 0, Place::Value); });
  }
  compared = Ref::borrow(value);
  return convert(value, conversion, 0, Place::Value);
}

PyResult<YamlNode> key_to_node(PyObject* key, const DocumentRecord& into) {
  if (is_document_view(key) || is_node_handle(key)) return unconvertible(key);
  Conversion conversion{into};
  return convert(key, conversion, 0, Place::Key);
}

ScalarStyle assigned_string_style(std::string_view text, bool prefer_double_quotes, ResolverMode mode) {
  if (!encode::needs_quotes(text, mode)) return ScalarStyle::Plain;
  if (prefer_double_quotes || text.find('\'') != std::string_view::npos) return ScalarStyle::DoubleQuoted;
  return encode::is_printable_single_line(text) ? ScalarStyle::SingleQuoted : ScalarStyle::DoubleQuoted;
}

ScalarStyle replacing_string_style(std::string_view text, ScalarStyle replaced, bool prefer_double_quotes,
                                   ResolverMode mode) {
  switch (replaced) {
    case ScalarStyle::DoubleQuoted:
      return ScalarStyle::DoubleQuoted;
    case ScalarStyle::SingleQuoted:
      if (encode::is_printable_single_line(text)) return ScalarStyle::SingleQuoted;
      break;
    case ScalarStyle::Literal:
    case ScalarStyle::Folded:
      // The writer keeps the text's own trailing line feeds with the
      // chomping indicator, and adds an indentation indicator where needed.
      if (encode::literal_block_can_hold(text)) return replaced;
      break;
    case ScalarStyle::Plain:
      if (encode::fits_literal_block(text)) return ScalarStyle::Literal;
      break;
  }
  return assigned_string_style(text, prefer_double_quotes, mode);
}

}  // namespace quendrile::ffi
