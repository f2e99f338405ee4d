/*
 * Checks the system file system on real entries: regular files, directories, links, a fifo and a
 * device. Files are opened by name relative to an open directory descriptor, and the open entry is
 * then handed to read_file, so a refusal can come from either step. Failures are compared by their
 * reason text, which for system errors includes the Linux error number.
 */
#include <gtest/gtest.h>

#include <map>

#include "files/file_system.hpp"
#include "fixture.hpp"

namespace quendrile {
namespace {

using testing::TempTree;

// Folds both outcomes into one string, so that a read which wrongly succeeds shows up as "read" in
// the failed comparison.
std::string reason_of(const std::expected<FileText, FileError>& read) {
  return read ? std::string("read") : file_error_reason(read.error());
}

// Opens one entry of the tree's root the way a confined walk opens the last
// component, and reads it.
std::expected<FileText, FileError> read_entry(FileSystem& fs, const TempTree& tree, const std::string& name) {
  auto root = fs.open_directory(tree.root());
  if (!root) return std::unexpected(root.error());
  auto file = fs.open_at(root->get(), name, OpenAs::File);
  if (!file) return std::unexpected(file.error());
  // The highest possible limit, so that size plays no part in the tests that use this helper.
  return fs.read_file(OpenEntry{std::move(*file), tree.at(name)}, UINT64_MAX);
}

TEST(SystemFileSystem, ReadsOnlyRegularUtf8Files) {
  TempTree tree;
  tree.file("ok.yaml", "a: \xC3\xA9\n");
  // A lone 0xE9 announces a three-byte sequence that the newline then breaks off, so the text is
  // not UTF-8.
  tree.file("latin1.yaml", "a: \xE9\n");
  tree.dir("dir.yaml");
  tree.fifo("fifo.yaml");  // no writer: a blocking open would never return
  tree.link("link.yaml", "ok.yaml");
  FileSystem& fs = system_file_system();
  auto ok = read_entry(fs, tree, "ok.yaml");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->text, "a: \xC3\xA9\n");
  EXPECT_EQ(reason_of(read_entry(fs, tree, "latin1.yaml")), "stream did not contain valid UTF-8");
  EXPECT_EQ(reason_of(read_entry(fs, tree, "dir.yaml")), "Is a directory (os error 21)");
  EXPECT_EQ(reason_of(read_entry(fs, tree, "fifo.yaml")), "not a regular file");
  EXPECT_EQ(reason_of(read_entry(fs, tree, "missing.yaml")), "No such file or directory (os error 2)");
  // A link is never opened: the walk reads it and follows its target.
  EXPECT_EQ(reason_of(read_entry(fs, tree, "link.yaml")), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(fs.read_link_at(fs.open_directory(tree.root())->get(), "link.yaml"), "ok.yaml");
  // Opening the device works, but reading it would never reach an end. The refusal must therefore
  // come from the file's type, as the limit given here would not stop it.
  auto zero = fs.open_at(fs.open_directory("/dev")->get(), "zero", OpenAs::File);
  ASSERT_TRUE(zero);
  EXPECT_EQ(reason_of(fs.read_file(OpenEntry{std::move(*zero), "/dev/zero"}, UINT64_MAX)), "not a regular file");
}

TEST(SystemFileSystem, ReadsNoMoreThanTheLimit) {
  TempTree tree;
  tree.file("ten.yaml", "0123456789");
  FileSystem& fs = system_file_system();
  auto root = fs.open_directory(tree.root());
  // The limit is inclusive: ten bytes fail at 9 and pass at 10. The file is opened anew for each
  // limit because its descriptor is moved into the entry.
  for (std::uint64_t limit : {9u, 10u}) {
    auto file = fs.open_at(root->get(), "ten.yaml", OpenAs::File);
    auto read = fs.read_file(OpenEntry{std::move(*file), tree.at("ten.yaml")}, limit);
    EXPECT_EQ(read.has_value(), limit == 10) << limit;
    if (!read) {
      EXPECT_EQ(read.error().kind, FileError::Kind::OverLimit);
    }
  }
}

TEST(SystemFileSystem, ListsTheOpenDirectoryWithEntryKinds) {
  TempTree tree;
  tree.file("d/a.yaml", "");
  tree.dir("d/sub");
  tree.link("d/l", "a.yaml");
  FileSystem& fs = system_file_system();
  auto root = fs.open_directory(tree.root());
  auto dir = fs.open_at(root->get(), "d", OpenAs::ListDirectory);
  ASSERT_TRUE(dir);
  OpenEntry entry{std::move(*dir), tree.at("d")};
  auto entries = fs.list_directory(entry);
  ASSERT_TRUE(entries);
  std::map<std::string, std::optional<FileKind>> kinds;
  for (const DirectoryEntry& e : *entries) kinds[e.name] = e.kind;
  // Three names and no more, so "." and ".." are not reported.
  ASSERT_EQ(kinds.size(), 3u);
  // The kind is optional, since a directory listing need not supply it. These checks accept a
  // missing kind but not a wrong one.
  EXPECT_TRUE(!kinds["a.yaml"] || *kinds["a.yaml"] == FileKind::Regular);
  EXPECT_TRUE(!kinds["sub"] || *kinds["sub"] == FileKind::Directory);
  EXPECT_TRUE(!kinds["l"] || *kinds["l"] == FileKind::SymbolicLink);
  EXPECT_TRUE(entry.fd.valid());  // the caller's descriptor stays its own
  EXPECT_TRUE(fs.list_directory(entry));
}

// C functions end a string at its first NUL, so each name here would, if cut, match something that
// exists, such as the file a. The lengths are passed to std::string explicitly because it would
// otherwise stop at the same place.
TEST(SystemFileSystem, RefusesInteriorNulInsteadOfCuttingTheName) {
  TempTree tree;
  tree.file("a", "cut: here\n");
  FileSystem& fs = system_file_system();
  const std::string with_nul = tree.at("a") + std::string("\0.yaml", 6);
  auto root = fs.open_directory(tree.root());
  EXPECT_EQ(reason_of(read_entry(fs, tree, std::string("a\0.yaml", 7))), "Invalid argument (os error 22)");
  EXPECT_FALSE(fs.canonicalize(with_nul));
  // Cut at the NUL, this would be the root itself, which does open.
  EXPECT_FALSE(fs.open_directory(tree.root() + std::string("\0", 1)));
  EXPECT_FALSE(fs.status_at(root->get(), std::string("a\0", 2), true));
  EXPECT_FALSE(fs.read_link_at(root->get(), std::string("a\0", 2)));
  ::setenv("QUENDRILE_TEST_VAR", "value", 1);
  EXPECT_EQ(fs.environment_variable("QUENDRILE_TEST_VAR"), "value");
  // 18 bytes of name, the NUL and the X make 20; cut short, the name would find the variable just
  // set.
  EXPECT_FALSE(fs.environment_variable(std::string("QUENDRILE_TEST_VAR\0X", 20)));
  // An environment entry is stored as name=value, so a name containing '=' must not match across
  // that border.
  EXPECT_FALSE(fs.environment_variable("QUENDRILE_TEST_VAR=value"));
  ::setenv("QUENDRILE_TEST_VAR", "\xFF", 1);
  EXPECT_FALSE(fs.environment_variable("QUENDRILE_TEST_VAR"));  // not UTF-8: unset
  ::unsetenv("QUENDRILE_TEST_VAR");
}

}  // namespace
}  // namespace quendrile
