#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encode/dump_settings.hpp"
#include "encode/scalar_writers.hpp"
#include "roundtrip/source/source_lines.hpp"
#include "roundtrip/tree/ast.hpp"

// The comment-preserving emitter: writes YamlNode trees (loaded and edited
// round-trip documents, or the synthetic trees of dumps with represent) back
// as YAML text, with their comments, blank lines, styles, anchors, tags,
// directives and include boundaries. It touches no Python object and cannot
// fail. The layout model and the named rules cited in the sources are in
// docs/emitter.md.
namespace quendrile {

// A loaded text: its bytes, where they stood in the text the nodes were
// composed from, and the file their spans name. The splice writer plans
// over one; the emitter copies unmodified nodes and comments from it.
struct SourceText {
  std::string_view text;
  std::uint32_t base = 0;  // offset of text[0] in the composed text
  std::uint32_t file_id = 0;
};

struct EmitterSettings {
  std::uint32_t indent = 0;  // indentation step; 0 means 2
  std::uint32_t width = 0;   // line width for folding; 0: no wrapping
  // dumps: a block sequence under a key is placed by indentless_sequences;
  // documents: it follows the column the source gave it.
  bool option_layout = false;
  bool explicit_end = false;  // "..." after the document
  bool indentless_sequences = false;
  bool single_quotes = false;  // quotes the emitter adds are single where the text allows
  encode::NullStyle null_style = encode::NullStyle::Keyword;  // applies to synthetic nulls only
  // How double quotes write U+0085, U+2028 and U+2029: escaped for output a
  // YAML 1.1 reader takes, which reads them raw as line breaks.
  encode::LineSeparators separators = encode::LineSeparators::Raw;
  // The text the tree was loaded from: unmodified nodes and their comments
  // are written as they stand there (rule loaded-text).
  std::optional<SourceText> source;
};

// Where a block scalar stands: the indentation of the collection that holds
// it (0 for a document root), now and in its source (absent when unknown).
// Its raw source text is reused only where it reads back the same (rule
// raw-block-reuse).
struct BlockParent {
  std::int64_t column = 0;
  std::optional<std::int64_t> source_column;
  // The scalar is the document root: its body may begin at column 0.
  bool root = false;
};

class NodeEmitter {
 public:
  // With `release_written` the emitter frees each collection's children once
  // they are written (rule release-written): for a caller that owns the tree
  // and drops it afterwards, so that the tree is walked once, not twice.
  explicit NodeEmitter(const EmitterSettings& settings, bool release_written = false);

  // Directives, start marker, head comments, the root, foot comments; a
  // block collection root's lines and comments at `column` (as
  // emit_root_content).
  void emit_document(const YamlNode& root, std::uint32_t column = 0);
  // "..." when explicit_end, then the final line feed rule after a raw block
  // scalar that had none (rule raw-final-break); the emitter is spent.
  std::string finish();

  std::string& output() { return out_; }

  // Pieces written into a source text where loaded nodes stand
  // (emit_place.cpp, docs/writeback.md). None writes the comments around
  // its node: those stay in the source.
  //
  // The node and its properties; in flow context when `flow`, as a mapping
  // key when `key`; b and parent as for emit_node.
  void emit_node_in_place(const YamlNode& node, std::uint32_t b, BlockParent parent, bool flow, bool key);
  // A root without directives, marker, head and foot comments; a block
  // collection's lines at `column` (a document indented as a whole), any
  // other root from column 0.
  void emit_root_content(const YamlNode& root, std::uint32_t column = 0);
  // A block mapping entry or sequence item whose entries stand at column n,
  // from its key or dash on: its blank lines, head comments and
  // indentation are left to the caller.
  void emit_pair_in_place(const NodePair& pair, std::uint32_t n);
  void emit_item_in_place(const YamlNode& item, std::uint32_t n);
  // A new entry: its blank lines, head comments, indentation and the entry.
  void emit_new_pair(const NodePair& pair, std::uint32_t n);
  void emit_new_item(const YamlNode& item, std::uint32_t n);
  // The comment and blank lines that will follow the text written from now
  // on in its source: block scalar bodies stand deeper than them (rule
  // body-below-comments of docs/writeback.md), and a new block collection
  // that ends the text stands deeper than their comments (rule
  // collection-above-comments).
  void set_lines_below(const source_lines::LinesBelow& below) {
    body_floor_ = below.body_column;
    comment_column_below_ = below.comment_column;
  }
  // A value or item written as nothing after its colon or dash. An item's
  // head lines stand above its dash and leave it so (`item`).
  bool writes_empty(const YamlNode& node, bool item = false) const {
    return item ? writes_nothing(node) && !node.comments.inline_before_value : is_empty_value(node);
  }
  // The output ends with a block scalar of keep chomping: an empty line
  // written after it would join its value (rule kept-lines).
  bool ends_with_kept_block() const { return kept_block_end_ == out_.size(); }

 private:
  std::uint32_t step() const { return settings_.indent == 0 ? 2 : settings_.indent; }
  bool in_flow() const { return flow_depth_ != 0; }
  void line_feed_unless_at_line_start();
  bool at_line_start() const;

  // Nodes on a line.
  void emit_node(const YamlNode& node, std::uint32_t b, BlockParent parent = {});
  void emit_scalar(const YamlNode& node, std::uint32_t b, BlockParent parent);
  bool emit_raw_block_scalar(const YamlNode& node, BlockParent parent);
  void emit_block_scalar(const YamlNode& node, std::uint32_t b, BlockParent parent);
  bool can_hold_raw_separators(std::string_view text) const;
  void emit_plain_scalar(std::string_view text, bool synthetic);
  void emit_quoted_scalar(std::string_view text, bool single);
  void emit_emitter_quoted(std::string_view text);
  void emit_wide_plain_scalar(std::string_view text);
  void emit_flow_collection(const YamlNode& node, std::uint32_t b);
  void emit_flow_child(const YamlNode& child, std::uint32_t b);
  void emit_flow_pair(const NodePair& pair, std::uint32_t b);
  void emit_flow_separator(std::uint32_t continuation);
  void emit_key(const YamlNode& key, std::uint32_t b, BlockParent parent);

  // Properties, directives and comments.
  void emit_properties(const YamlNode& node);
  void emit_properties_line(const YamlNode& node);
  void emit_trailing_properties(const YamlNode& node);
  void emit_include_directive(const YamlNode& node);
  // The directive and the comment on its line (rule file-of-a-node).
  void emit_directive_line(const YamlNode& node);
  void emit_comment_line(std::string_view text, std::uint32_t column);
  void emit_head_comments(const YamlNode& node, std::uint32_t column);
  void emit_foot_comments(const YamlNode& node, std::uint32_t column);
  bool keeps_emptied_foot(const YamlNode& node) const;
  // `after_content`: columns written between the node's content and the
  // comment (a flow entry's ","), which its spacing, counted from the
  // content's end, takes in.
  void emit_inline_comment(const Comments& comments, std::uint32_t after_content = 0);

  // Loaded text (emit_loaded.cpp, rule loaded-text): an unmodified node, its
  // comment lines and the comment after it, as they stand in the source.
  std::optional<std::string_view> loaded_text(const YamlNode& node) const;
  bool emit_loaded_node(const YamlNode& node);
  std::optional<std::size_t> loaded_lead_line(const YamlNode& node) const;
  bool emit_loaded_head(const YamlNode& node, std::uint32_t n, bool skip_below_introducer);
  bool emit_loaded_foot(const YamlNode& node, std::uint32_t column);
  void emit_loaded_comment_line(std::string_view line, std::uint32_t column);
  // Rule empty-value-head: a first head or foot line read after an empty
  // value on the source line from `line`, written there again where that
  // line is written as loaded.
  bool follows_empty_value(std::size_t line, std::string_view comment) const;
  std::optional<std::string_view> tail_after_empty_value(std::size_t line, std::string_view comment) const;
  void emit_after_empty_value(std::size_t line, std::string_view comment, std::uint32_t column);
  bool emit_edited_head_after_empty_value(const YamlNode& node, std::uint32_t n);
  // The comment after a directive's own text in the source, with the space
  // before it; none where the source does not hold the directive.
  std::optional<std::string_view> loaded_directive_comment(const IncludeSource& directive) const;
  // The entries' column of a loaded block collection below a parent at
  // column n: its source column where that is deeper, else `fallback`.
  std::uint32_t entries_column(const YamlNode& collection, std::uint32_t n, std::uint32_t fallback) const;

  // Block collections (emit_block.cpp).
  void emit_block_mapping(const YamlNode& mapping, std::uint32_t n, bool compact_first);
  void emit_block_entry(const NodePair& pair, std::size_t k, bool after_empty, std::uint32_t n,
                        BlockParent parent);
  void emit_explicit_key_entry(const NodePair& pair, std::uint32_t n, BlockParent parent);
  void emit_mapping_value(const YamlNode& value, std::uint32_t n, BlockParent parent);
  void emit_value_below_comment(const YamlNode& node, std::uint32_t c, BlockParent parent,
                                bool below_introducer_only);
  void emit_below_introducer_comments(const YamlNode& node, std::uint32_t c);
  void emit_block_sequence(const YamlNode& sequence, std::uint32_t n, bool compact_first);
  void emit_sequence_item(const YamlNode& item, std::uint32_t n, BlockParent parent);
  void emit_entry_lead(const YamlNode& node, std::uint32_t n, bool skip_below_introducer);
  // Written as nothing after its key's colon or its dash: an empty node, or
  // an empty plain scalar.
  bool writes_nothing(const YamlNode& node) const;
  // Such a value that also has no head lines, which would need a line of
  // their own after the colon.
  bool is_empty_value(const YamlNode& node) const;
  void release_written(const YamlNode& collection);
  // Rule collection-above-comments: the column of a block collection that
  // `value` (a mapping value) would have at `c`, its nested column `s`.
  std::uint32_t column_above_comments(const YamlNode& value, std::uint32_t c, std::uint32_t s) const;
  // The comments below the last entry of `collection` at column n: its own
  // foot, then those below the collection.
  std::optional<std::uint32_t> comments_below_last(const YamlNode& collection, std::uint32_t n) const;
  bool may_share_dash_line(const YamlNode& first) const;

  const Comments* last_inline_ = nullptr;
  // Where the last flow collection written on one line ends in the output,
  // and where its content ends for the reader (its last entry's, or its
  // opening bracket where it is empty): a comment's spacing after it counts
  // from there (rule separator-spacing).
  std::size_t flow_end_ = std::string::npos;
  std::size_t flow_content_end_ = 0;
  // The columns written after the content's end where the output ends with
  // such a collection.
  std::uint32_t columns_after_flow_content() const {
    return out_.size() == flow_end_ ? static_cast<std::uint32_t>(flow_end_ - flow_content_end_) : 0;
  }
  // The comment after a node written from its loaded text, with the space
  // before it, as the source has it.
  const Comments* loaded_tail_owner_ = nullptr;
  std::string_view loaded_tail_;
  // The blanks that ended the line of a node written from its loaded text,
  // and where that text ends in the output: written there before a line
  // break (rule loaded-text).
  std::size_t blank_tail_at_ = std::string::npos;
  std::string_view blank_tail_;
  std::optional<std::size_t> trim_at_;
  // Where the last block scalar with keep chomping ended: empty lines right
  // after it would join its text (rule kept-lines).
  std::optional<std::size_t> kept_block_end_;
  // Where the raw text of a block scalar that ends with empty lines it
  // does not keep ended, and how many: they are the next node's blank
  // lines (rule raw-empty-lines).
  std::size_t raw_empty_lines_end_ = std::string::npos;
  std::uint32_t raw_empty_lines_ = 0;
  std::string out_;
  EmitterSettings settings_;
  std::uint32_t flow_depth_ = 0;
  std::uint32_t body_floor_ = 0;
  // The greatest column of the comment lines that will follow what is being
  // written, while it is the last thing before them.
  std::optional<std::uint32_t> comment_column_below_;
  const YamlNode* foot_left_to_source_ = nullptr;  // an emptied value whose foot the splice writer places
  bool in_key_ = false;
  bool release_written_ = false;
};

// A comment line: `column` spaces, "#", a space and the text, as the scanner
// reads it back to that text; with `join_leading_hash` a text beginning with
// "#" follows the "#" directly ("## x").
void append_comment_line(std::string& out, std::string_view text, std::uint32_t column, bool join_leading_hash);

// One document root as text with the settings of round-trip documents
// (step 2, no width, source columns for sequences, double quotes).
std::string render_node(const YamlNode& root, encode::NullStyle null_style,
                        std::optional<SourceText> source = std::nullopt);

// A loaded block scalar that ended the input without a line break and whose
// value would change once a line feed follows it (rule raw-unterminated).
bool raw_changes_when_followed(const YamlNode& node);

// A block scalar loaded with keep chomping and not replaced since: the
// empty lines after it are its own.
bool loaded_block_keeps_trailing_lines(const YamlNode& node);

// The content of the file that holds an include boundary's value: the node
// written as what it holds instead of its directive, with the anchor that
// file put on its root.
std::string render_include_content(const YamlNode& node);

// The whole text of one document with the given settings: a byte order mark
// when the root had one, the document, and finish().
std::string emit_document_text(const YamlNode& root, const EmitterSettings& settings);
// The same for a tree the caller hands over; it is released on the way.
std::string emit_owned_document(YamlNode root, const EmitterSettings& settings);

}  // namespace quendrile
