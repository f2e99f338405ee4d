#pragma once

#include <string>
#include <string_view>

#include "files/file_system.hpp"
#include "directives/include_context.hpp"

namespace quendrile::testing {

// A directory tree made for one test under the system's temporary
// directory, removed with everything in it at the end. Paths given to the
// helpers are relative to the tree's root.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string at(std::string_view relative) const;

  void file(std::string_view relative, std::string_view content);  // makes the parents too
  void dir(std::string_view relative);
  void link(std::string_view relative, std::string_view target);  // target as written
  void fifo(std::string_view relative);

 private:
  std::string root_;
};

// The real file system with failures injected where a test asks for them.
class InjectingFileSystem final : public FileSystem {
 public:
  std::string fail_listing;    // this directory cannot be listed (EACCES)
  std::string fail_opening;    // an entry of this name cannot be opened to list (EACCES)
  std::string fail_reading;    // this file cannot be read (EACCES)
  bool no_current_directory = false;
  std::vector<std::pair<std::string, std::string>> environment;

  std::expected<std::string, FileError> canonicalize(const std::string& path) override;
  std::expected<UniqueFd, FileError> open_directory(const std::string& path) override;
  std::expected<UniqueFd, FileError> open_at(int directory, const std::string& name, OpenAs how) override;
  std::expected<std::string, FileError> read_link_at(int directory, const std::string& name) override;
  std::expected<FileStatus, FileError> status_of(int fd) override;
  std::expected<FileStatus, FileError> status_at(int directory, const std::string& name, bool follow_links) override;
  std::expected<DirectoryEntries, FileError> list_directory(const OpenEntry& directory) override;
  std::expected<FileText, FileError> read_file(const OpenEntry& file, std::uint64_t limit) override;
  std::optional<std::string> current_directory() override;
  std::optional<std::string> environment_variable(const std::string& name) override;
};

}  // namespace quendrile::testing
