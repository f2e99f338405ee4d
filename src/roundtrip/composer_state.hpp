#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "decode/tags.hpp"
#include "roundtrip/ast.hpp"
#include "roundtrip/source_lines.hpp"
#include "scanner/token.hpp"

namespace quendrile {

// The deepest nesting of nodes a document may have.
inline constexpr std::uint32_t kMaxComposeDepth = 1000;

// Block sequence dashes whose item starts on a later line, as (line, column)
// packed into one key; comment attachment gives a comment beside such a dash
// to the item below.
class DashLines {
 public:
  void add(std::uint32_t line, std::uint32_t column) { set_.insert(key(line, column)); }
  bool contains(std::uint32_t line, std::uint32_t column) const { return set_.contains(key(line, column)); }

 private:
  static std::uint64_t key(std::uint32_t line, std::uint32_t column) {
    return (std::uint64_t{line} << 32) | column;
  }
  HashSet<std::uint64_t> set_;
};

// The state of one composition: a cursor over the scanner's token list, the
// properties read in front of the next node, and what comment attachment
// and the round-trip road need afterwards.
struct Composer {
  const TokenList& list;
  const std::vector<Token>& tokens;
  StringSet anchor_names;  // anchors defined so far in the current document
  TagHandles tag_handles;  // %TAG handles of the current document
  DashLines dash_lines;
  std::uint32_t cursor = 0;
  std::uint32_t depth = 0;  // compose_node calls active
  std::optional<std::string_view> pending_tag;
  std::optional<std::string_view> pending_anchor;
  SourceLines lines;
  std::vector<std::uint32_t> document_starts;

  explicit Composer(const TokenList& token_list)
      : list(token_list), tokens(token_list.tokens), lines(token_list.input) {}

  bool at_end() const { return cursor >= tokens.size(); }
  // The token at the cursor; callers test at_end() first.
  const Token& current() const { return tokens[cursor]; }
  bool current_is(TokenKind kind) const { return !at_end() && tokens[cursor].kind == kind; }
  std::string_view text(const Token& token) const { return list.text(token); }
};

using ComposeStatus = std::expected<void, ScanError>;
// true: a node was composed into `out`; false: the token at the cursor
// begins no node, nothing was consumed and `out` is untouched.
using NodeComposed = std::expected<bool, ScanError>;

// Composes the node at the cursor into `out`, its final place in the tree.
// `indentless_ok`: a "-" entry starts a sequence at its key's indentation
// (only where a mapping's value is composed). Guards the nesting depth and
// the stack.
[[nodiscard]] NodeComposed compose_node(Composer& composer, bool indentless_ok, YamlNode& out);

// Collections, with the cursor after their start token (on the first "-" for
// an indentless sequence). Fill the children of `node`.
[[nodiscard]] ComposeStatus compose_mapping(Composer& composer, bool flow, std::vector<NodePair>& pairs);
[[nodiscard]] ComposeStatus compose_sequence(Composer& composer, bool flow, std::vector<YamlNode>& items);
[[nodiscard]] ComposeStatus compose_indentless_sequence(Composer& composer, std::vector<YamlNode>& items);

// An empty node with the given position as its start and end.
YamlNode null_node_at(const Span& span);

// Sets the end position of a node whose content is complete.
void set_end_position(Composer& composer, YamlNode& node, const Token* scalar_token);

// The `raw` text of a block scalar spanning text[start, end).
std::string_view raw_block_scalar_text(std::string_view text, std::uint32_t start, std::uint32_t end);

}  // namespace quendrile
