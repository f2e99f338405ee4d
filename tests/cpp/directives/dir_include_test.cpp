/*
 * Loads texts whose tags include a whole directory and compares the resulting tree, or the error,
 * with an expected text. One fixture lays out small directories, each made for particular rules:
 * which files are taken, in what order, and how their documents are combined. The switches in a
 * row decide whether subdirectories are entered and whether secrets.yaml is left out. Later tests
 * look at what a printed result does not show, such as sources, key positions and error fields,
 * and at directories that cannot be read.
 */
#include <gtest/gtest.h>

#include "expand_support.hpp"

namespace quendrile {
namespace {

using testing::Load;
using testing::TempTree;

struct DirTree {
  TempTree tree;
  DirTree() {
    tree.file("conf/d/b.yaml", "b\n");
    // Two documents in one file: a list include takes both, a named include only the first.
    tree.file("conf/d/a.yml", "a1\n---\na2\n");
    tree.file("conf/d/.hidden.yaml", "hidden\n");
    tree.file("conf/d/c.json", "json\n");
    tree.file("conf/d/secrets.yaml", "s: 1\n");
    // A file without documents adds nothing to a list but becomes an empty mapping in a named
    // include.
    tree.file("conf/d/empty.yaml", "");
    tree.file("conf/d/sub/d.yaml", "d\n");
    tree.file("conf/lists/1.yaml", "[1, 2]\n");
    tree.file("conf/lists/2.yaml", "3\n");
    tree.file("conf/lists/3.yaml", "[4]\n");
    tree.file("conf/maps/1.yaml", "{x: 1}\n");
    tree.file("conf/maps/2.yaml", "5\n");
    tree.file("conf/maps/3.yaml", "{y: 2}\n");
    tree.file("conf/maps/4.yaml", "");
    // Both names have the stem "a", which gives two equal keys in a named include; both pairs are
    // kept.
    tree.file("conf/twins/a.yaml", "1\n");
    tree.file("conf/twins/a.yml", "2\n");
    tree.file("conf/twins/10.yaml", "ten\n");
    // Includes its own directory, so each load starts another until the depth limit of 50 stops
    // it.
    tree.file("conf/nest/again.yaml", "!include_dir_list .\n");
    tree.file("outside/x.yaml", "x\n");
  }
  std::string load(DirectiveSwitches switches, std::string_view text) {
    return Load(tree.at("conf"), switches, text).first();
  }
};

TEST(DirectoryIncludes, BuildTheirFourShapes) {
  DirTree fixture;
  const DirectiveSwitches includes{.includes = true};
  const DirectiveSwitches with_secrets{.includes = true, .secrets = true};
  const DirectiveSwitches recursive{.includes = true, .secrets = true, .recursive = true};
  struct Row {
    DirectiveSwitches switches;
    const char* text;
    const char* expected;
  };
  // Files come in order of name, and the hidden file and c.json are passed over. In "lists" the
  // lone 3 is added as one element between the spliced sequences, while in "maps" the 5 and the
  // empty file are skipped. A directory that is missing, or is really a file, counts as empty, but
  // a path outside is refused even if nothing exists there.
  const Row rows[] = {
      {with_secrets, "!include_dir_list d", "[a1, a2, b]"},
      {includes, "!include_dir_list d", "[a1, a2, b, {s: 1}]"},
      {recursive, "!include_dir_list d", "[a1, a2, b, d]"},
      {with_secrets, "!include_dir_named d", "{a: a1, b: b, empty: {}}"},
      {includes, "!include_dir_named twins", "{10: ten, a: 1, a: 2}"},
      {includes, "!include_dir_merge_list lists", "[1, 2, 3, 4]"},
      {includes, "!include_dir_merge_named maps", "{x: 1, y: 2}"},
      {includes, "!include_dir_list missing", "[]"},
      {includes, "!include_dir_named missing", "{}"},
      {includes, "!include_dir_list d/b.yaml", "[]"},  // not a directory
      {includes, "!include_dir_merge_list", "error: !include_dir_merge_list needs an argument"},
      {includes, "!include_dir_list ../outside", "error: '../outside' resolves outside the configured include directory"},
      {includes, "!include_dir_list ../missing", "error: '../missing' resolves outside the configured include directory"},
      {includes, "!include_dir_list nest", "error: include chain exceeds the maximum depth of 50"},
  };
  for (const Row& row : rows) EXPECT_EQ(fixture.load(row.switches, row.text), row.expected) << row.text;
}

TEST(DirectoryIncludes, MarkSourcesAndKeyPositions) {
  DirTree fixture;
  Load load(fixture.tree.at("conf"), {.includes = true}, "k: !include_dir_merge_named maps\nn: !include_dir_named twins\n");
  const auto& pairs = load.roots->front().as_mapping()->pairs;
  ASSERT_TRUE(pairs[0].value.source());
  EXPECT_EQ(pairs[0].value.source()->tag, "!include_dir_merge_named");
  EXPECT_EQ(pairs[0].value.source()->target, "maps");
  // The mapping is merged from several files, so its source names the directory as written and no
  // single file id.
  EXPECT_FALSE(pairs[0].value.source()->target_file_id);
  const NodePair& ten = pairs[1].value.as_mapping()->pairs[0];
  EXPECT_EQ(ten.key.as_scalar()->style, ScalarStyle::Plain);
  // The key comes from the file's name, not from its text, yet it needs a position: the first
  // line, counted from 0, of the file it names.
  EXPECT_EQ(ten.key.span.line, 0u);
  EXPECT_EQ(load.context.files[ten.key.span.file_id], fixture.tree.at("conf/twins/10.yaml"));
}

// The pipe has a matching extension, so it is selected, unlike c.json, and then fails as no
// regular file. Sorting last does not help the files before it: the whole load fails. The message
// gives the file's path, since the argument names only the directory.
TEST(DirectoryIncludes, AnUnreadableFileInTheDirectoryEndsTheLoad) {
  DirTree fixture;
  fixture.tree.fifo("conf/d/z.yaml");
  EXPECT_EQ(fixture.load({.includes = true}, "!include_dir_list d"),
            "error: cannot read included file '" + fixture.tree.at("conf/d/z.yaml") + "': not a regular file");
}

// Unreadable, as one without permissions is to anyone but root: opening the
// directory fails, or listing it does. Missing or no directory is no
// failure (the rows above); this is, and names the directory.
TEST(DirectoryIncludes, ADirectoryThatCannotBeReadFailsNamingIt) {
  DirTree fixture;
  const DirectiveSwitches recursive{.includes = true, .recursive = true};
  // An opening is made to fail by the directory's bare name, a listing by its full path. The field
  // left empty in a row injects nothing.
  struct Row {
    const char* text;
    DirectiveSwitches switches;
    std::string fail_opening;
    std::string fail_listing;
    std::string failed;
  };
  const Row rows[] = {
      {"\nk: !include_dir_list d\n", {.includes = true}, "d", "", fixture.tree.at("conf/d")},
      {"\nk: !include_dir_named d\n", {.includes = true}, "", fixture.tree.at("conf/d"), fixture.tree.at("conf/d")},
      // a subdirectory on the way
      {"\nk: !include_dir_merge_list d\n", recursive, "sub", "", fixture.tree.at("conf/d/sub")},
      {"\nk: !include_dir_merge_named d\n", recursive, "", fixture.tree.at("conf/d/sub"), fixture.tree.at("conf/d/sub")},
  };
  for (const Row& row : rows) {
    // Built by hand, because the injected failures must be set on the file system before the
    // context uses it, and must not carry over to the next row.
    testing::InjectingFileSystem fs;
    fs.fail_opening = row.fail_opening;
    fs.fail_listing = row.fail_listing;
    IncludeContext context = include_context_new(fs, fixture.tree.at("conf"), row.switches);
    auto roots = load_with_includes(context, row.text, std::nullopt);
    ASSERT_FALSE(roots) << row.text;
    const IncludeError& error = roots.error();
    // The kind is the same as for a missing file, although the directory exists; the message tells
    // the two apart.
    EXPECT_EQ(error.kind, IncludeErrorKind::IncludeNotFound) << row.text;
    EXPECT_EQ(error.message, "cannot read directory: Permission denied (os error 13)") << row.text;
    EXPECT_EQ(error.file, row.failed) << row.text;
    // The tag sits on the second line of the text, yet the error carries no position and no chain:
    // it names the directory that failed, not the place that asked for it.
    EXPECT_FALSE(error.position) << row.text;
    EXPECT_TRUE(error.chain.empty()) << row.text;
  }
}

}  // namespace
}  // namespace quendrile
