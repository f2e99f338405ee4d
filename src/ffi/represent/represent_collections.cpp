/*
 * Builds sequence and mapping nodes in place, from the callable's descriptors or from the members
 * of a plain container. represented_to_node picks the branch by descriptor type;
 * represent_sequence and represent_mapping then call represent_object for their children, so the
 * recursion passes through here at each nested collection. Descriptor comments are attached after
 * the node is complete, since their check looks at its final style and children. An error travels
 * up through the results and leaves the node half built.
 */
#include <algorithm>

#include "encode/dump_tag.hpp"
#include "ffi/represent/represent.hpp"
#include "ffi/represent/represent_sort.hpp"
#include "ffi/types/collection.hpp"
#include "ffi/types/scalar.hpp"

// The represent road's collections: the callable's descriptors, sequences
// and mappings (also of dicts, lists, sets and dataclasses), their flow
// choice, key order, tags and comments.
namespace quendrile::ffi {
namespace {

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// Flow when inside a flow collection; else as the descriptor says; else for
// keys and under OPT_FLOW_STYLE.
bool is_flow(const RepresentState& state, std::optional<bool> flow, bool in_flow, bool in_key) {
  // A flow collection cannot hold a block one, so the surroundings win even over a descriptor that
  // asks for block.
  if (in_flow) return true;
  if (flow) return *flow;
  return in_key || state.flow_style;
}

// Comment lines of a descriptor block: a final line feed ends the last line
// rather than starting an empty one, and the empty text has no line.
std::vector<std::string> comment_block_lines(std::string_view text) {
  // For example, "a\r\n\nb\n" gives the three lines "a", "" and "b": the carriage return is cut
  // off, the empty middle line is kept, and after the last line feed start equals the size, which
  // ends the loop.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// The key's own head comment is allowed, as it can stand above the key; the nodes below the key
// must carry no comment at all. The search keeps its own list of open nodes, so a deeply nested
// key uses no call stack.
PyResult<void> check_key_comments(const YamlNode& key) {
  if (key.comments.inline_comment() || !key.comments.foot().empty())
    return value_error("a mapping key cannot carry an inline comment or comment_after");
  std::vector<const YamlNode*> below;
  const auto push_children = [&](const YamlNode& node) {
    if (const auto* seq = node.as_sequence()) {
      for (const YamlNode& item : seq->items) below.push_back(&item);
    } else if (const auto* map = node.as_mapping()) {
      for (const NodePair& pair : map->pairs) {
        below.push_back(&pair.key);
        below.push_back(&pair.value);
      }
    }
  };
  // Only the children are pushed, so the key's head comment does not meet the stricter test in the
  // loop.
  push_children(key);
  while (!below.empty()) {
    const YamlNode& node = *below.back();
    below.pop_back();
    const Comments& c = node.comments;
    if (!c.head().empty() || c.inline_comment() || !c.foot().empty())
      return value_error("a comment inside a mapping key is not supported, since the key must stay on one line");
    push_children(node);
  }
  return {};
}

// Every pair is checked before anything is represented.
PyResult<ObjectPairs> descriptor_pairs(PyObject* collection) {
  PyResult<std::vector<Ref>> items = iterated_items(collection);
  if (!items) return std::unexpected(std::move(items.error()));
  ObjectPairs pairs;
  pairs.reserve(items->size());
  for (Ref& item : *items) {
    if (!PyTuple_Check(item.get())) return value_error("a QuendrileMapping pair must be a (key, value) tuple");
    if (PyTuple_GET_SIZE(item.get()) != 2)
      return value_error("a QuendrileMapping pair must be a (key, value) tuple of exactly two items");
    // Key and value get references of their own, because the tuple may be released as soon as
    // items goes away.
    pairs.emplace_back(Ref::borrow(PyTuple_GET_ITEM(item.get(), 0)), Ref::borrow(PyTuple_GET_ITEM(item.get(), 1)));
  }
  return pairs;
}

// The node is built while the arguments are evaluated, so out already has its style and children
// here. After a failed build no comment is attached. Depth 0 is the document root; a value behind
// a tag or a delegate comes one level deeper and does not count as root.
PyResult<void> with_descriptor_comments(PyResult<void> done, const CollectionDescriptor& descriptor,
                                        std::uint32_t depth, YamlNode& out) {
  if (!done) return done;
  const DescriptorComments& c = descriptor.comments;
  return attach_descriptor_comments(out, c.comment_before, c.comment, c.comment_after, depth == 0);
}

// Compares the original Python keys, before this mapping's keys are represented, so a key the
// callable rewrites keeps the place of its original. Equal keys stay in input order.
void sort_pairs(ObjectPairs& pairs) {
  struct Entry {
    PythonSortKey key;
    std::pair<Ref, Ref> pair;
  };
  std::vector<Entry> entries;
  entries.reserve(pairs.size());
  // The sort key is computed once per pair rather than at each comparison. Within the braces it is
  // made first, while pairs[i] still holds its references; the pair is moved out after that.
  for (std::size_t i = 0; i < pairs.size(); ++i)
    entries.push_back({python_sort_key(pairs[i].first.get(), static_cast<std::uint32_t>(i)), std::move(pairs[i])});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return python_key_less(a.key, b.key); });
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = std::move(entries[i].pair);
}

}  // namespace

// The caller handles None before this point. The descriptors are reached through result, so the
// caller must keep it alive until the comments are attached, which happens after the children have
// run their callbacks.
PyResult<void> represented_to_node(RepresentState& state, PyObject* result, std::uint32_t depth, bool in_flow,
                                   bool in_key, YamlNode& out) {
  if (scalar_descriptor(result) != nullptr)
    return scalar_descriptor_to_node(state, result, depth, in_flow, in_key, out);
  if (const CollectionDescriptor* descriptor = sequence_descriptor(result)) {
    PyResult<std::vector<Ref>> items = iterated_items(descriptor->collection);
    if (!items) return std::unexpected(std::move(items.error()));
    return with_descriptor_comments(represent_sequence(state, std::move(*items), depth, descriptor->tag,
                                                       descriptor->flow, in_flow, in_key, out),
                                    *descriptor, depth, out);
  }
  if (const CollectionDescriptor* descriptor = mapping_descriptor(result)) {
    PyResult<ObjectPairs> pairs = descriptor_pairs(descriptor->collection);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    return with_descriptor_comments(represent_mapping(state, std::move(*pairs), depth, descriptor->tag,
                                                      descriptor->flow, in_flow, in_key, out),
                                    *descriptor, depth, out);
  }
  PyErr_SetString(PyExc_TypeError,
                  "a represent callback must return a quendrile.QuendrileScalar, quendrile.QuendrileSequence, "
                  "quendrile.QuendrileMapping, or None");
  return python_error();
}

PyResult<void> represent_sequence(RepresentState& state, std::vector<Ref> items, std::uint32_t depth,
                                  std::optional<std::string> tag, std::optional<bool> flow, bool in_flow, bool in_key,
                                  YamlNode& out) {
  // The tag is checked first, so a bad one fails before the callable is asked about any item.
  PyResult<std::optional<std::string>> checked_tag = normalize_dump_tag(std::move(tag));
  if (!checked_tag) return std::unexpected(std::move(checked_tag.error()));
  const bool flow_style = is_flow(state, flow, in_flow, in_key);
  // All children in one block, made before any is built: they keep their
  // addresses, and the list needs no allocation per child.
  NodeList<YamlNode>& nodes = out.kind.emplace<SequenceNode>().items;
  nodes.resize(items.size());
  auto node = nodes.begin();
  // The references in items keep the members alive even if a callback changes the original
  // container. Children inherit flow, so every collection nested in a flow list is flow as well.
  // An item is not itself a key, hence the false; inside a flow key, in_flow covers it.
  for (const Ref& item : items) {
    PyResult<void> done = represent_object(state, item.get(), depth + 1, flow_style, false, *node++);
    if (!done) return done;
  }
  out.style = flow_style ? CollectionStyle::Flow : CollectionStyle::Block;
  out.set_tag(std::move(*checked_tag));
  return {};
}

PyResult<void> represent_mapping(RepresentState& state, ObjectPairs pairs, std::uint32_t depth,
                                 std::optional<std::string> tag, std::optional<bool> flow, bool in_flow, bool in_key,
                                 YamlNode& out) {
  PyResult<std::optional<std::string>> checked_tag = normalize_dump_tag(std::move(tag));
  if (!checked_tag) return std::unexpected(std::move(checked_tag.error()));
  const bool flow_style = is_flow(state, flow, in_flow, in_key);
  // Sorting must come before the children are represented: the first occurrence of a shared object
  // gets the anchor and later ones become aliases, so this order has to be the document order.
  if (state.sort_keys) sort_pairs(pairs);
  NodeList<NodePair>& nodes = out.kind.emplace<MappingNode>().pairs;
  nodes.resize(pairs.size());  // one block, as for sequences
  auto node = nodes.begin();
  for (const auto& [key_object, value_object] : pairs) {
    NodePair& pair = *node++;
    if (PyResult<void> done = represent_object(state, key_object.get(), depth + 1, flow_style, true, pair.key); !done)
      return done;
    // A bad key stops here, before the callable is asked about the value.
    if (PyResult<void> checked = check_key_comments(pair.key); !checked) return checked;
    if (PyResult<void> done = represent_object(state, value_object.get(), depth + 1, flow_style, false, pair.value);
        !done)
      return done;
    // A comment given for a value is written above its key.
    if (!pair.value.comments.head().empty()) {
      // The value's lines go after the key's own: key head K and value head V give K, V. Clearing
      // the value's list keeps V from standing in both places. If this mapping is itself a key,
      // the outer check_key_comments then finds the moved lines and refuses them.
      std::vector<HeadComment>& value_head = pair.value.comments.edit_texts().edit_head();
      std::vector<HeadComment>& key_head = pair.key.comments.edit_texts().edit_head();
      std::move(value_head.begin(), value_head.end(), std::back_inserter(key_head));
      value_head.clear();
    }
  }
  out.style = flow_style ? CollectionStyle::Flow : CollectionStyle::Block;
  out.set_tag(std::move(*checked_tag));
  return {};
}

// For example, "tag:yaml.org,2002:str" becomes "!!str" before the check. Other tags reach
// dump_tag_form as given, and an absent tag stays absent.
PyResult<std::optional<std::string>> normalize_dump_tag(std::optional<std::string> tag) {
  if (!tag) return tag;
  if (tag->starts_with(kCoreTagPrefix)) tag->replace(0, kCoreTagPrefix.size(), "!!");
  auto written = encode::dump_tag_form(std::move(*tag));
  if (!written) return encode_error(std::move(written.error()));
  return std::move(*written);
}

PyResult<void> attach_descriptor_comments(YamlNode& node, const std::optional<std::string>& comment_before,
                                          const std::optional<std::string>& comment,
                                          const std::optional<std::string>& comment_after, bool is_root) {
  // An empty collection does not count even in Block style, as it has no member for a trailing
  // comment to follow.
  const bool block_collection = node.style == CollectionStyle::Block &&
                                ((node.as_sequence() && !node.as_sequence()->items.empty()) ||
                                 (node.as_mapping() && !node.as_mapping()->pairs.empty()));
  // Tested before any edit, so a refused comment_after leaves the node's comments as they were.
  if (comment_after && !is_root && !block_collection)
    return value_error("comment_after is only supported on a block mapping, a block sequence, or the document root");
  if (!comment_before && !comment && !comment_after) return {};
  CommentTexts& texts = node.comments.edit_texts();
  // An absent text leaves what the node has, while a present one replaces it; an empty
  // comment_before therefore removes the head lines.
  if (comment_before) {
    texts.edit_head().clear();
    for (std::string& line : comment_block_lines(*comment_before)) texts.edit_head().push_back(HeadComment{line});
  }
  if (comment) texts.inline_comment = *comment;
  if (comment_after) texts.edit_foot() = comment_block_lines(*comment_after);
  return {};
}

}  // namespace quendrile::ffi
