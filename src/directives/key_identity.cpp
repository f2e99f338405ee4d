/*
 * Gives mapping keys numbers, so that comparing two keys, however large, is comparing two
 * integers. A scalar is resolved to a value and the value to a text; a collection's text is built
 * from the numbers of its children, with identity and canonical_key_text calling each other level
 * by level; intern then maps each distinct text to one number. Both tables live as long as the
 * KeyIdentities object, so its numbers stay comparable across calls.
 */
#include "directives/key_identity.hpp"

#include "core/stack_guard.hpp"
#include "decode/key_checks.hpp"
#include "resolver/numbers.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile {

Value key_scalar_value(ResolverMode mode, std::string_view text, ScalarStyle style, const std::optional<std::string>& tag) {
  ScalarTag scalar_tag = tag ? ScalarTag(*tag) : std::nullopt;
  // Strict YAML 1.1 reads untagged plain dates as dates on this road.
  if (mode == ResolverMode::Yaml11Strict && !tag && style == ScalarStyle::Plain) {
    if (std::optional<Timestamp> timestamp = parse_timestamp(text)) return Value::timestamp(*timestamp);
  }
  const Resolution r = resolve_scalar(mode, text, style, scalar_tag);
  switch (r.kind) {
    case ResolutionKind::Null:
      return Value::null();
    case ResolutionKind::Bool:
      return Value::boolean(r.bool_value);
    case ResolutionKind::Int:
      return Value::integer(r.int_value);
    case ResolutionKind::Float:
      return Value::floating(r.float_value);
    case ResolutionKind::BigInt:
      if (std::optional<std::string> digits = big_int_text(text)) return Value::big_int(std::move(*digits));
      return Value::string(std::string(text));
    case ResolutionKind::Merge:
      return Value::string("<<");
    case ResolutionKind::Str:
      break;
  }
  return Value::string(std::string(text));
}

namespace {

// The '#' keeps neighbouring numbers apart: children 1 and 12 give "#1#12", children 11 and 2 give
// "#11#2", where bare digits would give "112" for both.
void append_number(std::string& out, std::uint32_t number) {
  out += '#';
  out += std::to_string(number);
}

}  // namespace

std::uint32_t KeyIdentities::identity(const YamlNode& key) {
  if (key.as_alias()) {
    const YamlNode* definition = anchors_.definition_of(key);
    if (definition == nullptr) return intern("null");  // converts to None
    // Keyed by the definition's address, so the tree must not move or be freed while this object
    // is in use.
    if (auto known = definitions_.find(definition); known != definitions_.end()) return known->second;
    std::uint32_t number = identity(*definition);
    definitions_.emplace(definition, number);
    return number;
  }
  return intern(with_stack_guard([&] { return canonical_key_text(key); }));
}

std::string KeyIdentities::canonical_key_text(const YamlNode& key) {
  std::string text;
  if (const SequenceNode* sequence = key.as_sequence()) {
    text = "seq:[";
    for (const YamlNode& item : sequence->items) append_number(text, identity(item));
    text += ']';
  } else if (const MappingNode* mapping = key.as_mapping()) {
    // A mapping key becomes the tuple of its (key, value) pairs.
    text = "seq:[";
    for (const NodePair& pair : mapping->pairs) {
      std::string pair_text = "seq:[";
      append_number(pair_text, identity(pair.key));
      append_number(pair_text, identity(pair.value));
      pair_text += ']';
      // With a numbered 0 and b numbered 1, {a: b} first interns its pair as "seq:[#0#1]", number
      // 2, and then reads "seq:[#2]", the very text of [[a, b]]. Pairs keep their written order,
      // so reordering them gives another number.
      append_number(text, intern(std::move(pair_text)));
    }
    text += ']';
  } else {
    text = scalar_text(key);
  }
  return text;
}

std::string KeyIdentities::scalar_text(const YamlNode& key) const {
  if (const ScalarNode* scalar = key.as_scalar()) {
    return duplicate_key_text(key_scalar_value(mode_, scalar->text, scalar->style, key.tag()));
  }
  return duplicate_key_text(key_scalar_value(mode_, {}, ScalarStyle::Plain, key.tag()));  // an empty node
}

std::uint32_t KeyIdentities::intern(std::string text) {
  // The size is read before the insertion, so the first text gets 0 and numbers run without gaps;
  // a text already present keeps its old number.
  auto [entry, added] = numbers_.try_emplace(std::move(text), static_cast<std::uint32_t>(numbers_.size()));
  return entry->second;
}

}  // namespace quendrile
