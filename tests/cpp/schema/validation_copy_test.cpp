// The validation copy of syntax trees: aliases as the loaders expand them,
// merge keys, and the load's alias budget, which only alias copies spend.

#include <gtest/gtest.h>

#include <string>

#include "schema/validation_copy.hpp"
#include "../support/small_stack.hpp"
#include "schema_support.hpp"

namespace quendrile::testing {
namespace {

struct VerdictCase {
  const char* yaml;
  const char* schema;
  const char* expected;
};

class NodeVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(NodeVerdict, MatchesTable) {
  const VerdictCase& c = GetParam();
  EXPECT_EQ(node_verdict(c.yaml, c.schema), c.expected) << c.yaml;
}

INSTANTIATE_TEST_SUITE_P(
    Copy, NodeVerdict,
    ::testing::Values(
        // the most recent definition before the alias, as it read where it stood
        VerdictCase{"a: &x 1\nb: *x\nc: &x two\nd: *x\n",
                    R"({"properties": {"b": {"type": "integer"}, "d": {"type": "string"}}})", ""},
        VerdictCase{"a: &x 1\nb: &y [*x]\nc: &x two\nd: *y\n",
                    R"({"properties": {"d": {"items": {"type": "integer"}}}})", ""},
        // the copy's root stands at the alias, its children where they were defined
        VerdictCase{"a: &x [1]\nb: *x\n", R"({"properties": {"b": {"type": "object"}}})",
                    "expected type object, found array at $.b 2:4"},
        VerdictCase{"a: &x [1]\nb: *x\n", R"({"properties": {"b": {"items": {"type": "string"}}}})",
                    "expected type string, found integer at $.b[0] 1:8"},
        // merge keys: explicit pairs first, then each source's new keys
        VerdictCase{"base: &b {x: 1, y: 2}\nderived: {<<: *b, y: 3}\n",
                    R"({"properties": {"derived": {"required": ["x"], "properties": {"y": {"const": 3}}}}})", ""},
        VerdictCase{"a: &a {x: 1}\nb: &b {x: s}\nc: {<<: [*a, *b]}\n",
                    R"({"properties": {"c": {"properties": {"x": {"type": "integer"}}}}})", ""},
        VerdictCase{"c:\n  <<: [5, {k: 1}]\n", R"({"properties": {"c": {"additionalProperties": false, "properties": {"k": {}}}}})",
                    "additional property '<<' is not allowed at $.c.<< 2:7"},
        VerdictCase{"a: &a {x: 1}\nc: {!!merge foo: *a}\n",
                    R"({"properties": {"c": {"required": ["x"], "maxProperties": 1}}})", ""},
        VerdictCase{"a: &a {x: 1}\nc: {\"<<\": *a}\n", R"({"properties": {"c": {"required": ["x"]}}})",
                    "missing required property 'x' at $.c 2:4"},
        // an alias key is matched by the text it stands for
        VerdictCase{"k: &k port\nm: {*k : x}\n",
                    R"({"properties": {"m": {"properties": {"port": {"type": "integer"}}}}})",
                    "expected type integer, found string at $.m.port 2:10"}));

TEST(CopyBudget, AliasCopiesPastAMillionNodesAreCopiedWhole) {
  std::string yaml = "a: &a [";
  for (int i = 0; i < 999; ++i) yaml += i ? ", 1" : "1";
  yaml += "]\nb: [";
  for (int i = 0; i < 1100; ++i) yaml += i ? ", *a" : "*a";
  yaml += "]\n";
  EXPECT_EQ(node_verdict(yaml, R"({"properties": {"b": {"items": {"type": "array"}}}})"), "");
}

TEST(CopyBudget, NodesOfTheDocumentItselfCostNothing) {
  std::string yaml = "a: &a x\nb: [";
  for (int i = 0; i < 1'100'000; ++i) yaml += "1, ";
  yaml += "*a]\n";
  EXPECT_EQ(node_verdict(yaml, R"({"properties": {"b": {"items": {"type": "integer"}}}})"),
            "expected type integer, found string at $.b[1100000] 2:3300005");
}

TEST(CopyBudget, ADocumentPastTheLoadsBudgetFailsWithoutACopy) {
  // each level doubles the expanded size: 2^40 nodes without a budget
  std::string yaml = "l0: &l0 [x]\n";
  for (int i = 1; i <= 40; ++i) {
    yaml += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + std::to_string(i - 1) + ", *l" +
            std::to_string(i - 1) + "]\n";
  }
  EXPECT_FALSE(make_validation_copy(compose_first(yaml), ResolverMode::Yaml12));
  // a schema that reads an alias needs the copy: nothing past the budget is judged
  EXPECT_EQ(node_verdict(yaml, R"({"properties": {"l40": {"items": {"type": "array"}}}})"),
            "document expands to too many nodes (possible alias bomb) at $ 22:18");
}

TEST(Depth, AliasCopiesFarDeeperThanTheNestingLimit) {
  // each level nests the one before five brackets deeper: 2,000 levels in all
  std::string yaml = "l0: &l0 [x]\n";
  for (int i = 1; i <= 400; ++i) {
    yaml += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [[[[[*l" + std::to_string(i - 1) + "]]]]]\n";
  }
  // a deep merge key identity, a deep enum comparison and a deep walk
  yaml += "m: {<<: {y: 1}, ? *l400 : 1, deep: *l400}\n";
  const char* schema = R"({"properties": {"m": {"properties": {"deep": {"$ref": "#/definitions/tree"}},
                                                 "maxProperties": 3}},
                           "definitions": {"tree": {"anyOf": [{"items": {"$ref": "#/definitions/tree"},
                                                               "type": "array", "uniqueItems": true},
                                                              {"enum": ["y"]}]}}})";
  run_on_small_stack([&] {
    EXPECT_EQ(node_verdict(yaml, schema), "value does not match any of the anyOf schemas at $.m.deep 402:36");
  });
}

TEST(MergeKeys, KeyIdentityFollowsTheReadingMode) {
  const char* yaml = "a: &a {yes: 1}\nc: {true: 2, <<: *a}\n";
  const char* schema = R"({"properties": {"c": {"maxProperties": 1}}})";
  EXPECT_EQ(node_verdict(yaml, schema, ResolverMode::Yaml11), "");
  EXPECT_EQ(node_verdict(yaml, schema, ResolverMode::Yaml12), "object has more than maxProperties 1 at $.c 2:4");
}

}  // namespace
}  // namespace quendrile::testing
