// The atomic file write: content, kept permissions, the temporary file's
// name and its removal on every failure, with failures injected where the
// system cannot be made to fail (the tests may run as root).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "files/atomic_write.hpp"
#include "files/stale_temporaries.hpp"
#include "temp_dir.hpp"

namespace quendrile {
namespace {

using testing::TempDir;

// lstat looks at the path itself and does not follow a link. The mask drops the file type and
// keeps the permission bits with setuid, setgid and sticky.
mode_t mode_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// The system writer with one step made to fail.
class FailingWriter final : public FileWriter {
 public:
  // Zero lets the step through to the system writer; another value is the errno that the step
  // reports without touching the file.
  int fail_sync = 0;
  int fail_mode = 0;
  // Makes write report success with 0 bytes stored, which is a different failure from an errno.
  bool store_nothing = false;
  // Full paths of the temporary files that were really created, in order, so that tests can check
  // both their directory and their name.
  std::vector<std::string> created;

  // The caller passes a directory descriptor and a bare name, so the directory's path is read back
  // from /proc/self/fd. A failed attempt, such as a name already taken, is not recorded.
  std::expected<int, int> create_new(int directory, const std::string& name, mode_t mode) override {
    auto fd = system_file_writer().create_new(directory, name, mode);
    if (fd) created.push_back(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(directory)).string() +
                              "/" + name);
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
  std::expected<void, int> rename(int directory, const std::string& from, const std::string& to) override {
    return system_file_writer().rename(directory, from, to);
  }
  // Removal is passed on to the system, so a directory listing after an injected failure shows
  // whether the cleanup really happened.
  void remove(int directory, const std::string& name) override { system_file_writer().remove(directory, name); }
  std::optional<FileOwner> regular_file_owner(int directory, const std::string& name) override {
    return system_file_writer().regular_file_owner(directory, name);
  }
  void sync_directory(int directory) override { system_file_writer().sync_directory(directory); }
};

TEST(AtomicWrite, ReplacesContentAndKeepsPermissions) {
  TempDir dir;
  for (mode_t mode : {0600, 0640, 0755}) {
    dir.file("secret.yaml", "old: 1\n");
    // The mode is set by chmod because the umask could take bits away from a mode given at
    // creation.
    ASSERT_EQ(::chmod(dir.at("secret.yaml").c_str(), mode), 0);
    ASSERT_TRUE(atomic_write(dir.at("secret.yaml"), "new: 2\n"));
    EXPECT_EQ(dir.read("secret.yaml"), "new: 2\n");
    EXPECT_EQ(mode_of(dir.at("secret.yaml")), mode);
  }
  // After three rewrites the target must be the only entry, so no temporary file is left.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"secret.yaml"});
  ASSERT_TRUE(atomic_write(dir.at("empty.yaml"), ""));
  EXPECT_EQ(dir.read("empty.yaml"), "");
}

// Here the path is followed through its links to the real file, and the replacement happens there.
// The links themselves must survive, since renaming over a link would turn it into a regular file
// and leave the real one with its old content.
TEST(AtomicWrite, SymbolicLinksStayAndTheirFileIsReplaced) {
  TempDir dir;
  dir.file("real/app.yaml", "real\n");
  dir.file("other/keep", "");
  // absolute, relative to the link's own directory, and a chain of both
  std::filesystem::create_symlink(dir.at("real/app.yaml"), dir.at("absolute.yaml"));
  std::filesystem::create_symlink("../real/app.yaml", dir.at("other/relative.yaml"));
  std::filesystem::create_symlink("other/relative.yaml", dir.at("chain.yaml"));
  // The target of this link does not exist yet; the write must create it and keep the link.
  std::filesystem::create_symlink("real/new.yaml", dir.at("dangling.yaml"));
  for (const char* link : {"absolute.yaml", "other/relative.yaml", "chain.yaml"}) {
    FailingWriter writer;
    ASSERT_TRUE(atomic_write(dir.at(link), std::string(link) + "\n", writer)) << link;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.at(link))) << link;
    EXPECT_EQ(dir.read("real/app.yaml"), std::string(link) + "\n");
    // One temporary file is expected for each write, and the index below needs at least one.
    ASSERT_EQ(writer.created.size(), 1u);
    // The temporary file must lie beside the real file, not beside the link, because a rename
    // cannot cross file systems. The /proc path has its links resolved, hence canonical on the
    // expected side.
    EXPECT_TRUE(writer.created[0].starts_with(std::filesystem::canonical(dir.at("real")).string() +
                                              "/app.yaml.quendrile-tmp."))
        << writer.created[0];
  }
  ASSERT_TRUE(atomic_write(dir.at("dangling.yaml"), "created\n"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.at("dangling.yaml")));
  EXPECT_EQ(dir.read("real/new.yaml"), "created\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"absolute.yaml", "chain.yaml", "dangling.yaml", "other",
                                                     "other/keep", "other/relative.yaml", "real", "real/app.yaml",
                                                     "real/new.yaml"}));

  // A link to itself can never be resolved, so the write must end with the system's loop error.
  std::filesystem::create_symlink("loop.yaml", dir.at("loop.yaml"));
  auto looped = atomic_write(dir.at("loop.yaml"), "x\n");
  ASSERT_FALSE(looped);
  EXPECT_EQ(write_error_text(looped.error()), "Too many levels of symbolic links (os error 40)");
  std::filesystem::create_symlink("real", dir.at("to_directory"));
  auto into_directory = atomic_write(dir.at("to_directory"), "x\n");
  ASSERT_FALSE(into_directory);
  EXPECT_EQ(write_error_text(into_directory.error()), "Is a directory (os error 21)");
  // The text comes from the last link of the loop above, which shows that neither failed write
  // reached the real file.
  EXPECT_EQ(dir.read("real/app.yaml"), "chain.yaml\n");
}

// In an open directory the name is replaced whatever it is: a link put
// there after the directory was checked leads nowhere.
TEST(AtomicWrite, InAnOpenDirectoryALinkAtTheNameIsReplaced) {
  TempDir dir;
  dir.file("outside/victim.yaml", "kept\n");
  dir.file("conf/keep", "");
  std::filesystem::create_symlink(dir.at("outside/victim.yaml"), dir.at("conf/a.yaml"));
  // O_PATH gives a descriptor that only names the directory, which is enough for the calls made
  // relative to it.
  const int conf = ::open(dir.at("conf").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(conf, 0);
  // The result is kept as a bool so that the descriptor is closed before an ASSERT can return from
  // the test.
  const bool written = atomic_write_at(conf, "a.yaml", "new\n").has_value();
  ::close(conf);
  ASSERT_TRUE(written);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.at("conf/a.yaml")));
  EXPECT_EQ(dir.read("conf/a.yaml"), "new\n");
  EXPECT_EQ(dir.read("outside/victim.yaml"), "kept\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"conf", "conf/a.yaml", "conf/keep", "outside",
                                                     "outside/victim.yaml"}));
}

TEST(AtomicWrite, TemporaryNameSkipsLeftovers) {
  EXPECT_EQ(temporary_file_name("app.yaml", 42, 7), "app.yaml.quendrile-tmp.42.7");
  TempDir dir;
  // The call uses up a number, so the next write would take the one after it. If it returns 4, the
  // leftover is planted at 5 and the write must move on to 6. This holds only while nothing else
  // in the process takes a number in between.
  const std::uint64_t next = next_temporary_file_number() + 1;
  const std::string leftover = "a.yaml.quendrile-tmp." + std::to_string(::getpid()) + "." + std::to_string(next);
  dir.file(leftover, "left over\n");
  FailingWriter writer;
  ASSERT_TRUE(atomic_write(dir.at("a.yaml"), "a\n", writer));
  // The clash with the leftover is a failed creation and is not recorded, so the list holds just
  // the second attempt.
  ASSERT_EQ(writer.created.size(), 1u);
  EXPECT_EQ(writer.created[0], std::filesystem::canonical(dir.at("")).string() + "/a.yaml.quendrile-tmp." +
                                   std::to_string(::getpid()) + "." + std::to_string(next + 1));
  // The leftover carries this process's own id, so it must be neither overwritten nor cleaned up.
  EXPECT_EQ(dir.read(leftover), "left over\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.yaml", leftover}));
}

// A name counts only when it could have been written by temporary_file_name: the exact target
// name, the marker, a process id and a number, with nothing after. A looser reading would let the
// cleanup take files that belong to someone else. The number may be 0, the process id may not, and
// an id too large for its type gives no owner.
TEST(AtomicWrite, TemporaryFileOwnerIsReadOnlyFromOurOwnNames) {
  struct Case {
    std::string_view entry;
    std::optional<pid_t> owner;
  };
  const std::vector<Case> cases = {
      {"app.yaml.quendrile-tmp.42.7", 42},
      {"app.yaml.quendrile-tmp.42.0", 42},
      {"app.yaml.quendrile-tmp.042.7", std::nullopt},   // leading zero
      {"app.yaml.quendrile-tmp.42.07", std::nullopt},
      {"app.yaml.quendrile-tmp.0.7", std::nullopt},     // no process
      {"app.yaml.quendrile-tmp.-4.7", std::nullopt},
      {"app.yaml.quendrile-tmp.42", std::nullopt},
      {"app.yaml.quendrile-tmp.42.7.bak", std::nullopt},
      {"app.yaml.quendrile-tmp.42.", std::nullopt},
      {"app.yaml.quendrile-tmp.99999999999999999999.7", std::nullopt},
      {"app.yml.quendrile-tmp.42.7", std::nullopt},     // another file's
      {"xapp.yaml.quendrile-tmp.42.7", std::nullopt},
      {"app.yaml", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(temporary_file_owner(c.entry, "app.yaml"), c.owner) << c.entry;
}

// A process id that no process holds: a child that has exited and been
// reaped.
pid_t finished_process() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream flushing that the child inherited from the test
  // program.
  if (child == 0) ::_exit(0);
  // The wait is needed because an exited child keeps its id until it is reaped.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A write to app.yaml also clears away temporary files of the same target whose process is gone.
// One such file is planted beside entries that each miss a single condition, and only the first
// may disappear.
TEST(AtomicWrite, LeftoversOfFinishedProcessesAreRemoved) {
  TempDir dir;
  const std::string dead = std::to_string(finished_process());
  const std::string own = std::to_string(::getpid());
  // The parent process is alive during the test and so serves as the running owner.
  const std::string running = std::to_string(::getppid());
  const std::string stale = "app.yaml.quendrile-tmp." + dead + ".3";
  dir.file(stale, "left over\n");
  const std::vector<std::string> kept = {
      "app.yaml.quendrile-tmp." + own + ".999999",    // this process's own
      "app.yaml.quendrile-tmp." + running + ".3",     // a running process's
      "app.yaml.quendrile-tmp.0" + dead + ".3",       // not a name we write
      "other.yaml.quendrile-tmp." + dead + ".3",      // another file's
      "app.yaml.quendrile-tmp." + dead + ".4/inside",  // a directory
  };
  for (const std::string& name : kept) dir.file(name, "");
  // The name has a finished owner, but the entry is a link and not a regular file, so it must
  // stay.
  std::filesystem::create_symlink("app.yaml", dir.at("app.yaml.quendrile-tmp." + dead + ".5"));
  ASSERT_TRUE(atomic_write(dir.at("app.yaml"), "new\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.at(stale)));
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.at(name))) << name;
  // The link itself is checked, since exists would follow it to app.yaml and answer for that file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.at("app.yaml.quendrile-tmp." + dead + ".5")));
  EXPECT_EQ(dir.read("app.yaml"), "new\n");
}

TEST(AtomicWrite, BareFileNameGoesToCurrentDirectory) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  // The current directory belongs to the whole process, so it is put back right after the write,
  // before the checks and before the directory is removed.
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
  // Each path is refused for its own reason, and the exact wording is compared. A path ending in a
  // single dot is refused like one ending in two. The NUL case passes a length of 9 because the
  // string would otherwise end after nul, and the name must be reported, not cut short.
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
  // The failing sync comes after the data is written, so a temporary file exists by then and has
  // to be removed.
  sync_fails.fail_sync = EIO;
  auto written = atomic_write(dir.at("t.yaml"), "new\n", sync_fails);
  ASSERT_FALSE(written);
  EXPECT_EQ(write_error_text(written.error()), "Input/output error (os error 5)");
  FailingWriter stores_nothing;
  // A write that stores 0 bytes without an error must end the attempt; trying again would loop
  // forever.
  stores_nothing.store_nothing = true;
  written = atomic_write(dir.at("t.yaml"), "new\n", stores_nothing);
  ASSERT_FALSE(written);
  EXPECT_EQ(write_error_text(written.error()), "failed to write whole buffer");
  FailingWriter mode_fails;
  // Failing to set the permissions must fail the whole write, or the new file could replace the
  // old one with different access rights.
  mode_fails.fail_mode = EPERM;
  EXPECT_FALSE(atomic_write(dir.at("t.yaml"), "new\n", mode_fails));
  EXPECT_EQ(dir.read("t.yaml"), "old\n");
  // The listing covers all the failures above at once: no temporary file remains, and no entry was
  // made for the missing directory or the NUL name.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"sub", "sub/keep", "t.yaml"}));
}

}  // namespace
}  // namespace quendrile
