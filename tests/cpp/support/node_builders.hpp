/*
 * Builds nodes from the inside out: the list helpers gather nodes or pairs into vectors, the node
 * makers wrap those, and the decorators take a finished node, change it and hand it back. Nodes
 * are passed by value and moved at each step, so calls nest and a named node must be moved in.
 */
#pragma once

// Short hand for building syntax trees in tests, before (or without) the
// composer. Positions are given where a test looks at them.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "roundtrip/tree/ast.hpp"

namespace quendrile::build {

inline YamlNode scalar(std::string text, ScalarStyle style = ScalarStyle::Plain) {
  return YamlNode(ScalarNode{std::move(text), style});
}

inline YamlNode alias(std::string name) { return YamlNode(AliasNode{std::move(name)}); }

inline YamlNode empty() { return YamlNode(); }

// Takes the nodes over (initializer lists only hand out const elements).
inline YamlNode sequence(std::vector<YamlNode> items) { return YamlNode(SequenceNode{std::move(items)}); }

inline std::vector<YamlNode> items(YamlNode a) {
  std::vector<YamlNode> out;
  out.push_back(std::move(a));
  return out;
}
// Peels off the first node, builds the rest, then inserts it in front, which keeps argument order;
// the one-node overload ends the recursion.
template <class... More>
std::vector<YamlNode> items(YamlNode a, YamlNode b, More... more) {
  std::vector<YamlNode> out = items(std::move(b), std::move(more)...);
  out.insert(out.begin(), std::move(a));
  return out;
}

inline YamlNode mapping(std::vector<NodePair> pairs) { return YamlNode(MappingNode{std::move(pairs)}); }

inline std::vector<NodePair> pairs() { return {}; }
// Takes two arguments per step: pairs(k1, v1, k2, v2) builds {k2, v2} first, then puts {k1, v1}
// before it. An odd number of nodes matches no overload and does not compile.
template <class... More>
std::vector<NodePair> pairs(YamlNode key, YamlNode value, More... more) {
  std::vector<NodePair> out = pairs(std::move(more)...);
  out.insert(out.begin(), NodePair{std::move(key), std::move(value)});
  return out;
}

inline YamlNode anchored(std::string name, YamlNode node) {
  node.set_anchor(std::move(name));
  return node;
}

inline YamlNode tagged(std::string tag, YamlNode node) {
  node.set_tag(std::move(tag));
  return node;
}

// The end is one column and one offset past the start, whatever the node's text: at(2, 4, node,
// 10) ends at column 5, offset 11. Children keep their own positions.
inline YamlNode at(std::uint32_t line, std::uint32_t column, YamlNode node, std::uint32_t offset = 0) {
  node.span = {0, line, column, offset};
  node.end_line = line;
  node.end_column = column + 1;
  node.end_offset = offset + 1;
  return node;
}

inline std::vector<YamlNode> documents(YamlNode a) { return items(std::move(a)); }
template <class... More>
std::vector<YamlNode> documents(YamlNode a, YamlNode b, More... more) {
  return items(std::move(a), std::move(b), std::move(more)...);
}

}  // namespace quendrile::build
