/*
 * Runs the include-directory walk over a real temporary tree and checks which files come back, in
 * what order, and what a failure reports. A directory is first resolved to an open entry by
 * resolve_confined_path, and that entry is then moved into walk_include_dir, so an entry serves
 * one walk. The last two tests check the name order and the name filter alone, without a file
 * system.
 */
#include <gtest/gtest.h>

#include "directives/dir_walk.hpp"
#include "fixture.hpp"

namespace quendrile {
namespace {

using testing::InjectingFileSystem;
using testing::TempTree;

struct WalkTree {
  TempTree tree;
  WalkTree() {
    // Eleven of these files lie directly in conf/d. Five of them are returned by a flat walk with
    // secrets on: hidden names, c.json, x. and the upper-case X.YAML drop out, and so does
    // secrets.yaml.
    for (const char* name : {"conf/d/b.yaml", "conf/d/a.yml", "conf/d/.hidden.yaml", "conf/d/c.json",
                             "conf/d/secrets.yaml", "conf/d/B.yaml", "conf/d/ab.yaml", "conf/d/abc.yaml",
                             "conf/d/X.YAML", "conf/d/x.", "conf/d/.yaml", "conf/d/sub/d.yaml",
                             "conf/d/sub/inner/e.yaml", "conf/d/.hiddendir/f.yaml", "outside/g.yaml"}) {
      tree.file(name, "x: 1\n");
    }
    tree.dir("conf/d/empty");
    tree.link("conf/d/sub/up", "..");     // a cycle back to d
    tree.link("conf/d/sub/self", ".");    // a cycle onto sub itself
  }

  // Builds a new context on each call, so two walks in one test share only the tree and the file
  // system.
  std::vector<std::string> walk(DirectiveSwitches switches, InjectingFileSystem& fs) {
    IncludeContext context = include_context_new(fs, tree.at("conf"), switches);
    auto dir = resolve_confined_path(context, tree.at("conf/d"), "d", Span{}, {}, OpenAs::ListDirectory);
    EXPECT_TRUE(dir);
    auto files = walk_include_dir(context, std::move(dir->entry), Span{}, {});
    EXPECT_TRUE(files) << files.error().message;
    std::vector<std::string> out;
    for (const DirIncludeFile& file : *files) {
      // Cuts off the temporary root, which differs from run to run: conf/d/sub/d.yaml is compared
      // as "sub/d.yaml=d".
      out.push_back(file.path.substr(tree.at("conf/d/").size()) + "=" + file.stem);
    }
    return out;
  }
};

using Names = std::vector<std::string>;

TEST(WalkIncludeDir, SortsByBytesAndSkipsWhatItMust) {
  WalkTree fixture;
  InjectingFileSystem fs;
  EXPECT_EQ(fixture.walk({.includes = true, .secrets = true}, fs),
            (Names{"B.yaml=B", "a.yml=a", "ab.yaml=ab", "abc.yaml=abc", "b.yaml=b"}));
  // With the secrets switch left out, secrets.yaml is an ordinary file and appears in its sorted
  // place.
  EXPECT_EQ(fixture.walk({.includes = true}, fs),
            (Names{"B.yaml=B", "a.yml=a", "ab.yaml=ab", "abc.yaml=abc", "b.yaml=b", "secrets.yaml=secrets"}));
}

TEST(WalkIncludeDir, DescendsDepthFirstAndWalksEachDirectoryOnce) {
  WalkTree fixture;
  InjectingFileSystem fs;
  // sub/up and sub/self lead back to directories already walked.
  EXPECT_EQ(fixture.walk({.includes = true, .secrets = true, .recursive = true}, fs),
            (Names{"B.yaml=B", "a.yml=a", "ab.yaml=ab", "abc.yaml=abc", "b.yaml=b", "sub/d.yaml=d",
                   "sub/inner/e.yaml=e"}));
}

TEST(WalkIncludeDir, ALinkToAnOutsideDirectoryFailsOnlyWhenDescending) {
  WalkTree fixture;
  fixture.tree.link("conf/d/zz_out", fixture.tree.at("outside"));
  InjectingFileSystem fs;
  // Without recursion the link is not followed, so the five files come back as before.
  EXPECT_EQ(fixture.walk({.includes = true, .secrets = true}, fs).size(), 5u);
  IncludeContext context = include_context_new(fs, fixture.tree.at("conf"), {.includes = true, .recursive = true});
  auto dir = resolve_confined_path(context, fixture.tree.at("conf/d"), "d", Span{}, {}, OpenAs::ListDirectory);
  auto files = walk_include_dir(context, std::move(dir->entry), Span{}, {});
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().kind, IncludeErrorKind::IncludeConfinement);
  EXPECT_EQ(files.error().message,
            "'" + fixture.tree.at("conf/d/zz_out") + "' resolves outside the configured include directory");
}

TEST(WalkIncludeDir, AListingFailureNamesTheDirectoryAndTheReason) {
  WalkTree fixture;
  InjectingFileSystem fs;
  // The injected failure matches the full path, so conf/d itself still lists and the error arises
  // only on the descent into sub.
  fs.fail_listing = fixture.tree.at("conf/d/sub");
  IncludeContext context = include_context_new(fs, fixture.tree.at("conf"), {.includes = true, .recursive = true});
  auto dir = resolve_confined_path(context, fixture.tree.at("conf/d"), "d", Span{}, {}, OpenAs::ListDirectory);
  const IncludeChain chain{{"outer.yaml", 3}};
  auto files = walk_include_dir(context, std::move(dir->entry), Span{}, chain);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().kind, IncludeErrorKind::IncludeNotFound);
  EXPECT_EQ(files.error().message, "cannot read directory: Permission denied (os error 13)");
  EXPECT_EQ(files.error().file, fixture.tree.at("conf/d/sub"));
  // The error names a directory rather than a text, so it has no position, while the caller's
  // chain is passed on.
  EXPECT_FALSE(files.error().position);
  ASSERT_EQ(files.error().chain.size(), 1u);
  EXPECT_EQ(files.error().chain[0].path, "outer.yaml");
}

TEST(CompareDirEntryNames, ComparesUnsignedBytesShorterFirst) {
  EXPECT_TRUE(compare_dir_entry_names("B.yaml", "a.yaml"));
  // The third byte decides: '.' is 0x2E and 'c' is 0x63.
  EXPECT_TRUE(compare_dir_entry_names("ab.yaml", "abc.yaml"));
  EXPECT_TRUE(compare_dir_entry_names("ab", "ab.yaml"));
  EXPECT_TRUE(compare_dir_entry_names("z.yaml", "\xC3\xA9.yaml"));  // 0xC3 sorts after ASCII
  // Equal names must compare false, as a sort needs a strict order.
  EXPECT_FALSE(compare_dir_entry_names("a.yaml", "a.yaml"));
}

TEST(IncludedYamlName, TakesExactlyYamlAndYml) {
  EXPECT_TRUE(is_included_yaml_name("x.tar.yaml", true));
  EXPECT_TRUE(is_included_yaml_name("secrets.yaml", false));
  // The second argument shuts out secrets.yaml alone; secrets.yml still passes.
  EXPECT_FALSE(is_included_yaml_name("secrets.yaml", true));
  EXPECT_TRUE(is_included_yaml_name("secrets.yml", true));
  for (const char* name : {".yaml", "x.", "X.YAML", "a.json", "yaml", "a.yaml~"}) {
    EXPECT_FALSE(is_included_yaml_name(name, false)) << name;
  }
}

}  // namespace
}  // namespace quendrile
