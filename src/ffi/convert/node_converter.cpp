/*
 * Walks a syntax tree recursively and builds Python objects from it, either as ordinary values or
 * as hashable key forms. value() and key_form() are the guarded entries, and the recursion returns
 * to them for each nested node. On the value path, convert() settles aliases and anchors against
 * the shared cache, content() builds the scalar, list or dict, and custom tag hooks then run on
 * the finished object. Mappings also apply merge keys while they fill their dict. The key path
 * builds tuples instead and caches the forms that aliases ask for separately from the values.
 */
#include "ffi/convert/node_converter.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/stack_guard.hpp"
#include "decode/tags.hpp"
#include "directives/merge_key_node.hpp"
#include "ffi/convert/decode.hpp"
#include "ffi/convert/decode_timestamp.hpp"
#include "ffi/convert/node_merge.hpp"
#include "resolver/numbers.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile::ffi {
namespace {

// The plain object of a scalar's reading.
PyResult<Ref> resolution_to_python(const Resolution& r, std::string_view text) {
  switch (r.kind) {
    case ResolutionKind::Null:
      return Ref::borrow(Py_None);
    case ResolutionKind::Bool:
      return Ref::borrow(r.bool_value ? Py_True : Py_False);
    case ResolutionKind::Int:
      return checked(PyLong_FromLongLong(r.int_value));
    case ResolutionKind::Float:
      return checked(PyFloat_FromDouble(r.float_value));
    case ResolutionKind::BigInt:
      // The resolution carries no digits for an integer beyond long long, so they are taken from
      // the scalar's text again.
      if (std::optional<std::string> digits = big_int_text(text)) return bigint_to_python(*digits);
      return make_str(text);  // a radix literal too long to convert
    case ResolutionKind::Merge:
      return make_str("<<");
    case ResolutionKind::Str:
      break;
  }
  return make_str(text);
}

// A key that ends an open merge slot: "<<" in any form but a merge key's.
bool is_explicit_merge_slot_key(const YamlNode& key) {
  const ScalarNode* scalar = key.as_scalar();
  return scalar != nullptr && scalar->text == "<<";
}

// The date or date-time an untagged plain scalar reads as while timestamps
// are read, if it reads as one. The hook-free reading keeps a date the
// datetime module refuses as text.
std::optional<PyResult<Ref>> timestamp_reading(const ScalarNode& scalar, bool hooks) {
  std::optional<Timestamp> timestamp = parse_timestamp(scalar.text);
  if (!timestamp) return std::nullopt;
  PyResult<Ref> made = timestamp_to_python(*timestamp);
  if (made || hooks) return made;
  return std::nullopt;
}

}  // namespace

PyResult<Ref> NodeConverter::value(const YamlNode& node) {
  // Items, mapping values and alias definitions re-enter here and not through convert(), so each
  // level of nesting passes the stack guard. Calling convert() directly for a child would leave
  // deep input unchecked.
  return with_stack_guard([&] { return convert(node); });
}

PyResult<Ref> NodeConverter::key_form(const YamlNode& node) {
  return with_stack_guard([&] { return key_form_here(node); });
}

PyResult<Ref> NodeConverter::convert(const YamlNode& node) {
  if (node.as_alias()) return alias(node);
  // An alias met earlier may have converted this definition already.
  if (node.anchor()) {
    if (PyObject* made = cache_.object(&node)) return Ref::borrow(made);
  }
  PyResult<Ref> object = content(node);
  if (!object) return object;
  // Hooks run after the content is built, so they receive a finished object and may replace it
  // with another. Standard tags have already had their effect in scalar resolution.
  if (how_.hooks != nullptr && node.tag()) {
    if (const std::optional<std::string> tag = tag_of(node); is_custom_tag(*tag)) {
      object = apply_tag_hooks(*tag, std::move(*object), *how_.hooks);
      if (!object) return object;
    }
  }
  // Stored after the hooks have run, so an alias gets what the hook returned and the hook is not
  // called again for it. A failed conversion has returned earlier and leaves no entry.
  if (node.anchor()) cache_.store(&node, *object);
  return object;
}

PyResult<Ref> NodeConverter::alias(const YamlNode& node) {
  const YamlNode* definition = anchors_.definition_of(node);
  if (definition == nullptr) return Ref::borrow(Py_None);
  if (PyObject* made = cache_.object(definition)) return Ref::borrow(made);
  // Met before its definition's own place (a value is converted before its
  // key): the definition is converted now, and its place reuses the object.
  return value(*definition);
}

PyResult<Ref> NodeConverter::content(const YamlNode& node) {
  if (const ScalarNode* s = node.as_scalar()) return scalar(node, *s, how_.annotator != nullptr);
  if (const SequenceNode* s = node.as_sequence()) return sequence(node, *s);
  if (const MappingNode* m = node.as_mapping()) return mapping(node, *m);
  return empty_node(node);
}

PyResult<Ref> NodeConverter::sequence(const YamlNode& node, const SequenceNode& sequence) {
  PyResult<Ref> list = how_.annotator != nullptr ? how_.annotator->new_list(node) : checked(PyList_New(0));
  if (!list) return list;
  for (const YamlNode& item : sequence.items) {
    PyResult<Ref> object = value(item);
    if (!object) return object;
    if (PyList_Append(list->get(), object->get()) < 0) return python_error();
  }
  // Children are handed over only after the loop, since it reads them through references into the
  // node.
  if (how_.release != nullptr) how_.release->take(node);
  return list;
}

PyResult<Ref> NodeConverter::mapping(const YamlNode& node, const MappingNode& mapping) {
  PyResult<Ref> dict = how_.annotator != nullptr ? how_.annotator->new_dict(node) : checked(PyDict_New());
  if (!dict) return dict;
  // Checked once up front, so that a mapping without merge keys skips the test for each pair in
  // the loop below.
  const bool merges = std::ranges::any_of(mapping.pairs, [&](const NodePair& pair) { return is_merge_key(pair.key); });
  bool slot_open = false;
  for (const NodePair& pair : mapping.pairs) {
    PyResult<Ref> object = value(pair.value);
    if (!object) return object;
    if (merges && is_merge_key(pair.key)) {
      // Merging only adds missing keys, while ordinary pairs overwrite. With `<<: {a: 1, b: 2}`
      // followed by `a: 3`, the dict first gets a=1 and b=2, then a becomes 3. In the opposite
      // order a=3 is already there and only b is added.
      PyResult<std::optional<Ref>> rest = collect_merge_pairs(dict->get(), object->get());
      if (!rest) return std::unexpected(std::move(rest.error()));
      // Everything was merged, so no "<<" entry is needed and the key is not even converted.
      if (!*rest) continue;
      PyResult<Ref> key = mapping_key(pair.key);
      if (!key) return key;
      PyResult<void> added = append_to_merge_slot(dict->get(), key->get(), std::move(**rest), slot_open);
      if (!added) return std::unexpected(std::move(added.error()));
      continue;
    }
    PyResult<Ref> key = mapping_key(pair.key);
    if (!key) return key;
    if (PyDict_SetItem(dict->get(), key->get(), object->get()) < 0) return python_error();
    // The explicit entry has just replaced what the slot had gathered. Were the slot left open, a
    // later merge key would append its rest to the user's own value; closed, it finds the key
    // taken and drops the rest.
    if (slot_open && is_explicit_merge_slot_key(pair.key)) slot_open = false;
  }
  if (how_.release != nullptr) how_.release->take(node);
  return dict;
}

PyResult<Ref> NodeConverter::mapping_key(const YamlNode& key) {
  // A dict or list cannot be a dict key, so collections take the tuple form even with hooks. Other
  // keys go through value() when hooks are set, which lets them be annotated and share the object
  // cached for their anchor.
  if (how_.hooks == nullptr || is_collection_or_collection_alias(key)) return key_form(key);
  return value(key);
}

PyResult<Ref> untagged_scalar_to_python(const ScalarNode& scalar, ResolverMode mode, bool timestamps) {
  if (timestamps && scalar.style == ScalarStyle::Plain) {
    if (std::optional<PyResult<Ref>> made = timestamp_reading(scalar, false)) return std::move(*made);
  }
  return resolution_to_python(resolve_scalar(mode, scalar.text, scalar.style, std::nullopt), scalar.text);
}

PyResult<Ref> NodeConverter::scalar(const YamlNode& node, const ScalarNode& scalar, bool annotate) {
  // A tag or a quoted style rules a timestamp out. Text that does not read as one falls through to
  // ordinary resolution.
  if (how_.timestamps && !node.tag() && scalar.style == ScalarStyle::Plain) {
    if (std::optional<PyResult<Ref>> made = timestamp_reading(scalar, how_.hooks != nullptr)) return std::move(*made);
  }
  const std::optional<std::string> tag = tag_of(node);
  const Resolution r = resolve_scalar(how_.mode, scalar.text, scalar.style, tag);
  if (annotate) {
    PyResult<std::optional<Ref>> annotated = how_.annotator->scalar(node, scalar, r);
    if (!annotated) return std::unexpected(std::move(annotated.error()));
    // The annotator may decline by giving nothing, in which case the plain object is made below.
    if (*annotated) return std::move(**annotated);
  }
  return resolution_to_python(r, scalar.text);
}

PyResult<Ref> NodeConverter::empty_node(const YamlNode& node) const {
  if (!node.tag()) return Ref::borrow(Py_None);
  // A tag reads the empty text ("!!str" gives "").
  const std::optional<std::string> tag = tag_of(node);
  Resolution r = resolve_scalar(how_.mode, std::string_view(), ScalarStyle::Plain, tag);
  // There are no digits in an empty text to build a big integer from, so such a reading becomes
  // the empty string.
  if (r.kind == ResolutionKind::BigInt) r.kind = ResolutionKind::Str;
  return resolution_to_python(r, std::string_view());
}

PyResult<Ref> NodeConverter::key_form_here(const YamlNode& node) {
  if (node.as_alias()) {
    const YamlNode* definition = anchors_.definition_of(node);
    if (definition == nullptr) return Ref::borrow(Py_None);
    // Key forms have their own cache entries because one anchor may serve as a list in one place
    // and as a tuple key in another. Only aliases use these entries; a definition that is itself a
    // key is converted without consulting them.
    if (PyObject* made = cache_.key_form(definition)) return Ref::borrow(made);
    PyResult<Ref> form = key_form(*definition);
    if (form) cache_.store_key_form(definition, *form);
    return form;
  }
  PyResult<Ref> form = untagged_key_form(node);
  // A custom tag goes through its hooks with the key form, as the plain road
  // applies it to any tagged key.
  if (!form || how_.hooks == nullptr || !node.tag()) return form;
  const std::optional<std::string> tag = tag_of(node);
  if (!is_custom_tag(*tag)) return form;
  return apply_tag_hooks(*tag, std::move(*form), *how_.hooks);
}

PyResult<Ref> NodeConverter::untagged_key_form(const YamlNode& node) {
  const SequenceNode* sequence = node.as_sequence();
  const MappingNode* mapping = node.as_mapping();
  if (sequence == nullptr && mapping == nullptr) {
    if (const ScalarNode* s = node.as_scalar()) return scalar(node, *s, false);
    return empty_node(node);
  }
  // A sequence gives one item per element and a mapping one pair per entry, so `{a: [1, 2]}`
  // becomes (("a", (1, 2)),). Entry order and repeated keys are kept, hence two mappings with the
  // same entries in different order give unequal keys.
  const std::size_t count = sequence ? sequence->items.size() : mapping->pairs.size();
  PyResult<Ref> tuple = checked(PyTuple_New(static_cast<Py_ssize_t>(count)));
  if (!tuple) return tuple;
  for (std::size_t i = 0; i < count; ++i) {
    PyResult<Ref> item = sequence ? key_form(sequence->items[i]) : Ref();
    if (mapping) {
      PyResult<Ref> key = key_form(mapping->pairs[i].key);
      if (!key) return key;
      PyResult<Ref> value = key_form(mapping->pairs[i].value);
      if (!value) return value;
      item = checked(PyTuple_Pack(2, key->get(), value->get()));
    }
    if (!item) return item;
    // PyTuple_SET_ITEM takes over the reference, so the item must be released here. If a later
    // item fails, the tuple is dropped with its remaining slots still null, which tuple
    // deallocation accepts.
    PyTuple_SET_ITEM(tuple->get(), static_cast<Py_ssize_t>(i), item->release());
  }
  return tuple;
}

std::optional<std::string> NodeConverter::tag_of(const YamlNode& node) const {
  if (!node.tag() || how_.handles == nullptr || how_.handles->empty()) return node.tag();
  auto expanded = expand_tag(*node.tag(), *how_.handles, node.span);
  return expanded ? std::move(*expanded) : *node.tag();  // handles were checked when the text was read
}

bool NodeConverter::is_merge_key(const YamlNode& key) const { return is_merge_key_node(key, tag_of(key)); }

bool NodeConverter::is_collection_or_collection_alias(const YamlNode& key) const {
  // An alias without a definition yields a null target and counts as no collection; both key paths
  // then read it as None.
  const YamlNode* target = key.as_alias() ? anchors_.definition_of(key) : &key;
  return target != nullptr && (target->as_sequence() || target->as_mapping());
}

}  // namespace quendrile::ffi
