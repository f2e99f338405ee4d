#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include <absl/functional/function_ref.h>

namespace quendrile {

// Below this many bytes of remaining stack a guarded step moves to a new
// segment.
inline constexpr std::size_t kStackRedZone = 102400;
// Size of each new segment (plus one inaccessible guard page at each end).
inline constexpr std::size_t kStackSegmentSize = std::size_t{32} << 20;

// Bytes left between the caller's frame and the low end of the current stack
// segment (the thread's own stack, or a segment the guard switched to).
std::size_t remaining_stack();

// Runs `step` on a freshly mapped segment and unmaps it afterwards. An
// exception thrown by `step` is carried across the switch and rethrown here.
void run_on_new_stack(absl::FunctionRef<void()> step);

// Runs `step` where it stands while more than the red zone of stack remains,
// otherwise on a new segment. Recursive tree walkers call through this so that
// depth is bounded by memory, not by the thread's stack.
template <class F>
decltype(auto) with_stack_guard(F&& step) {
  if (remaining_stack() > kStackRedZone) return std::forward<F>(step)();
  using Result = std::invoke_result_t<F&&>;
  if constexpr (std::is_void_v<Result>) {
    run_on_new_stack([&] { std::forward<F>(step)(); });
  } else {
    std::optional<Result> result;
    run_on_new_stack([&] { result.emplace(std::forward<F>(step)()); });
    return Result(std::move(*result));
  }
}

}  // namespace quendrile
