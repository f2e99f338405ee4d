// Where comments and blank lines land, and that every comment lands once.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "../support/yaml_suite.hpp"
#include "compose_support.hpp"
#include "scanner/scanner.hpp"

namespace quendrile::testing {
namespace {

// One node to look up in the composed trees. The fields are compared as a whole string, so a
// comment or a count that is attached but not listed here fails the row as well.
struct Expect {
  std::size_t document;
  std::string path;    // as node_at takes it
  std::string fields;  // as comment_fields writes them; empty: nothing attached
};

// One YAML text with the nodes worth checking in it; nodes that are not listed are not looked at.
struct Placement {
  std::string name;
  std::string yaml;
  std::vector<Expect> nodes;
};

// In the fields, "*" after a head text stands for below_introducer and "before" for
// inline_before_value. In "key:  # c\n  # d\n  a: 1\n", c is inline after two spaces and comes
// before its value, and d, on the next line, goes to the head with the star. Spaces are counted
// from the end of the value to the "#". An alias ends where it starts, so in "b: *x # c" they run
// from column 3 to column 6 and make 3. A tab counts as one. The last row uses 70000 because 16
// bits end at 65535.
const std::vector<Placement> kPlacements = {
    {"head lines above the first node, no blank count before it",
     "# a\n\n# b\nx: 1\n\n# c\ny: 2\n",
     {{0, "", "head=[a, b]"}, {0, "?x", ""}, {0, "?y", "blank=1 head=[c]"}}},
    {"blank lines above a node without comments", "a: 1\n\n\nb: 2\n", {{0, "?b", "blank=2"}}},
    {"a comment after a value is the value's, never the key's",
     "x: 1  # c\n",
     {{0, "x", "inline=c spaces=2 pad=1"}, {0, "?x", ""}}},
    {"an alias ends where it starts", "a: &x 1\nb: *x # c\n", {{0, "b", "inline=c spaces=3 pad=1"}}},
    {"a comment on the key line of a block value, and one below it",
     "key:  # c\n  # d\n  a: 1\n",
     {{0, "key", "head=[d*] inline=c spaces=2 before"}}},
    {"a comment line between a key and its block value, without one on the key line",
     "key:\n  # d\n  a: 1\n",
     {{0, "key", "head=[d]"}}},
    {"comment lines between a key and its block sequence head its first item",
     "key: # c\n  # d\n  - a\n",
     {{0, "key", "inline=c spaces=1 before"}, {0, "key/0", "head=[d] pad=1"}}},
    {"an empty value with properties leaves the lines below them to the next node",
     "a: &x\n\n# c\nb: 1\n",
     {{0, "a", ""}, {0, "?b", "blank=1 head=[c]"}}},
    {"an empty value with properties on a line of their own takes the comment after them",
     "a:\n  !t  # c\nb: 1\n",
     {{0, "a", "inline=c spaces=2"}, {0, "?b", ""}}},
    {"a comment after a dash whose item is below it", "- # c\n  x\n", {{0, "0", "inline=c spaces=1 before"}}},
    {"a comment after a dash followed by its item", "- x # c\n", {{0, "0", "inline=c spaces=1 pad=1"}}},
    {"spacing after a key's colon", "key:  v\nk2: &a v\n", {{0, "key", "pad=2"}, {0, "k2", ""}}},
    {"an empty value below the first line leaves its comment to the next node",
     "a: 1\nkey: # c\nb: 2\n",
     {{0, "key", ""}, {0, "?b", "head=[c]"}}},
    // The empty value sits at line 0, column 0 by convention: its spaces are
    // those before the "#", after its colon or dash.
    {"an empty value on the first line takes its comment", "key: # c\nb: 2\n", {{0, "key", "inline=c spaces=1"}}},
    {"an empty item on the first line takes its comment", "-\t  # c\n- 2\n", {{0, "0", "inline=c spaces=3"}}},
    {"after the stream's end, a comment indented like a nested block sequence",
     "a: 1\nb:\n  - x\n  - y\n  # f\n",
     {{0, "b", "foot=[f]"}, {0, "", ""}}},
    {"after the stream's end, a comment at column 0", "a: 1\nb:\n  - x\n# f\n", {{0, "", "foot=[f]"}, {0, "b", ""}}},
    {"comments between documents head the next one",
     "a: 1\n# between\n---\nb: 2\n",
     {{0, "", ""}, {1, "", "head=[between]"}}},
    {"a block scalar's header comment is not collected", "key: | # c\n  text\nb: 1\n", {{0, "key", "pad=1"}}},
    {"a trailing comment and a key-line comment of one value are both kept",
     "key: # c1\n  value # c2\n",
     {{0, "key", "head=[c1] inline=c2 spaces=1"}}},
    {"a second comment on a dash line goes to the head", "- # c\n  # d\n  x\n", {{0, "0", "head=[d*] inline=c spaces=1 before"}}},
    {"layout numbers past 16 bits",
     "a: 1\n" + std::string(70000, '\n') + "b:" + std::string(70000, ' ') + "v" + std::string(70000, ' ') + "# c\n",
     {{0, "?b", "blank=70000"}, {0, "b", "inline=c spaces=70000 pad=70000"}}},
};

TEST(CommentPlacement, Table) {
  for (const Placement& row : kPlacements) {
    // Adds the row's name to failures inside the loop body, which would otherwise show just the
    // compared strings.
    SCOPED_TRACE(row.name);
    std::vector<YamlNode> roots = compose_ok(row.yaml);
    for (const Expect& expect : row.nodes) {
      // Stops before roots is indexed past its end. A path that leads nowhere needs no check, as
      // node_at throws.
      ASSERT_LT(expect.document, roots.size());
      EXPECT_EQ(comment_fields(node_at(roots[expect.document], expect.path)), expect.fields)
          << "at document " << expect.document << ", path '" << expect.path << "'";
    }
  }
}

TEST(CommentPlacement, NoDocumentNoAttachment) {
  // Comments alone make no document, so there is no node that could hold them and the result is
  // empty.
  EXPECT_TRUE(compose_ok("# only\n# comments\n").empty());
  // A bare "---" is enough to make a document; its empty root takes the comment written above the
  // marker.
  auto all = compose_all_with_comments(PaddedText("# c\n---\n"));
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->roots.size(), 1u);
  EXPECT_EQ(comment_fields(all->roots[0]), "head=[c]");
}

// Every comment text held by the tree, in any field.
void collect_texts(const YamlNode& node, std::vector<std::string>& out) {
  // Adds a node's own texts, then those of its children, keys as well as values. Blank lines and
  // spacing are left out, since the caller compares texts alone.
  const Comments& c = node.comments;
  for (const HeadComment& head : c.head()) out.push_back(head.text.str());
  if (c.inline_comment()) out.push_back(c.inline_comment()->str());
  for (const std::string& foot : c.foot()) out.push_back(foot);
  if (const auto* seq = node.as_sequence()) {
    for (const YamlNode& item : seq->items) collect_texts(item, out);
  } else if (const auto* map = node.as_mapping()) {
    for (const NodePair& pair : map->pairs) {
      collect_texts(pair.key, out);
      collect_texts(pair.value, out);
    }
  }
}

TEST(CommentPlacement, EveryCollectedCommentLandsOnceOverTheSuite) {
  const auto dirs = yaml_suite_cases();
  // Without the suite the loop below would run zero times and the test would pass, so an empty
  // list is a failure.
  ASSERT_FALSE(dirs.empty()) << yaml_suite_missing();
  std::size_t checked = 0;
  for (const std::filesystem::path& dir : dirs) {
    PaddedText text(read_file(dir / "in.yaml"));
    auto composed = compose_all_with_comments(text);
    // Inputs that do not compose, or that hold no document, have no tree to compare with.
    if (!composed || composed->roots.empty()) continue;
    // The same text is scanned again on its own to learn which comments there are. What counts is
    // what the scanner collects, not each "#" in the text: the header comment of a block scalar,
    // for one, is not collected.
    auto scanned = scan_tokens(text.view(), ScanOptions{.keep_comments = true});
    ASSERT_TRUE(scanned.has_value());
    std::vector<std::string> expected;
    for (const ScannedComment& comment : scanned->comments) expected.push_back(comment.text);
    std::vector<std::string> landed;
    for (const YamlNode& root : composed->roots) collect_texts(root, landed);
    // The tree walk can meet comments in another order than the text has them, so both lists are
    // sorted. Duplicates stay in, which lets the comparison catch a comment that landed twice as
    // well as one that got lost.
    std::sort(expected.begin(), expected.end());
    std::sort(landed.begin(), landed.end());
    EXPECT_EQ(landed, expected) << dir;
    ++checked;
  }
  // Fails the test if the skip above dropped all the cases.
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace quendrile::testing
