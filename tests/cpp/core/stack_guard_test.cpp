/*
 * Drives recursion far past a thread's own stack, then checks that exceptions and the
 * remaining-stack figure survive a switch to a new segment and back.
 */
#include "core/stack_guard.hpp"

#include <pthread.h>

#include <cstdint>
#include <stdexcept>

#include <gtest/gtest.h>

namespace quendrile {
namespace {

// Each level keeps a little stack of its own so the red zone is really hit.
std::uint64_t descend(std::uint64_t depth) {
  if (depth == 0) return 0;
  volatile char pad[64];
  pad[0] = static_cast<char>(depth);
  // Adding after the call keeps it from being a tail call, so each frame stays live; the pad term
  // is zero.
  return with_stack_guard([&] { return descend(depth - 1) + 1; }) + (pad[0] & 0);
}

void* run_deep(void* out) {
  *static_cast<std::uint64_t*>(out) = descend(1'000'000);
  return nullptr;
}

TEST(StackGuard, MillionLevelsOnSmallThreadStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The pads alone need 64 MB for a million levels, far beyond these 256 KiB.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  std::uint64_t result = 0;
  ASSERT_EQ(pthread_create(&thread, &attr, run_deep, &result), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(result, 1'000'000u);
}

TEST(StackGuard, ExceptionCrossesSegmentSwitch) {
  bool caught = false;
  try {
    run_on_new_stack([] { throw std::runtime_error("inner"); });
  } catch (const std::runtime_error& e) {
    caught = std::string(e.what()) == "inner";
  }
  EXPECT_TRUE(caught);
}

TEST(StackGuard, RemainingStackRestoredAfterSwitch) {
  const std::size_t before = remaining_stack();
  std::size_t inside = 0;
  run_on_new_stack([&] { inside = remaining_stack(); });
  // The 64 KiB margin allows for stack already used when the callback runs.
  EXPECT_GT(inside, kStackSegmentSize - 65536);
  EXPECT_LE(inside, kStackSegmentSize);
  EXPECT_NEAR(static_cast<double>(remaining_stack()), static_cast<double>(before), 4096.0);
}

}  // namespace
}  // namespace quendrile
