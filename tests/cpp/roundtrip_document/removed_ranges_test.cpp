#include <cstddef>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "roundtrip/splice/removed_ranges.hpp"

namespace quendrile {
namespace {

// Ranges that overlap or touch answer as one: past and before jump over all
// of them, as a walk from removal to removal would.
TEST(RemovedRanges, PastAndBeforeJumpOverJoinedRanges) {
  RemovedRanges removed;
  for (const auto& [start, end] : std::vector<std::pair<std::size_t, std::size_t>>{{10, 20}, {20, 30}, {40, 50},
                                                                                  {45, 60}, {70, 70}, {5, 8}}) {
    removed.add(start, end);
  }
  const struct {
    std::size_t at, past, before;
  } cases[] = {
      {4, 4, 4},    {5, 8, 5},    {8, 8, 5},    {9, 9, 9},    {10, 30, 10}, {20, 30, 10}, {29, 30, 10},
      {30, 30, 10}, {31, 31, 31}, {40, 60, 40}, {55, 60, 40}, {60, 60, 40}, {70, 70, 70},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(removed.past(c.at), c.past) << c.at;
    EXPECT_EQ(removed.before(c.at), c.before) << c.at;
  }
}

// A rollback restores the ranges a later one joined.
TEST(RemovedRanges, RollbackSplitsWhatLaterRangesJoined) {
  RemovedRanges removed;
  removed.add(10, 20);
  removed.add(30, 40);
  const std::size_t mark = removed.mark();
  removed.add(15, 35);
  EXPECT_EQ(removed.past(10), 40u);
  removed.rollback(mark);
  EXPECT_EQ(removed.past(10), 20u);
  EXPECT_EQ(removed.past(25), 25u);
  EXPECT_EQ(removed.before(40), 30u);
  removed.rollback(0);
  EXPECT_EQ(removed.past(10), 10u);
}

}  // namespace
}  // namespace quendrile
