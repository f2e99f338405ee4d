/*
 * Copies, measures and releases document trees, and keeps the optional parts of a node in
 * separately allocated objects. Reading a part that was never set yields a shared empty constant,
 * while the edit functions allocate it on first use. Cloning, release and the search for a tree's
 * end walk it with work lists on the heap instead of recursion, so deep nesting does not use up
 * the call stack. Cloning copies a node's own fields first and fills its child slots afterwards.
 */
#include "roundtrip/tree/ast.hpp"

#include <algorithm>

#include "core/code_points.hpp"

namespace quendrile {
namespace {

// Handed out by reference when a Comments holds no texts, so its getters need no allocation; it
// has to stay const because all of those objects share it.
const CommentTexts& no_texts() {
  static const CommentTexts empty;
  return empty;
}

const CommentLines& no_lines() {
  static const CommentLines empty;
  return empty;
}

// An empty collection counts as childless, so callers can treat it as a leaf.
bool has_children(const YamlNode& node) noexcept {
  if (const auto* seq = node.as_sequence()) return !seq->items.empty();
  if (const auto* map = node.as_mapping()) return !map->pairs.empty();
  return false;
}

// The child lists still to be released. Whole lists move onto it (a few
// words each), never the nodes themselves, and a list is released only
// after the lists below its nodes were taken out, so every node destroyed
// is a leaf by then.
struct ReleaseWork {
  std::vector<NodeList<YamlNode>> item_lists;
  std::vector<NodeList<NodePair>> pair_lists;

  void take_children(YamlNode& node) {
    if (auto* seq = node.as_sequence(); seq && !seq->items.empty()) {
      item_lists.push_back(std::move(seq->items));
    } else if (auto* map = node.as_mapping(); map && !map->pairs.empty()) {
      pair_lists.push_back(std::move(map->pairs));
    }
  }

  void release_all() {
    while (!item_lists.empty() || !pair_lists.empty()) {
      if (!item_lists.empty()) {
        // The list is moved out and popped before its nodes are visited, since take_children may
        // push onto the same vector and reallocate it, which would invalidate a reference to
        // back().
        NodeList<YamlNode> items = std::move(item_lists.back());
        item_lists.pop_back();
        for (YamlNode& item : items) take_children(item);
      } else {
        NodeList<NodePair> pairs = std::move(pair_lists.back());
        pair_lists.pop_back();
        for (NodePair& pair : pairs) {
          take_children(pair.key);
          take_children(pair.value);
        }
      }
    }
  }
};

// Every field but the children; collections get their child slots sized to
// the source, ready to be filled.
YamlNode copy_shell(const YamlNode& src) {
  // The default constructor makes a null node, so a source of none of the four kinds below needs
  // no branch. A field added to YamlNode must be copied here too, or clones lose it.
  YamlNode dst;
  if (const auto* seq = src.as_sequence()) {
    dst.kind.emplace<SequenceNode>().items.resize(seq->items.size());
  } else if (const auto* map = src.as_mapping()) {
    dst.kind.emplace<MappingNode>().pairs.resize(map->pairs.size());
  } else if (const auto* scalar = src.as_scalar()) {
    dst.kind = *scalar;
  } else if (const auto* alias = src.as_alias()) {
    dst.kind = *alias;
  }
  dst.span = src.span;
  dst.end_offset = src.end_offset;
  dst.end_line = src.end_line;
  dst.end_column = src.end_column;
  dst.source_start = src.source_start;
  dst.source_end = src.source_end;
  dst.comments = clone_comments(src.comments);
  dst.style = src.style;
  if (src.has_properties()) {
    const NodeProperties& from = src.properties();
    NodeProperties& to = dst.edit_properties();
    to.anchor = from.anchor;
    to.tag = from.tag;
    // The copy owns an IncludeSource of its own, so releasing either tree leaves the other's in
    // place.
    if (from.source) to.source = std::make_unique<IncludeSource>(*from.source);
    to.directives = from.directives;
  }
  dst.explicit_start = src.explicit_start;
  dst.leading_bom = src.leading_bom;
  dst.synthetic = src.synthetic;
  dst.explicit_key = src.explicit_key;
  return dst;
}

}  // namespace

CommentTexts::CommentTexts(const CommentTexts& other) : inline_comment(other.inline_comment), raw(other.raw) {
  // The wide layout numbers live in CommentLines, so this copy carries them along with the head
  // and foot comments.
  if (other.lines_) lines_ = std::make_unique<CommentLines>(*other.lines_);
}

const std::vector<HeadComment>& CommentTexts::head() const { return (lines_ ? *lines_ : no_lines()).head; }
const std::vector<std::string>& CommentTexts::foot() const { return (lines_ ? *lines_ : no_lines()).foot; }

std::uint32_t CommentTexts::wide_number(LayoutNumber which) const {
  return (lines_ ? *lines_ : no_lines()).wide_numbers[std::to_underlying(which)];
}

CommentLines& CommentTexts::edit_lines() {
  if (!lines_) lines_ = std::make_unique<CommentLines>();
  return *lines_;
}

const std::vector<HeadComment>& Comments::head() const { return (texts ? *texts : no_texts()).head(); }
const std::optional<CompactText>& Comments::inline_comment() const {
  return (texts ? *texts : no_texts()).inline_comment;
}
const std::optional<CompactText>& Comments::raw() const { return (texts ? *texts : no_texts()).raw; }
const std::vector<std::string>& Comments::foot() const { return (texts ? *texts : no_texts()).foot(); }

CommentTexts& Comments::edit_texts() {
  if (!texts) texts = std::make_unique<CommentTexts>();
  return *texts;
}

// The number is stored before the slot takes the marker, so if an allocation throws, numbers_
// still holds its earlier value.
void Comments::set_wide_number(LayoutNumber which, std::uint32_t n) {
  edit_texts().set_wide_number(which, n);
  numbers_[std::to_underlying(which)] = kWideLayoutNumber;
}

// The fields are copied by hand because texts has a single owner, so a field added to Comments has
// to be added here too.
Comments clone_comments(const Comments& comments) {
  Comments copy;
  if (comments.texts) copy.texts = std::make_unique<CommentTexts>(*comments.texts);
  copy.set_blank_before(comments.blank_before());
  copy.set_inline_spaces(comments.inline_spaces());
  copy.set_value_pad(comments.value_pad());
  copy.inline_before_value = comments.inline_before_value;
  copy.compact = comments.compact;
  copy.modified = comments.modified;
  copy.entries_removed = comments.entries_removed;
  copy.comments_edited = comments.comments_edited;
  copy.inline_set = comments.inline_set;
  return copy;
}

// With constinit the build fails unless this is constant-initialized, so it is ready before any
// dynamic initializer runs.
constinit const NodeProperties YamlNode::no_properties_;

NodeProperties& YamlNode::edit_properties() {
  if (!properties_) properties_ = std::make_unique<NodeProperties>();
  return *properties_;
}

// Passing nullopt clears the anchor of existing properties but does not allocate properties just
// to hold nothing; set_tag works the same way.
void YamlNode::set_anchor(std::optional<std::string> anchor) {
  if (anchor || properties_) edit_properties().anchor = std::move(anchor);
}

void YamlNode::set_tag(std::optional<std::string> tag) {
  if (tag || properties_) edit_properties().tag = std::move(tag);
}

YamlNode::YamlNode() noexcept : kind(std::in_place_type<NullNode>) {}
YamlNode::YamlNode(NodeKind k) noexcept : kind(std::move(k)) {}
YamlNode::YamlNode(YamlNode&&) noexcept = default;
YamlNode& YamlNode::operator=(YamlNode&&) noexcept = default;

void YamlNode::release_children() noexcept {
  if (!has_children(*this)) return;
  ReleaseWork work;
  work.take_children(*this);
  work.release_all();
}

// The source range has zero length: a span at offset 40 gives [40, 40).
YamlNode empty_node_at(const Span& span) {
  YamlNode node;
  node.span = span;
  node.end_offset = span.offset;
  node.end_line = span.line;
  node.end_column = span.column;
  node.source_start = span.offset;
  node.source_end = span.offset;
  return node;
}

YamlNode clone_yaml_node(const YamlNode& node) {
  YamlNode root = copy_shell(node);
  // Each entry is a source node whose shell is already in place at `dst`;
  // child slots are sized before their addresses are taken, so they stay put.
  std::vector<std::pair<const YamlNode*, YamlNode*>> work{{&node, &root}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    if (const auto* seq = src->as_sequence()) {
      auto& items = dst->as_sequence()->items;
      for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = copy_shell(seq->items[i]);
        // Testing the copy is enough because copy_shell gave it as many slots as its source; an
        // empty collection is already complete and is not queued.
        if (has_children(items[i])) work.emplace_back(&seq->items[i], &items[i]);
      }
    } else if (const auto* map = src->as_mapping()) {
      auto& pairs = dst->as_mapping()->pairs;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        pairs[i].key = copy_shell(map->pairs[i].key);
        pairs[i].value = copy_shell(map->pairs[i].value);
        if (has_children(pairs[i].key)) work.emplace_back(&map->pairs[i].key, &pairs[i].key);
        if (has_children(pairs[i].value)) work.emplace_back(&map->pairs[i].value, &pairs[i].value);
      }
    }
  }
  return root;
}

std::vector<YamlNode> clone_node_list(const std::vector<YamlNode>& nodes) {
  std::vector<YamlNode> copies;
  copies.reserve(nodes.size());
  for (const YamlNode& node : nodes) copies.push_back(clone_yaml_node(node));
  return copies;
}

LineColumn scalar_content_end(const ScalarNode& scalar, Span start) {
  const std::string_view text = scalar.text;
  const std::size_t last_break = text.rfind('\n');
  if (last_break == std::string_view::npos) {
    return {start.line, start.column + count_code_points(text)};
  }
  const auto breaks = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
  return {start.line + breaks, count_code_points(text.substr(last_break + 1))};
}

LineColumn content_end(const YamlNode& node) {
  // The end of a non-empty collection is the greatest end among the leaves
  // below it (scalars, aliases, empty nodes and empty collections).
  LineColumn end{node.span.line, node.span.column};
  std::vector<const YamlNode*> work{&node};
  bool first = true;
  while (!work.empty()) {
    const YamlNode* next = work.back();
    work.pop_back();
    if (const auto* seq = next->as_sequence(); seq && !seq->items.empty()) {
      for (const YamlNode& item : seq->items) work.push_back(&item);
      continue;
    }
    if (const auto* map = next->as_mapping(); map && !map->pairs.empty()) {
      for (const NodePair& pair : map->pairs) {
        work.push_back(&pair.key);
        work.push_back(&pair.value);
      }
      continue;
    }
    // Only a scalar has its end computed from its text; an alias, a null or an empty collection
    // counts at the start of its span.
    LineColumn leaf_end{next->span.line, next->span.column};
    if (const auto* scalar = next->as_scalar()) leaf_end = scalar_content_end(*scalar, next->span);
    // The first leaf replaces the initial value, so a non-empty collection's own start never
    // competes with its leaves.
    end = first ? leaf_end : std::max(end, leaf_end);
    first = false;
  }
  return end;
}

}  // namespace quendrile
