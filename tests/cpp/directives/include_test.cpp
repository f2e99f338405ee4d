/*
 * Loads small trees of files that include one another and checks the resulting document, the
 * origin recorded on its nodes, and the kind, file, position and chain of each failure. Most tests
 * go through Load; those that change a counter or a limit first build the context themselves and
 * call load_with_includes, because Load runs the load in its constructor. The counters live in the
 * context, so a new context starts a new load. Files are numbered as they are registered, with the
 * root text as 0.
 */
#include <gtest/gtest.h>

#include "directives/include.hpp"
#include "expand_support.hpp"

namespace quendrile {
namespace {

using namespace std::string_literals;
using testing::Load;
using testing::TempTree;

constexpr DirectiveSwitches kIncludes{.includes = true};

TEST(Include, NestsFilesAndMarksTheBoundaries) {
  TempTree tree;
  tree.file("conf/a.yaml", "# a\nx: !include sub/b.yaml\n");
  // The argument is resolved from the directory of the file that holds it, so c.yaml is found in
  // conf/sub and not in conf.
  tree.file("conf/sub/b.yaml", "- !include c.yaml\n- 2\n");
  // Only the first document of an included file is used; the second leaves no trace in the result.
  tree.file("conf/sub/c.yaml", "deep\n---\nsecond: ignored\n");
  tree.file("conf/sub/empty.yaml", "# only a comment\n");
  Load load(tree.at("conf"), kIncludes, "top: !include a.yaml\nnone: !include sub/empty.yaml\n");
  // The file with nothing but a comment has no document and becomes an empty mapping, not a null.
  EXPECT_EQ(load.first(), "{top: {x: [deep, 2]}, none: {}}");
  const std::vector<std::string> files = {tree.at("conf/<root>"), tree.at("conf/a.yaml"), tree.at("conf/sub/b.yaml"),
                                          tree.at("conf/sub/c.yaml"), tree.at("conf/sub/empty.yaml")};
  EXPECT_EQ(load.context.files, files);
  // Five files are registered but four counted, as the root text is not a read.
  EXPECT_EQ(load.context.files_read, 4u);
  const YamlNode& top = load.roots->front().as_mapping()->pairs[0].value;
  ASSERT_TRUE(top.source());
  EXPECT_EQ(top.source()->tag, "!include");
  EXPECT_EQ(top.source()->target, "a.yaml");
  EXPECT_EQ(top.source()->target_file_id, 1u);
  EXPECT_EQ(top.span.file_id, 1u);  // positions lie in the included file
  EXPECT_EQ(top.span.line, 1u);
  const YamlNode& none = load.roots->front().as_mapping()->pairs[1].value;
  EXPECT_EQ(none.source()->target_file_id, 4u);
  // An empty file has no node to point at, so the directive's position stands in. The first line
  // takes 21 bytes and the argument starts at column 15 of the second, which gives offset 36.
  EXPECT_EQ(none.span, (Span{0, 1, 15, 36}));  // the directive's own position
  EXPECT_EQ(none.end_offset, 36u);
}

TEST(Include, LeavesKeysAndSwitchedOffDirectivesAlone) {
  TempTree tree;
  tree.file("conf/a.yaml", "1\n");
  // The same directive stands as key and as value: the key keeps its text and its tag, and only
  // the value is replaced by the file's 1.
  Load as_key(tree.at("conf"), kIncludes, "? !include a.yaml\n: !include a.yaml\n");
  EXPECT_EQ(as_key.first(), "{a.yaml: 1}");
  EXPECT_EQ(as_key.roots->front().as_mapping()->pairs[0].key.tag(), "!include");
  Load off(tree.at("conf"), {.secrets = true}, "k: !include a.yaml\n");
  EXPECT_EQ(off.first(), "{k: a.yaml}");
  // The verbatim form spells the same tag but is not taken as a directive.
  Load verbatim(tree.at("conf"), kIncludes, "k: !<!include> a.yaml\n");
  EXPECT_EQ(verbatim.first(), "{k: a.yaml}");
  Load whole(tree.at("conf"), kIncludes, "--- !include a.yaml\n");
  EXPECT_EQ(whole.first(), "1");
  EXPECT_FALSE(whole.roots->front().explicit_start);  // the included root's own fields
}

TEST(Include, ReportsEachFailureWithItsKindFileAndChain) {
  TempTree tree;
  tree.file("conf/self.yaml", "!include self.yaml\n");
  tree.file("conf/broken.yaml", "a: [1,\n");
  tree.file("conf/outer.yaml", "x: !include inner.yaml\n");
  tree.file("conf/inner.yaml", "y: !include nowhere.yaml\n");
  tree.file("conf/latin1.yaml", "a: \xE9\n");
  tree.dir("conf/dir.yaml");
  tree.fifo("conf/fifo.yaml");
  const std::string conf = tree.at("conf");
  struct Row {
    std::string text;
    IncludeErrorKind kind;
    // Empty where the wording is left to the parser and not compared. One message contains a NUL
    // byte and has the s suffix, since a plain literal would be cut off at that byte.
    std::string message;
    std::string file;
    // The files above the failing one, outermost first. When the root includes outer.yaml, that
    // includes inner.yaml, and inner.yaml asks for a missing file, the error's file is inner.yaml
    // and the chain is the root, then outer.yaml.
    std::vector<std::string> chain;
  };
  const Row rows[] = {
      {"k: !include\n", IncludeErrorKind::Include, "!include needs an argument", conf + "/<root>", {}},
      {"k: !include '  '\n", IncludeErrorKind::Include, "!include needs an argument", conf + "/<root>", {}},
      {"k: !include [a]\n", IncludeErrorKind::Include, "!include needs an argument", conf + "/<root>", {}},
      {"k: !include self.yaml\n", IncludeErrorKind::CircularInclude, "circular include detected: 'self.yaml'",
       conf + "/self.yaml", {conf + "/<root>"}},
      {"k: !include missing.yaml\n", IncludeErrorKind::IncludeNotFound,
       "cannot read included file 'missing.yaml': No such file or directory (os error 2)", conf + "/<root>", {}},
      {"k: !include outer.yaml\n", IncludeErrorKind::IncludeNotFound,
       "cannot read included file 'nowhere.yaml': No such file or directory (os error 2)", conf + "/inner.yaml",
       {conf + "/<root>", conf + "/outer.yaml"}},
      {"k: !include latin1.yaml\n", IncludeErrorKind::IncludeNotFound,
       "cannot read included file 'latin1.yaml': stream did not contain valid UTF-8", conf + "/<root>", {}},
      {"k: !include dir.yaml\n", IncludeErrorKind::IncludeNotFound,
       "cannot read included file 'dir.yaml': Is a directory (os error 21)", conf + "/<root>", {}},
      {"k: !include fifo.yaml\n", IncludeErrorKind::IncludeNotFound,
       "cannot read included file 'fifo.yaml': not a regular file", conf + "/<root>", {}},
      {"k: !include \"a\\0b.yaml\"\n", IncludeErrorKind::IncludeNotFound,
       "cannot read included file 'a\0b.yaml': Invalid argument (os error 22)"s,
       conf + "/<root>", {}},
      {"k: !include ../x.yaml\n", IncludeErrorKind::IncludeConfinement,
       "'../x.yaml' resolves outside the configured include directory", conf + "/<root>", {}},
      {"k: !include broken.yaml\n", IncludeErrorKind::Parse, "", conf + "/broken.yaml", {conf + "/<root>"}},
      {"k: [\n", IncludeErrorKind::Parse, "", conf + "/<root>", {}},
  };
  for (const Row& row : rows) {
    // A new load for each row, so no file numbers or counts carry over from the row before.
    Load load(conf, kIncludes, row.text);
    ASSERT_FALSE(load.roots) << row.text;
    const IncludeError& error = load.roots.error();
    EXPECT_EQ(error.kind, row.kind) << row.text;
    if (!row.message.empty()) {
      EXPECT_EQ(error.message, row.message) << row.text;
    }
    EXPECT_EQ(error.file, row.file) << row.text;
    std::vector<std::string> chain;
    for (const IncludeFrame& frame : error.chain) chain.push_back(frame.path);
    EXPECT_EQ(chain, row.chain) << row.text;
    // Every failure has a position, in the file it names: the directive's
    // own, or the failing token of a text that does not parse.
    ASSERT_TRUE(error.position.has_value()) << row.text;
    EXPECT_EQ(load.context.files[error.position->file_id], row.file) << row.text;
  }
}

TEST(Include, AParseErrorCarriesTheIncludedFilesPosition) {
  TempTree tree;
  tree.file("conf/broken.yaml", "ok: 1\nbad: [1,\n");
  Load load(tree.at("conf"), kIncludes, "\n\nk: !include broken.yaml\n");
  ASSERT_FALSE(load.roots);
  // The position belongs to broken.yaml, registered second, and not to the root text that holds
  // the directive.
  EXPECT_EQ(load.roots.error().position->file_id, 1u);
}

TEST(Include, TheChainStopsAtFiftyFrames) {
  TempTree tree;
  // Each file includes the next. The last one names f52.yaml, which does not exist, but the depth
  // limit stops the load before anything looks for it.
  for (int i = 1; i <= 51; ++i) tree.file("conf/f" + std::to_string(i) + ".yaml", "!include f" + std::to_string(i + 1) + ".yaml\n");
  // Ends the chain early: f50.yaml is reached through 50 directives, one in the root and one in
  // each of f1 to f49, which is just allowed.
  tree.file("conf/f50.yaml", "end\n");
  Load fifty(tree.at("conf"), kIncludes, "!include f1.yaml\n");
  EXPECT_EQ(fifty.first(), "end");
  // Puts the 51st directive into f50.yaml, one more than the limit.
  tree.file("conf/f50.yaml", "!include f51.yaml\n");
  Load fifty_one(tree.at("conf"), kIncludes, "!include f1.yaml\n");
  ASSERT_FALSE(fifty_one.roots);
  EXPECT_EQ(fifty_one.roots.error().kind, IncludeErrorKind::IncludeDepth);
  EXPECT_EQ(fifty_one.roots.error().message, "include chain exceeds the maximum depth of 50");
  EXPECT_EQ(fifty_one.roots.error().file, tree.at("conf/f50.yaml"));
  // The root and f1 to f49 make the 50 frames; f50.yaml is named as the error's file instead.
  EXPECT_EQ(fifty_one.roots.error().chain.size(), 50u);
  // Each frame pairs a file with the line of its directive.
  EXPECT_EQ(fifty_one.roots.error().chain.front().path, tree.at("conf/<root>"));
  EXPECT_EQ(fifty_one.roots.error().chain.back().path, tree.at("conf/f49.yaml"));
}

TEST(Include, TheTenThousandAndFirstReadFails) {
  TempTree tree;
  tree.file("conf/a.yaml", "1\n");
  testing::InjectingFileSystem fs;
  IncludeContext context = include_context_new(fs, tree.at("conf"), kIncludes);
  // Starts the count at 9999, so two directives are enough to cross the limit: the first read is
  // number 10000 and passes, the second is refused.
  context.files_read = kMaxIncludedFiles - 1;
  auto roots = load_with_includes(context, "[!include a.yaml, !include a.yaml]\n", std::nullopt);
  ASSERT_FALSE(roots);
  // The refused read has been counted too, so the counter ends one above the maximum.
  EXPECT_EQ(context.files_read, kMaxIncludedFiles + 1);
  EXPECT_EQ(roots.error().kind, IncludeErrorKind::IncludeDepth);
  EXPECT_EQ(roots.error().message,
            "include expansion exceeded the maximum of 10000 files (a fan-out of nested includes)");
  EXPECT_EQ(roots.error().file, tree.at("conf/<root>"));
  // Columns count from 0 and point at the argument, not the tag: the second !include begins at 18
  // and its a.yaml at 27. Including a.yaml twice side by side is no cycle, but it counts as two
  // reads.
  EXPECT_EQ(roots.error().position->column, 27u);  // the second directive
}

TEST(Include, AnInjectedReadFailureGivesTheSystemsReason) {
  TempTree tree;
  tree.file("conf/a.yaml", "1\n");
  testing::InjectingFileSystem fs;
  // The file exists and resolves, so the only thing that can fail is the read itself.
  fs.fail_reading = tree.at("conf/a.yaml");
  IncludeContext context = include_context_new(fs, tree.at("conf"), kIncludes);
  auto roots = load_with_includes(context, "!include a.yaml\n", std::nullopt);
  ASSERT_FALSE(roots);
  EXPECT_EQ(roots.error().message, "cannot read included file 'a.yaml': Permission denied (os error 13)");
}

TEST(Include, RootPathSetsTheBaseAndTheRootIsNotOnTheChain) {
  TempTree tree;
  tree.file("conf/site/main.yaml", "!include main.yaml\n");
  // The root text is given the path of a file that also exists on disk, which makes conf/site the
  // base for its own include.
  Load load(tree.at("conf"), kIncludes, "!include main.yaml\n", tree.at("conf/site/main.yaml"));
  ASSERT_FALSE(load.roots);
  // Read once as an included file; the cycle shows one level down.
  EXPECT_EQ(load.roots.error().kind, IncludeErrorKind::CircularInclude);
  EXPECT_EQ(load.roots.error().chain.size(), 1u);
  // The cycle is found before main.yaml would be read a second time.
  EXPECT_EQ(load.context.files_read, 1u);
}

}  // namespace
}  // namespace quendrile

namespace quendrile {
namespace {

TEST(Include, IncludedTextPastTheLimitFailsAtTheDirectiveThatWouldPassIt) {
  TempTree tree;
  tree.file("conf/a.yaml", "a: 1\n");  // 5 bytes
  tree.file("conf/d/b.yaml", "b: 2\n");
  // (text, 0-based column of the second directive's argument)
  const std::pair<const char*, std::uint32_t> rows[] = {{"[!include a.yaml, !include a.yaml]\n", 27},
                                                        {"[!include a.yaml, !include_dir_list d]\n", 36}};
  for (const auto& [text, column] : rows) {
    testing::InjectingFileSystem fs;
    IncludeContext context = include_context_new(fs, tree.at("conf"), kIncludes);
    // The first file brings the total to 5 and the second would make it 10, one past this limit.
    context.included_bytes_limit = 9;
    auto roots = load_with_includes(context, text, std::nullopt);
    ASSERT_FALSE(roots) << text;
    EXPECT_EQ(roots.error().kind, IncludeErrorKind::Include);
    EXPECT_EQ(roots.error().message, "included files exceed the limit of 9 bytes of text per load");
    EXPECT_EQ(roots.error().file, tree.at("conf/<root>"));
    EXPECT_EQ(roots.error().position->column, column) << text;
    // The file that would pass the limit is not added, so the total stays at that of the first.
    EXPECT_EQ(context.included_bytes, 5u);
  }
  testing::InjectingFileSystem fs;
  IncludeContext context = include_context_new(fs, tree.at("conf"), kIncludes);
  // Exactly 10 bytes are accepted, so the limit is inclusive, and a file included twice is charged
  // twice.
  context.included_bytes_limit = 10;
  EXPECT_TRUE(load_with_includes(context, "[!include a.yaml, !include a.yaml]\n", std::nullopt));
}

}  // namespace
}  // namespace quendrile
