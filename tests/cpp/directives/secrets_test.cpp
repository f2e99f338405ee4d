/*
 * Checks how a !secret directive is replaced by a value from a secrets.yaml file while a text is
 * loaded. The tests lay out files in a temporary tree, load a root text against its conf directory
 * and compare the rendered result; the last one calls two predicates directly. The context of a
 * load keeps the files, warnings and missing names it met, so the tests read it to see which files
 * were consulted and how often.
 */
#include <gtest/gtest.h>

#include "directives/load_checks.hpp"
#include "directives/secrets.hpp"
#include "expand_support.hpp"

namespace quendrile {
namespace {

using testing::Load;
using testing::TempTree;

// Leaves secret_warn at its default, under which an undefined name fails the load, as the error
// texts below expect.
constexpr DirectiveSwitches kSecrets{.includes = true, .secrets = true};

// The search starts beside the file that holds the directive and climbs no higher than the root
// directory. For main.yaml, db is found in conf/site, while token is missing there and comes from
// conf.
TEST(Secrets, TheNearestFileThatDefinesTheNameWins) {
  TempTree tree;
  tree.file("secrets.yaml", "db: above-the-root\nonly_above: x\n");
  tree.file("conf/secrets.yaml", "db: top\ntoken: t\n");
  tree.file("conf/site/secrets.yaml", "db: site\n");
  tree.file("conf/site/main.yaml", "[!secret db, !secret token]\n");
  Load nested(tree.at("conf"), kSecrets, "!include site/main.yaml\n");
  EXPECT_EQ(nested.first(), "[site, t]");
  // Ids in reading order: the root, main.yaml, then the two secrets files.
  EXPECT_EQ(nested.context.files[2], tree.at("conf/site/secrets.yaml"));
  // Secrets files get ids like other files, but files_read stays at 1, which is main.yaml alone.
  EXPECT_EQ(nested.context.files[3], tree.at("conf/secrets.yaml"));
  EXPECT_EQ(nested.context.files_read, 1u);
  // The root without root_path consults the include directory alone.
  Load root(tree.at("conf"), kSecrets, "!secret db\n");
  EXPECT_EQ(root.first(), "top");
  // The file above conf defines this name, so finding it would mean the search had left the root.
  Load above(tree.at("conf"), kSecrets, "!secret only_above\n");
  EXPECT_EQ(above.first(), "error: secret 'only_above' is not defined in any secrets.yaml");
}

TEST(Secrets, TheStoredValueKeepsItsOwnPositionsAndNoAnchor) {
  TempTree tree;
  tree.file("conf/secrets.yaml", "db: &creds\n  user: u\n  pass: p\n");
  // The alias means the main file's own "creds"; were the secret to keep
  // its anchor, it would be the later definition and the alias would read it.
  Load load(tree.at("conf"), kSecrets, "x: &creds public\na: !secret db\nleak: *creds\n");
  // A fatal check, because the lines after it dereference roots.
  ASSERT_TRUE(load.roots) << load.roots.error().message;
  EXPECT_EQ(load.first(), "{x: public, a: {user: u, pass: p}, leak: *creds}");
  const YamlNode& secret = load.roots->front().as_mapping()->pairs[1].value;
  EXPECT_FALSE(secret.anchor());
  EXPECT_EQ(secret.span, (Span{0, 1, 11, 28}));  // the directive's position
  EXPECT_EQ(secret.as_mapping()->pairs[0].key.span.file_id, 1u);  // children stay in secrets.yaml
  ASSERT_TRUE(secret.source());
  EXPECT_EQ(secret.source()->tag, "!secret");
  EXPECT_EQ(secret.source()->target, "db");
}

// Both files define an anchor b. The secret must arrive with its aliases already expanded, or *b
// would pick up "public" from the main file.
TEST(Secrets, AliasesInsideASecretMeanTheSecretsFilesOwnAnchors) {
  TempTree tree;
  tree.file("conf/secrets.yaml", "base: &b {user: u}\ndb: [*b, *b]\n");
  Load load(tree.at("conf"), kSecrets, "b: &b public\nx: !secret db\n");
  ASSERT_TRUE(load.roots) << load.roots.error().message;
  EXPECT_EQ(load.first(), "{b: public, x: [{user: u}, {user: u}]}");
}

TEST(Secrets, YamlOneOneWarningsNeverQuoteASecret) {
  TempTree tree;
  tree.file("conf/secrets.yaml", "pw: yes\nnested: {k: on}\n");
  Load load(tree.at("conf"), kSecrets, "a: !secret pw\nb: !secret nested\nc: off\n");
  ASSERT_TRUE(load.roots) << load.roots.error().message;
  const std::vector<std::string> warnings = yaml11_warnings(*load.roots, ResolverMode::Yaml11);
  // Three YAML 1.1 booleans are loaded (yes, on, off), but the first two come from secrets.yaml,
  // one of them nested, so just the main file's own "off" may be reported.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("off"), std::string::npos);
}

// Each row loads "!secret db" against one secrets file. The whole file is checked before the
// lookup, so a nested !secret under pw is an error although db was asked for. An empty document
// counts as a table without entries, whereas an explicit null is refused; of duplicate keys the
// last wins, and the key 'db ' is not trimmed.
TEST(Secrets, CheckWhatASecretsFileHolds) {
  struct Row {
    const char* secrets;
    const char* expected;
    std::vector<std::string> warnings;
  };
  const std::string logger_warning = "secrets.yaml: 'logger: debug' expected, but a different value was found";
  const Row rows[] = {
      {"logger: debug\ndb: x\n", "x", {}},
      {"logger: DEBUG\ndb: x\n", "x", {}},
      {"logger: info\ndb: x\n", "x", {logger_warning}},
      {"logger: debugging\ndb: x\n", "x", {logger_warning}},
      {"logger: [debug]\ndb: x\n", "x", {logger_warning}},
      {"db: 1\ndb: 2\n", "2", {}},
      {"[a, b]\n", "error: secrets.yaml does not contain a dictionary", {}},
      {"null\n", "error: secrets.yaml does not contain a dictionary", {}},
      {"", "error: secret 'db' is not defined in any secrets.yaml", {}},
      {"---\n", "error: secret 'db' is not defined in any secrets.yaml", {}},
      {"pw: !secret other\n", "error: secrets not supported in a secrets.yaml file", {}},
      {"pw: {deep: [!secret other]}\n", "error: secrets not supported in a secrets.yaml file", {}},
      {"db: [1,\n", "error: invalid secrets.yaml: ", {}},
      {"'db ': x\n", "error: secret 'db' is not defined in any secrets.yaml", {}},
  };
  for (const Row& row : rows) {
    TempTree tree;
    tree.file("conf/secrets.yaml", row.secrets);
    Load load(tree.at("conf"), kSecrets, "!secret db\n");
    const std::string got = load.first();
    // Compares only the beginning, so that the row for broken YAML need not fix the parser's
    // message after "invalid secrets.yaml: ".
    EXPECT_EQ(got.substr(0, std::string_view(row.expected).size()), row.expected) << row.secrets;
    if (load.roots) {
      EXPECT_EQ(load.context.warnings, row.warnings) << row.secrets;
    }
    // An error of this kind names the secrets file itself and carries no include chain.
    if (!load.roots && load.roots.error().kind == IncludeErrorKind::Include) {
      EXPECT_EQ(load.roots.error().file, tree.at("conf/secrets.yaml"));
      EXPECT_TRUE(load.roots.error().chain.empty());
    }
  }
  TempTree logger;
  logger.file("conf/secrets.yaml", "logger: debug\n");
  // The logger entry is a setting of the file and is taken out of the table, so it can't be read
  // as a secret.
  EXPECT_EQ(Load(logger.at("conf"), kSecrets, "!secret logger\n").first(),
            "error: secret 'logger' is not defined in any secrets.yaml");
}

TEST(Secrets, OnlyAMissingFilePassesTheSearchOn) {
  TempTree tree;
  tree.file("outside/secrets.yaml", "db: stolen\n");
  tree.file("conf/secrets.yaml", "db: top\n");
  tree.file("conf/sub/main.yaml", "!secret db\n");
  EXPECT_EQ(Load(tree.at("conf"), kSecrets, "!include sub/main.yaml\n").first(), "top");
  // From here the nearer candidate exists, so its read error ends the search, even though
  // conf/secrets.yaml defines db and answered the same load just above.
  tree.dir("conf/sub/secrets.yaml");  // a directory: it exists and cannot be read
  Load unreadable(tree.at("conf"), kSecrets, "!include sub/main.yaml\n");
  EXPECT_EQ(unreadable.first(), "error: cannot read secrets.yaml: Is a directory (os error 21)");
  EXPECT_EQ(unreadable.roots.error().file, tree.at("conf/sub/secrets.yaml"));
  TempTree linked;
  linked.file("outside/secrets.yaml", "db: stolen\n");
  // The link lies inside conf but its target doesn't, and the load is refused for confinement
  // instead of returning the linked value.
  linked.link("conf/secrets.yaml", linked.at("outside/secrets.yaml"));
  Load outside(linked.at("conf"), kSecrets, "!secret db\n");
  ASSERT_FALSE(outside.roots);
  EXPECT_EQ(outside.roots.error().kind, IncludeErrorKind::IncludeConfinement);
}

// With secret_warn set, an undefined name becomes null and is recorded, so the load goes on and
// the second directive is reached too.
TEST(Secrets, WarnModeRecordsAndMarksByEachCandidateOnce) {
  TempTree tree;
  tree.file("conf/secrets.yaml", "logger: info\n");
  testing::InjectingFileSystem fs;
  IncludeContext context = include_context_new(fs, tree.at("conf"), {.secrets = true, .secret_warn = true});
  auto roots = load_with_includes(context, "a: !secret x\nb: !secret ''\n", std::nullopt);
  ASSERT_TRUE(roots);
  EXPECT_EQ(testing::render(roots->front()), "{a: ~, b: ~}");
  ASSERT_EQ(context.missing_secrets.size(), 2u);
  EXPECT_EQ(context.missing_secrets[1].name, "");
  // Lines are counted from 0, so the second line of the text is 1.
  EXPECT_EQ(context.missing_secrets[1].line, 1u);
  EXPECT_EQ(context.missing_secrets[0].file, tree.at("conf/<root>"));
  // Both lookups need the same file, but its logger warning appears once because the second lookup
  // uses the cached table.
  EXPECT_EQ(context.warnings.size(), 1u);  // the table is read once
  EXPECT_EQ(context.secrets_cache.size(), 1u);
}

TEST(Secrets, HelperPredicates) {
  EXPECT_TRUE(is_debug_word("DeBuG"));
  EXPECT_FALSE(is_debug_word("debu"));
  YamlNode key(ScalarNode{"k", ScalarStyle::Plain});
  key.set_tag("!secret");
  YamlNode mapping(MappingNode{});
  // The tag sits on the key, not the value, so the predicate has to look at both sides of a pair.
  mapping.as_mapping()->pairs.push_back({std::move(key), YamlNode()});
  EXPECT_TRUE(contains_secret_tag(mapping));
  EXPECT_FALSE(contains_secret_tag(YamlNode()));
}

}  // namespace
}  // namespace quendrile
