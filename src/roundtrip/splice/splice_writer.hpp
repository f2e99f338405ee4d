#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "encode/dump_settings.hpp"
#include "roundtrip/tree/ast.hpp"
#include "roundtrip/emit/emit.hpp"
#include "roundtrip/splice/planned_lines.hpp"
#include "roundtrip/splice/removed_ranges.hpp"
#include "roundtrip/source/source_lines.hpp"

// The splice writer: a loaded text with the edited parts of its trees
// written anew and every other byte kept. The model, its invariants and the
// rules cited by name in splice_*.cpp are in docs/writeback.md.
namespace quendrile {

// Replace text[start, end) with `text`; offsets local to the planned text.
struct Splice {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string text;
  bool kept_block = false;  // the text ends with a block scalar of keep chomping
  bool head_lines = false;  // comment lines inserted above the line that begins at `start`
};

// Where a node stands, as its parent knows it.
struct NodePlace {
  std::uint32_t lo = 0;  // the node's text lies within [lo, hi) of the composed text
  std::uint32_t hi = 0;
  bool flow = false;
  bool key = false;
  std::uint32_t b = 0;  // column of block scalar bodies and continuation lines
  std::int64_t parent_column = 0;
  // The value of a block key written without "?": the comment lines between
  // its line and a block sequence's first dash head that first item (rule
  // first-item-head of docs/comments.md).
  bool below_key = false;
};

// " # text" as the emitter writes an inline comment; empty without one.
std::string inline_comment_text(const Comments& comments);

// A node's text in one file: [start, end) of the text of file `file_id`;
// none when start lies above end.
struct FileRange {
  std::uint32_t file_id = 0;
  std::uint32_t start = UINT32_MAX;
  std::uint32_t end = 0;
  bool placed() const { return start <= end; }
};

// Rule file-of-a-node: a directive's node holds the value of the file it
// reads, so its own range lies there; in the file that holds the directive
// it stands as the directive's text. `file_root`, the root of an included
// file being written, stands for its value.
FileRange range_in_file(const YamlNode& node, const YamlNode* file_root);

// Where a text stands in its stream (rule document-text): whether documents
// follow it, the first head line of the one that follows where that line is
// the comment on this text's last content line, and the comment
// lines of its first root's head that stand in the text before it, nearest
// first.
struct StreamPlace {
  bool followed = false;
  std::optional<std::string> next_head;
  std::vector<std::string> head_before;
  std::string_view line_break = "\n";  // the stream's, for a part that has none (a literal)
};

// Where document `i` of a stream stands, from the stream's text, the offset
// where each document's part begins and the documents' roots (of the one
// before `i` only its range is read: it may have been moved out).
// `head_on_line_before`: its head begins with the comment on the last line
// of the document before (head_begins_on_line_before, read when loaded).
StreamPlace stream_place_of(std::string_view text, std::span<const std::uint32_t> starts,
                            std::span<const YamlNode> roots, std::size_t i, bool head_on_line_before);

// Rule comment-after-lines: the comment after the last line of a value of
// several lines that ends the document before is the first head line of
// root `i`, farthest of those before its part. Read from the loaded head,
// which holds then one line more than the comment lines below that line
// (places, not texts: the same text may stand below).
bool head_begins_on_line_before(std::string_view text, std::span<const std::uint32_t> starts,
                                std::span<const YamlNode> roots, std::size_t i);
// The documents of a stream for which it holds, in order.
std::vector<std::uint32_t> heads_on_line_before(std::string_view text, std::span<const std::uint32_t> starts,
                                                std::span<const YamlNode> roots);

class SplicePlanner {
 public:
  SplicePlanner(const SourceText& source, encode::NullStyle null_style, const StreamPlace* stream = nullptr);

  // Plans the edits below one root whose text lies within [lo, hi); false
  // when the document must be written whole. `file_root`: the root is an
  // include boundary whose content is this file. `next_root`: the root of
  // the document that follows in this text, whose head the comments after
  // this root's content begin; none for the last, whose feet they are.
  bool plan_root(const YamlNode& root, std::uint32_t lo, std::uint32_t hi, bool file_root,
                 const YamlNode* next_root);

  // The source with every planned splice applied, line endings as the
  // source's.
  std::string apply() const;

  bool empty() const { return splices_.empty(); }

  // The text of an included file that held no content, with the content of
  // `boundary` written after its lines; none where the file holds content.
  std::optional<std::string> fill_empty_file(const YamlNode& boundary);

 private:
  // Rule node-in-place and its fallbacks, for a node with marks in its
  // subtree; false: the parent must write it.
  bool plan(const YamlNode& node, const NodePlace& place);
  bool splice_node(const YamlNode& node, const NodePlace& place);
  bool splice_block_comment(const YamlNode& node, const source_lines::LoadedBlock& loaded);
  bool plan_flow_children(const YamlNode& node, const NodePlace& place);
  // Block collections (splice_block.cpp).
  bool plan_block(const YamlNode& node, const NodePlace& place);
  // Which parts of an entry hold marks: its key or item, its value.
  struct EntryWork {
    bool head = false;
    bool value = false;
    bool any() const { return head || value; }
  };
  bool plan_entry(const YamlNode& node, std::size_t i, std::uint32_t lo, std::uint32_t hi, std::uint32_t n,
                  EntryWork work);
  bool rewrite_properties(const NodePair& pair, std::uint32_t hi);
  bool rewrite_entry(const YamlNode& node, std::size_t i, std::uint32_t lo, std::uint32_t n);
  // Rule comment-after-lines: the comment after the line that ends at
  // `last` is a head or foot of a node after it, or the next document's
  // first head line; else it went with the node it followed.
  bool held_after_lines(std::size_t last, std::string_view comment) const;
  // That comment where the entry from `first` to `last` keeps it, on a line
  // of its own after the entry written again (with its "#").
  std::optional<std::string_view> comment_after_lines(std::size_t first, std::size_t last, const YamlNode& head,
                                                      const NodePair* pair) const;
  bool fill_after(std::size_t indicator, const YamlNode& value, std::uint32_t n, bool flow);
  void remove_gaps(const YamlNode& node, std::size_t kept);
  // Takes off its line the comment after an empty value that ends entry i
  // of `node`, on the line above `removed_from`: the first head line of the
  // entry removed there.
  void take_empty_value_head(const YamlNode& node, std::size_t i, std::size_t removed_from);
  // The start of the last line of removed text [top, end) where the comment
  // that ends it is held after it and stays there, at `column`. `next`: the
  // node that opens first after it, where known.
  std::optional<std::size_t> line_of_held_comment(std::size_t top, std::size_t end, std::size_t column,
                                                  bool block_last, const YamlNode* next) const;
  // The first node of the root being planned that opens with content at or
  // after `end` in this text (the outermost of those opening there), where
  // the composer gives the comments pending there.
  const YamlNode* first_opening_after(std::uint32_t end) const;
  std::optional<std::uint32_t> entry_start(const YamlNode& node, std::size_t i) const;
  std::optional<std::uint32_t> entry_end(const YamlNode& node, std::size_t i) const;
  std::size_t past_entry_lines(const YamlNode& node, std::size_t i, std::size_t last) const;
  std::size_t block_value_end(const YamlNode& tail, std::size_t end) const;
  bool rewrite_root(const YamlNode& root, std::uint32_t lo);

  // Comment edits (splice_comments.cpp): the comment lines above and after
  // a node, and the comment on its line, for a node whose value is as
  // loaded; false: its parent must write it.
  bool splice_comments(const YamlNode& node, const NodePlace& place);
  bool splice_head_lines(const YamlNode& node);
  bool splice_foot_lines(const YamlNode& node);
  // Rule replaced-feet: the foot lines after the first node down the last
  // entries from `top` that an edit replaced (or the root) are compared
  // with its feet as its own.
  bool splice_replaced_feet(const YamlNode& top);
  bool splice_empty_root_comments(const YamlNode& root, std::uint32_t lo);
  bool splice_inline(const YamlNode& node, const NodePlace& place);
  // `key`: of the node where it is the value of an entry of `parent`.
  bool head_on_key_line(const YamlNode& node, const YamlNode* key, const YamlNode& parent) const;
  // The comment of an empty value after its key's ":" or its "-".
  bool splice_comment_after_indicator(std::size_t indicator, const YamlNode& value);
  // Replaces the comment lines `old` (local line ranges) with `lines`,
  // changing only the lines that differ; `one_by_one`: other lines stand
  // between the old ones and stay.
  struct CommentLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view text;
  };
  struct NewCommentLine {
    std::string_view text;
    std::uint32_t column = 0;
  };
  void replace_comment_lines(const std::vector<CommentLine>& old, const std::vector<NewCommentLine>& lines,
                             std::size_t insert_at, bool after_old, bool one_by_one);
  bool keep_head_above_marker(std::size_t line, std::size_t floor, std::size_t below,
                              std::vector<NewCommentLine>& lines) const;
  // False where the lines set do not begin with those it cannot change.
  bool replace_head_above_marker(std::size_t marker, std::size_t floor, std::vector<NewCommentLine>& lines,
                                 bool empty_root);
  void replace_marker_comment(std::size_t marker, std::vector<NewCommentLine>& lines);
  // The comment after an empty value ending `line` (past `floor`, the end
  // of the text before the node), loaded as the first of the head lines
  // below it: where `lines` begin with it, it stays and they lose it;
  // otherwise it is returned, to be taken off that line.
  std::optional<source_lines::EmptyValueComment> head_after_empty_value(std::size_t line, std::size_t floor,
                                                                        std::vector<NewCommentLine>& lines) const;
  void replace_head_through_markers(const std::vector<CommentLine>& above, const std::vector<std::size_t>& markers,
                                    std::vector<NewCommentLine>& lines);

  bool has_place(const YamlNode& node, const NodePlace& place) const;
  FileRange own_range(const YamlNode& node) const { return range_in_file(node, file_root_); }
  // Where a node's line begins in this text (emit_shapes::lead_offset; a
  // directive's at its own text).
  std::uint32_t lead(const YamlNode& node) const;
  // `key`: the node is a mapping key, never an item.
  bool head_matches(const YamlNode& node, std::uint32_t lo, bool key = false) const;
  bool needs_work(const YamlNode& node) const;

  // Local offsets into text_.
  std::size_t local(std::uint32_t offset) const { return offset - source_.base; }
  // The lines after the content ending at `at`, as what is written there
  // must leave them (source_lines::lines_below_content).
  source_lines::LinesBelow lines_below(std::size_t at) const;
  // A planned splice ends at `at` with a line break, or removes the lines
  // after one: text added there starts a line of its own.
  bool spliced_line_end_at(std::size_t at) const;
  // Plans a splice over [start, end) of source_.text: local offsets, which
  // local() gives for a node's range (rule document-text).
  void add(std::size_t start, std::size_t end, std::string text, bool kept_block = false);
  // The first head line of the document after the root being planned, in
  // this text or the next, where it is the comment on the last content line
  // before that document; none at the end of the stream, without a head, or
  // where a comment line of its own begins it.
  std::optional<std::string_view> next_head() const;
  // A planned splice that begins in [lo, hi] (entries added at `hi`
  // included) and reaches `end` writes more than one line: whether one of
  // them ends with a block scalar of keep chomping.
  std::optional<bool> block_written_at(std::size_t lo, std::size_t end, std::size_t hi) const;
  // A planned splice ends with a block scalar of keep chomping where only
  // blank lines stand between it and `at`.
  bool kept_block_written_above(std::size_t at) const;
  // Past the lines that planned removals take from `at` on: what comes to
  // follow the text before `at`.
  std::size_t past_removed(std::size_t at) const { return removed_.past(at); }
  // Before the lines that planned removals take up to `at`: what comes to
  // stand above `at`.
  std::size_t before_removed(std::size_t at) const { return removed_.before(at); }
  // What a plan has done so far: its splices and the lines whose comment
  // lines it planned. A rollback forgets both, so that a writer taking over
  // plans those lines again.
  struct PlanMark {
    std::size_t splices = 0;
    std::size_t head_lines = 0;
    std::size_t foot_lines = 0;
    std::size_t moved_comments = 0;
    std::size_t removed = 0;
  };
  PlanMark checkpoint() const {
    return {splices_.size(), head_lines_done_.mark(), foot_lines_done_.mark(), moved_comments_.size(), removed_.mark()};
  }
  void rollback(const PlanMark& mark) {
    while (!lines_written_order_.empty() && lines_written_order_.back()->second >= mark.splices) {
      lines_written_.erase(lines_written_order_.back());
      lines_written_order_.pop_back();
    }
    splices_.resize(mark.splices);
    removed_.rollback(mark.removed);
    head_lines_done_.rollback(mark.head_lines);
    foot_lines_done_.rollback(mark.foot_lines);
    moved_comments_.resize(mark.moved_comments);
  }
  // Rule joining-comments-moved: a comment line that removed entries leave
  // below a kept block scalar, which would read it into its text, stands at
  // the entries' column instead. The comment-line planners read it there: a
  // line they replace takes that column, and is no longer moved.
  struct MovedComment {
    std::size_t start = 0;  // the line's
    std::size_t end = 0;    // of its content, before the line break
    std::string text;       // the line at its new column
    std::size_t column = 0;
  };
  void move_comment_line(std::size_t start, std::size_t column);
  // The column of the comment line that begins at `start`, where it moved.
  std::optional<std::size_t> moved_column(std::size_t start) const;
  NodeEmitter emitter() const;

  // Rule lone-cr-breaks: a text whose lines end in a lone CR is planned on
  // a copy where those CRs are line feeds (same length, so every offset
  // holds); the loaded bytes are copied from `loaded_`, and new text takes
  // the break of the loaded text's first line.
  std::string_view loaded_;
  std::string line_feed_copy_;
  SourceText source_;
  encode::NullStyle null_style_;
  const StreamPlace* stream_ = nullptr;
  const YamlNode* file_root_ = nullptr;
  const YamlNode* root_ = nullptr;  // the root being planned
  std::size_t root_floor_ = 0;      // where the text of the root being planned may begin
  bool last_root_ = false;          // no document follows the root being planned
  // The root of the document after the root being planned, in this text.
  const YamlNode* next_root_ = nullptr;
  // Lines whose comment lines above, or after, were planned already: the
  // nodes opening or ending on one line share them.
  PlannedLines head_lines_done_;
  PlannedLines foot_lines_done_;
  std::vector<Splice> splices_;  // offsets local to source_.text
  // The splices that write more than one line, by where they start (to
  // their place in splices_), and in the order planned, for a rollback:
  // block_written_at asks for those starting in a range at every gap that
  // removals leave, which a walk over every splice would make quadratic.
  using LinesWritten = std::multimap<std::uint32_t, std::size_t>;
  LinesWritten lines_written_;
  std::vector<LinesWritten::iterator> lines_written_order_;
  RemovedRanges removed_;  // the splices that write nothing
  std::vector<MovedComment> moved_comments_;
  // The nodes of the root being planned that open with content in this
  // text, by where they open: first_opening_after builds it on first use.
  mutable std::vector<const YamlNode*> openings_;
  // Rule body-below-comments for the nodes written in place, in source_.text.
  source_lines::BodyColumnsBelowComments body_columns_{{}};
};

// The new text of a loaded source, or nothing when some edit cannot be
// written in place (the caller then writes the documents whole). `stream`:
// the source is one document's part of a stream.
std::optional<std::string> splice_documents(const SourceText& source, std::span<const YamlNode> roots,
                                            encode::NullStyle null_style, const StreamPlace& stream);

// The line break of the text's first line, "\r\n", "\r" or "\n": new text
// written for it takes that line break (rule source-line-ending).
std::string_view first_line_break(std::string_view text);

// The line break new text of a document's part takes: its own first one,
// else the stream's.
std::string_view line_break_of(std::string_view part, const StreamPlace& place);

// The new text of an included file: its content below `boundary`.
std::optional<std::string> splice_include(const SourceText& source, const YamlNode& boundary);

}  // namespace quendrile
