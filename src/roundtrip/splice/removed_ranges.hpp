#pragma once

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace quendrile {

// The text that planned removals take, as ranges merged where they overlap
// or touch: what comes to follow or to precede a place once they are gone
// is one lookup, where a walk over every planned splice at each question
// would make many removals quadratic. A rollback undoes the latest ranges.
class RemovedRanges {
 public:
  // Removes [start, end); an empty range takes nothing.
  void add(std::size_t start, std::size_t end);
  // How many ranges were added: rollback(mark) forgets those added since.
  std::size_t mark() const { return log_.size(); }
  void rollback(std::size_t mark);
  // The end of the removed text that takes `at` (start <= at < end), or `at`.
  std::size_t past(std::size_t at) const;
  // The start of the removed text that ends at or runs past `at`
  // (start < at <= end), or `at`.
  std::size_t before(std::size_t at) const;

 private:
  std::map<std::size_t, std::size_t> ranges_;  // start to end; apart from each other
  struct Added {
    std::size_t start;                                       // of the range it made
    std::vector<std::pair<std::size_t, std::size_t>> joined;  // ranges merged into it
  };
  std::vector<Added> log_;
};

}  // namespace quendrile
