// The atomic file write: content, kept permissions, the temporary file's
// name and its removal on every failure, with failures injected where the
// system cannot be made to fail (the tests may run as root).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "files/atomic_write.hpp"
#include "temp_dir.hpp"

namespace quendrile {
namespace {

using testing::TempDir;

mode_t mode_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// The system writer with one step made to fail.
class FailingWriter final : public FileWriter {
 public:
  int fail_sync = 0;
  int fail_mode = 0;
  bool store_nothing = false;
  std::vector<std::string> created;

  std::expected<int, int> create_new(const std::string& path, mode_t mode) override {
    auto fd = system_file_writer().create_new(path, mode);
    if (fd) created.push_back(path);
    return fd;
  }
  std::expected<std::size_t, int> write(int fd, const char* data, std::size_t size) override {
    if (store_nothing) return 0u;
    return system_file_writer().write(fd, data, size);
  }
  std::expected<void, int> sync(int fd) override {
    if (fail_sync) return std::unexpected(fail_sync);
    return system_file_writer().sync(fd);
  }
  std::expected<void, int> set_owner(int fd, uid_t user, gid_t group) override {
    return system_file_writer().set_owner(fd, user, group);
  }
  std::expected<void, int> set_mode(int fd, mode_t mode) override {
    if (fail_mode) return std::unexpected(fail_mode);
    return system_file_writer().set_mode(fd, mode);
  }
  void close(int fd) override { system_file_writer().close(fd); }
  std::expected<void, int> rename(const std::string& from, const std::string& to) override {
    return system_file_writer().rename(from, to);
  }
  void remove(const std::string& path) override { system_file_writer().remove(path); }
  std::optional<FileOwner> regular_file_owner(const std::string& path) override {
    return system_file_writer().regular_file_owner(path);
  }
  void sync_directory(const std::string& path) override { system_file_writer().sync_directory(path); }
};

TEST(AtomicWrite, ReplacesContentAndKeepsPermissions) {
  TempDir dir;
  for (mode_t mode : {0600, 0640, 0755}) {
    dir.file("secret.yaml", "old: 1\n");
    ASSERT_EQ(::chmod(dir.at("secret.yaml").c_str(), mode), 0);
    ASSERT_TRUE(atomic_write(dir.at("secret.yaml"), "new: 2\n"));
    EXPECT_EQ(dir.read("secret.yaml"), "new: 2\n");
    EXPECT_EQ(mode_of(dir.at("secret.yaml")), mode);
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"secret.yaml"});
  ASSERT_TRUE(atomic_write(dir.at("empty.yaml"), ""));
  EXPECT_EQ(dir.read("empty.yaml"), "");
}

TEST(AtomicWrite, SymbolicLinkItselfIsReplaced) {
  TempDir dir;
  dir.file("real.yaml", "real\n");
  std::filesystem::create_symlink(dir.at("real.yaml"), dir.at("link.yaml"));
  ASSERT_TRUE(atomic_write(dir.at("link.yaml"), "new\n"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.at("link.yaml")));
  EXPECT_EQ(dir.read("link.yaml"), "new\n");
  EXPECT_EQ(dir.read("real.yaml"), "real\n");
}

TEST(AtomicWrite, TemporaryNameSkipsLeftovers) {
  EXPECT_EQ(temporary_file_name("app.yaml", 42, 7), "app.yaml.quendrile-tmp.42.7");
  TempDir dir;
  const std::uint64_t next = next_temporary_file_number() + 1;
  const std::string leftover = "a.yaml.quendrile-tmp." + std::to_string(::getpid()) + "." + std::to_string(next);
  dir.file(leftover, "left over\n");
  FailingWriter writer;
  ASSERT_TRUE(atomic_write(dir.at("a.yaml"), "a\n", writer));
  ASSERT_EQ(writer.created.size(), 1u);
  EXPECT_EQ(writer.created[0], dir.at("a.yaml.quendrile-tmp." + std::to_string(::getpid()) + "." +
                                       std::to_string(next + 1)));
  EXPECT_EQ(dir.read(leftover), "left over\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.yaml", leftover}));
}

TEST(AtomicWrite, BareFileNameGoesToCurrentDirectory) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.at(""));
  const bool ok = atomic_write("bare.yaml", "x\n").has_value();
  std::filesystem::current_path(previous);
  EXPECT_TRUE(ok);
  EXPECT_EQ(dir.read("bare.yaml"), "x\n");
}

TEST(AtomicWrite, FailuresLeaveTargetAndNoTemporaryFile) {
  TempDir dir;
  dir.file("t.yaml", "old\n");
  dir.file("sub/keep", "");
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"", "cannot write a path that ends in `..` or is empty"},
      {dir.at(".."), "cannot write a path that ends in `..` or is empty"},
      {dir.at("sub/."), "cannot write a path that ends in `..` or is empty"},
      {dir.at("missing/t.yaml"), "No such file or directory (os error 2)"},
      {dir.at("sub"), "Is a directory (os error 21)"},
      {dir.at(std::string("nul\0.yaml", 9)), "file name contained an unexpected NUL byte"},
  };
  for (const Case& c : cases) {
    auto written = atomic_write(c.path, "new\n");
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(write_error_text(written.error()), c.reason) << c.path;
  }
  FailingWriter sync_fails;
  sync_fails.fail_sync = EIO;
  auto written = atomic_write(dir.at("t.yaml"), "new\n", sync_fails);
  ASSERT_FALSE(written);
  EXPECT_EQ(write_error_text(written.error()), "Input/output error (os error 5)");
  FailingWriter stores_nothing;
  stores_nothing.store_nothing = true;
  written = atomic_write(dir.at("t.yaml"), "new\n", stores_nothing);
  ASSERT_FALSE(written);
  EXPECT_EQ(write_error_text(written.error()), "failed to write whole buffer");
  FailingWriter mode_fails;
  mode_fails.fail_mode = EPERM;
  EXPECT_FALSE(atomic_write(dir.at("t.yaml"), "new\n", mode_fails));
  EXPECT_EQ(dir.read("t.yaml"), "old\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"sub", "sub/keep", "t.yaml"}));
}

}  // namespace
}  // namespace quendrile
