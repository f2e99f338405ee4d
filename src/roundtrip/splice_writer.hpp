#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encode/dump_settings.hpp"
#include "roundtrip/ast.hpp"
#include "roundtrip/emit.hpp"
#include "roundtrip/source_lines.hpp"

// The splice writer: a loaded text with the edited parts of its trees
// written anew and every other byte kept. The model, its invariants and the
// rules cited by name in splice_*.cpp are in docs/writeback.md.
namespace quendrile {

// Replace text[start, end) with `text`.
struct Splice {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string text;
  bool kept_block = false;  // the text ends with a block scalar of keep chomping
};

// The loaded text one planner works on: its bytes, where they stood in the
// text the nodes were composed from, and the file their spans name.
struct SourceText {
  std::string_view text;
  std::uint32_t base = 0;  // offset of text[0] in the composed text
  std::uint32_t file_id = 0;
};

// Where a node stands, as its parent knows it.
struct NodePlace {
  std::uint32_t lo = 0;  // the node's text lies within [lo, hi) of the composed text
  std::uint32_t hi = 0;
  bool flow = false;
  bool key = false;
  std::uint32_t b = 0;  // column of block scalar bodies and continuation lines
  std::int64_t parent_column = 0;
};

class SplicePlanner {
 public:
  SplicePlanner(const SourceText& source, encode::NullStyle null_style);

  // Plans the edits below one root whose text lies within [lo, hi); false
  // when the document must be written whole. `file_root`: the root is an
  // include boundary whose content is this file.
  bool plan_root(const YamlNode& root, std::uint32_t lo, std::uint32_t hi, bool file_root);

  // The source with every planned splice applied, line endings as the
  // source's.
  std::string apply() const;

  bool empty() const { return splices_.empty(); }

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
  bool fill_after(std::size_t indicator, const YamlNode& value, std::uint32_t n);
  void remove_gaps(const YamlNode& node, std::size_t kept);
  std::optional<std::uint32_t> entry_start(const YamlNode& node, std::size_t i) const;
  std::optional<std::uint32_t> entry_end(const YamlNode& node, std::size_t i) const;
  std::size_t past_entry_lines(const YamlNode& node, std::size_t i, std::size_t last) const;
  bool rewrite_root(const YamlNode& root, std::uint32_t lo);

  bool has_place(const YamlNode& node, const NodePlace& place) const;
  bool head_matches(const YamlNode& node, std::uint32_t lo) const;
  bool needs_work(const YamlNode& node) const;

  // Local offsets into text_.
  std::size_t local(std::uint32_t offset) const { return offset - source_.base; }
  // A planned splice ends at `at` with a line break: text added there
  // starts a line of its own.
  bool spliced_line_end_at(std::size_t at) const;
  void add(std::uint32_t start, std::uint32_t end, std::string text, bool kept_block = false);
  // A planned splice that begins in [lo, hi] (entries added at `hi`
  // included) and reaches `end` writes more than one line: whether one of
  // them ends with a block scalar of keep chomping.
  std::optional<bool> block_written_at(std::size_t lo, std::size_t end, std::size_t hi) const;
  std::size_t checkpoint() const { return splices_.size(); }
  void rollback(std::size_t mark) { splices_.resize(mark); }
  NodeEmitter emitter() const;

  // Rule lone-cr-breaks: a text whose lines end in a lone CR is planned on
  // a copy where those CRs are line feeds (same length, so every offset
  // holds); the loaded bytes are copied from `loaded_`, and new text takes
  // the break of the loaded text's first line.
  std::string_view loaded_;
  std::string line_feed_copy_;
  SourceText source_;
  encode::NullStyle null_style_;
  const YamlNode* file_root_ = nullptr;
  const YamlNode* root_ = nullptr;  // the root being planned
  std::vector<Splice> splices_;  // offsets local to source_.text
};

// The new text of a loaded source, or nothing when some edit cannot be
// written in place (the caller then writes the documents whole).
std::optional<std::string> splice_documents(const SourceText& source, const std::vector<YamlNode>& roots,
                                            encode::NullStyle null_style);

// The new text of an included file: its content below `boundary`.
std::optional<std::string> splice_include(const SourceText& source, const YamlNode& boundary);

}  // namespace quendrile
