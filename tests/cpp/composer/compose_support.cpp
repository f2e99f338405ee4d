/*
 * Gives the composer tests their tools: it composes YAML text into trees or into an error string,
 * finds a node by a path, and writes nodes out as strings to compare. comment_fields shows the
 * comments and spacing of one node, suite_events whole documents as a stream of events. The event
 * writer recurses through append_node and carries along the tag handles read from the document's
 * root. Text that should compose but does not is recorded as a test failure and yields an empty
 * result, while a bad path throws.
 */
#include "compose_support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "decode/tags.hpp"

namespace quendrile::testing {

std::vector<YamlNode> compose_ok(std::string_view yaml) {
  auto roots = compose_with_comments(PaddedText(yaml));
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return. The test goes on after a failure, so callers must cope with an empty vector.
  EXPECT_TRUE(roots.has_value()) << (roots ? "" : roots.error().message);
  if (!roots) return {};
  return std::move(*roots);
}

// Returns the first document and drops any others. Without a document the failure is recorded and
// a default node is returned, so the caller still has something to inspect.
YamlNode compose_one(std::string_view yaml) {
  std::vector<YamlNode> roots = compose_ok(yaml);
  EXPECT_FALSE(roots.empty()) << "no document in: " << yaml;
  if (roots.empty()) return YamlNode();
  return std::move(roots.front());
}

// Gives "message @line:column", or an empty string if the text composes, so a test that expects an
// error then fails on the comparison.
std::string compose_error(std::string_view yaml) {
  auto roots = compose_with_comments(PaddedText(yaml));
  if (roots) return "";
  const Span& s = roots.error().span;
  return roots.error().message + " @" + std::to_string(s.line) + ":" + std::to_string(s.column);
}

// Steps are separated by "/": an index in a sequence, a key's text in a mapping, with "?" in front
// for the key node itself. For "key/0" the first turn goes to the value of key and the second to
// its item 0; an empty path is the root. The result refers into root, which has to outlive it.
const YamlNode& node_at(const YamlNode& root, std::string_view path) {
  const YamlNode* node = &root;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    // The last step leaves an empty path, which ends the loop.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (const auto* seq = node->as_sequence()) {
      // stoul throws invalid_argument if the step does not start with a number.
      const std::size_t index = std::stoul(std::string(step));
      if (index >= seq->items.size()) throw std::out_of_range("no item " + std::string(step));
      node = &seq->items[index];
      continue;
    }
    const auto* map = node->as_mapping();
    if (!map) throw std::out_of_range("not a collection at " + std::string(step));
    const bool want_key = step.starts_with('?');
    if (want_key) step.remove_prefix(1);
    const YamlNode* found = nullptr;
    for (const NodePair& pair : map->pairs) {
      const auto* key = pair.key.as_scalar();
      // The loop runs on after a match, so of several keys with the same text the last one counts.
      // Keys that are not scalars cannot be reached.
      if (key && key->text == step) found = want_key ? &pair.key : &pair.value;
    }
    if (!found) throw std::out_of_range("no key " + std::string(step));
    node = found;
  }
  return *node;
}

// Writes the parts in a fixed order and leaves out zero counts and absent texts, so a node with
// nothing attached gives an empty string.
std::string comment_fields(const YamlNode& node) {
  const Comments& c = node.comments;
  std::string out;
  const auto field = [&out](const std::string& text) {
    if (!out.empty()) out += ' ';
    out += text;
  };
  const auto list = [](const auto& items, auto text_of) {
    std::string joined = "[";
    for (const auto& item : items) joined += (joined.size() > 1 ? ", " : "") + text_of(item);
    return joined + "]";
  };
  if (c.blank_before()) field("blank=" + std::to_string(c.blank_before()));
  if (!c.head().empty()) {
    field("head=" + list(c.head(), [](const HeadComment& h) { return h.text.str() + (h.below_introducer ? "*" : ""); }));
  }
  if (c.inline_comment()) field("inline=" + c.inline_comment()->str());
  if (c.inline_spaces()) field("spaces=" + std::to_string(c.inline_spaces()));
  if (c.inline_before_value) field("before");
  if (c.value_pad()) field("pad=" + std::to_string(c.value_pad()));
  if (!c.foot().empty()) field("foot=" + list(c.foot(), [](const std::string& f) { return f; }));
  return out;
}

namespace {

// Escapes keep an event on one line. The backslash is doubled so that a backslash followed by n in
// the text stays distinct from a real line break.
void append_event_text(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      case '\0': out += "\\0"; break;
      default: out += c; break;
    }
  }
}

// Events show tags with their %XX escapes decoded.
std::string percent_decoded(std::string_view tag) {
  std::string out;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    // Needs two characters after the "%"; a sign closer to the end is copied as it is. "%21"
    // becomes "!", and the index then skips the two digits. Anything that is not a hex number
    // makes stoi throw.
    if (tag[i] == '%' && i + 2 < tag.size()) {
      out += static_cast<char>(std::stoi(std::string(tag.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += tag[i];
    }
  }
  return out;
}

TagHandles handles_of(const YamlNode& root) {
  TagHandles handles;
  for (const std::string& directive : root.directives()) {
    if (!directive.starts_with("TAG")) continue;
    std::string_view rest = std::string_view(directive).substr(3);
    // Cuts the next word off the front of rest and returns an empty view when none is left, so two
    // calls in a row yield the handle and then its prefix.
    auto word = [&rest] {
      std::size_t begin = rest.find_first_not_of(" \t");
      if (begin == std::string_view::npos) return std::string_view();
      std::size_t end = rest.find_first_of(" \t", begin);
      std::string_view found = rest.substr(begin, end == std::string_view::npos ? rest.size() - begin : end - begin);
      rest.remove_prefix(begin + found.size());
      return found;
    };
    std::string_view handle = word();
    std::string_view prefix = word();
    // A later directive for the same handle replaces the earlier one.
    handles.insert_or_assign(std::string(handle), std::string(prefix));
  }
  return handles;
}

void append_properties(std::string& out, const YamlNode& node, const TagHandles& handles) {
  if (node.anchor()) out += " &" + *node.anchor();
  if (node.tag()) {
    auto expanded = expand_tag(*node.tag(), handles, node.span);
    // A tag that cannot be expanded is shown with a "?" in front, so the mismatch appears in the
    // compared text instead of ending the run.
    std::string tag = expanded ? *expanded : "?" + *node.tag();
    // Takes two characters off the front and one off the end: "!<!a>" has five, and the two from
    // position 2 are "!a".
    if (tag.starts_with("!<")) tag = tag.substr(2, tag.size() - 3);
    out += " <" + percent_decoded(tag) + ">";
  }
}

void append_node(std::string& out, const YamlNode& node, const TagHandles& handles) {
  // Indexed by the numeric value of the scalar's style, so the order here must follow that
  // enumeration.
  static constexpr char kStyles[] = {':', '\'', '"', '|', '>'};
  if (const auto* seq = node.as_sequence()) {
    out += "+SEQ";
    if (node.style == CollectionStyle::Flow) out += " []";
    append_properties(out, node, handles);
    out += '\n';
    for (const YamlNode& item : seq->items) append_node(out, item, handles);
    out += "-SEQ\n";
  } else if (const auto* map = node.as_mapping()) {
    out += "+MAP";
    if (node.style == CollectionStyle::Flow) out += " {}";
    append_properties(out, node, handles);
    out += '\n';
    for (const NodePair& pair : map->pairs) {
      append_node(out, pair.key, handles);
      append_node(out, pair.value, handles);
    }
    out += "-MAP\n";
  } else if (const auto* alias = node.as_alias()) {
    out += "=ALI *" + alias->name.str() + "\n";
  } else {
    // Takes scalars and also empty nodes, which are neither collection nor alias; an empty node is
    // written as ":" with no text.
    out += "=VAL";
    append_properties(out, node, handles);
    const auto* scalar = node.as_scalar();
    out += ' ';
    out += scalar ? kStyles[static_cast<int>(scalar->style)] : ':';
    if (scalar) append_event_text(out, scalar->text);
    out += '\n';
  }
}

}  // namespace

// Frames each document and looks up its handles anew, so a TAG directive applies to its own
// document alone. A document with "---" and the plain scalar a gives +STR, +DOC ---, =VAL :a, -DOC
// and -STR, one to a line.
std::string suite_events(const std::vector<YamlNode>& roots) {
  std::string out = "+STR\n";
  for (const YamlNode& root : roots) {
    out += root.explicit_start ? "+DOC ---\n" : "+DOC\n";
    append_node(out, root, handles_of(root));
    out += "-DOC\n";
  }
  out += "-STR\n";
  return out;
}

}  // namespace quendrile::testing
