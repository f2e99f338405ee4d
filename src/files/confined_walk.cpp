#include "files/confined_walk.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "files/byte_path.hpp"

namespace quendrile {

namespace {

// A root of `path` whose directory is not open yet.
ConfinedRoot unopened_root(std::optional<std::string> path) {
  ConfinedRoot root;
  root.path = std::move(path);
  root.open_error = FileError{FileError::Kind::Os, ENOENT};
  if (root.path) {
    for (std::string_view part : path::components(*root.path)) root.parts.emplace_back(part);
  }
  return root;
}

}  // namespace

ConfinedRoot open_confined_root(FileSystem& file_system, const std::string& include_dir) {
  std::optional<std::string> path;
  if (auto canonical = file_system.canonicalize(include_dir)) {
    path = std::move(*canonical);
  } else if (std::string lexical = path::normalize_path_lexically(include_dir); !lexical.empty()) {
    // A relative root never contains the absolute paths it is compared with,
    // so a missing relative include directory refuses everything as well.
    path = std::move(lexical);
  }
  ConfinedRoot root = unopened_root(std::move(path));
  if (root.path) {
    if (auto fd = file_system.open_directory(*root.path)) {
      root.fd = std::move(*fd);
    } else {
      root.open_error = fd.error();
    }
  }
  return root;
}

IncludeRoot keep_include_root(ConfinedRoot&& root, bool keep_descriptor) {
  IncludeRoot kept{std::move(root.path), {}};
  if (keep_descriptor) kept.directory = KeptDirectory(std::move(root.fd));
  return kept;
}

std::expected<ConfinedRoot, FileError> reopen_include_root(const IncludeRoot& kept) {
  ConfinedRoot root = unopened_root(kept.path);
  if (kept.directory.held()) {
    auto fd = kept.directory.duplicate();
    if (fd) {
      root.fd = std::move(*fd);
    } else if (lost(fd.error())) {
      return std::unexpected(fd.error());
    } else {
      root.open_error = fd.error();
    }
  }
  return root;
}

namespace {

// One walk. `pending` holds the components still to take, the next one
// last. Outside the root the position is an ancestor of it, `matched` of
// its components long: the only way on is down towards the root, and any
// other name leaves for good. Inside, the position is `names` below the
// root, held open as `current`.
class ConfinedWalk {
 public:
  ConfinedWalk(FileSystem& file_system, ConfinedRoot& root, std::string_view candidate)
      : file_system_(file_system), root_(root), root_parts_(root.parts) {
    for (std::string_view part : path::components(candidate)) pending_.emplace_back(part);
    std::reverse(pending_.begin(), pending_.end());
  }

  // A component that is missing, or a file on the way, does not end a path
  // whose rest climbs back over it ("a/../base/x.yaml" where "a" does not
  // exist): as the system takes a path it cannot resolve, the path is then
  // taken in its lexical form, which the walk found to lie inside, and that
  // form is walked in turn under the same rules, links included.
  WalkResult run(OpenAs how) {
    WalkResult walked = walk(how);
    const bool missing_on_the_way = walked.error.kind == FileError::Kind::Os &&
                                    (walked.error.code == ENOENT || walked.error.code == ENOTDIR);
    if (walked.outcome != WalkOutcome::Missing || !climbs_after_missing_ || !missing_on_the_way) return walked;
    pending_.clear();
    for (std::string_view part : path::components(walked.entry.path)) pending_.emplace_back(part);
    std::reverse(pending_.begin(), pending_.end());
    enter_root();
    inside_ = false;
    matched_ = 0;
    own_ = UniqueFd();
    last_was_link_ = false;
    return walk(how);
  }

 private:
  WalkResult walk(OpenAs how) {
    if (pending_.empty() || pending_.back() != "/") return outside();
    while (!pending_.empty()) {
      std::string part = std::move(pending_.back());
      pending_.pop_back();
      if (part == ".") continue;
      if (part == "/") {
        inside_ = false;
        matched_ = 1;
        if (matched_ == root_parts_.size()) enter_root();
        continue;
      }
      if (!inside_) {
        if (!step_outside(part)) return outside();
        continue;
      }
      if (part == "..") {
        if (auto stepped = step_up(); !stepped) return missing(stepped.error());
        continue;
      }
      if (!root_.fd.valid()) {
        pending_.push_back(std::move(part));
        return missing(root_.open_error);
      }
      const bool last = pending_.empty();
      if (!last && step_into_held(part)) continue;
      auto opened = file_system_.open_at(directory(), part, last ? how : OpenAs::SearchDirectory);
      if (opened) {
        names_.push_back(std::move(part));
        if (last) return found(std::move(*opened));
        hold(std::move(*opened));
        continue;
      }
      // Only a link fails to open with ELOOP (the last component) or
      // ENOTDIR (on the way); any other failure is the entry's own.
      const bool maybe_link = opened.error().kind == FileError::Kind::Os &&
                              (opened.error().code == ELOOP || opened.error().code == ENOTDIR);
      if (!maybe_link) {
        pending_.push_back(std::move(part));
        return missing(opened.error());
      }
      auto target = file_system_.read_link_at(directory(), part);
      if (!target) {
        // A link that failed to open and is no link a moment later was
        // swapped in between: the step is taken again, within the bound,
        // past which the walk ends as a loop would.
        const bool swapped = target.error().code == EINVAL && (opened.error().code == ELOOP || swapped_in(part));
        pending_.push_back(std::move(part));
        if (!swapped) return missing(opened.error());  // not a link: the open's own failure stands
        if (++links_ > kMaxLinksFollowed) return missing(FileError{FileError::Kind::Os, ELOOP});
        continue;
      }
      if (++links_ > kMaxLinksFollowed || target->empty()) {
        pending_.push_back(std::move(part));
        return missing(FileError{FileError::Kind::Os, target->empty() ? ENOENT : ELOOP});
      }
      if (last) last_was_link_ = true;
      const std::vector<std::string_view> target_parts = path::components(*target);
      for (auto it = target_parts.rbegin(); it != target_parts.rend(); ++it) pending_.emplace_back(*it);
    }
    if (!inside_) return outside();
    // The path ends at a directory already walked ("sub/.." or the root).
    if (!root_.fd.valid()) return missing(root_.open_error);
    auto reopened = file_system_.open_at(directory(), ".", how);
    if (!reopened) return missing(reopened.error());
    return found(std::move(*reopened));
  }

  int directory() const { return names_.empty() ? root_.fd.get() : current_; }

  void enter_root() {
    inside_ = true;
    names_.clear();
    place_.clear();
    current_ = -1;
  }

  std::string place_with(std::string_view name) const {
    return place_.empty() ? std::string(name) : place_ + "/" + std::string(name);
  }

  // The held directory at the current place joined with `name`, if any.
  bool step_into_held(const std::string& name) {
    auto held = root_.directories.find(place_with(name));
    if (held == root_.directories.end()) return false;
    place_ = held->first;
    names_.push_back(name);
    current_ = held->second.get();
    return true;
  }

  // Steps into the directory just opened at names_, holding it for later
  // walks while there is room, or for this walk alone.
  void hold(UniqueFd fd) {
    place_ = place_with(names_.back());
    current_ = fd.get();
    // try_emplace takes the descriptor only when it inserts.
    if (root_.directories.size() < kMaxHeldDirectories && root_.directories.try_emplace(place_, std::move(fd)).second) {
      return;
    }
    own_ = std::move(fd);
  }

  bool step_outside(const std::string& part) {
    if (part == "..") {
      if (matched_ > 1) --matched_;  // "/.." is "/"
      return true;
    }
    if (matched_ < root_parts_.size() && part == root_parts_[matched_]) {
      if (++matched_ == root_parts_.size()) enter_root();
      return true;
    }
    return enter_by_another_way(part);
  }

  // A name off the way to the root may still be a link towards it (an
  // include directory reached through a link, written by its other name).
  // Such a link lies outside the tree, where no one the tree trusts less
  // than the caller can change it, so the system resolves it by name; what
  // lies below the root is then walked from the root's descriptor all the
  // same.
  bool enter_by_another_way(const std::string& part) {
    std::string prefix;
    for (std::size_t i = 0; i < matched_; ++i) prefix = path::join(prefix, root_parts_[i]);
    auto canonical = file_system_.canonicalize(path::join(prefix, part));
    if (!canonical) return false;
    const std::vector<std::string_view> parts = path::components(*canonical);
    const std::size_t common = std::min(parts.size(), root_parts_.size());
    if (!std::equal(parts.begin(), parts.begin() + common, root_parts_.begin())) return false;
    matched_ = common;
    if (matched_ < root_parts_.size()) return true;
    enter_root();
    for (std::size_t i = parts.size(); i-- > root_parts_.size();) pending_.emplace_back(parts[i]);
    return true;
  }

  // Whether an entry that would not open as a directory and is no link
  // either is a directory or a link now: swapped between the two looks. A
  // file on the way is neither.
  bool swapped_in(const std::string& name) {
    auto now = file_system_.status_at(directory(), name, false);
    return now && (now->kind == FileKind::Directory || now->kind == FileKind::SymbolicLink);
  }

  // ".." inside: the parent is opened again from the root, never through
  // the directory's own "..", which leads wherever the directory was moved.
  std::expected<void, FileError> step_up() {
    if (names_.empty()) {
      if (root_parts_.size() > 1) {  // "/.." is "/"
        inside_ = false;
        matched_ = root_parts_.size() - 1;
      }
      return {};
    }
    std::vector<std::string> parents = std::move(names_);
    parents.pop_back();
    enter_root();
    for (std::string& name : parents) {
      if (step_into_held(name)) continue;
      auto opened = file_system_.open_at(directory(), name, OpenAs::SearchDirectory);
      if (!opened) return std::unexpected(opened.error());
      names_.push_back(std::move(name));
      hold(std::move(*opened));
    }
    return {};
  }

  std::string position() const {
    std::string out = *root_.path;
    for (const std::string& name : names_) out = path::join(out, name);
    return out;
  }

  WalkResult found(UniqueFd fd) const {
    return WalkResult{WalkOutcome::Found, OpenEntry{std::move(fd), position()}, {}};
  }

  WalkResult outside() const { return WalkResult{WalkOutcome::Outside, {}, {}}; }

  // The rest of the path is taken lexically, so that "missing/../../x" is
  // still judged by where it points.
  WalkResult missing(FileError error) {
    climbs_after_missing_ = std::ranges::find(pending_, "..") != pending_.end();
    std::string lexical = position();
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) lexical = path::join(lexical, *it);
    lexical = path::normalize_path_lexically(lexical);
    if (!path::lies_inside(lexical, *root_.path)) return outside();
    WalkResult result;
    result.outcome = last_was_link_ ? WalkOutcome::DanglingLink : WalkOutcome::Missing;
    result.entry.path = std::move(lexical);
    result.error = error;
    return result;
  }

  FileSystem& file_system_;
  ConfinedRoot& root_;
  const std::vector<std::string>& root_parts_;
  std::vector<std::string> pending_;
  bool inside_ = false;
  std::size_t matched_ = 0;
  std::vector<std::string> names_;
  std::string place_;  // names_ joined with "/"
  int current_ = -1;   // the directory at names_, held by the root or by own_
  UniqueFd own_;
  int links_ = 0;
  bool last_was_link_ = false;
  bool climbs_after_missing_ = false;  // the rest of a path that met a missing component holds ".."
};

}  // namespace

WalkResult walk_confined(FileSystem& file_system, ConfinedRoot& root, std::string_view candidate, OpenAs how) {
  // A relative root (an include directory that is missing) contains none of
  // the absolute paths candidates are.
  if (!root.path || !path::is_absolute(*root.path)) return WalkResult{WalkOutcome::Outside, {}, {}};
  return ConfinedWalk(file_system, root, candidate).run(how);
}

}  // namespace quendrile
