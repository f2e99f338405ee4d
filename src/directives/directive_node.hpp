#pragma once

#include <string>

#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// A node a handler makes in the directive's place: the directive's span, the
// end at that same point, block style, no comments or properties.
inline YamlNode node_at_directive(NodeKind kind, Span span) {
  YamlNode node(std::move(kind));
  node.span = span;
  node.end_offset = span.offset;
  node.end_line = span.line;
  node.end_column = span.column;
  return node;
}

inline void set_source(YamlNode& node, std::string tag, std::string target,
                       std::optional<std::uint32_t> target_file_id = std::nullopt) {
  node.edit_properties().source = std::make_unique<IncludeSource>(IncludeSource{std::move(tag), std::move(target), target_file_id});
}

// A directive's scalar text as written; the empty text for other kinds.
inline std::string directive_text(const YamlNode& node) {
  const ScalarNode* scalar = node.as_scalar();
  return scalar ? scalar->text.str() : std::string();
}

}  // namespace quendrile
