/*
 * Checks that an include argument resolves to a path inside the include directory or is refused
 * with the right kind of error. Each test builds a temporary tree, makes a context whose root is
 * the resolved include directory, and passes candidate paths to resolve_confined_path. The result
 * carries a path and tells whether the file was found; a missing file inside the root is accepted.
 * The last test checks the same resolution against the file system's own canonicalize, and another
 * covers the table of file ids in the context.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "files/byte_path.hpp"
#include "directives/confinement.hpp"
#include "fixture.hpp"

namespace quendrile {
namespace {

using testing::InjectingFileSystem;
using testing::TempTree;

// The include directory "conf" with links in and out of it, beside a
// directory "outside" that must never be reached.
struct ConfinementTree {
  TempTree tree;
  ConfinementTree() {
    tree.file("conf/main.yaml", "a: 1\n");
    tree.file("conf/base/shared.yaml", "shared: 1\n");
    tree.file("outside/secret.yaml", "password: x\n");
    tree.link("conf/good_link.yaml", "base/shared.yaml");
    // An absolute link target, while the next one is relative to the link's own directory; both
    // end at the same file outside.
    tree.link("conf/bad_link.yaml", tree.at("outside/secret.yaml"));
    tree.link("conf/relative_out.yaml", "../outside/secret.yaml");
    // The target would lie inside conf, so this is refused as not found and not as leaving the
    // directory. A plain missing name such as sub/new.yaml is accepted instead.
    tree.link("conf/dangling.yaml", "missing-target.yaml");
    // The two links point at each other, so following them never reaches a file; this too is
    // reported as not found.
    tree.link("conf/loop1", "loop2");
    tree.link("conf/loop2", "loop1");
    tree.link("conf/out_dir", "../outside");
    // A second name for conf, used to open the include directory itself through a link.
    tree.link("linkconf", "conf");
  }
};

IncludeContext context_for(FileSystem& fs, std::string include_dir) {
  return include_context_new(fs, std::move(include_dir), DirectiveSwitches{.includes = true});
}

// What counts is where a path ends, not how it gets there: "../conf/main.yaml" climbs out of conf,
// comes back and is accepted, while "out_dir/secret.yaml" has no ".." and is refused because
// out_dir is a link. Confinement is decided before existence, so a missing file outside gives the
// same refusal as one that exists.
TEST(Confinement, RefusesEveryAttackWithTheRightKind) {
  ConfinementTree fixture;
  const std::string conf = fixture.tree.at("conf");
  struct Row {
    std::string argument;
    std::optional<IncludeErrorKind> refusal;  // none: accepted
  };
  const Row rows[] = {
      {"../outside/secret.yaml", IncludeErrorKind::IncludeConfinement},
      {"../outside/missing.yaml", IncludeErrorKind::IncludeConfinement},
      {"/etc/passwd", IncludeErrorKind::IncludeConfinement},
      {"bad_link.yaml", IncludeErrorKind::IncludeConfinement},
      {"relative_out.yaml", IncludeErrorKind::IncludeConfinement},
      {"out_dir/secret.yaml", IncludeErrorKind::IncludeConfinement},
      // Missing below a link that leaves: judged where the link leads.
      {"out_dir/missing.yaml", IncludeErrorKind::IncludeConfinement},
      {"a/../../outside/x.yaml", IncludeErrorKind::IncludeConfinement},
      {"base/../../outside/secret.yaml", IncludeErrorKind::IncludeConfinement},
      {"base//..//..//outside/secret.yaml", IncludeErrorKind::IncludeConfinement},
      {fixture.tree.at("conf/../outside/secret.yaml"), IncludeErrorKind::IncludeConfinement},
      {"dangling.yaml", IncludeErrorKind::IncludeNotFound},
      {"loop1", IncludeErrorKind::IncludeNotFound},
      {"main.yaml", std::nullopt},
      {"good_link.yaml", std::nullopt},
      {"sub/new.yaml", std::nullopt},
      {conf + "/main.yaml", std::nullopt},
      {"../conf/main.yaml", std::nullopt},
  };
  for (const Row& row : rows) {
    // A new file system and context for each row, so no row depends on what an earlier one opened.
    InjectingFileSystem fs;
    IncludeContext context = context_for(fs, conf);
    // An absolute argument replaces conf here, so "/etc/passwd" reaches the resolver unchanged.
    const std::string candidate = path::join(conf, row.argument);
    auto resolved = resolve_confined_path(context, candidate, row.argument, Span{}, {}, OpenAs::File);
    if (!row.refusal) {
      EXPECT_TRUE(resolved.has_value()) << row.argument << ": " << resolved.error().message;
      // An accepted row has no error to read, so the checks below must be skipped.
      continue;
    }
    ASSERT_FALSE(resolved.has_value()) << row.argument << " was accepted as " << resolved->path();
    EXPECT_EQ(resolved.error().kind, *row.refusal) << row.argument;
    // Both messages quote the argument as it was written, not the joined candidate or the path it
    // resolved to.
    const std::string expected = *row.refusal == IncludeErrorKind::IncludeConfinement
                                     ? "'" + row.argument + "' resolves outside the configured include directory"
                                     : "cannot read included file '" + row.argument + "': not found";
    EXPECT_EQ(resolved.error().message, expected);
    EXPECT_EQ(resolved.error().file, conf);  // no file registered: the include directory
  }
}

TEST(Confinement, ResolvesToCanonicalOrNormalisedPaths) {
  ConfinementTree fixture;
  InjectingFileSystem fs;
  const std::string conf = fixture.tree.at("conf");
  IncludeContext context = context_for(fs, conf);
  auto through_link = resolve_confined_path(context, conf + "/good_link.yaml", "good_link.yaml", Span{}, {}, OpenAs::File);
  ASSERT_TRUE(through_link);
  // An existing file is reported under the link's target, not its own name. The comparison relies
  // on the temporary tree's path containing no links itself.
  EXPECT_EQ(through_link->path(), conf + "/base/shared.yaml");
  EXPECT_TRUE(through_link->found());
  // conf/sub does not exist, so "sub/.." can only be folded as text, which leaves conf/new.yaml.
  // The resolver accepts it and leaves it to the caller to look at found().
  auto missing = resolve_confined_path(context, conf + "/sub/../new.yaml", "x", Span{}, {}, OpenAs::File);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->path(), conf + "/new.yaml");
  EXPECT_FALSE(missing->found());
}

// A missing file has no canonical path of its own. Compared as plain text, linkconf/new.yaml would
// lie outside the root conf, so the existing part of the path has to be resolved through the link
// first.
TEST(Confinement, AnIncludeDirectoryReachedThroughALinkKeepsMissingFilesInside) {
  ConfinementTree fixture;
  InjectingFileSystem fs;
  IncludeContext context = context_for(fs, fixture.tree.at("linkconf"));
  EXPECT_EQ(*context.root.path, fixture.tree.at("conf"));
  auto missing = resolve_confined_path(context, fixture.tree.at("linkconf/new.yaml"), "new.yaml", Span{}, {}, OpenAs::File);
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ(missing->path(), fixture.tree.at("conf/new.yaml"));
}

// Restores the working directory however a test ends.
struct WorkingDirectory {
  // The initialiser runs before the constructor's body, so this holds the directory from before
  // the change.
  std::filesystem::path saved = std::filesystem::current_path();
  explicit WorkingDirectory(const std::string& to) { std::filesystem::current_path(to); }
  ~WorkingDirectory() { std::filesystem::current_path(saved); }
};

// Without a canonical root nothing may be accepted, not even conf/main.yaml, which does lie in the
// working directory. "missing/.." is the telling case: folded as text it leaves an empty path, and
// an empty root must not count as containing every target.
TEST(Confinement, FailsClosedWhenTheIncludeDirectoryCannotBeCanonicalised) {
  ConfinementTree fixture;
  InjectingFileSystem fs;
  // Declared after the fixture and so destroyed before it: the process has left the tree by the
  // time the tree goes.
  WorkingDirectory cwd(fixture.tree.at("conf"));
  {
    // "" is the working directory, not a root that contains everything.
    IncludeContext context = context_for(fs, "");
    EXPECT_EQ(context.include_dir, ".");
    EXPECT_EQ(*context.root.path, fixture.tree.at("conf"));
    EXPECT_TRUE(resolve_confined_path(context, "main.yaml", "main.yaml", Span{}, {}, OpenAs::File));
    EXPECT_FALSE(resolve_confined_path(context, "/etc/passwd", "/etc/passwd", Span{}, {}, OpenAs::File));
  }
  for (const char* include_dir : {"missing/..", "missing", "."}) {
    // "." after the working directory is gone: nothing canonicalises.
    std::optional<WorkingDirectory> removed;
    // Entering the directory and then removing it leaves the process without a valid working
    // directory. The optional restores conf at the end of this pass; declared outside the if, it
    // stays in force while the context is made and used.
    if (std::string_view(include_dir) == ".") {
      fixture.tree.dir("gone");
      removed.emplace(fixture.tree.at("gone"));
      std::filesystem::remove(fixture.tree.at("gone"));
    }
    IncludeContext context = context_for(fs, include_dir);
    for (const std::string& target : {std::string("/etc/passwd"), fixture.tree.at("conf/main.yaml")}) {
      auto resolved = resolve_confined_path(context, target, target, Span{}, {}, OpenAs::File);
      ASSERT_FALSE(resolved) << include_dir << " accepted " << target;
      EXPECT_EQ(resolved.error().kind, IncludeErrorKind::IncludeConfinement);
    }
  }
}

// The root is absolute and the candidate is a bare missing name that cannot be made absolute, so
// the two share no leading component and the candidate counts as outside.
TEST(Confinement, WithoutAWorkingDirectoryRelativeCandidatesStayRelative) {
  ConfinementTree fixture;
  InjectingFileSystem fs;
  IncludeContext context = context_for(fs, fixture.tree.at("conf"));
  // Set only after the context is made, so the root is already resolved and just the candidate is
  // affected.
  fs.no_current_directory = true;
  auto resolved = resolve_confined_path(context, "missing.yaml", "missing.yaml", Span{}, {}, OpenAs::File);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().kind, IncludeErrorKind::IncludeConfinement);
}

TEST(IncludeContextTable, HandsOutIdsInOrderAndFallsBackToTheIncludeDirectory) {
  InjectingFileSystem fs;
  IncludeContext context = context_for(fs, "/nonexistent/conf");
  EXPECT_EQ(*context.root.path, "/nonexistent/conf");  // the lexical form
  EXPECT_EQ(register_file(context, "<root>", "a"), 0u);
  EXPECT_EQ(register_file(context, "b.yaml", "b"), 1u);
  EXPECT_EQ(file_path_of(context, 1), "b.yaml");
  // Only ids 0 and 1 were handed out; an unknown id yields the include directory instead of
  // failing.
  EXPECT_EQ(file_path_of(context, 7), "/nonexistent/conf");
  IncludeContext relative = context_for(fs, "nonexistent/./conf/");
  EXPECT_EQ(*relative.root.path, "nonexistent/conf");
  EXPECT_EQ(file_path_of(relative, 0), "nonexistent/./conf/");  // as given, not canonical
}

}  // namespace
}  // namespace quendrile

namespace quendrile {
namespace {

// The walk from the root's descriptor must reach what the system's own
// resolution of the whole path reaches, whatever the argument.
TEST(Confinement, TheConfinedWalkAgreesWithTheSystemsResolution) {
  // Arguments start at conf/base, one level below the root, so ".." may leave the starting
  // directory and still stay inside. For example, "up/base/up/main.yaml" follows up to conf,
  // enters base, follows up again and ends at conf/main.yaml.
  ConfinementTree fixture;
  fixture.tree.file("conf/base/sub/deep.yaml", "d: 1\n");
  fixture.tree.link("conf/base/up", "..");
  // An absolute link whose target is inside the root: it must be followed, not refused for being
  // absolute.
  fixture.tree.link("conf/base/abs", fixture.tree.at("conf/base/sub"));
  const std::string base = fixture.tree.at("conf/base");
  const std::string conf = fixture.tree.at("conf");
  // "sub" is a directory although it is resolved with OpenAs::File; it is still expected to be
  // found, so the kind of file is not judged at this step.
  const char* arguments[] = {
      "shared.yaml",        "sub/deep.yaml",         "sub/../shared.yaml", "../main.yaml",
      "../../outside/secret.yaml", "../bad_link.yaml", "../good_link.yaml", "up/main.yaml",
      "./sub//deep.yaml",   "abs/deep.yaml",         "abs/../shared.yaml", "up/base/up/main.yaml",
      "../../conf/main.yaml", "../out_dir/secret.yaml", "sub",
  };
  for (const char* argument : arguments) {
    InjectingFileSystem fs;
    IncludeContext context = context_for(fs, conf);
    const std::string candidate = path::join(base, argument);
    auto walked = resolve_confined_path(context, candidate, argument, Span{}, {}, OpenAs::File);
    auto system = fs.canonicalize(candidate);
    // Each argument must name something that exists, since canonicalize has to succeed to give the
    // answer to compare with.
    ASSERT_TRUE(system) << argument;
    // The expected outcome is derived from the system's answer, not listed by hand: a target
    // outside conf must be refused, and one inside must give exactly the same path.
    if (!path::lies_inside(*system, conf)) {
      ASSERT_FALSE(walked) << argument;
      EXPECT_EQ(walked.error().kind, IncludeErrorKind::IncludeConfinement) << argument;
      continue;
    }
    ASSERT_TRUE(walked) << argument << ": " << walked.error().message;
    EXPECT_EQ(walked->path(), *system) << argument;
    EXPECT_TRUE(walked->found()) << argument;
  }
}

}  // namespace
}  // namespace quendrile
