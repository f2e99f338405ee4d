#include <algorithm>
#include <optional>

#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/source/source_lines.hpp"
#include "roundtrip/splice/splice_entries.hpp"
#include "roundtrip/splice/splice_writer.hpp"

// Comment edits for the splice writer (rule comment-lines of
// docs/writeback.md): a node whose comments alone changed gets new comment
// lines above it, after it and on its line; its own text and every other
// line stay as loaded.
namespace quendrile {
namespace {

using namespace source_lines;

using emit_shapes::is_non_empty_block;
using emit_shapes::is_block_scalar;
using emit_shapes::lead_offset;

// The content line above `at` lies in a block scalar of keep chomping: empty
// lines that come to follow it would join its value.
bool keep_block_above(std::string_view text, std::size_t at) {
  std::optional<std::size_t> indent;
  while (at > 0) {
    const std::size_t start = line_start(text, at - 1);
    const std::string_view line = text.substr(start, at - start);
    at = start;
    if (is_blank_line(line)) continue;
    if (!indent) {
      if (ends_with_keep_header(line)) return true;
      indent = indent_of(line);
    } else if (indent_of(line) < *indent) {
      return ends_with_keep_header(line);
    }
  }
  return false;
}

// leads_line, from past a byte order mark that begins the line (the first
// line of a later document's part): comment lines set above a node there
// stand after the mark, which stays first.
bool leads_line_past_mark(std::string_view text, std::size_t at) {
  const std::size_t start = line_start_past_mark(text, at);
  if (start == line_start(text, at)) return leads_line(text, at);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (std::size_t p = at; p > start; --p) {
    if (!blank(text[p - 1]) && !(text[p - 1] == '-' && p < text.size() && blank(text[p]))) return false;
  }
  return true;
}

// The comment at the end of a line, read from `from`: where the content
// before it stops, the "#" (none when the line has no comment), and the end
// of the line's content.
struct LineComment {
  std::size_t stop = 0;
  std::size_t hash = std::string_view::npos;
  std::size_t end = 0;
};
LineComment line_comment(std::string_view text, std::size_t from) {
  LineComment line;
  line.end = read_tail(text, from).content_end;
  line.stop = from;
  for (std::size_t p = from; p < line.end; ++p) {
    if (text[p] == '#' && p > from && (text[p - 1] == ' ' || text[p - 1] == '\t')) {
      line.hash = p;
      break;
    }
    if (text[p] != ' ' && text[p] != '\t') line.stop = p + 1;
  }
  return line;
}

bool same_comment(std::string_view text, const LineComment& line, const std::optional<CompactText>& own) {
  if (line.hash == std::string_view::npos) return !own;
  return own && comment_text(text.substr(line.hash)) == std::string_view(*own);
}

// The first entry of a block collection: the node that opens where the
// collection does.
const YamlNode* first_entry(const YamlNode& node) {
  if (!is_non_empty_block(node)) return nullptr;
  if (const SequenceNode* sequence = node.as_sequence()) return &sequence->items.front();
  return &node.as_mapping()->pairs.front().key;
}

// The last node in the text of a node, down to a node without entries.
const YamlNode* last_entry(const YamlNode& node) {
  if (const SequenceNode* sequence = node.as_sequence()) {
    return sequence->items.empty() ? nullptr : &sequence->items.back();
  }
  if (const MappingNode* mapping = node.as_mapping()) {
    return mapping->pairs.empty() ? nullptr : &mapping->pairs.back().value;
  }
  return nullptr;
}

bool placed_in(const FileRange& range, std::uint32_t file_id) { return range.placed() && range.file_id == file_id; }

// A directive whose value another file holds: its head lines begin that
// file and its feet end it, as the load read them (rule file-of-a-node).
bool value_in_other_file(const YamlNode& node, const YamlNode* file_root) {
  return node.source() && &node != file_root && value_source(*node.source()).target_file_id;
}

// The nodes from `root` down to `node`, found by their ranges, and the end
// of the text that comes before `node` in document order (the floor above
// which its head comments cannot lie). Empty when `node` is not reached.
struct NodeTrail {
  std::vector<const YamlNode*> path;
  // The key of path[i] where it is the value of an entry of the mapping
  // path[i - 1], else none: known on the way down, which a search of that
  // mapping would repeat.
  std::vector<const YamlNode*> key_of;
  std::size_t floor = 0;
};

// The entry of `list` whose text may hold `target`: the last whose head
// starts at or before it, found by bisection over the loaded entries, which
// stand in text order; none when an entry without a range is met.
template <class List, class Head>
std::optional<std::size_t> entry_before(const List& list, std::uint32_t target, Head head) {
  std::size_t low = 0;
  std::size_t high = list.size();
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    const FileRange range = range_in_file(head(list[middle]), nullptr);
    if (!range.placed()) return std::nullopt;
    if (range.start <= target) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == 0) return std::nullopt;
  return low - 1;
}

// Below the root, every node is placed by its range in this file: a
// directive by its own text (rule file-of-a-node).
NodeTrail find_trail(const YamlNode& root, const YamlNode& node, std::uint32_t file_id, std::uint32_t base,
                     std::size_t floor, bool bisect) {
  NodeTrail trail;
  trail.floor = floor;
  const YamlNode* at = &root;
  const std::uint32_t target = range_in_file(node, &root).start;
  const auto holds = [&](const YamlNode& child) {
    return &child == &node || (placed_in(range_in_file(child, nullptr), file_id) && !child.source() &&
                               child.source_start < child.source_end && child.source_start <= target &&
                               target < child.source_end);
  };
  const auto before = [&](const YamlNode& child) {
    const FileRange range = range_in_file(child, nullptr);
    if (placed_in(range, file_id) && range.end <= target && range.end >= base) {
      trail.floor = std::max<std::size_t>(trail.floor, range.end - base);
    }
  };
  // The child of `at` that holds the node, the text before it counted into
  // the floor: the entry found by bisection, else every entry in turn.
  const YamlNode* key = nullptr;  // of the child, a mapping value
  const auto child_of = [&](const YamlNode& parent) -> const YamlNode* {
    if (const SequenceNode* sequence = parent.as_sequence()) {
      const auto& items = sequence->items;
      const auto found =
          bisect ? entry_before(items, target, [](const YamlNode& item) -> const YamlNode& { return item; })
                 : std::nullopt;
      if (found && holds(items[*found])) {
        if (*found > 0) before(items[*found - 1]);
        return &items[*found];
      }
      for (const YamlNode& item : items) {
        if (holds(item)) return &item;
        before(item);
      }
    } else if (const MappingNode* mapping = parent.as_mapping()) {
      const auto& pairs = mapping->pairs;
      const auto found =
          bisect ? entry_before(pairs, target, [](const NodePair& pair) -> const YamlNode& { return pair.key; })
                 : std::nullopt;
      if (found && (holds(pairs[*found].key) || holds(pairs[*found].value))) {
        if (*found > 0) {
          before(pairs[*found - 1].key);
          before(pairs[*found - 1].value);
        }
        if (holds(pairs[*found].key)) return &pairs[*found].key;
        before(pairs[*found].key);
        key = &pairs[*found].key;
        return &pairs[*found].value;
      }
      for (const NodePair& pair : pairs) {
        if (holds(pair.key)) return &pair.key;
        before(pair.key);
        if (holds(pair.value)) {
          key = &pair.key;
          return &pair.value;
        }
        before(pair.value);
      }
    }
    return nullptr;
  };
  while (true) {
    trail.path.push_back(at);
    trail.key_of.push_back(key);
    if (at == &node) return trail;
    key = nullptr;
    at = child_of(*at);
    if (at == nullptr) return {};
  }
}

// An empty node stands at the token after it, which bisection may take for
// the next entry's: then every entry is looked at.
NodeTrail trail_to(const YamlNode& root, const YamlNode& node, std::uint32_t file_id, std::uint32_t base,
                   std::size_t floor) {
  NodeTrail trail = find_trail(root, node, file_id, base, floor, true);
  return trail.path.empty() ? find_trail(root, node, file_id, base, floor, false) : trail;
}

}  // namespace

// Rule empty-value-head: the comment after an empty value on the line above
// the node's head lines (`k:  # c`) is its first head line, as the composer
// read it, unless a node holds it as its own. Head lines set that begin with
// it keep it there; otherwise it goes from that line.
std::optional<EmptyValueComment> SplicePlanner::head_after_empty_value(std::size_t line, std::size_t floor,
                                                                       std::vector<NewCommentLine>& lines) const {
  const std::optional<EmptyValueComment> after = empty_value_comment(source_.text, line);
  if (!after || after->stop < floor) return std::nullopt;
  const std::string_view loaded = comment_text(source_.text.substr(after->hash));
  if (splice_entries::holds_inline(*root_, loaded)) return std::nullopt;
  if (lines.empty() || lines.front().text != loaded) return after;
  lines.erase(lines.begin());
  return std::nullopt;
}

bool SplicePlanner::splice_comments(const YamlNode& node, const NodePlace& place) {
  return splice_head_lines(node) && splice_foot_lines(node) && splice_inline(node, place);
}

void SplicePlanner::replace_comment_lines(const std::vector<CommentLine>& old,
                                          const std::vector<NewCommentLine>& lines, std::size_t insert_at,
                                          bool after_old, bool one_by_one) {
  std::size_t prefix = 0;
  while (prefix < old.size() && prefix < lines.size() && old[prefix].text == lines[prefix].text) ++prefix;
  std::size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < lines.size() - prefix &&
         old[old.size() - 1 - suffix].text == lines[lines.size() - 1 - suffix].text) {
    ++suffix;
  }
  if (prefix + suffix == old.size() && prefix + suffix == lines.size()) return;
  const std::string_view source = source_.text;
  const std::size_t old_end = old.size() - suffix;
  const std::size_t new_end = lines.size() - suffix;
  // Writes lines[from, to) over [start, end); lines that replace others take
  // their column.
  const auto write = [&](std::size_t from, std::size_t to, std::size_t start, std::size_t end,
                         std::optional<std::uint32_t> old_column) {
    std::string text;
    // A text without a final line break gets one before the new lines,
    // unless a splice that ends the text already ends its last line.
    if (start == source.size() && !source.empty() && source.back() != '\n' && !spliced_line_end_at(start)) {
      text += '\n';
    }
    for (std::size_t i = from; i < to; ++i) {
      append_comment_line(text, lines[i].text, old_column.value_or(lines[i].column), true);
    }
    add(start, end, std::move(text));
  };
  const auto column_of = [&](const CommentLine& line) {
    return static_cast<std::uint32_t>(
        moved_column(line.start).value_or(source.substr(line.start).find_first_not_of(" \t")));
  };
  // A byte order mark that begins a replaced line stays.
  const auto start_of = [&](const CommentLine& line) {
    return source.substr(line.start).starts_with(kByteOrderMark) ? line.start + kByteOrderMark.size() : line.start;
  };
  if (prefix < old_end && one_by_one) {
    // Other nodes' lines stand between these: each old line is replaced
    // alone by the new line of its rank (the last by all that are left), so
    // the lines between keep their place.
    for (std::size_t i = prefix; i < old_end; ++i) {
      const std::size_t to = i + 1 == old_end ? new_end : std::min(i + 1, new_end);
      write(std::min(i, to), to, start_of(old[i]), old[i].end, column_of(old[i]));
    }
  } else if (prefix < old_end) {
    write(prefix, new_end, start_of(old[prefix]), old[old_end - 1].end, column_of(old[prefix]));
  } else if (prefix < old.size()) {
    write(prefix, new_end, old[prefix].start, old[prefix].start, std::nullopt);
  } else if (after_old && !old.empty()) {
    write(prefix, new_end, old.back().end, old.back().end, std::nullopt);
  } else {
    write(prefix, new_end, insert_at, insert_at, std::nullopt);
  }
}

// A root's head may begin above its marker and directives (or on the marker
// line, "--- # c"). Those lines stay as they stand: new lines that begin
// with them are planned after them, any others below the marker, against
// the `below` loaded lines there.
bool SplicePlanner::keep_head_above_marker(std::size_t line, std::size_t floor, std::size_t below,
                                           std::vector<NewCommentLine>& lines) const {
  std::vector<std::string_view> head;  // every head line, nearest first
  comment_lines_above(source_.text, line, floor, true, [&](std::string_view text) { head.push_back(text); });
  // A later document's part of a stream begins at its directives or marker:
  // the lines above them stand in the part before (rule document-text).
  if (stream_ != nullptr) head.insert(head.end(), stream_->head_before.begin(), stream_->head_before.end());
  const std::size_t kept = head.size() - below;
  if (lines.size() < kept) return false;
  for (std::size_t i = 0; i < kept; ++i) {
    if (lines[i].text != head[head.size() - 1 - i]) return false;
  }
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(kept));
  return true;
}

// Rule head-above-marker: head lines set that do not begin with those above
// the marker replace them, in this text's part of the document: the first
// of the new lines stand there (one for one, the blank lines between kept,
// when there are as many), the next on the marker line where it carries a
// comment (removed when none is left), the rest below the marker. Lines in
// the part before stay, as the head set begins with them. Not where a
// directive line carries one of them. An empty root has no line below its
// marker, whose comment is its own: every line set stands above it.
bool SplicePlanner::replace_head_above_marker(std::size_t marker, std::size_t floor,
                                              std::vector<NewCommentLine>& lines, bool empty_root) {
  const std::string_view source = source_.text;
  std::vector<CommentLine> above;  // nearest first
  bool between = false;            // directive lines stand between them
  std::optional<std::size_t> below_directives;  // how many stand below the document's first directive
  // A later document's part of the stream begins at its first directive:
  // lines above it stand in the part before, which this one cannot change.
  const bool first_part = floor == 0 && (stream_ == nullptr || stream_->head_before.empty());
  // Above a root's properties line a marker's comment may stand too: its
  // lines are not planned here.
  const bool below_properties = properties_line(source.substr(marker, next_line(source, marker) - marker)).has_value();
  std::vector<std::size_t> dropped_markers;  // those of them that carry a comment, nearest first
  for (std::size_t start = marker; start > floor && start > 0;) {
    const std::size_t at = line_start(source, start - 1);
    if (at < floor) break;
    const std::string_view text = source.substr(at, start - at);
    if (is_comment_line(text)) {
      above.push_back({at, start, comment_text(text.substr(text.find('#')))});
    } else if (text.starts_with('%') || text.starts_with("\xEF\xBB\xBF%")) {
      if (text.find(" #") != std::string_view::npos) return false;
      between = between || !above.empty();
      below_directives = above.size();
    } else if (first_part && text.starts_with("---") &&
               (is_blank_line(text.substr(3)) || (is_comment_line(text.substr(3)) && is_blank_line(text.substr(3, 1))))) {
      // Above the first root of `loads` stand the markers of the empty
      // documents it drops: the head lines read past them are its own, the
      // comment on such a marker one of them.
      between = between || !above.empty();
      if (!is_blank_line(text.substr(3))) dropped_markers.push_back(at);
    } else if (!is_blank_line(text)) {
      if (below_properties && text.starts_with("---") && text.find(" #") != std::string_view::npos) return false;
      break;
    }
    start = at;
  }
  const std::size_t own = first_part ? above.size() : below_directives.value_or(0);
  std::size_t before = above.size() - own;
  if (stream_ != nullptr && !first_part) before += stream_->head_before.size();
  std::reverse(above.begin(), above.end());
  // Farthest first: those before the part, then this part's own.
  std::vector<std::string_view> kept;
  if (stream_ != nullptr && !first_part) {
    for (auto it = stream_->head_before.rbegin(); it != stream_->head_before.rend(); ++it) kept.push_back(*it);
  }
  for (std::size_t i = 0; i + own < above.size(); ++i) kept.push_back(above[i].text);
  if (lines.size() < before || !std::equal(kept.begin(), kept.end(), lines.begin(),
                                           [](std::string_view a, const NewCommentLine& b) { return a == b.text; })) {
    return false;
  }
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  above.erase(above.begin(), above.end() - static_cast<std::ptrdiff_t>(own));
  if (!dropped_markers.empty() && !empty_root) {
    replace_head_through_markers(above, dropped_markers, lines);
  } else if (!above.empty()) {
    const std::size_t taken = empty_root ? lines.size() : std::min(lines.size(), above.size());
    const std::vector<NewCommentLine> first(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(taken));
    replace_comment_lines(above, first, above.front().start, empty_root, taken == above.size() || between);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(taken));
  } else if (empty_root) {
    replace_comment_lines({}, lines, marker, false, false);
    lines.clear();
  }
  if (!empty_root) replace_marker_comment(marker, lines);
  return true;
}

// Head lines above the first root of `loads` that run through the comments
// on the markers of empty documents it drops: the lines set take their
// places one for one in text order, a comment line's or a marker's comment
// (removed where none is left); the rest are left to the root's marker.
void SplicePlanner::replace_head_through_markers(const std::vector<CommentLine>& above,
                                                 const std::vector<std::size_t>& markers,
                                                 std::vector<NewCommentLine>& lines) {
  const std::string_view source = source_.text;
  auto line = above.begin();
  auto marker = markers.rbegin();
  while (line != above.end() || marker != markers.rend()) {
    if (marker != markers.rend() && (line == above.end() || *marker < line->start)) {
      replace_marker_comment(*marker++, lines);
      continue;
    }
    if (lines.empty()) {
      add(line->start, line->end, "");
    } else {
      if (lines.front().text != line->text) {
        std::string text;
        const auto column = static_cast<std::uint32_t>(indent_of(source.substr(line->start, line->end - line->start)));
        append_comment_line(text, lines.front().text, column, true);
        add(line->start, line->end, std::move(text));
      }
      lines.erase(lines.begin());
    }
    ++line;
  }
}

// The comment on a "---" line is the head line after those above it: the
// next line set stands there, or it is removed when none is left.
void SplicePlanner::replace_marker_comment(std::size_t marker, std::vector<NewCommentLine>& lines) {
  const std::string_view source = source_.text;
  const std::string_view line = source.substr(marker, next_line(source, marker) - marker);
  // So is the comment on a root's properties line ("&a # c").
  const std::optional<std::size_t> properties = properties_line(line);
  std::size_t hash = line.starts_with("---") ? line.find(" #") : std::string_view::npos;
  if (properties && *properties != std::string_view::npos) hash = *properties - 1;
  if (hash == std::string_view::npos) return;
  const std::string_view loaded = comment_text(line.substr(hash + 1));
  const std::size_t end = marker + hash + 1 + (line.substr(hash + 1).find_first_of("\r\n") == std::string_view::npos
                                                   ? line.size() - hash - 1
                                                   : line.substr(hash + 1).find_first_of("\r\n"));
  if (lines.empty()) {
    add(marker + line.find_last_not_of(" \t", hash) + 1, end, "");
    return;
  }
  if (lines.front().text != loaded) {
    add(marker + hash + 1, end, lines.front().text.empty() ? "#" : "# " + std::string(lines.front().text));
  }
  lines.erase(lines.begin());
}

namespace {

// Rule kept-both (docs/comments.md): a value written below its key that
// keeps a comment after it has its first head line on the key's line,
// which no comment line planned above the value reaches; its entry is
// written instead.
bool kept_both_below_key(const YamlNode& node, const NodeTrail& trail) {
  if (!emit_shapes::has_inline(node.comments) || node.comments.inline_before_value ||
      emit_shapes::is_block_scalar(node) || emit_shapes::is_non_empty_block(node) ||
      emit_shapes::flow_comment_on_introducer(node) || trail.path.size() < 2) {
    return false;
  }
  return trail.key_of.back() != nullptr && trail.path[trail.path.size() - 2]->style == CollectionStyle::Block;
}

// A mapping value among the nodes opening a line begins below its key,
// whose line's comment is its own (introducer rule of docs/comments.md).
bool opens_below_key(const std::vector<const YamlNode*>& owners, const NodeTrail& trail) {
  for (std::size_t i = 1; i < trail.path.size(); ++i) {
    if (trail.key_of[i] != nullptr && std::find(owners.begin(), owners.end(), trail.path[i]) != owners.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Rule kept-both (docs/comments.md): a mapping value below its key whose
// key's line ends with a comment that is not its own comment has that
// comment for its first head line as loaded (it took the one after it as
// its own); no comment line planned above the value reaches that line, so
// its entry is written, as when the value still keeps both.
bool SplicePlanner::head_on_key_line(const YamlNode& node, const YamlNode* key, const YamlNode& parent) const {
  if (node.comments.inline_before_value || !emit_shapes::has_head(node.comments) || key == nullptr ||
      parent.style != CollectionStyle::Block || key->explicit_key || !placed_in(own_range(*key), source_.file_id)) {
    return false;
  }
  const std::string_view source = source_.text;
  const std::size_t colon = skip_blanks(source, local(own_range(*key).end));
  if (colon >= source.size() || source[colon] != ':') return false;
  const LineComment line = line_comment(source, colon + 1);
  return line.stop == colon + 1 && line.hash != std::string_view::npos;
}

// The comment lines above the line where `node` opens are the heads of every
// node opening on that line, outer ones first, as the composer attached them
// and the emitter writes them.
bool SplicePlanner::splice_head_lines(const YamlNode& node) {
  if (value_in_other_file(node, file_root_)) return true;
  if (!placed_in(own_range(node), source_.file_id)) return !emit_shapes::has_head(node.comments);
  const std::string_view source = source_.text;
  std::size_t at = local(lead(node));
  // A root block collection's own comment has no line of its own: it is
  // written as the last line above it, as the emitter writes it.
  const std::optional<CompactText>& own = node.comments.inline_comment();
  const CompactText* root_comment = &node == root_ && is_non_empty_block(node) && own ? &*own : nullptr;
  if (!leads_line_past_mark(source, at)) return !emit_shapes::has_head(node.comments) && root_comment == nullptr;
  NodeTrail trail = trail_to(*root_, node, source_.file_id, source_.base, root_floor_);
  if (trail.path.empty()) return false;
  if (kept_both_below_key(node, trail) ||
      (trail.path.size() >= 2 && head_on_key_line(node, trail.key_of.back(), *trail.path[trail.path.size() - 2]))) {
    return false;
  }
  // Rule item-head: an item whose value begins below its dash, alone on a
  // line above, opens on the dash's line. An empty item (or what replaced
  // one) stands at its own dash.
  const YamlNode* below_dash = nullptr;
  const std::vector<const YamlNode*>& path = trail.path;
  const FileRange range = own_range(node);
  if (path.size() >= 2 && path[path.size() - 2]->as_sequence() &&
      path[path.size() - 2]->style == CollectionStyle::Block && range.start != range.end &&
      first_on_line(source, at)) {
    if (const std::optional<std::size_t> dash = splice_entries::find_indicator(source, at, '-')) {
      at = *dash;
      below_dash = &node;
    }
  }
  const std::size_t line = line_start_past_mark(source, at);
  if (head_lines_done_.contains(line)) return true;
  // Every node on the way that opens on this line, then the first entries
  // below the node that open there too.
  const auto opens_here = [&](const YamlNode& n) {
    if (&n == below_dash) return true;
    if (!own_range(n).placed()) return false;
    const std::size_t at_lead = local(lead(n));
    return line_start_past_mark(source, at_lead) == line && leads_line_past_mark(source, at_lead);
  };
  std::vector<const YamlNode*> owners;
  // The collection whose entry opens the line, where it lost entries.
  const YamlNode* removed_from = nullptr;
  for (std::size_t i = 0; i < trail.path.size(); ++i) {
    const YamlNode* n = trail.path[i];
    if (!opens_here(*n)) continue;
    if (owners.empty() && i > 0 && trail.path[i - 1]->comments.entries_removed) removed_from = trail.path[i - 1];
    owners.push_back(n);
  }
  for (const YamlNode* n = first_entry(node); n != nullptr && opens_here(*n); n = first_entry(*n)) owners.push_back(n);
  std::vector<NewCommentLine> lines;
  // At the column of the line's first key or dash.
  const auto column = static_cast<std::uint32_t>(skip_blanks(source, line) - line);
  for (const YamlNode* owner : owners) {
    if (value_in_other_file(*owner, file_root_)) continue;
    for (const HeadComment& head : owner->comments.head()) {
      // Lines below a dash or key line that carries a comment stand
      // between it and the value, not above the line.
      if (head.below_introducer) return false;
      lines.push_back({head.text, column});
    }
    if (owner == &node && root_comment != nullptr) lines.push_back({std::string_view(*root_comment), column});
  }
  std::vector<CommentLine> old;
  const bool root = owners.front() == root_;
  std::optional<EmptyValueComment> dropped;  // the first line loaded, after an empty value, not set again
  std::size_t start = line;
  for (; start > trail.floor && start > 0; start = line_start(source, start - 1)) {
    const std::size_t above = line_start(source, start - 1);
    // The text before the node may end with an empty value's indicator.
    if (above < trail.floor) {
      if (!opens_below_key(owners, trail)) dropped = head_after_empty_value(above, trail.floor, lines);
      break;
    }
    const std::string_view text = source.substr(above, start - above);
    if (text == kByteOrderMark) continue;
    if (is_comment_line(text)) {
      old.push_back({above, start, comment_text(text.substr(text.find('#')))});
    } else if (!is_blank_line(text)) {
      if (root && is_marker_line(text)) {
        // After "..." a document without a marker begins at its content:
        // every head line above it stands before the document.
        if (text.starts_with("...")) old.clear();
        if (!keep_head_above_marker(line, trail.floor, old.size(), lines) && !text.starts_with("...")) {
          replace_head_above_marker(above, trail.floor, lines, false);
        }
      } else if (root && properties_line(text) && above <= local(root_->source_start) &&
                 local(root_->source_start) < start) {
        // The root's properties line, "&a # c": its comment is a head line
        // as a marker's is. Where the lines above it cannot be replaced
        // here, the root is written whole.
        if (!keep_head_above_marker(line, trail.floor, old.size(), lines) &&
            !replace_head_above_marker(above, trail.floor, lines, false)) {
          return false;
        }
      } else if (!opens_below_key(owners, trail)) {
        dropped = head_after_empty_value(above, trail.floor, lines);
      }
      break;
    }
  }
  // A later document's part of a stream that begins at its content has
  // its head lines in the part before (rule document-text).
  if (root && start == trail.floor && stream_ != nullptr && !stream_->head_before.empty()) {
    keep_head_above_marker(line, trail.floor, old.size(), lines);
  }
  // Rule removed-entries: the removal above keeps the comment lines no
  // deeper than the collection's entries that follow its last content line;
  // a deeper one may be the content of a removed block scalar or join the
  // kept one before, and goes with it: the parent writes the node.
  if (removed_from != nullptr && std::any_of(old.begin(), old.end(), [&](const CommentLine& comment) {
        return indent_of(source.substr(comment.start, comment.end - comment.start)) > removed_from->span.column;
      })) {
    return false;
  }
  std::reverse(old.begin(), old.end());
  head_lines_done_.add(line);
  if (dropped) add(dropped->stop, dropped->end, "");
  // Comment lines that end a block of keep chomping above, loaded or
  // written by an edit, keep the empty lines below them out of its value:
  // all of them cleared, those lines go with them (rule kept-lines). The
  // empty lines above them are that value already and stay. Above them
  // stands what the removals planned there leave. Where entries of the
  // node's own collection were removed, the text above is the kept entry
  // before, which ends where the node's text may begin (`trail.floor`),
  // and one written by this plan may end with such a block too; above the
  // first kept entry stands its collection's key, dash or marker line.
  const auto keep_block_before = [&] {
    if (removed_from == nullptr) {
      return keep_block_above(source, before_removed(old.front().start)) ||
             kept_block_written_above(old.front().start);
    }
    if (first_entry(*removed_from) == owners.front()) return false;
    return keep_block_above(source, trail.floor) ||
           std::any_of(splices_.begin(), splices_.end(), [](const Splice& splice) { return splice.kept_block; });
  };
  if (lines.empty() && !old.empty() && old.back().end < line && keep_block_before()) add(old.back().end, line, {});
  const std::size_t planned = splices_.size();
  replace_comment_lines(old, lines, line, false, false);
  for (std::size_t i = planned; i < splices_.size(); ++i) {
    splices_[i].head_lines = splices_[i].start == line && splices_[i].end == line;
  }
  return true;
}

// The comment lines after a node's last line are the feet of every node
// ending there, inner ones first; they are the loaded text's only at the end
// of the last document, where the composer attached them.
bool SplicePlanner::splice_foot_lines(const YamlNode& node) {
  // A directive's feet end the file it reads (rule file-of-a-node).
  if (node.source() && &node != file_root_) return true;
  const std::string_view source = source_.text;
  // The column at which a node owns the foot lines after it: a root's is
  // 0, a block collection's its own; a node an edit replaced owns them as
  // the block collection its loaded text holds, if any (rule replaced-feet).
  const auto foot_column = [&](const YamlNode& n) -> std::optional<std::uint32_t> {
    if (&n == root_) return 0;
    if (n.comments.modified && n.has_source_range()) {
      return block_collection_column(source, local(n.source_start), local(n.source_end));
    }
    if (is_non_empty_block(n) || splice_entries::emptied_block(n)) return n.span.column;
    return std::nullopt;
  };
  // Only a root and a block collection have feet; after anything else the
  // lines may be the rest of its entry.
  if (!node.has_source_range() || (node.source_start == node.source_end && &node != root_) || !foot_column(node)) {
    return !emit_shapes::has_foot(node.comments);
  }
  // An empty root stands at its marker, whose line is its own.
  const bool at_marker = node.source_start == node.source_end && source.substr(local(node.source_end)).starts_with("---");
  std::size_t after = line_end(source, local(node.source_end) + (at_marker ? 1 : 0));
  NodeTrail trail = trail_to(*root_, node, source_.file_id, source_.base, root_floor_);
  if (trail.path.empty()) return false;
  std::vector<const YamlNode*> owners;
  for (const YamlNode* n : trail.path) {
    if (n->has_source_range() && (n == &node || line_end(source, local(n->source_end)) == after)) owners.push_back(n);
  }
  for (const YamlNode* n = last_entry(node); n != nullptr; n = last_entry(*n)) {
    if (n->source() || !n->has_source_range() || n->source_start == n->source_end) break;
    if (line_end(source, local(n->source_end)) != after) break;
    owners.push_back(n);
  }
  // Empty items that end a block sequence lie beyond its range.
  after = past_empty_items(source, after, &node == root_ ? 0 : node.span.column);
  const YamlNode& last = *owners.back();
  if (is_block_scalar(last) && &last == root_ && last.comments.modified) {
    // A new block's body lies deeper than column 0 (the emitter's), but
    // one without content lines would take a foot line into its text.
    if (emit_shapes::has_foot(last.comments)) return false;
  } else if (is_block_scalar(last)) {
    // A kept block's empty lines are its value; a body at column 0 would
    // take a comment line there into its text.
    if (loaded_block_keeps_trailing_lines(last)) after = past_blank_lines(source, after);
    if (&last == root_) {
      // Only a content line deeper than column 0 sets a body column that a
      // comment line at column 0 stands outside of.
      bool deeper_content = false;
      for (std::size_t p = next_line(source, local(last.source_start)); p < local(last.source_end);
           p = next_line(source, p)) {
        if (source[p] != ' ' && source[p] != '\n' && source[p] != '\r') return false;
        deeper_content = deeper_content || !is_blank_line(source.substr(p, next_line(source, p) - p));
      }
      if (!deeper_content) return false;
    }
  }
  if (foot_lines_done_.contains(after)) return true;
  // Each owner's feet at its column.
  struct Feet {
    std::vector<NewCommentLine> lines;
    std::vector<CommentLine> old;
  };
  std::vector<Feet> feet(owners.size());
  for (std::size_t k = 0; k < owners.size(); ++k) {
    const YamlNode& owner = *owners[k];
    const std::uint32_t column = foot_column(owner).value_or(owner.span.column);
    for (const std::string& foot : owner.comments.foot()) feet[k].lines.push_back({foot, column});
  }
  // The owner of a loaded foot line, by the composer's foot rule: the
  // innermost block collection down the chain not deeper than its "#".
  const auto owner_at = [&](std::size_t column) {
    std::size_t k = 0;
    while (k + 1 < owners.size()) {
      const std::optional<std::uint32_t> owned_from = foot_column(*owners[k + 1]);
      if (!owned_from || *owned_from > column) break;
      ++k;
    }
    return k;
  };
  // Lines that entries removed from this collection take with them are no
  // feet: the new lines go after them.
  const std::size_t kept_after = past_removed(after);
  std::vector<CommentLine> old;
  // The comments on the markers of those empty documents, before any other
  // comment line, are feet too, on lines that stay (rule marker-feet).
  std::vector<std::pair<std::string_view, std::size_t>> on_markers;  // text, column of "#"
  std::size_t past_markers = kept_after;
  bool at_end = true;
  for (std::size_t start = kept_after; start < source.size();) {
    const std::size_t stop = next_line(source, start);
    const std::string_view text = source.substr(start, stop - start);
    if (is_comment_line(text)) {
      old.push_back({start, stop, comment_text(text.substr(text.find('#')))});
    } else if (is_marker_line(text)) {
      const std::size_t hash = text.find(" #");
      if (last_root_ && old.empty() && text.starts_with("---") && hash != std::string_view::npos) {
        on_markers.emplace_back(comment_text(text.substr(hash + 1)), hash + 1);
      }
      // After the last root only empty documents, which the composer drops,
      // stand between it and its feet: their lines stay.
      if (last_root_ && old.empty()) {
        start = stop;
        past_markers = stop;
        continue;
      }
      // Comments after an end marker are feet this plan does not reach.
      for (std::size_t p = stop; p < source.size(); p = next_line(source, p)) {
        if (is_comment_line(source.substr(p, next_line(source, p) - p)) && last_root_) return false;
      }
      break;
    } else if (!is_blank_line(text)) {
      at_end = false;
      break;
    }
    start = stop;
  }
  // At the end of the last document, the composer keeps a comment after an
  // empty value that ends the last line as the first foot of the node
  // there: that line stands already. Cleared or replaced, that foot line
  // goes from there, unless a node holds it as its own comment. Elsewhere
  // it heads what follows (rule empty-value-head).
  // A scalar that ends the text may hold what reads so on its last line (a
  // block's body, a quoted scalar of several lines): its text, not a foot.
  const auto innermost = std::find_if(feet.rbegin(), feet.rend(), [](const Feet& f) { return !f.lines.empty(); });
  const YamlNode& last_node = splice_entries::last_in_text(node);
  const bool last_here = last_node.has_source_range() && last_node.span.file_id == source_.file_id &&
                         last_node.source_start >= source_.base && last_node.source_start < last_node.source_end;
  if (const std::optional<EmptyValueComment> tail = after > 0 && at_end && last_root_
                                                        ? empty_value_comment(source, line_start(source, after - 1))
                                                        : std::nullopt;
      tail && (!last_here || tail->stop >= local(last_node.source_end))) {
    const std::string_view loaded = comment_text(source.substr(tail->hash));
    if (innermost != feet.rend() && loaded == innermost->lines.front().text) {
      innermost->lines.erase(innermost->lines.begin());
    } else if (!splice_entries::holds_inline(*root_, loaded)) {
      add(tail->stop, tail->end, "");
    }
  }
  // Before later content, or before a later document, these lines are the
  // heads of what follows.
  if (at_end && last_root_) {
    for (const CommentLine& line : old) {
      const std::size_t column = source.substr(line.start, line.end - line.start).find('#');
      feet[owner_at(moved_column(line.start).value_or(column))].old.push_back(line);
    }
  }
  // Rule marker-feet: an owner whose feet set begin with the comments on
  // those markers keeps them there; its other lines are compared without
  // them and go below them.
  std::vector<std::size_t> kept_on_markers(feet.size(), 0);
  for (const auto& [text, column] : on_markers) {
    const std::size_t k = owner_at(column);
    std::vector<NewCommentLine>& lines = feet[k].lines;
    if (kept_on_markers[k] < lines.size() && lines[kept_on_markers[k]].text == text) ++kept_on_markers[k];
  }
  for (std::size_t k = 0; k < feet.size(); ++k) {
    feet[k].lines.erase(feet[k].lines.begin(), feet[k].lines.begin() + static_cast<std::ptrdiff_t>(kept_on_markers[k]));
  }
  const bool same = std::all_of(feet.begin(), feet.end(), [](const Feet& f) {
    return std::equal(f.old.begin(), f.old.end(), f.lines.begin(), f.lines.end(),
                      [](const CommentLine& a, const NewCommentLine& b) { return a.text == b.text; });
  });
  if (same) return true;
  // A line break after a block scalar that ended the text without one may
  // join its value.
  // So may one that entries added after it end (rule unterminated-end).
  const YamlNode* added = last_entry(last);
  if (after == source.size() && !source.ends_with('\n') &&
      (raw_changes_when_followed(last) || (added != nullptr && !added->has_source_range()))) {
    return false;
  }
  foot_lines_done_.add(after);
  // Foot lines below a block of keep chomping, all cleared, would leave the
  // empty lines after them to it: those go with them (rule kept-lines).
  const bool cleared = std::all_of(feet.begin(), feet.end(), [](const Feet& f) { return f.lines.empty(); });
  if (cleared && at_end && last_root_ && !old.empty() &&
      (keep_block_above(source, before_removed(old.front().start)) || kept_block_written_above(old.front().start))) {
    add(old.back().end, past_blank_lines(source, old.back().end), {});
  }
  // Inner feet first. Each owner's lines change among its own loaded ones
  // only, which may alternate with an outer owner's; an owner without
  // loaded lines gets them after the inner ones'.
  std::size_t inner_end = kept_after;
  for (std::size_t k = feet.size(); k-- > 0;) {
    const std::vector<CommentLine>& own = feet[k].old;
    const auto spanned = std::count_if(old.begin(), old.end(), [&](const CommentLine& line) {
      return !own.empty() && line.start >= own.front().start && line.start <= own.back().start;
    });
    const bool alternate = static_cast<std::size_t>(spanned) > own.size();
    if (kept_on_markers[k] > 0) inner_end = std::max(inner_end, past_markers);
    replace_comment_lines(own, feet[k].lines, inner_end, true, alternate);
    if (!own.empty()) inner_end = std::max(inner_end, own.back().end);
  }
  return true;
}

// Rule replaced-feet: a node an edit replaced keeps of the feet after its
// loaded text only those it holds: the lines of the block collections it
// replaced went with them. Only at the end of the last document are those
// lines feet; the nodes ending there with it are planned with it. A root
// replaced writes the feet set on it wherever it stands.
bool SplicePlanner::splice_replaced_feet(const YamlNode& top) {
  if (!last_root_ && &top != root_) return true;
  const std::string_view source = source_.text;
  for (const YamlNode* n = &top; n != nullptr && n->has_source_range() && !n->source(); n = last_entry(*n)) {
    if (!n->comments.modified) continue;
    if (n == root_) return splice_foot_lines(*n);
    if (!last_root_) return true;
    // Content on the next line (not a comment, marker or empty item): no
    // feet follow. Most values edited stand so; this spares them the rest.
    const std::size_t next = skip_blanks(source, line_end(source, local(n->source_end)));
    const bool content =
        next < source.size() && std::string_view("#\r\n-.%").find(source[next]) == std::string_view::npos;
    return content || splice_foot_lines(*n);
  }
  return true;
}

// An empty document has no line of its own: its head stands above its
// marker, its comment on it, its feet below.
bool SplicePlanner::splice_empty_root_comments(const YamlNode& root, std::uint32_t lo) {
  const std::size_t at = local(root.source_start);
  if (!source_.text.substr(at).starts_with("---")) return false;
  // Its comment stands on its marker's line, its head lines above it (rule
  // head-above-marker).
  if (const LineComment line = line_comment(source_.text, at + 3);
      !same_comment(source_.text, line, root.comments.inline_comment())) {
    add(line.stop, line.end, inline_comment_text(root.comments));
  }
  if (!head_matches(root, lo)) {
    std::vector<NewCommentLine> lines;
    for (const HeadComment& head : root.comments.head()) lines.push_back({head.text, 0});
    const PlanMark mark = checkpoint();
    if (!replace_head_above_marker(line_start(source_.text, at), lo >= source_.base ? local(lo) : 0, lines, true)) {
      rollback(mark);
      return false;
    }
  }
  return splice_foot_lines(root);
}

bool SplicePlanner::splice_inline(const YamlNode& node, const NodePlace& place) {
  const std::string_view source = source_.text;
  const std::optional<CompactText>& own = node.comments.inline_comment();
  const auto write = [&](std::size_t from) {
    const LineComment line = line_comment(source, from);
    if (same_comment(source, line, own)) return;
    add(line.stop, line.end, inline_comment_text(node.comments));
  };
  const auto changed = [&](std::size_t from) { return !same_comment(source, line_comment(source, from), own); };
  if (place.flow) {
    // A changed comment in a flow collection: the collection is written.
    const std::size_t end = local(own_range(node).end);
    return own ? flow_comment_follows(source, end, *own) : !flow_comment_after(source, end);
  }
  // Written with the head lines.
  if (&node == root_ && is_non_empty_block(node)) return true;
  if (is_non_empty_block(node) || node.comments.inline_before_value) {
    // On the line of the key's ":" or the item's "-" that introduces the
    // node, whose own text begins on a later line.
    std::size_t from = local(place.lo);
    const std::size_t colon = skip_blanks(source, from);
    if (!place.key && colon < source.size() && source[colon] == ':') {
      from = colon + 1;
    } else if (place.key || from == 0 || source[from - 1] != '-') {
      return !own;
    }
    // A compact collection's own comment needs a line of its own; the
    // comment on its first line is then an entry's, which it leaves alone:
    // an entry's inline comment, or the header comment of a block scalar
    // that entry begins, read with that scalar's text.
    if (line_start(source, local(lead_offset(node))) == line_start(source, from)) {
      const LineComment line = line_comment(source, from);
      const bool entrys = !own && line.hash != std::string_view::npos &&
                          (splice_entries::holds_inline(node, comment_text(source.substr(line.hash))) ||
                           !trailing_block_header(source.substr(from, line.stop - from)).empty());
      return !changed(from) || entrys;
    }
    write(from);
    return true;
  }
  if (is_block_scalar(node) && !node.source()) {
    // A block scalar's header carries the comment (rule
    // block-comment-in-place).
    const std::optional<LoadedBlock> loaded =
        read_loaded_block(source, local(node.source_start), local(node.source_end));
    return loaded && splice_block_comment(node, *loaded);
  }
  if (node.source()) {
    // A directive's line carries the directive's comment, which is not
    // loaded as an inline comment, so only a comment set replaces it. The
    // one an included root brought is its file's.
    const bool read_there = own && node.source()->content_comment == std::string_view(*own);
    if (own && !read_there) write(local(own_range(node).start));
    return true;
  }
  if (place.key && !node.explicit_key) return !own;
  const std::size_t end = local(node.source_end);
  if (spans_lines(source, local(node.source_start), end)) return !changed(end);
  if (read_tail(source, end).other) return false;
  write(end);
  return true;
}

bool SplicePlanner::splice_comment_after_indicator(std::size_t indicator, const YamlNode& value) {
  const std::string_view source = source_.text;
  if (indicator >= source.size() || (source[indicator] != ':' && source[indicator] != '-')) return false;
  const LineComment line = line_comment(source, indicator + 1);
  if (line.stop != indicator + 1) return false;
  const std::optional<CompactText>& own = value.comments.inline_comment();
  if (same_comment(source, line, own)) return true;
  add(line.stop, line.end, inline_comment_text(value.comments));
  return true;
}

}  // namespace quendrile
