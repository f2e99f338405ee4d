/*
 * Checks how an !env_var argument is split into words and turned into a node. The first word names
 * the variable and the remaining words, joined by single spaces, are its default. Variables come
 * from the list in the injecting file system, so the real environment plays no part. A variable
 * with neither value nor default is an error, or a null plus a record in the context when
 * env_var_warn is on.
 */
#include <gtest/gtest.h>

#include "directives/env_var.hpp"
#include "directives/white_space_words.hpp"
#include "fixture.hpp"

namespace quendrile {
namespace {

using testing::InjectingFileSystem;

YamlNode directive(std::string text, ScalarStyle style = ScalarStyle::Plain) {
  YamlNode node(ScalarNode{std::move(text), style});
  node.set_tag("!env_var");
  node.set_anchor("a");
  node.span = {2, 4, 6, 40};
  return node;
}

TEST(SplitWhiteSpaceWords, SplitsAtUnicodeWhiteSpaceRuns) {
  using W = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space_words("hello   big\tworld"), (W{"hello", "big", "world"}));
  // The literals are split because a hex escape takes every hex digit that follows, and would
  // swallow the b.
  EXPECT_EQ(split_white_space_words("  a\xC2\xA0" "b\xE3\x80\x80 c "), (W{"a", "b", "c"}));  // U+00A0, U+3000
  EXPECT_EQ(split_white_space_words("a\xEF\xBB\xBF" "b"), (W{"a\xEF\xBB\xBF" "b"}));  // U+FEFF is no space
  EXPECT_TRUE(split_white_space_words(" \n\t ").empty());
}

TEST(ExpandEnvVar, TakesTheVariableOrTheDefaultAndAlwaysGivesAString) {
  InjectingFileSystem fs;
  fs.environment = {{"SET", "9000"}, {"EMPTY", ""}};
  IncludeContext context = include_context_new(fs, "/conf", {.env_var = true});
  struct Row {
    std::string argument;
    std::string value;
  };
  // A variable that is set wins over the default even when its value is empty, so "EMPTY x" gives
  // "". In "A  B" the unset A falls back to B.
  const Row rows[] = {
      {"PORT 8080", "8080"},    {"SET 8080", "9000"},   {"SET", "9000"},
      {"GREETING hello   big\tworld", "hello big world"}, {"EMPTY", ""},  {"EMPTY x", ""},
      {"", ""},                 {"  ", ""},              {"A  B", "B"},
  };
  for (const Row& row : rows) {
    auto node = expand_env_var(context, directive(row.argument), {});
    ASSERT_TRUE(node) << row.argument;
    ASSERT_NE(node->as_scalar(), nullptr);
    EXPECT_EQ(node->as_scalar()->text, row.value) << row.argument;
    // The quoted style keeps a value such as 9000 a string.
    EXPECT_EQ(node->as_scalar()->style, ScalarStyle::SingleQuoted);
    EXPECT_EQ(node->span, (Span{2, 4, 6, 40}));
    EXPECT_EQ(node->end_offset, 40u);
    EXPECT_FALSE(node->tag() || node->anchor());
    ASSERT_TRUE(node->source());
    EXPECT_EQ(node->source()->tag, "!env_var");
    EXPECT_EQ(node->source()->target, row.argument);
  }
  // A mapping has no argument text and is handled like an empty argument.
  YamlNode on_mapping(MappingNode{});
  on_mapping.set_tag("!env_var");
  auto empty = expand_env_var(context, on_mapping, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->as_scalar()->text, "");
  EXPECT_EQ(empty->source()->target, "");
}

TEST(ExpandEnvVar, AMissingVariableFailsOrIsRecorded) {
  InjectingFileSystem fs;
  IncludeContext context = include_context_new(fs, "/conf", {.env_var = true});
  register_file(context, "/conf/main.yaml", "");
  const IncludeChain chain{{"/conf/x.yaml", 1}};
  YamlNode node = directive("MISSING");
  // Points the node at the file registered just above, from which the error takes its file name.
  node.span.file_id = 0;
  auto failed = expand_env_var(context, node, chain);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, IncludeErrorKind::EnvVar);
  EXPECT_EQ(failed.error().message, "environment variable MISSING is not defined");
  EXPECT_EQ(failed.error().file, "/conf/main.yaml");
  EXPECT_EQ(failed.error().position, node.span);
  EXPECT_EQ(failed.error().chain.size(), 1u);

  context.switches.env_var_warn = true;
  auto recorded = expand_env_var(context, node, chain);
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(recorded->is_null());
  EXPECT_FALSE(recorded->source());
  // One record, although the same context was used twice: the failing call above added none.
  ASSERT_EQ(context.missing_env_vars.size(), 1u);
  EXPECT_EQ(context.missing_env_vars[0].name, "MISSING");
  EXPECT_EQ(context.missing_env_vars[0].file, "/conf/main.yaml");
  EXPECT_EQ(context.missing_env_vars[0].line, 4u);
}

}  // namespace
}  // namespace quendrile
