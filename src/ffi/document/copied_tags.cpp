#include "ffi/document/copied_tags.hpp"

#include "core/stack_guard.hpp"
#include "directives/merge_key_node.hpp"

namespace quendrile::ffi {
namespace {

// The handle a shorthand tag is read through ("!e!", "!!", "!"); none for a
// verbatim tag.
std::optional<std::string_view> handle_of_tag(std::string_view tag) {
  if (tag.starts_with("!<")) return std::nullopt;
  if (std::optional<std::string_view> named = split_tag_handle(tag)) return named;
  if (tag.starts_with("!!")) return tag.substr(0, 2);
  if (tag.starts_with('!')) return tag.substr(0, 1);
  return std::nullopt;
}

// The tag as the copy writes it: as written, or verbatim where the source
// document's own %TAG handle gives it its meaning.
std::string portable_tag(const std::string& tag, const TagHandles& handles) {
  if (handles.empty()) return tag;
  const std::optional<std::string_view> handle = handle_of_tag(tag);
  if (!handle || !handles.contains(*handle)) return tag;
  std::expected<std::string, LoadError> expanded = expand_tag(tag, handles, Span{});
  return expanded ? "!<" + *expanded + ">" : tag;
}

// Merges as the copy's reading (tags as written) or the document's (through
// its handles) takes it.
bool is_merge_key(const YamlNode& key, const TagHandles& handles) {
  if (is_merge_key_node(key)) return true;
  if (!key.tag() || handles.empty()) return false;
  std::expected<std::string, LoadError> expanded = expand_tag(*key.tag(), handles, Span{});
  return expanded && is_merge_key_node(key, *expanded);
}

// A word written plain that python_to_node quoted only so that it reads as
// a str (`2`, `true`) stays plain under its tag, which says what it means;
// only letters, digits and ". _ ~ +" are plain in a flow collection and in
// a block alike.
bool plain_under_tag(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '~' || c == '+';
    if (!word) return false;
  }
  return true;
}

void unquote_under_tag(const ScalarNode* source, ScalarNode* converted) {
  if (source && converted && source->style == ScalarStyle::Plain && converted->style != ScalarStyle::Plain &&
      converted->text == source->text && plain_under_tag(source->text)) {
    converted->style = ScalarStyle::Plain;
  }
}

// A mapping key reads as a tuple of (key, value) pairs, which converts as a
// sequence of pairs: made the mapping it mirrors again.
void restore_mapping_key(const MappingNode& source, YamlNode& converted) {
  SequenceNode* pairs = converted.as_sequence();
  if (pairs == nullptr || pairs->items.size() != source.pairs.size()) return;
  for (const YamlNode& pair : pairs->items) {
    const SequenceNode* two = pair.as_sequence();
    if (two == nullptr || two->items.size() != 2) return;
  }
  MappingNode mapping;
  mapping.pairs.reserve(pairs->items.size());
  for (YamlNode& pair : pairs->items) {
    SequenceNode& two = *pair.as_sequence();
    mapping.pairs.push_back(NodePair{std::move(two.items[0]), std::move(two.items[1])});
  }
  converted.kind = std::move(mapping);
}

class TagKeeper {
 public:
  TagKeeper(const AnchorIndex& anchors, const TagHandles& handles) : anchors_(anchors), handles_(handles) {}

  void keep(const YamlNode& source, YamlNode& converted) {
    with_stack_guard([&] { keep_here(source, converted); });
  }

 private:
  // Only collections go deeper: a leaf needs no guard.
  void keep_child(const YamlNode& source, YamlNode& converted) {
    if (source.as_scalar() || source.is_null()) {
      keep_here(source, converted);
    } else {
      keep(source, converted);
    }
  }

  void keep_here(const YamlNode& source, YamlNode& converted) {
    const YamlNode* node = &source;
    while (node && node->as_alias()) node = anchors_.definition_of(*node);
    if (node == nullptr) return;
    if (node->tag()) {
      unquote_under_tag(node->as_scalar(), converted.as_scalar());
      converted.set_tag(portable_tag(*node->tag(), handles_));
      // A None under a tag reads as the tag's empty text, as a loaded one
      // does: written empty.
      if (converted.is_null()) converted.synthetic = false;
    }
    if (const MappingNode* mapping = node->as_mapping()) {
      restore_mapping_key(*mapping, converted);
      MappingNode* pairs = converted.as_mapping();
      if (pairs == nullptr || !pairs_match(*mapping, *pairs, handles_)) return;
      for (std::size_t i = 0; i < mapping->pairs.size(); ++i) {
        keep_child(mapping->pairs[i].key, pairs->pairs[i].key);
        keep_child(mapping->pairs[i].value, pairs->pairs[i].value);
      }
    } else if (const SequenceNode* sequence = node->as_sequence()) {
      SequenceNode* items = converted.as_sequence();
      if (items == nullptr || items->items.size() != sequence->items.size()) return;
      for (std::size_t i = 0; i < sequence->items.size(); ++i) keep_child(sequence->items[i], items->items[i]);
    }
  }

  const AnchorIndex& anchors_;
  const TagHandles& handles_;
};

}  // namespace

bool pairs_match(const MappingNode& source, const MappingNode& converted, const TagHandles& handles) {
  if (source.pairs.size() != converted.pairs.size()) return false;
  for (const NodePair& pair : source.pairs) {
    if (is_merge_key(pair.key, handles)) return false;
  }
  return true;
}

void keep_copied_tags(const YamlNode& source, YamlNode& converted, const AnchorIndex& anchors,
                      const TagHandles& handles) {
  TagKeeper(anchors, handles).keep(source, converted);
}

}  // namespace quendrile::ffi
