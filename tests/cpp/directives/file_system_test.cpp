#include <gtest/gtest.h>

#include "directives/file_system.hpp"
#include "fixture.hpp"

namespace quendrile {
namespace {

using testing::TempTree;

std::string reason_of(const std::expected<FileText, FileError>& read) {
  return read ? std::string("read") : file_error_reason(read.error());
}

TEST(SystemFileSystem, ReadsOnlyRegularUtf8Files) {
  TempTree tree;
  tree.file("ok.yaml", "a: \xC3\xA9\n");
  tree.file("latin1.yaml", "a: \xE9\n");
  tree.dir("dir.yaml");
  tree.fifo("fifo.yaml");  // no writer: a blocking open would never return
  tree.link("link.yaml", "ok.yaml");
  FileSystem& fs = system_file_system();
  auto ok = fs.read_file(tree.at("ok.yaml"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->text, "a: \xC3\xA9\n");
  EXPECT_EQ(ok->identity, fs.status(tree.at("ok.yaml"), true)->identity);
  EXPECT_EQ(reason_of(fs.read_file(tree.at("latin1.yaml"))), "stream did not contain valid UTF-8");
  EXPECT_EQ(reason_of(fs.read_file(tree.at("dir.yaml"))), "Is a directory (os error 21)");
  EXPECT_EQ(reason_of(fs.read_file(tree.at("fifo.yaml"))), "not a regular file");
  EXPECT_EQ(reason_of(fs.read_file("/dev/zero")), "not a regular file");
  EXPECT_EQ(reason_of(fs.read_file(tree.at("missing.yaml"))), "No such file or directory (os error 2)");
  // Confined paths are canonical: a final link here is a swap after the check.
  EXPECT_EQ(reason_of(fs.read_file(tree.at("link.yaml"))), "Too many levels of symbolic links (os error 40)");
}

TEST(SystemFileSystem, RefusesInteriorNulInsteadOfCuttingTheName) {
  TempTree tree;
  tree.file("a", "cut: here\n");
  FileSystem& fs = system_file_system();
  const std::string with_nul = tree.at("a") + std::string("\0.yaml", 6);
  EXPECT_EQ(reason_of(fs.read_file(with_nul)), "Invalid argument (os error 22)");
  EXPECT_FALSE(fs.canonicalize(with_nul));
  EXPECT_FALSE(fs.status(with_nul, true));
  EXPECT_FALSE(fs.list_directory(tree.root() + std::string("\0", 1)));
  ::setenv("QUENDRILE_TEST_VAR", "value", 1);
  EXPECT_EQ(fs.environment_variable("QUENDRILE_TEST_VAR"), "value");
  EXPECT_FALSE(fs.environment_variable(std::string("QUENDRILE_TEST_VAR\0X", 20)));
  EXPECT_FALSE(fs.environment_variable("QUENDRILE_TEST_VAR=value"));
  ::setenv("QUENDRILE_TEST_VAR", "\xFF", 1);
  EXPECT_FALSE(fs.environment_variable("QUENDRILE_TEST_VAR"));  // not UTF-8: unset
  ::unsetenv("QUENDRILE_TEST_VAR");
}

}  // namespace
}  // namespace quendrile
