/*
 * Splits slash-separated byte paths into components and builds comparison, containment, file names
 * and lexical normalisation on that split, so repeated or trailing slashes count the same in each.
 * Parents are instead cut from the original text, which keeps its spelling. Functions returning
 * string_view, alone or in a vector, point into the caller's bytes, which must outlive the result;
 * join and normalisation return their own strings.
 */
#include "files/byte_path.hpp"

#include <algorithm>

namespace quendrile::path {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  if (is_absolute(path)) {
    out.push_back(path.substr(0, 1));
    i = 1;
  }
  while (i < path.size()) {
    // With no slash left, find gives npos and min clamps it to the path's end; i then passes the
    // size and the loop stops.
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    const bool first_of_relative = out.empty() && i == 0;
    if (!part.empty() && (part != "." || first_of_relative)) out.push_back(part);
    i = end + 1;
  }
  return out;
}

bool same_components(std::string_view a, std::string_view b) { return components(a) == components(b); }

bool lies_inside(std::string_view path, std::string_view root) {
  const std::vector<std::string_view> inner = components(path);
  const std::vector<std::string_view> outer = components(root);
  // The size test must come first, since std::equal reads as many elements of inner as outer
  // holds. An empty root has no components and so contains every path.
  return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

namespace {
// Where the last component begins and where the parent ends: "a//b/" has
// its last component "b" at 3 and the parent "a" ending at 1.
struct LastComponent {
  std::size_t start;
  std::size_t parent_end;
};

LastComponent last_component(std::string_view path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.substr(0, end).rfind('/');
  // A lone name such as "b/" has an empty parent.
  if (slash == std::string_view::npos) return {0, 0};
  std::size_t parent_end = slash;
  while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
  return {slash + 1, parent_end == 0 ? std::size_t{1} : parent_end};  // keep "/" for "/a"
}
}  // namespace

bool has_parent(std::string_view path) { return !path.empty() && components(path) != std::vector<std::string_view>{"/"}; }

std::string_view parent(std::string_view path) {
  // Without this test "/" would come back as its own parent, and a loop climbing by parent would
  // not end.
  if (!has_parent(path)) return {};
  return path.substr(0, last_component(path).parent_end);
}

std::string join(std::string_view base, std::string_view rest) {
  if (is_absolute(rest) || base.empty()) return std::string(rest);
  std::string out(base);
  if (out.back() != '/') out.push_back('/');
  out.append(rest);
  return out;
}

std::string_view file_name(std::string_view path) {
  const std::vector<std::string_view> parts = components(path);
  if (parts.empty() || parts.back() == "/") return {};
  return parts.back();
}

namespace {
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}
}  // namespace

bool has_extension(std::string_view name) { return extension_dot(name) != std::string_view::npos; }

std::string_view extension(std::string_view name) {
  const std::size_t dot = extension_dot(name);
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// With no extension the count is npos, which substr clamps to the whole name.
std::string_view stem(std::string_view name) { return name.substr(0, extension_dot(name)); }

std::string normalize_path_lexically(std::string_view path) {
  std::string out;
  std::vector<std::size_t> name_starts;  // where each name of `out` begins
  for (std::string_view part : components(path)) {
    if (part == "/") {
      out = "/";
      name_starts.clear();
    } else if (part == ".") {
      // nothing
    } else if (part == "..") {
      if (name_starts.empty()) continue;  // at the start, or right after the root
      std::size_t cut = name_starts.back();
      name_starts.pop_back();
      // In "a/b" the name starts at 2, so ".." cuts to 1 and leaves "a"; in "/x" it starts at 1
      // and the cut stays there, leaving "/".
      if (cut > 0 && out[cut - 1] == '/' && cut - 1 > 0) --cut;  // drop the separator, not the root
      out.resize(cut);
    } else {
      if (!out.empty() && out.back() != '/') out.push_back('/');
      name_starts.push_back(out.size());
      out.append(part);
    }
  }
  return out;
}

}  // namespace quendrile::path
