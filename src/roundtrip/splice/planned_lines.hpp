#pragma once

#include <cstddef>
#include <vector>

#include <absl/container/flat_hash_set.h>

namespace quendrile {

// The lines whose comment lines a plan has written, asked for at every node
// that opens or ends on a line: a set, so that the question costs the same
// however many were planned, with the order kept for a rollback.
class PlannedLines {
 public:
  bool contains(std::size_t line) const { return lines_.contains(line); }
  void add(std::size_t line) {
    if (lines_.insert(line).second) order_.push_back(line);
  }
  // How many were added: rollback(mark) forgets those added since.
  std::size_t mark() const { return order_.size(); }
  void rollback(std::size_t mark) {
    for (; order_.size() > mark; order_.pop_back()) lines_.erase(order_.back());
  }

 private:
  absl::flat_hash_set<std::size_t> lines_;
  std::vector<std::size_t> order_;
};

}  // namespace quendrile
