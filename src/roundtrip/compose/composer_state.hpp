#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "decode/tags.hpp"
#include "roundtrip/tree/ast.hpp"
#include "roundtrip/compose/comment_attach.hpp"
#include "roundtrip/compose/token_feed.hpp"
#include "scanner/token.hpp"

namespace quendrile {

// The deepest nesting of nodes a document may have.
inline constexpr std::uint32_t kMaxComposeDepth = 1000;

// The state of one composition: a cursor over the scanner's tokens, the
// properties read in front of the next node, the comment attacher that
// follows the composition node by node, and what the round-trip road needs
// afterwards. The cursor numbers the tokens from the start of the text; a
// pull keeps the token before it (a node's source range ends there) and
// may move the window, so code that needs a token again after composing
// further keeps a copy: current() gives one.
struct Composer {
  TokenFeed& feed;
  std::string_view text;   // the whole input
  StringSet anchor_names;  // anchors defined so far in the current document
  TagHandles tag_handles;  // %TAG handles of the current document
  DashLines dash_lines;
  CommentAttacher attacher;
  std::uint32_t cursor = 0;
  std::uint32_t depth = 0;  // compose_node calls active
  std::optional<std::string_view> pending_tag;
  std::optional<std::string_view> pending_anchor;
  // Where the pending properties start (the first one's place) and end in
  // the text.
  Span pending_start;
  std::uint32_t pending_end = 0;
  std::vector<std::uint32_t> document_starts;
  // Per nesting depth, the children of the collection being composed there;
  // a collection gets one list of exactly its size when it is complete.
  std::deque<std::vector<YamlNode>> item_scratch;
  std::deque<std::vector<NodePair>> pair_scratch;

  explicit Composer(TokenFeed& token_feed)
      : feed(token_feed), text(token_feed.input()), attacher(token_feed, text, dash_lines) {}

  bool at_end() { return !has(cursor); }
  // The token at the cursor; callers test at_end() first.
  Token current() const { return feed.token(cursor); }
  bool current_is(TokenKind kind) { return !at_end() && feed.token(cursor).kind == kind; }
  // The token numbered `index` (at or after the cursor), or null past the
  // end; valid until the next token or comment is read.
  const Token* peek(std::uint32_t index) { return has(index) ? &feed.token(index) : nullptr; }
  // The token just before the cursor.
  const Token& previous() const { return feed.token(cursor - 1); }
  std::string_view text_of(const Token& token) const { return feed.text(token); }
  template <class Child>
  std::vector<Child>& scratch(std::deque<std::vector<Child>>& per_depth) {
    if (per_depth.size() <= depth) per_depth.resize(depth + 1);
    std::vector<Child>& slots = per_depth[depth];
    slots.clear();
    return slots;
  }

 private:
  bool has(std::uint32_t index) {
    return feed.has(index, cursor > 0 ? cursor - 1 : 0, attacher.next_comment_number());
  }
};

// Where a node stands, for comment attachment: how it was introduced,
// whether it may take a trailing comment (mapping keys may not), and
// whether its last steps wait for the caller (a flow sequence entry that
// may turn out to be the key of a one-pair mapping).
struct NodeContext {
  Introducer introducer;
  bool allow_inline = true;
  bool deferred = false;
};

using ComposeStatus = std::expected<void, ScanError>;
// true: a node was composed into `out`; false: the token at the cursor
// begins no node, nothing was consumed and `out` is untouched.
using NodeComposed = std::expected<bool, ScanError>;

// Composes the node at the cursor into `out` (a fresh node in its final
// place in the tree) and reports it to the comment attacher; with
// `content_end`, stores the node's content end there. `indentless_ok`: a
// "-" entry starts a sequence at its key's indentation (where a mapping's
// value or a "?" key is composed). Guards the nesting depth and the stack.
[[nodiscard]] NodeComposed compose_node(Composer& composer, bool indentless_ok, const NodeContext& context,
                                        YamlNode& out, LineColumn* content_end = nullptr);

// The content of collections, with the cursor after their start token (on
// the first "-" for an indentless sequence). `node` is the collection,
// already opened for the attacher.
[[nodiscard]] ComposeStatus compose_mapping(Composer& composer, bool flow, YamlNode& node);
[[nodiscard]] ComposeStatus compose_sequence(Composer& composer, bool flow, YamlNode& node);
[[nodiscard]] ComposeStatus compose_indentless_sequence(Composer& composer, YamlNode& node);

// A collection, a sequence without brackets, or an empty node ends where its
// latest-ending child does, or where it starts.
void set_end_from_children(YamlNode& node);

// The `raw` text of a block scalar spanning text[start, end).
std::string_view raw_block_scalar_text(std::string_view text, std::uint32_t start, std::uint32_t end);

}  // namespace quendrile
