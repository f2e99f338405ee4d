/*
 * Creates temporary trees on disk and a file system that forwards to the real one unless a test
 * has asked for a failure. The injected failures use EACCES, so they read like a system's own
 * "Permission denied". Environment variables are the exception to the forwarding: they come from
 * the test's list alone.
 */
#include "fixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quendrile::testing {

TempTree::TempTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quendrile-directives-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
  // writable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolves links in the temporary path itself. Tests compare these paths with resolved ones,
  // which would differ if the temporary directory were reached through a link.
  root_ = std::filesystem::canonical(pattern).string();
}

TempTree::~TempTree() {
  std::error_code ignored;
  // The overload with an error code is used because an exception leaving a destructor would end
  // the program.
  std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::at(std::string_view relative) const { return root_ + "/" + std::string(relative); }

void TempTree::file(std::string_view relative, std::string_view content) {
  const std::filesystem::path where = at(relative);
  std::filesystem::create_directories(where.parent_path());
  // Replaces a file that already exists, which lets a test rewrite part of its tree between two
  // loads. Binary mode and the explicit size keep the bytes as given, invalid UTF-8 included.
  std::ofstream out(where, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void TempTree::dir(std::string_view relative) { std::filesystem::create_directories(at(relative)); }

void TempTree::link(std::string_view relative, std::string_view target) {
  const std::filesystem::path where = at(relative);
  std::filesystem::create_directories(where.parent_path());
  // The target need not exist, and a relative one is resolved from the directory that holds the
  // link.
  std::filesystem::create_symlink(std::string(target), where);
}

void TempTree::fifo(std::string_view relative) {
  // Unlike file and link, this does not create the parents, so the directory must already be
  // there.
  if (::mkfifo(at(relative).c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

std::expected<std::string, FileError> InjectingFileSystem::canonicalize(const std::string& path) {
  return system_file_system().canonicalize(path);
}

std::expected<UniqueFd, FileError> InjectingFileSystem::open_directory(const std::string& path) {
  return system_file_system().open_directory(path);
}

std::expected<UniqueFd, FileError> InjectingFileSystem::open_at(int directory, const std::string& name, OpenAs how) {
  // Compares the bare entry name, not a path, so it applies in whatever directory the name is
  // opened. Opening to read a file is not affected.
  if (how == OpenAs::ListDirectory && name == fail_opening) {
    return std::unexpected(FileError{FileError::Kind::Os, EACCES});
  }
  return system_file_system().open_at(directory, name, how);
}

std::expected<std::string, FileError> InjectingFileSystem::read_link_at(int directory, const std::string& name) {
  return system_file_system().read_link_at(directory, name);
}

std::expected<FileStatus, FileError> InjectingFileSystem::status_of(int fd) {
  return system_file_system().status_of(fd);
}

std::expected<FileStatus, FileError> InjectingFileSystem::status_at(int directory, const std::string& name,
                                                                    bool follow_links) {
  return system_file_system().status_at(directory, name, follow_links);
}

std::expected<DirectoryEntries, FileError> InjectingFileSystem::list_directory(const OpenEntry& directory) {
  if (directory.path == fail_listing) return std::unexpected(FileError{FileError::Kind::Os, EACCES});
  return system_file_system().list_directory(directory);
}

std::expected<FileText, FileError> InjectingFileSystem::read_file(const OpenEntry& file, std::uint64_t limit) {
  // The file has been opened by this point, so the failure hits the read and not the lookup.
  if (file.path == fail_reading) return std::unexpected(FileError{FileError::Kind::Os, EACCES});
  return system_file_system().read_file(file, limit);
}

std::optional<std::string> InjectingFileSystem::current_directory() {
  if (no_current_directory) return std::nullopt;
  return system_file_system().current_directory();
}

std::optional<std::string> InjectingFileSystem::environment_variable(const std::string& name) {
  // The first entry with the name wins if a test lists it twice.
  for (const auto& [key, value] : environment) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace quendrile::testing
