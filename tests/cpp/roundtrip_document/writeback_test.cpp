// Which files a save writes and with what text, on a tree of real files
// loaded with includes, secrets and environment variables; edits are made
// on the trees directly, as item assignment will make them. Every refusal
// comes before anything would be written.
#include <cstdlib>

#include <gtest/gtest.h>

#include "directives/expand.hpp"
#include "directives/include_context.hpp"
#include "roundtrip/writeback.hpp"
#include "temp_dir.hpp"

namespace quendrile {
namespace {

using testing::TempDir;

// The root document, handed to the loader as a string: no root.yaml is ever put on disk, and its
// path serves only as a name. The keys cover a file included twice, a file of several documents,
// an include inside an include, a directory listing and two directives that put in a value without
// naming a file.
constexpr std::string_view kRoot =
    "name: app   # the root\n"
    "db: !include db.yaml\n"
    "db_again: !include db.yaml\n"
    "multi: !include multi.yaml\n"
    "nested: !include outer.yaml\n"
    "listing: !include_dir_list parts\n"
    "password: !secret pw\n"
    "variable: !env_var QUENDRILE_WRITEBACK_TEST\n";

// Each test edits the trees in record_ and then checks the list of FileWrite entries that a plan
// returns, so a refusal shows as an error value and the files on disk stay the ones SetUp made.
class Writeback : public ::testing::Test {
 protected:
  // Some tests call this again in mid-body to get fresh trees. That replaces the documents, file
  // tables and source text, but leaves record_.origin as it was, so an origin set earlier stays in
  // force.
  void SetUp() override {
    dir_.file("db.yaml", "host: localhost  # db host\nport: 5432\n");
    dir_.file("multi.yaml", "a: 1\n---\nb: 2\n");
    dir_.file("outer.yaml", "inner: !include inner.yaml\nx: 1\n");
    dir_.file("inner.yaml", "deep: true\n");
    dir_.file("parts/one.yaml", "one: 1\n");
    dir_.file("secrets.yaml", "pw: hunter2\n");
    ::setenv("QUENDRILE_WRITEBACK_TEST", "value", 1);
    DirectiveSwitches switches;
    switches.includes = switches.secrets = switches.env_var = true;
    IncludeContext context = include_context_new(system_file_system(), dir_.at(""), switches);
    auto roots = load_with_includes(context, kRoot, dir_.at("root.yaml"));
    ASSERT_TRUE(roots.has_value()) << roots.error().message;
    record_.documents = std::move(*roots);
    // The context is moved from here, so this has to come after the load that fills it. Paths and
    // texts are both taken from the one resulting table.
    FileTable files = include_context_into_files(std::move(context));
    record_.file_paths = std::move(files.files);
    record_.file_texts.assign(files.texts.begin(), files.texts.end());
    record_.source_text = std::string(kRoot);
  }

  // The node at a path of mapping keys and sequence indices.
  YamlNode& at(const std::vector<std::string>& path) {
    // An include takes no step of its own, since the included content stands as the value of its
    // key: {"nested", "inner", "deep"} crosses outer.yaml and inner.yaml, and {"listing", "0",
    // "one"} enters the first listed file.
    YamlNode* node = &record_.documents.front();
    for (const std::string& step : path) {
      if (SequenceNode* sequence = node->as_sequence()) {
        node = &sequence->items.at(std::stoul(step));
        continue;
      }
      MappingNode* mapping = node->as_mapping();
      EXPECT_NE(mapping, nullptr) << step;
      YamlNode* found = nullptr;
      for (NodePair& pair : mapping->pairs) {
        // Keys that are not scalars are passed over, and as the loop runs on to the end, the last
        // of several equal keys wins.
        if (pair.key.as_scalar() && pair.key.as_scalar()->text == step) found = &pair.value;
      }
      EXPECT_NE(found, nullptr) << step;
      node = found;
    }
    return *node;
  }

  // Only the kind is replaced, so comments attached to the node survive the edit. The modified
  // flag has to be set by hand: assigning the kind does not set it, and the plans go by it.
  void edit(const std::vector<std::string>& path, std::string text) {
    YamlNode& node = at(path);
    node.kind = ScalarNode{std::move(text), ScalarStyle::Plain};
    node.comments.modified = true;
  }

  // Keeps the order of the plan, which callers compare too. A refusal fails the test and gives an
  // empty list.
  std::vector<std::string> planned_paths(const std::optional<std::string>& path = std::nullopt) {
    auto files = plan_save(record_, path);
    EXPECT_TRUE(files.has_value()) << files.error().message;
    std::vector<std::string> paths;
    if (files) {
      for (const FileWrite& file : *files) paths.push_back(file.path);
    }
    return paths;
  }

  // On success the returned words match no expected message, so a missing refusal fails the
  // comparison legibly.
  std::string refusal(const std::optional<std::string>& path = std::nullopt) {
    auto files = plan_save(record_, path);
    return files ? "no refusal" : files.error().message;
  }

  TempDir dir_;
  DocumentRecord record_;
};

TEST_F(Writeback, NothingChangedWritesNothingUnlessAPathIsGiven) {
  EXPECT_EQ(planned_paths(), std::vector<std::string>{});
  // An explicit path asks for a copy of the root even without edits. The plan then holds that one
  // file, byte for byte as loaded, and no includes.
  auto files = plan_save(record_, dir_.at("copy.yaml"));
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(files->front().text, kRoot);
}

TEST_F(Writeback, IncludeWritebackGivesEveryFileAsRead) {
  auto files = plan_include_writeback(record_);
  ASSERT_TRUE(files.has_value()) << files.error().message;
  std::vector<std::pair<std::string, std::string>> got;
  for (const FileWrite& file : *files) got.emplace_back(file.path, file.text);
  // Files come in the order the tree first reaches them, so outer.yaml stands before the
  // inner.yaml it includes, and db.yaml appears once despite its two uses. The listed part and the
  // secrets file are absent, because neither is brought in by a plain !include.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {dir_.at("db.yaml"), dir_.read("db.yaml")},
      {dir_.at("multi.yaml"), dir_.read("multi.yaml")},
      {dir_.at("outer.yaml"), dir_.read("outer.yaml")},
      {dir_.at("inner.yaml"), dir_.read("inner.yaml")},
  };
  EXPECT_EQ(got, expected);
}

// The outer file and the root hold just the directive, whose text has not changed, so neither is
// rewritten. With the root left alone, the plan needs no origin either.
TEST_F(Writeback, EditInsideAnIncludeRewritesOnlyThatFile) {
  edit({"nested", "inner", "deep"}, "false");
  EXPECT_EQ(planned_paths(), std::vector<std::string>{dir_.at("inner.yaml")});
  auto files = plan_save(record_, std::nullopt);
  EXPECT_EQ(files->front().text, "deep: false\n");
}

TEST_F(Writeback, FileIncludedTwiceNeedsTheSameText) {
  // One edited occurrence: save writes it; the include map would also
  // give the file's stored text for the other.
  edit({"db", "port"}, "6543");
  EXPECT_EQ(planned_paths(), std::vector<std::string>{dir_.at("db.yaml")});
  // Here db gives port 6543 while the untouched db_again still gives 5432, and this plan counts
  // both as versions of the file.
  EXPECT_EQ(plan_include_writeback(record_).error().kind, WritebackError::Kind::Conflict);
  edit({"db_again", "port"}, "7654");
  auto conflict = plan_save(record_, std::nullopt);
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().kind, WritebackError::Kind::Conflict);
  EXPECT_EQ(conflict.error().message, "'" + dir_.at("db.yaml") +
                                          "' is included more than once with conflicting edits; write-back "
                                          "cannot store two different versions of one file");
  // Both occurrences now produce the same text, so the two edits merge into a single write.
  edit({"db_again", "port"}, "6543");
  auto files = plan_save(record_, std::nullopt);
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(files->front().text, "host: localhost  # db host\nport: 6543\n");
}

TEST_F(Writeback, RootAndIncludeEditsIncludesFirstRootLast) {
  edit({"nested", "x"}, "2");
  edit({"name"}, "renamed");
  // Checked before any include is written.
  EXPECT_EQ(refusal(), "save() needs a path: this document has no origin (see set_origin)");
  // With an origin the same edits are accepted, and the root comes last in the plan.
  record_.origin = dir_.at("root.yaml");
  EXPECT_EQ(planned_paths(), (std::vector<std::string>{dir_.at("outer.yaml"), dir_.at("root.yaml")}));
  auto files = plan_save(record_, std::nullopt);
  EXPECT_EQ(files->at(0).text, "inner: !include inner.yaml\nx: 2\n");
  // The three spaces before the comment survive, and the next line still shows the directive
  // instead of the included content.
  EXPECT_NE(files->at(1).text.find("name: renamed   # the root\ndb: !include db.yaml\n"), std::string::npos);
}

TEST_F(Writeback, EditsThatNoFileCouldHoldAreRefused) {
  struct Case {
    std::vector<std::string> path;
    std::string message;
  };
  // Only "a: 1" of multi.yaml is in the tree, so writing that tree back would lose its second
  // document. The listing is built from a directory, so no one file could take its edit, whether
  // the change is inside an entry or to the list itself.
  const std::vector<Case> cases = {
      {{"multi", "a"},
       "cannot write back " + dir_.at("multi.yaml") +
           ": the file holds several documents and only the first was included"},
      {{"listing", "0", "one"},
       "cannot save an edit below !include_dir_list parts: its value does not come from a file that write-back "
       "can rewrite"},
      {{"listing"},
       "cannot save an edit below !include_dir_list parts: its value does not come from a file that write-back "
       "can rewrite"},
  };
  for (const Case& c : cases) {
    // Without a fresh load, the edit of the case before would still be in the tree and could cause
    // the refusal instead.
    SetUp();
    edit({"nested", "x"}, "2");  // a write that must not happen either
    if (c.path.size() > 1) {
      edit(c.path, "edited");
    } else {
      at(c.path).comments.entries_removed = true;  // the listing lost an entry
    }
    // A path is given so that the refusal cannot be the one about a missing origin, as the edits
    // are all that is left to object to.
    EXPECT_EQ(refusal(dir_.at("out.yaml")), c.message);
    if (c.path.size() > 1) {
      // as the include map would carry the edit
      EXPECT_FALSE(plan_include_writeback(record_).has_value());
    }
  }
}

// A directive whose value no file holds is written as itself in the file
// that holds it, so its own comment is an edit of that file.
TEST_F(Writeback, CommentsOfDirectivesWithoutFilesAreWrittenWhereTheyStand) {
  // Each key is made a std::string so that the comparison with "password" below looks at the
  // characters and not at pointers.
  for (const std::string key : {"password", "variable"}) {
    SetUp();
    at({key}).comments.edit_texts().inline_comment = "rotated";
    at({key}).comments.modified = true;
    // The changed comment belongs to the root's own text, so the root is the file to write and
    // needs somewhere to go.
    record_.origin = dir_.at("root.yaml");
    EXPECT_EQ(planned_paths(), std::vector<std::string>{dir_.at("root.yaml")}) << key;
    const std::string text = plan_save(record_, std::nullopt)->front().text;
    EXPECT_NE(text.find(key == "password" ? "password: !secret pw # rotated\n"
                                          : "variable: !env_var QUENDRILE_WRITEBACK_TEST # rotated\n"),
              std::string::npos)
        << text;
    // The loaded value of the secret must not reach the root file: the line is written with its
    // directive, not with what it resolved to.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
  }
}

}  // namespace
}  // namespace quendrile
