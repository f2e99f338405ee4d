/*
 * Checks path functions that work on the text of a path alone, and the lossy conversion of bytes
 * to UTF-8. The tests share no state and mostly run tables of input and expected result, so a new
 * rule is usually one more row. The confinement tests build on these rules: they join arguments to
 * a directory with join and judge the outcome with lies_inside.
 */
#include <gtest/gtest.h>

#include "core/utf8_check.hpp"
#include "files/byte_path.hpp"

namespace quendrile {
namespace {

// A ".." with nothing left to remove is dropped, for relative paths too: in "a/b/../../.." the
// first two remove b and a, the third finds nothing, and the result is empty. An absolute path
// keeps its "/" instead.
TEST(NormalizePathLexically, ResolvesDotsWithoutTheFileSystem) {
  const std::pair<const char*, const char*> rows[] = {
      {"a/./b/../c", "a/c"}, {"/x/../../y", "/y"}, {"../a", "a"},  {"/a/b/..", "/a"},
      {"a//b/", "a/b"},      {".", ""},            {"a/..", ""},   {"/..", "/"},
      {"/", "/"},            {"", ""},             {"./a", "a"},   {"//a//b", "/a/b"},
      {"a/b/../../..", ""},  {"/a/..", "/"},       {"a/../b", "b"}, {"..", ""},
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(path::normalize_path_lexically(input), expected) << input;
}

// The root counts as a component of its own, which keeps "/a" apart from "a". Repeated and
// trailing slashes add nothing, and ".." is kept, since this function splits a path without
// resolving it.
TEST(PathComponents, FollowTheUsualRules) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(path::components("/a//b/"), (V{"/", "a", "b"}));
  EXPECT_EQ(path::components("./a/./b"), (V{".", "a", "b"}));  // a leading "." stays
  EXPECT_EQ(path::components("a/../b"), (V{"a", "..", "b"}));
  EXPECT_TRUE(path::same_components("a//b/", "a/b"));
  EXPECT_FALSE(path::same_components("a/b", "a/b/c"));
}

// A plain prefix test would accept /srv/conf2 for the root /srv/conf; comparing components sees
// that conf2 differs from conf. The root lies inside itself.
TEST(LiesInside, ComparesWholeComponents) {
  struct Row {
    const char* path;
    const char* root;
    bool inside;
  };
  const Row rows[] = {
      {"/srv/conf", "/srv/conf", true},        {"/srv/conf/a/b.yaml", "/srv/conf", true},
      {"/srv/conf2/a.yaml", "/srv/conf", false}, {"/srv", "/srv/conf", false},
      {"/srv/conf/", "/srv/conf//", true},     {"relative/a", "/srv", false},
      {"/anything", "/", true},                {"a/b", "a", true},
  };
  for (const Row& row : rows) EXPECT_EQ(path::lies_inside(row.path, row.root), row.inside) << row.path;
}

TEST(PathParentAndJoin, WorkOnBytes) {
  EXPECT_EQ(path::parent("a/b"), "a");
  EXPECT_EQ(path::parent("a//b/"), "a");
  EXPECT_EQ(path::parent("/a"), "/");
  EXPECT_EQ(path::parent("b.yaml"), "");
  // The parent of a bare name is the empty path, so parent alone cannot tell this case from having
  // no parent; has_parent does.
  EXPECT_TRUE(path::has_parent("b.yaml"));
  EXPECT_FALSE(path::has_parent("/"));
  EXPECT_FALSE(path::has_parent(""));
  EXPECT_EQ(path::join("a", "b"), "a/b");
  EXPECT_EQ(path::join("a/", "b"), "a/b");
  EXPECT_EQ(path::join("", "b"), "b");
  // An absolute second path replaces the first, so a joined path need not lie below the directory
  // it was joined to.
  EXPECT_EQ(path::join("a", "/etc/passwd"), "/etc/passwd");
  EXPECT_EQ(path::join("a", " b"), "a/ b");  // nothing trimmed
  EXPECT_EQ(path::file_name("dir/x.yaml"), "x.yaml");
}

// A trailing dot gives an extension that exists but is empty, which is why has_extension is
// checked separately. In "..yaml" the last dot is not the leading one, so the stem is ".". Letter
// case is kept.
TEST(ExtensionAndStem, TakeTheLastDotUnlessItLeads) {
  struct Row {
    const char* name;
    bool has_extension;
    const char* extension;
    const char* stem;
  };
  const Row rows[] = {
      {"a.yaml", true, "yaml", "a"},   {"x.tar.yaml", true, "yaml", "x.tar"}, {".yaml", false, "", ".yaml"},
      {"x.", true, "", "x"},           {"X.YAML", true, "YAML", "X"},         {"plain", false, "", "plain"},
      {"..yaml", true, "yaml", "."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(path::has_extension(row.name), row.has_extension) << row.name;
    EXPECT_EQ(path::extension(row.name), row.extension) << row.name;
    EXPECT_EQ(path::stem(row.name), row.stem) << row.name;
  }
}

// E2 82 is a valid start of a longer sequence and becomes one replacement character. 80 cannot
// follow E0, nor A0 follow ED, so there each byte is replaced on its own. The literal with FF is
// split in two because the hex escape would otherwise take in the "b".
TEST(Utf8Lossy, ReplacesWhatPythonReplaces) {
  // Expected texts from bytes.decode("utf-8", "replace").
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"plain", "plain"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                        // cut short at the end
      {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong: two pieces
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                      // one maximal piece
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(utf8_lossy(input), expected);
}

}  // namespace
}  // namespace quendrile
