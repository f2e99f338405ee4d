#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/span.hpp"
#include "roundtrip/tree/compact_text.hpp"
#include "roundtrip/tree/node_list.hpp"
#include "scanner/token.hpp"

namespace quendrile {

// The syntax tree every load road but the plain one works on. A document is
// its root node; `explicit_start`, `directives` and `leading_bom` mean
// something on roots only. Trees can be far deeper than the composer's
// nesting limit (includes nest files, anchor expansion pastes copies), so
// nothing here recurses on depth: the destructor releases through a heap
// work list, and cloning, printing and `content_end` walk iteratively.

struct YamlNode;
struct NodePair;
class KeyIndex;

enum class CollectionStyle : std::uint8_t { Block, Flow };

struct ScalarNode {
  CompactText text;  // the value after escapes, folding and chomping
  ScalarStyle style = ScalarStyle::Plain;
};
struct SequenceNode {
  NodeList<YamlNode> items;
};
// Out of line, where the index is complete.
struct KeyIndexRelease {
  void operator()(KeyIndex* index) const noexcept;
};
// Pairs in document order; repeated keys are kept.
struct MappingNode {
  NodeList<NodePair> pairs;
  // Entries by key text, built by the round-trip documents on the first
  // lookup in a large mapping and kept up to date by their item edits; an
  // edit of the pairs by other means must reset it (roundtrip/key_index.hpp).
  mutable std::unique_ptr<KeyIndex, KeyIndexRelease> key_index{};
};
// An unresolved alias: the anchor name without "*".
struct AliasNode {
  CompactText name;
};
// An empty node: a missing key or value, an empty document, a node that has
// only properties.
struct NullNode {};

// Alternatives in the order of NodeType.
using NodeKind = std::variant<ScalarNode, SequenceNode, MappingNode, AliasNode, NullNode>;
enum class NodeType : std::uint8_t { Scalar, Sequence, Mapping, Alias, Null };

struct HeadComment {
  CompactText text;
  // The line lies below the key or dash line that introduces the node, after
  // an inline comment on that line.
  bool below_introducer = false;
  // The root's line comment, held here while the root is a block collection
  // with entries, which has no line of its own for it.
  bool from_root_line = false;
};

// The layout numbers of a node. Most are small: each is held in 16 bits, and
// one of kWideLayoutNumber or more lives in the node's comment lines block.
enum class LayoutNumber : std::uint8_t { BlankBefore, InlineSpaces, ValuePad };
inline constexpr std::uint16_t kWideLayoutNumber = UINT16_MAX;

// Whole comment lines above or below a node: rarer than an inline comment,
// so held apart to keep the common block small.
struct CommentLines {
  std::vector<HeadComment> head;  // comment lines above the node
  std::vector<std::string> foot;  // after the last content of a block collection
  std::uint32_t wide_numbers[3] = {};  // by LayoutNumber, read where the node's field is wide
};

// The comment texts of a node, allocated only for nodes that have any: most
// nodes carry layout numbers but no text, and most commented ones only an
// inline comment.
struct CommentTexts {
  std::optional<CompactText> inline_comment;  // the comment sharing the node's line
  std::optional<CompactText> raw;     // source text of a literal or folded scalar

  CommentTexts() = default;
  CommentTexts(const CommentTexts& other);
  CommentTexts& operator=(const CommentTexts&) = delete;

  const std::vector<HeadComment>& head() const;
  const std::vector<std::string>& foot() const;
  // The lines for writing, allocated on first use.
  std::vector<HeadComment>& edit_head() { return edit_lines().head; }
  std::vector<std::string>& edit_foot() { return edit_lines().foot; }
  std::uint32_t wide_number(LayoutNumber which) const;
  void set_wide_number(LayoutNumber which, std::uint32_t n) { edit_lines().wide_numbers[std::to_underlying(which)] = n; }

 private:
  CommentLines& edit_lines();
  std::unique_ptr<CommentLines> lines_;
};

// Comments and layout details of one node. Comment texts are what follows
// "#", one space dropped, trailing white space removed.
struct Comments {
  std::unique_ptr<CommentTexts> texts;  // first: beside the node's other owning fields

  // Blank lines above the node or its first head comment.
  std::uint32_t blank_before() const { return number(LayoutNumber::BlankBefore); }
  void set_blank_before(std::uint32_t n) { set_number(LayoutNumber::BlankBefore, n); }
  // Columns between the node's end (or ":"/"-") and "#".
  std::uint32_t inline_spaces() const { return number(LayoutNumber::InlineSpaces); }
  void set_inline_spaces(std::uint32_t n) { set_number(LayoutNumber::InlineSpaces, n); }
  // Spacing of an item or value on its dash or key line: column after the
  // indicator minus one, so "- a" and "k: v" give 1.
  std::uint32_t value_pad() const { return number(LayoutNumber::ValuePad); }
  void set_value_pad(std::uint32_t n) { set_number(LayoutNumber::ValuePad, n); }

 private:
  std::uint16_t numbers_[3] = {};  // by LayoutNumber

 public:
  bool inline_before_value : 1 = false;  // the inline comment is on the key/dash line, the value below
  bool compact : 1 = false;   // a block sequence starting on the line of the dash that introduces it
  bool modified : 1 = false;  // changed after loading: the node's file must be written again
  // Entries of this collection were removed after loading; the collection's
  // own text (properties, comments) is as loaded unless `modified` says so.
  bool entries_removed : 1 = false;
  // Only the node's comments (head, inline, foot) changed after loading; its
  // value and properties are as loaded, so the writer changes comment lines
  // only.
  bool comments_edited : 1 = false;
  // The inline comment was set or cleared after loading: a loaded block
  // scalar's header comment, held in its text, is replaced by it.
  bool inline_set : 1 = false;

  // Any change flag: the node's file must be written again.
  bool marked() const { return modified || entries_removed || comments_edited; }

  const std::vector<HeadComment>& head() const;
  const std::optional<CompactText>& inline_comment() const;
  const std::optional<CompactText>& raw() const;
  const std::vector<std::string>& foot() const;
  bool has_texts() const { return texts != nullptr; }
  // The texts for writing, allocated on first use.
  CommentTexts& edit_texts();

 private:
  std::uint32_t number(LayoutNumber which) const {
    const std::uint16_t n = numbers_[std::to_underlying(which)];
    return n != kWideLayoutNumber ? n : texts->wide_number(which);
  }
  void set_number(LayoutNumber which, std::uint32_t n) {
    if (n < kWideLayoutNumber) {
      numbers_[std::to_underlying(which)] = static_cast<std::uint16_t>(n);
    } else {
      set_wide_number(which, n);
    }
  }
  void set_wide_number(LayoutNumber which, std::uint32_t n);
};

Comments clone_comments(const Comments& comments);

// The directive that produced a node.
struct IncludeSource {
  std::string tag;     // "!include", "!include_dir_list", ..., "!secret", "!env_var"
  std::string target;  // the directive's argument as written
  std::optional<std::uint32_t> target_file_id;  // the file "!include" read
  // The anchor the included file puts on its root, written in that file.
  // The node's own `anchor` is the directive's, in the file that holds the
  // directive: aliases there must mean the expanded value.
  std::optional<std::string> content_anchor = std::nullopt;
  // The comment on the line of the included file's root (a scalar's, a flow
  // collection's), as read: the node holds it, and it stays in that file.
  std::optional<std::string> content_comment = std::nullopt;
  // The included file's root was itself a directive (a file holding only
  // "!include b.yaml"), and so on: those directives, outermost first, each
  // with nothing nested of its own. Each file on the way holds nothing but
  // its directive; the node's value is the last one's.
  std::vector<IncludeSource> nested = {};
  // The directive's own text in the file that holds it, from its first
  // property through its argument: the node's range is its value's, in the
  // file it reads, while the directive's comments stand here.
  std::uint32_t directive_file_id = 0;
  std::uint32_t directive_start = UINT32_MAX;
  std::uint32_t directive_end = 0;
};

// The directive whose value the node holds: the innermost of a chain.
inline const IncludeSource& value_source(const IncludeSource& source) {
  return source.nested.empty() ? source : source.nested.back();
}

// The properties most nodes lack, in one block a node allocates when it
// gets any of them: a node without costs one pointer for all four.
struct NodeProperties {
  std::optional<std::string> anchor;  // without "&"; a directive's node has the directive's
  std::optional<std::string> tag;     // as the scanner reports it ("!include", "!!str")
  std::unique_ptr<IncludeSource> source;  // set only on nodes a directive produced
  std::vector<std::string> directives;    // root: text after "%" of each directive line
};

struct YamlNode {
  // The variant's index leaves seven bytes of padding behind it: with no
  // unique address, the small fields that follow are placed there.
  [[no_unique_address]] NodeKind kind;  // Null unless set (the constructors say so out of line)
  CollectionStyle style = CollectionStyle::Block;  // Flow only for bracketed collections
  bool explicit_start : 1 = false;  // root: began with "---" or carried directives
  bool leading_bom : 1 = false;     // first root: the text began with a byte order mark
  bool synthetic : 1 = false;       // built from a Python value; zero positions
  bool explicit_key : 1 = false;    // mapping keys: written with "?"
  std::uint32_t end_offset = 0;     // byte offset where the node's text ends
  // The fields that own memory come before the plain numbers, so releasing
  // a node reads as few of its cache lines as possible (the printed form
  // lists the fields in their documented order regardless).
 private:
  std::unique_ptr<NodeProperties> properties_;

 public:
  Comments comments;
  // The node's first token after its properties: a scalar's first character
  // (quote or block indicator included), "[", "{", "-" or the first key of a
  // collection, the "*" of an alias.
  Span span;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;  // in characters
  // The node's whole source text, text[source_start, source_end): from its
  // first property through its closing quote or bracket, the name of an
  // alias, the body of a block scalar. A node that replaced a loaded one
  // keeps that node's range: the place it stands; any other node built
  // after loading has none (start above end). docs/writeback.md.
  std::uint32_t source_start = UINT32_MAX;
  std::uint32_t source_end = 0;

  bool has_source_range() const noexcept { return source_start <= source_end; }

  // Out of line: the compiler must not need NodePair complete here.
  YamlNode() noexcept;
  explicit YamlNode(NodeKind k) noexcept;
  YamlNode(YamlNode&&) noexcept;
  YamlNode& operator=(YamlNode&&) noexcept;
  YamlNode(const YamlNode&) = delete;
  YamlNode& operator=(const YamlNode&) = delete;
  ~YamlNode();

  NodeType type() const noexcept { return static_cast<NodeType>(kind.index()); }
  bool is_null() const noexcept { return type() == NodeType::Null; }

  // The properties; empty ones while the node has none.
  bool has_properties() const noexcept { return properties_ != nullptr; }
  const NodeProperties& properties() const noexcept { return properties_ ? *properties_ : no_properties_; }
  const std::optional<std::string>& anchor() const noexcept { return properties().anchor; }
  const std::optional<std::string>& tag() const noexcept { return properties().tag; }
  const std::unique_ptr<IncludeSource>& source() const noexcept { return properties().source; }
  const std::vector<std::string>& directives() const noexcept { return properties().directives; }
  // The properties for writing, allocated on first use.
  NodeProperties& edit_properties();
  // Setting an absent text allocates nothing.
  void set_anchor(std::optional<std::string> anchor);
  void set_tag(std::optional<std::string> tag);

  // Typed access: a pointer to the payload, or null for another kind.
  ScalarNode* as_scalar() noexcept { return std::get_if<ScalarNode>(&kind); }
  const ScalarNode* as_scalar() const noexcept { return std::get_if<ScalarNode>(&kind); }
  SequenceNode* as_sequence() noexcept { return std::get_if<SequenceNode>(&kind); }
  const SequenceNode* as_sequence() const noexcept { return std::get_if<SequenceNode>(&kind); }
  MappingNode* as_mapping() noexcept { return std::get_if<MappingNode>(&kind); }
  const MappingNode* as_mapping() const noexcept { return std::get_if<MappingNode>(&kind); }
  AliasNode* as_alias() noexcept { return std::get_if<AliasNode>(&kind); }
  const AliasNode* as_alias() const noexcept { return std::get_if<AliasNode>(&kind); }

 private:
  // Constant-initialized, so reading it needs no guard check on every access.
  static constinit const NodeProperties no_properties_;
  // Moves the subtree below this node onto a work list and releases it
  // there, so that depth costs heap, never stack.
  void release_children() noexcept;
};

struct NodePair {
  YamlNode key;
  YamlNode value;
};

// A round-trip tree holds about one node per 13 bytes of text: these sizes
// decide its memory, so a field added carelessly shows here first.
static_assert(sizeof(ScalarNode) <= 16 && sizeof(MappingNode) <= 16 && sizeof(NodeKind) <= 24);
static_assert(sizeof(CommentTexts) <= 40);
static_assert(sizeof(Comments) <= 16);
static_assert(sizeof(YamlNode) <= 80);

// Most nodes are leaves; only a collection walks its subtree.
inline YamlNode::~YamlNode() {
  const NodeType t = type();
  if (t == NodeType::Sequence || t == NodeType::Mapping) release_children();
}

// An empty node standing at `span`: a missing key or value, or what stands
// where a copy reached its limits. It ends where it starts.
YamlNode empty_node_at(const Span& span);

// A deep copy of every field, children, comments, source and directives
// included.
YamlNode clone_yaml_node(const YamlNode& node);
std::vector<YamlNode> clone_node_list(const std::vector<YamlNode>& nodes);

// Releases a whole tree in constant stack (what the destructor does; named
// for call sites that hand a tree over to be released).
inline void drop_node_tree(YamlNode node) noexcept { (void)node; }

// A (line, column) position; compares lines first, then columns.
struct LineColumn {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend auto operator<=>(const LineColumn&, const LineColumn&) = default;
};

// The end of a scalar's value text placed at `start`: the quotes and escapes
// of the source are not counted, only the value's characters and line feeds.
LineColumn scalar_content_end(const ScalarNode& scalar, Span start);

// The last content position of a node: a scalar's value end, the greatest end
// over the children of a non-empty collection, the node's own start otherwise.
LineColumn content_end(const YamlNode& node);

// The diagnostic printed form shown in duplicate-key messages:
// YamlNode { kind: Scalar("a", Plain), span: Span { ... }, ... }.
std::string debug_yaml_node(const YamlNode& node);
void append_debug_yaml_node(std::string& out, const YamlNode& node);

}  // namespace quendrile
