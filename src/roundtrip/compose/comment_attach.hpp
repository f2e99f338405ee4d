#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "roundtrip/tree/ast.hpp"
#include "roundtrip/compose/token_feed.hpp"
#include "scanner/token.hpp"

namespace quendrile {

// Block sequence dashes whose item starts on a later line, as (line, column)
// packed into one key; a comment beside such a dash belongs to the item
// below.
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

// How a node was introduced: the key line of a block mapping value (the
// key's end), or the dash of a sequence item (the sequence's column).
struct Introducer {
  enum class Kind : std::uint8_t { None, KeyLine, DashLine } kind = Kind::None;
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  static Introducer key_line(const YamlNode& key) { return {Kind::KeyLine, key.end_line, key.end_column}; }
  static Introducer dash_line(std::uint32_t sequence_column) { return {Kind::DashLine, 0, sequence_column}; }
};

// Distributes the scanner's comments over the nodes while the composer
// builds them: heads, inline comments, blank lines above nodes, the spacing
// of values and inline comments, and the foot comments after the stream's
// last content. The composer reports each node as it opens (its start and
// properties known) and as it finishes (its content complete), in document
// order, so one forward-only cursor walks the comments in text order over
// all documents and each comment lands in exactly one field while a
// document exists. Nodes are touched while they are still in cache, and a
// node's content end is computed once, from its children's. The rules are
// named in docs/comments.md and cited in the code.
class CommentAttacher {
 public:
  CommentAttacher(TokenFeed& comments, std::string_view text, const DashLines& dash_lines)
      : comments_(comments), text_(text), dash_lines_(dash_lines) {}

  // The node's start, anchor and tag are set, and its kind when it is a
  // collection.
  void open(YamlNode& node, const Introducer& introducer);
  // The node's content is complete; gives its content end.
  LineColumn finish(const YamlNode& node);
  // The last steps for a finished node, once it is known not to become the
  // key of a one-pair flow mapping.
  void settle(YamlNode& node, LineColumn end, bool allow_inline);
  std::uint32_t blanks_after_properties(std::size_t start) const;
  // open, finish and settle of a node without content of its own.
  LineColumn leaf(YamlNode& node, const Introducer& introducer, bool allow_inline);
  // open, finish and settle of an empty node with properties, which stand
  // from `start` to `end` (properties-only rule).
  LineColumn properties_only(YamlNode& node, const Introducer& introducer, const Span& start, LineColumn end,
                             bool allow_inline);
  // A finished node turned out to be the key of the one-pair mapping that
  // now holds it: the mapping takes what the node took when it opened, and
  // is open with the key as its first child.
  void adopt(YamlNode& mapping, YamlNode& key, LineColumn key_end);
  // value-pad rule.
  static void set_value_pad(const YamlNode& key, LineColumn key_end, YamlNode& value);
  // foot rule: the comments left after the last document.
  void attach_rest_as_foot(YamlNode& last_root);
  // The number of the first comment not yet attached: those before it are
  // not read again.
  std::size_t next_comment_number() const { return next_; }

 private:
  bool pending() const { return comments_.comment(next_) != nullptr; }
  const ScannedComment& next_comment() const { return *comments_.comment(next_); }
  void consume_line(std::uint32_t line);
  std::uint32_t blank_lines_between(std::uint32_t after, std::uint32_t before, std::uint32_t offset_on_before) const;
  void count_blank_lines(YamlNode& node);
  std::optional<std::uint32_t> introducer_column(const Introducer& introducer, const ScannedComment& comment) const;
  void take_comments_above(YamlNode& node, const Introducer& introducer);
  bool only_separator_between(std::uint32_t node_end, std::uint32_t comment_start) const;
  void scan_trailing_candidates(const YamlNode& node);
  void take_trailing_comment(YamlNode& node, LineColumn end);
  void extend_parent(LineColumn end);

  TokenFeed& comments_;
  std::string_view text_;
  const DashLines& dash_lines_;
  bool seen_ = false;           // some line was consumed already
  std::uint32_t last_line_ = 0;  // the greatest line consumed
  std::size_t next_ = 0;        // the first comment not yet attached
  // The greatest content end so far of each open collection, innermost
  // last.
  std::vector<std::optional<LineColumn>> open_collections_;
  // The separators after the source end last looked at: [from, end).
  std::uint32_t separators_from_ = UINT32_MAX;
  std::uint32_t separators_end_ = 0;
};

}  // namespace quendrile
