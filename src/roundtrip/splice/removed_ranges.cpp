/*
 * Keeps disjoint ranges in a map by start and logs each merge with the ranges it absorbed, so that
 * rollback can restore them and a lookup checks one neighbour.
 */
#include "roundtrip/splice/removed_ranges.hpp"

#include <algorithm>
#include <iterator>

namespace quendrile {

void RemovedRanges::add(std::size_t start, std::size_t end) {
  if (start >= end) return;
  // Adding [5, 8) to 2-5 and 8-10 steps back to 2-5, which it touches, and leaves 2-10.
  auto it = ranges_.upper_bound(start);
  if (it != ranges_.begin() && std::prev(it)->second >= start) --it;
  Added added{start, {}};
  while (it != ranges_.end() && it->first <= end) {
    added.start = std::min(added.start, it->first);
    end = std::max(end, it->second);
    added.joined.emplace_back(*it);
    it = ranges_.erase(it);
  }
  ranges_.emplace(added.start, end);
  log_.push_back(std::move(added));
}

void RemovedRanges::rollback(std::size_t mark) {
  // Newest first: a later range may have absorbed an earlier one, which must be back before its
  // own undo.
  for (; log_.size() > mark; log_.pop_back()) {
    ranges_.erase(log_.back().start);
    ranges_.insert(log_.back().joined.begin(), log_.back().joined.end());
  }
}

std::size_t RemovedRanges::past(std::size_t at) const {
  auto it = ranges_.upper_bound(at);
  if (it == ranges_.begin()) return at;
  --it;
  return it->second > at ? it->second : at;
}

std::size_t RemovedRanges::before(std::size_t at) const {
  auto it = ranges_.lower_bound(at);
  if (it == ranges_.begin()) return at;
  --it;
  // With 2-5 removed, before(5) is 2 while past(5) stays 5.
  return it->second >= at ? it->first : at;
}

}  // namespace quendrile
