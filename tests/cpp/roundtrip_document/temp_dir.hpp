/*
 * Gives a test a scratch directory on the real file system: the constructor makes it, tests write
 * and read files by paths relative to it, and the destructor deletes the whole tree.
 */
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::testing {

// A directory made for one test, removed with its content at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendrile-doc-XXXXXX").string();
    // mkdtemp overwrites the trailing X's in place, so it needs the mutable buffer of pattern, and
    // the directory it makes has a name no other holds.
    root_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(root_); }
  // With two owners, the first destructor would delete the directory under the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string at(std::string_view relative) const { return root_ + "/" + std::string(relative); }
  void file(std::string_view relative, std::string_view content) const {
    // An ofstream makes no directories, so "parts/one.yaml" needs parts first.
    std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
    std::ofstream(at(relative), std::ios::binary) << content;
  }
  std::string read(std::string_view relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Every entry name below the root, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
      names.push_back(entry.path().lexically_relative(root_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string root_;
};

}  // namespace quendrile::testing
