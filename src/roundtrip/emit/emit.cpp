#include "roundtrip/emit/emit.hpp"

#include "core/stack_guard.hpp"
#include "encode/scalar_writers.hpp"
#include "roundtrip/emit/emit_shapes.hpp"

// Documents, flow collections, properties and the comment primitives of the
// NodeEmitter. Scalars are in emit_scalar.cpp, block collections in
// emit_block.cpp; docs/emitter.md names the rules cited here.
namespace quendrile {
namespace {

using emit_shapes::is_non_empty_block;
using emit_shapes::kMaxImplicitKeyBytes;

}  // namespace

NodeEmitter::NodeEmitter(const EmitterSettings& settings, bool release_written)
    : settings_(settings), release_written_(release_written) {
  out_.reserve(256);
}

void NodeEmitter::release_written(const YamlNode& collection) {
  if (!release_written_) return;
  // The emitter was handed the tree (emit_owned_document): its nodes are
  // not const, only seen through the const interface shared with documents.
  auto& node = const_cast<YamlNode&>(collection);
  if (auto* seq = node.as_sequence())
    seq->items.clear();
  else if (auto* map = node.as_mapping())
    map->pairs.clear();
}

void NodeEmitter::line_feed_unless_at_line_start() {
  if (out_.empty() || out_.back() != '\n') {
    if (blank_tail_at_ == out_.size()) out_ += blank_tail_;
    out_.push_back('\n');
  }
}

void NodeEmitter::emit_document(const YamlNode& root, std::uint32_t column) {
  for (const std::string& directive : root.directives()) {
    out_.push_back('%');
    out_ += directive;
    out_.push_back('\n');
  }
  // Directives need the marker after them, whatever the flag says.
  if (root.explicit_start || !root.directives().empty()) out_ += "---\n";
  emit_head_comments(root, column);
  emit_root_content(root, column);
  emit_foot_comments(root, column);
}

void NodeEmitter::emit_root_content(const YamlNode& root, std::uint32_t column) {
  if (root.source()) {
    emit_directive_line(root);
    out_.push_back('\n');
  } else {
    const bool shift = root.synthetic && root.tag().has_value();
    const bool has_properties = root.tag() || root.anchor();
    if (is_non_empty_block(root)) {
      // Rule root-inline: a block collection's own comment goes on its
      // properties line, or on a line of its own above it.
      if (has_properties) {
        out_.append(column, ' ');
        emit_properties_line(root);
      } else if (const auto& text = root.comments.inline_comment()) {
        emit_comment_line(*text, column);
      }
      if (root.as_mapping() != nullptr)
        emit_block_mapping(root, column + (shift ? step() : 0), false);
      else
        emit_block_sequence(root, column + (shift && !settings_.indentless_sequences ? step() : 0), false);
    } else if (root.is_null() && root.synthetic && root.tag() && !root.anchor() && !root.comments.inline_comment() &&
               settings_.null_style == encode::NullStyle::Default) {
      emit_properties_line(root);
    } else {
      emit_properties(root);
      emit_node(root, step(), BlockParent{0, root.synthetic ? std::optional<std::int64_t>() : 0, true});
      emit_inline_comment(root.comments);
      line_feed_unless_at_line_start();
    }
  }
}

std::string NodeEmitter::finish() {
  if (settings_.explicit_end) out_ += "...\n";
  // Rule raw-final-break: a raw block scalar that ended the source without
  // a line break ends the text without one again.
  if (trim_at_ && out_.size() == *trim_at_ + 1 && out_.back() == '\n') out_.pop_back();
  return std::move(out_);
}

void NodeEmitter::emit_node(const YamlNode& node, std::uint32_t b, BlockParent parent) {
  // Rule directive-boundary: a node a directive produced is written as the
  // directive wherever it stands, so an expanded secret never reaches the
  // text.
  if (node.source()) {
    emit_include_directive(node);
    return;
  }
  if (emit_loaded_node(node)) return;
  switch (node.type()) {
    case NodeType::Alias:
      out_.push_back('*');
      out_ += node.as_alias()->name;
      return;
    case NodeType::Null:
      // Rule tagged-empty: a loaded empty node with a tag stays empty, since
      // "null" under a tag such as !!str would read as that word.
      if (node.tag() && !node.synthetic) return;
      out_ += node.synthetic && settings_.null_style == encode::NullStyle::Tilde ? "~" : "null";
      return;
    case NodeType::Scalar:
      emit_scalar(node, b, parent);
      return;
    case NodeType::Sequence:
    case NodeType::Mapping:
      emit_flow_collection(node, b);
      return;
  }
}

void NodeEmitter::emit_flow_collection(const YamlNode& node, std::uint32_t b) {
  const auto* sequence = node.as_sequence();
  const auto* mapping = node.as_mapping();
  const char open = sequence ? '[' : '{';
  const char close = sequence ? ']' : '}';
  const std::size_t count = sequence ? sequence->items.size() : mapping->pairs.size();
  std::size_t content_end = out_.size();
  out_.push_back(open);
  ++flow_depth_;
  if (!emit_shapes::has_commented_children(node)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) emit_flow_separator(b);
      with_stack_guard([&] {
        if (sequence)
          emit_flow_child(sequence->items[i], b);
        else
          emit_flow_pair(mapping->pairs[i], b);
      });
      content_end = out_.size() - columns_after_flow_content();
    }
    --flow_depth_;
    out_.push_back(close);
    flow_content_end_ = content_end;
    flow_end_ = out_.size();
    release_written(node);
    return;
  }

  // One child per line, so that each comment has a line to stand on. Foot
  // comments of children follow their line (rule flow-foot).
  const std::uint32_t b2 = b + step();
  out_.push_back('\n');
  for (std::size_t i = 0; i < count; ++i) {
    const YamlNode& first = sequence ? sequence->items[i] : mapping->pairs[i].key;
    const YamlNode& last = sequence ? sequence->items[i] : mapping->pairs[i].value;
    emit_head_comments(first, b2);
    if (!sequence) emit_head_comments(last, b2);
    out_.append(b2, ' ');
    with_stack_guard([&] {
      if (sequence) {
        emit_flow_child(sequence->items[i], b2);
      } else if (emit_shapes::has_inline(first.comments)) {
        // Rule key-inline: the key's comment ends the "?" line, the value
        // follows on the next.
        out_ += "? ";
        emit_key(first, b2, {});
        emit_inline_comment(first.comments);
        out_.push_back('\n');
        out_.append(b2, ' ');
        out_ += ": ";
        emit_flow_child(last, b2);
      } else {
        emit_flow_pair(mapping->pairs[i], b2);
      }
    });
    // Rule separator-spacing: the comma, and the closing brackets after the
    // entry's content, count into the comment's spacing.
    const std::uint32_t after_content = columns_after_flow_content();
    const bool separated = i + 1 < count;
    if (separated) out_.push_back(',');
    emit_inline_comment(emit_shapes::has_inline(last.comments) || sequence ? last.comments : first.comments,
                        after_content + (separated ? 1 : 0));
    out_.push_back('\n');
    if (!sequence) emit_foot_comments(first, b2);
    emit_foot_comments(last, b2);
  }
  --flow_depth_;
  out_.append(b, ' ');
  out_.push_back(close);
  release_written(node);
}

void NodeEmitter::emit_flow_child(const YamlNode& child, std::uint32_t b) {
  emit_properties(child);
  emit_node(child, b);
}

void NodeEmitter::emit_key(const YamlNode& key, std::uint32_t b, BlockParent parent) {
  const bool outer = in_key_;
  in_key_ = true;
  emit_properties(key);
  emit_node(key, b, parent);
  in_key_ = outer;
}

void NodeEmitter::emit_flow_pair(const NodePair& pair, std::uint32_t b) {
  const std::size_t key_start = out_.size();
  emit_key(pair.key, b, {});
  if (out_.size() - key_start > kMaxImplicitKeyBytes) out_.insert(key_start, "? ");
  if (pair.key.type() == NodeType::Alias) out_.push_back(' ');
  out_ += ": ";
  emit_flow_child(pair.value, b);
}

void NodeEmitter::emit_flow_separator(std::uint32_t continuation) {
  out_.push_back(',');
  if (settings_.width == 0 || in_key_ || encode::current_column(out_) < settings_.width) {
    out_.push_back(' ');
    return;
  }
  out_.push_back('\n');
  out_.append(std::max<std::uint32_t>(continuation, 1), ' ');
}

void NodeEmitter::emit_properties(const YamlNode& node) {
  if (node.source()) return;  // the directive stands for the whole node
  if (node.tag()) {
    out_ += *node.tag();
    out_.push_back(' ');
  }
  if (node.anchor()) {
    out_.push_back('&');
    out_ += *node.anchor();
    out_.push_back(' ');
  }
}

void NodeEmitter::emit_properties_line(const YamlNode& node) {
  if (!node.tag() && !node.anchor()) return;
  if (node.tag()) out_ += *node.tag();
  if (node.tag() && node.anchor()) out_.push_back(' ');
  if (node.anchor()) {
    out_.push_back('&');
    out_ += *node.anchor();
  }
  emit_inline_comment(node.comments);
  out_.push_back('\n');
}

void NodeEmitter::emit_trailing_properties(const YamlNode& node) {
  if (node.source()) return;
  if (node.tag()) {
    out_.push_back(' ');
    out_ += *node.tag();
  }
  if (node.anchor()) {
    out_ += " &";
    out_ += *node.anchor();
  }
}

void NodeEmitter::emit_directive_line(const YamlNode& node) {
  emit_include_directive(node);
  // The comment an included root brought stays in its file; here the line
  // keeps the comment loaded on it unless another was set.
  const IncludeSource& directive = *node.source();
  const std::optional<CompactText>& own = node.comments.inline_comment();
  if (own && directive.content_comment != std::string_view(*own)) {
    emit_inline_comment(node.comments);
  } else if (const std::optional<std::string_view> loaded = loaded_directive_comment(directive)) {
    out_ += *loaded;
  }
}

void NodeEmitter::emit_include_directive(const YamlNode& node) {
  if (node.anchor()) {
    out_.push_back('&');
    out_ += *node.anchor();
    out_.push_back(' ');
  }
  out_ += node.source()->tag;
  out_.push_back(' ');
  out_ += node.source()->target;
}

void append_comment_line(std::string& out, std::string_view text, std::uint32_t column, bool join_leading_hash) {
  out.append(column, ' ');
  out.push_back('#');
  // A text that begins with "#" reads back from "##" as from "# #".
  if (!text.empty() && !(join_leading_hash && text.front() == '#')) out.push_back(' ');
  out += text;
  out.push_back('\n');
}

void NodeEmitter::emit_comment_line(std::string_view text, std::uint32_t column) {
  // Round-trip documents write "## x" as their sources do; dumps keep "# # x".
  append_comment_line(out_, text, column, settings_.source.has_value());
}

void NodeEmitter::emit_head_comments(const YamlNode& node, std::uint32_t column) {
  if (!node.comments.has_texts() || emit_loaded_head(node, column, false)) return;
  for (const HeadComment& head : node.comments.head()) emit_comment_line(head.text, column);
}

void NodeEmitter::emit_foot_comments(const YamlNode& node, std::uint32_t column) {
  if (!node.comments.has_texts() || emit_loaded_foot(node, column)) return;
  for (const std::string& foot : node.comments.foot()) emit_comment_line(foot, column);
}

void NodeEmitter::emit_inline_comment(const Comments& comments, std::uint32_t after_content) {
  if (!comments.has_texts()) return;
  const auto& text = comments.inline_comment();
  if (!text || last_inline_ == &comments) return;
  if (loaded_tail_owner_ == &comments) {
    // Rule loaded-text: the space and the comment as the source has them.
    out_ += loaded_tail_;
    last_inline_ = &comments;
    return;
  }
  // At the start of a line (after a raw block scalar) the comment takes
  // column 0, where no block scalar body can claim it.
  if (!out_.empty() && out_.back() != '\n') {
    // Rule separator-spacing: so do the closing brackets of a flow
    // collection that ends there (both brackets of an empty one).
    after_content += columns_after_flow_content();
    const std::uint32_t spaces = comments.inline_spaces();
    out_.append(spaces > after_content ? std::max<std::uint32_t>(spaces - after_content, 1) : 1, ' ');
  }
  out_.push_back('#');
  if (!text->empty()) {
    out_.push_back(' ');
    out_ += *text;
  }
  last_inline_ = &comments;
}

namespace {
std::string write_document(const YamlNode& root, const EmitterSettings& settings, bool release_written) {
  NodeEmitter emitter(settings, release_written);
  if (root.leading_bom) emitter.output() += "\xEF\xBB\xBF";
  emitter.emit_document(root);
  return emitter.finish();
}
}  // namespace

std::string emit_document_text(const YamlNode& root, const EmitterSettings& settings) {
  return write_document(root, settings, false);
}

std::string emit_owned_document(YamlNode root, const EmitterSettings& settings) {
  return write_document(root, settings, true);
}

std::string render_node(const YamlNode& root, encode::NullStyle null_style, std::optional<SourceText> source) {
  EmitterSettings settings;
  settings.null_style = null_style;
  settings.source = source;
  return emit_document_text(root, settings);
}

std::string render_include_content(const YamlNode& node) {
  YamlNode content = clone_yaml_node(node);
  NodeProperties& properties = content.edit_properties();
  properties.anchor = value_source(*properties.source).content_anchor;
  properties.source.reset();
  return render_node(content, encode::NullStyle::Keyword);
}

}  // namespace quendrile
