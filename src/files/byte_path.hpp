#pragma once

#include <string>
#include <string_view>
#include <vector>

// Path rules on byte strings, as the operating system sees paths: no
// encoding, no platform quirks, and none of std::filesystem's own ideas
// (its "a/b/" has an empty last component, its "." handling differs).
namespace quendrile::path {

// The components of a path: runs of "/" count as one separator, a trailing
// "/" is ignored, a leading "/" gives the component "/", and "." is dropped
// except as the very first component of a relative path.
std::vector<std::string_view> components(std::string_view path);

// Whether two paths name the same components ("a//b" equals "a/b/").
bool same_components(std::string_view a, std::string_view b);

// Whether `path` lies inside `root`: the root's components are the leading
// components of the path, compared whole ("/srv/conf" contains
// "/srv/conf/a" but not "/srv/conf2").
bool lies_inside(std::string_view path, std::string_view root);

// The path with its last component removed ("a/b" -> "a", "b" -> "",
// "/a" -> "/"); "/" and "" have no parent and give nothing.
bool has_parent(std::string_view path);
std::string_view parent(std::string_view path);

// `base` joined with `rest`: an absolute `rest` replaces the base, otherwise
// one "/" goes between them unless the base is empty or already ends in "/".
std::string join(std::string_view base, std::string_view rest);

// The last component of a path ("a/b.yaml" -> "b.yaml"; "" for "/" and "").
std::string_view file_name(std::string_view path);

// The text after the last "." of a file name, when that "." is not the
// name's first character; "x." has the empty extension, ".yaml" none.
bool has_extension(std::string_view name);
std::string_view extension(std::string_view name);
// The name up to its last "." (the whole name when it has no extension).
std::string_view stem(std::string_view name);

// "." and ".." resolved without touching the file system: "a/./b/../c" ->
// "a/c", "/x/../../y" -> "/y", "../a" -> "a", "a/.." -> "". The result never
// holds "." or "..".
std::string normalize_path_lexically(std::string_view path);

inline bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace quendrile::path
