#pragma once

#include <string>
#include <string_view>

#include "directives/file_system.hpp"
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
  std::string fail_reading;    // this file cannot be read (EACCES)
  bool no_current_directory = false;
  // A file the next read opens instead of the one asked for, as a swap
  // between the confinement check and the open would do.
  std::string swap_in;
  std::vector<std::pair<std::string, std::string>> environment;

  std::expected<std::string, FileError> canonicalize(const std::string& path) override;
  std::expected<FileStatus, FileError> status(const std::string& path, bool follow_links) override;
  std::expected<DirectoryEntries, FileError> list_directory(const std::string& path) override;
  std::expected<FileText, FileError> read_file(const std::string& path) override;
  std::optional<std::string> current_directory() override;
  std::optional<std::string> environment_variable(const std::string& name) override;
};

}  // namespace quendrile::testing
