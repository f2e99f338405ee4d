// The printed form of syntax trees: a record as its type name and
// "{ field: value, ... }", variants as Name(values), optionals as None or
// Some(value), texts quoted and escaped, lists in brackets.

#include <string_view>
#include <variant>

#include "core/escaped_text.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {
namespace {

// The names are string literals, so the returned view stays valid after the call.
std::string_view style_name(ScalarStyle style) {
  switch (style) {
    case ScalarStyle::Plain: return "Plain";
    case ScalarStyle::SingleQuoted: return "SingleQuoted";
    case ScalarStyle::DoubleQuoted: return "DoubleQuoted";
    case ScalarStyle::Literal: return "Literal";
    case ScalarStyle::Folded: return "Folded";
  }
  // Reached only when the value matches none of the named styles; the scalar then prints with
  // nothing after the comma.
  return "";
}

void append_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

// A template because anchors and tags are std::string while inline comments and raw texts are
// CompactText. A present but empty text prints as Some of an empty literal, so it stays distinct
// from None.
template <class Text>
void append_optional_text(std::string& out, const std::optional<Text>& text) {
  if (!text) {
    out += "None";
    return;
  }
  out += "Some(";
  append_escaped_literal(out, *text);
  out += ')';
}

void append_span(std::string& out, const Span& span) {
  out += "Span { file_id: " + std::to_string(span.file_id);
  out += ", line: " + std::to_string(span.line);
  out += ", column: " + std::to_string(span.column);
  out += ", offset: " + std::to_string(span.offset);
  out += " }";
}

// Numbers go through the accessors, so one too large for its 16-bit field, such as 70000 blank
// lines, is read from the comment lines block and printed in full. Of the change flags only
// `modified` is printed: nodes differing only in `entries_removed`, `comments_edited`,
// `inline_set` or a head comment's `from_root_line` print alike.
void append_comments(std::string& out, const Comments& c) {
  out += "Comments { blank_before: " + std::to_string(c.blank_before());
  out += ", head: [";
  bool first = true;
  for (const HeadComment& head : c.head()) {
    if (!first) out += ", ";
    first = false;
    out += "HeadComment { text: ";
    append_escaped_literal(out, head.text);
    out += ", below_introducer: ";
    append_bool(out, head.below_introducer);
    out += " }";
  }
  out += "], inline: ";
  append_optional_text(out, c.inline_comment());
  out += ", inline_spaces: " + std::to_string(c.inline_spaces());
  out += ", inline_before_value: ";
  append_bool(out, c.inline_before_value);
  out += ", value_pad: " + std::to_string(c.value_pad());
  out += ", compact: ";
  append_bool(out, c.compact);
  out += ", raw: ";
  append_optional_text(out, c.raw());
  out += ", foot: [";
  first = true;
  for (const std::string& foot : c.foot()) {
    if (!first) out += ", ";
    first = false;
    append_escaped_literal(out, foot);
  }
  out += "], modified: ";
  append_bool(out, c.modified);
  out += " }";
}

// Prints the outermost directive alone: `nested`, the content anchor and comment, and the
// directive's own range do not appear.
void append_source(std::string& out, const IncludeSource* source) {
  if (!source) {
    out += "None";
    return;
  }
  out += "Some(IncludeSource { tag: ";
  append_escaped_literal(out, source->tag);
  out += ", target: ";
  append_escaped_literal(out, source->target);
  out += ", target_file_id: ";
  // Tests whether an id is present, not its value, so file 0 prints as Some(0).
  if (source->target_file_id) {
    out += "Some(" + std::to_string(*source->target_file_id) + ")";
  } else {
    out += "None";
  }
  out += " })";
}

// Every field after `kind`, closing the record.
std::string fields_after_kind(const YamlNode& node) {
  // Begins with a comma, so the caller must have written the kind already. The text is returned
  // rather than appended because a collection has to hold it back until its children are printed.
  // The source range is not part of it.
  std::string out = ", span: ";
  append_span(out, node.span);
  out += ", end_offset: " + std::to_string(node.end_offset);
  out += ", end_line: " + std::to_string(node.end_line);
  out += ", end_column: " + std::to_string(node.end_column);
  out += ", anchor: ";
  append_optional_text(out, node.anchor());
  out += ", tag: ";
  append_optional_text(out, node.tag());
  out += ", comments: ";
  append_comments(out, node.comments);
  // Printed for every kind of node; a scalar that never had it set shows Block.
  out += node.style == CollectionStyle::Flow ? ", style: Flow" : ", style: Block";
  out += ", source: ";
  append_source(out, node.source().get());
  out += ", explicit_start: ";
  append_bool(out, node.explicit_start);
  out += ", directives: [";
  for (std::size_t i = 0; i < node.directives().size(); ++i) {
    if (i) out += ", ";
    append_escaped_literal(out, node.directives()[i]);
  }
  out += "], leading_bom: ";
  append_bool(out, node.leading_bom);
  out += ", synthetic: ";
  append_bool(out, node.synthetic);
  out += ", explicit_key: ";
  append_bool(out, node.explicit_key);
  out += " }";
  return out;
}

// A step of the printer: a node to print, or text to append.
using PrintStep = std::variant<const YamlNode*, std::string>;

}  // namespace

// Appends to `out` and keeps what it holds. Children wait on a heap work list instead of being
// printed by recursion, so a deep tree cannot exhaust the stack. The list points into the tree,
// which must stay unchanged until the call returns.
void append_debug_yaml_node(std::string& out, const YamlNode& node) {
  // Steps are pushed in reverse so that they pop in print order.
  std::vector<PrintStep> work{&node};
  while (!work.empty()) {
    // Moved out before the pop destroys the element; the pushes below may also reallocate the
    // list, so no reference into it could be kept.
    PrintStep step = std::move(work.back());
    work.pop_back();
    if (auto* text = std::get_if<std::string>(&step)) {
      out += *text;
      continue;
    }
    const YamlNode& next = *std::get<const YamlNode*>(step);
    out += "YamlNode { kind: ";
    if (const auto* scalar = next.as_scalar()) {
      out += "Scalar(";
      append_escaped_literal(out, scalar->text);
      out += ", ";
      out += style_name(scalar->style);
      out += ')';
      out += fields_after_kind(next);
    } else if (const auto* alias = next.as_alias()) {
      out += "Alias(";
      append_escaped_literal(out, alias->name);
      out += ')';
      out += fields_after_kind(next);
    } else if (const auto* seq = next.as_sequence()) {
      out += "Sequence([";
      // Pushed before the children, so it pops after the last of them and their whole subtrees.
      work.emplace_back("])" + fields_after_kind(next));
      // Testing before the decrement keeps the unsigned index from wrapping: three items give 2,
      // 1, 0, and an empty list gives none, printing "Sequence([])".
      for (std::size_t i = seq->items.size(); i-- > 0;) {
        work.emplace_back(&seq->items[i]);
        // Pushed after its item, so it prints before it; the first item gets none. Items a, b are
        // pushed as b, comma, a and print as a, comma, b.
        if (i) work.emplace_back(std::string(", "));
      }
    } else if (const auto* map = next.as_mapping()) {
      out += "Mapping([";
      work.emplace_back("])" + fields_after_kind(next));
      for (std::size_t i = map->pairs.size(); i-- > 0;) {
        // The five pushes of a pair run backwards, from closing to opening parenthesis, and pop as
        // "(key, value)".
        work.emplace_back(std::string(")"));
        work.emplace_back(&map->pairs[i].value);
        work.emplace_back(std::string(", "));
        work.emplace_back(&map->pairs[i].key);
        // The separator between pairs is joined to the opening parenthesis: pair 0 opens with "(",
        // pair 1 with ", (".
        work.emplace_back(std::string(i ? ", (" : "("));
      }
    } else {
      out += "Null";
      out += fields_after_kind(next);
    }
  }
}

std::string debug_yaml_node(const YamlNode& node) {
  std::string out;
  append_debug_yaml_node(out, node);
  return out;
}

}  // namespace quendrile
