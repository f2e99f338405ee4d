#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/anchors.hpp"
#include "decode/decoder.hpp"
#include "decode/tags.hpp"

namespace quendrile {

// The state of one decoding call, shared by the stream, node and collection
// decoders. The cursor `pos` walks the token list, which always ends with
// StreamEnd.
struct Decoder {
  const TokenList& list;
  const std::vector<Token>& tokens;
  ResolverMode mode;
  DecodeSwitches switches;

  std::uint32_t pos = 0;
  std::uint32_t depth = 0;
  CopyCost expanded;  // whole stream: the alias budget is never reset
  bool merge_seen = false;
  bool directives_allowed = true;
  AnchorTable anchors;   // per document
  TagHandles tag_handles;  // per document
  std::vector<std::string> warnings;
  // Per nesting depth, the items or pairs of the collection being read there:
  // a collection gets one buffer of exactly its size when it is complete,
  // instead of growing its own and moving its values each time. A slot's
  // address stays valid while deeper levels fill their own buffers, and a
  // deque keeps each level's buffer in place when deeper levels are added.
  std::deque<Sequence> item_scratch;
  std::deque<Mapping> pair_scratch;

  Decoder(const TokenList& token_list, ResolverMode resolver_mode, const DecodeSwitches& sw)
      : list(token_list), tokens(token_list.tokens), mode(resolver_mode), switches(sw) {}

  bool at_end() const { return pos >= tokens.size(); }
  // The token at the cursor; callers test at_end() first.
  const Token& current() const { return tokens[pos]; }
  bool current_is(TokenKind kind) const { return !at_end() && tokens[pos].kind == kind; }
  std::string_view text(const Token& token) const { return list.text(token); }
  template <class Collection>
  Collection& scratch(std::deque<Collection>& per_depth) {
    if (per_depth.size() <= depth) per_depth.resize(depth + 1);
    Collection& slots = per_depth[depth];
    slots.clear();
    return slots;
  }
  bool checks_duplicates() const {
    return switches.duplicate_keys_error || switches.duplicate_keys_warn;
  }
};

// " at line {}, column {}" with the 1-based position of `span`.
inline void append_line_column(std::string& out, const Span& span) {
  out += " at line ";
  out += std::to_string(std::uint64_t{span.line} + 1);
  out += ", column ";
  out += std::to_string(std::uint64_t{span.column} + 1);
}

inline LoadError parse_error(std::string message, const Span& span) {
  return LoadError{std::move(message), span, LoadErrorKind::Parse};
}

// Decodes the node at the cursor into `out` (its final place in the tree, so
// nothing is moved again) and gives true; gives false, leaving `out` and the
// cursor alone, when the token there cannot start a node. `indentless_ok`: a
// SequenceEntry starts an indentless sequence (only where a mapping value is
// read).
using NodeResult = std::expected<bool, LoadError>;
[[nodiscard]] NodeResult decode_node(Decoder& decoder, bool indentless_ok, Value& out);

// Collections, with the cursor after their start token (on the first
// SequenceEntry for an indentless sequence).
[[nodiscard]] std::expected<Mapping, LoadError> decode_mapping(Decoder& decoder, bool flow);
[[nodiscard]] std::expected<Sequence, LoadError> decode_sequence(Decoder& decoder, bool flow);
[[nodiscard]] std::expected<Sequence, LoadError> decode_indentless_sequence(Decoder& decoder);

}  // namespace quendrile
