// Every document of the YAML test suite that our loader accepts, composed
// with comments and written back by the NodeEmitter, reloads (plain road)
// to the same value: once as it was loaded, once with every node marked
// modified so that nothing of the source text is reused. Comments survive,
// and unmodified block scalars come back as their source text.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../support/yaml_suite.hpp"
#include "decode/decoder.hpp"
#include "roundtrip/compose/composer.hpp"
#include "roundtrip/emit/emit.hpp"

namespace quendrile {
namespace {

namespace fs = std::filesystem;

// Calls `visit` on every node of the tree, parents first.
template <class Visit>
void for_each_node(YamlNode& root, Visit visit) {
  std::vector<YamlNode*> work{&root};
  while (!work.empty()) {
    YamlNode& node = *work.back();
    work.pop_back();
    visit(node);
    if (auto* seq = node.as_sequence()) {
      for (YamlNode& item : seq->items) work.push_back(&item);
    } else if (auto* map = node.as_mapping()) {
      for (NodePair& pair : map->pairs) {
        work.push_back(&pair.key);
        work.push_back(&pair.value);
      }
    }
  }
}

std::string reloaded_value(std::string_view text) {
  auto decoded = decode_stream(PaddedText(text), ResolverMode::Yaml12, {});
  if (!decoded) return "error: " + decoded.error().message;
  if (decoded->documents.size() != 1) return "documents: " + std::to_string(decoded->documents.size());
  return debug_value(decoded->documents.front());
}

enum class Variant { AsLoaded, Modified, Wrapped };

// The document as the value of a new root mapping's only key, so that every
// block node stands one step deeper than in its source: raw block scalars
// are reused only where they still read back the same.
YamlNode wrapped(YamlNode root) {
  YamlNode wrapper(MappingNode{});
  wrapper.edit_properties().directives = std::move(root.directives());
  wrapper.explicit_start = !wrapper.directives().empty();
  // Head and foot comments of a root have a place at the root only.
  if (root.comments.has_texts()) {
    std::swap(wrapper.comments.edit_texts().edit_head(), root.comments.edit_texts().edit_head());
    std::swap(wrapper.comments.edit_texts().edit_foot(), root.comments.edit_texts().edit_foot());
  }
  YamlNode key(ScalarNode{"wrapped", ScalarStyle::Plain});
  key.synthetic = true;
  wrapper.as_mapping()->pairs.push_back(NodePair{std::move(key), std::move(root)});
  return wrapper;
}

// What differs for one document, or nothing.
std::string check_document(YamlNode& root, const Value& expected, Variant variant) {
  const bool force_modified = variant == Variant::Modified;
  std::vector<std::string> comments;
  std::vector<std::string> raws;
  for_each_node(root, [&](YamlNode& node) {
    if (force_modified) node.comments.modified = true;
    for (const HeadComment& head : node.comments.head()) comments.push_back(head.text.str());
    if (const auto& text = node.comments.inline_comment()) comments.push_back(text->str());
    for (const std::string& foot : node.comments.foot()) comments.push_back(foot);
    // An unterminated raw body is written from its text where a line feed
    // after it would change its value (rule raw-unterminated).
    if (const auto& raw = node.comments.raw();
        raw && variant == Variant::AsLoaded && (raw->empty() || raw->back() == '\n' || raw->back() == '\r'))
      raws.push_back(raw->str());
  });
  const std::string text = render_node(root, encode::NullStyle::Keyword);
  std::string problems;
  if (const std::string value = reloaded_value(text); value != debug_value(expected))
    problems += "value " + value + " instead of " + debug_value(expected) + "; ";
  for (const std::string& comment : comments)
    if (text.find("#" + (comment.empty() ? "" : " " + comment)) == std::string::npos)
      problems += "comment lost: " + comment + "; ";
  for (const std::string& raw : raws)
    if (text.find(raw) == std::string::npos) problems += "raw text not kept: " + raw + "; ";
  if (!problems.empty()) problems += "text:\n" + text;
  return problems;
}

TEST(SuiteReload, EveryAcceptedDocumentReloadsToItsValue) {
  const auto dirs = yaml_suite_cases();
  ASSERT_FALSE(dirs.empty()) << yaml_suite_missing();
  std::size_t checked = 0;
  for (const fs::path& dir : dirs) {
    const std::string source = read_file(dir / "in.yaml");
    auto expected = decode_stream(PaddedText(source), ResolverMode::Yaml12, {});
    if (!expected) continue;
    for (const Variant variant : {Variant::AsLoaded, Variant::Modified, Variant::Wrapped}) {
      auto composed = compose_all_with_comments(PaddedText(source));
      ASSERT_TRUE(composed) << dir << ": " << composed.error().message;
      ASSERT_EQ(composed->roots.size(), expected->documents.size()) << dir;
      for (std::size_t i = 0; i < composed->roots.size(); ++i) {
        const Value& value = expected->documents[i];
        std::string problems;
        if (variant == Variant::Wrapped) {
          Mapping pairs;
          pairs.push_back(ValuePair{Value::string("wrapped"), clone_value(value)});
          YamlNode root = wrapped(std::move(composed->roots[i]));
          problems = check_document(root, Value::mapping(std::move(pairs)), variant);
        } else {
          problems = check_document(composed->roots[i], value, variant);
        }
        EXPECT_EQ(problems, "") << dir.filename() << " document " << i << " variant " << static_cast<int>(variant);
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 200u);
}

}  // namespace
}  // namespace quendrile
