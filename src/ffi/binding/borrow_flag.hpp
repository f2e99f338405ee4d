#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

class BorrowFlag;

// Shared access to a record (reads); released when the guard ends.
class SharedBorrow {
 public:
  SharedBorrow(SharedBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  SharedBorrow& operator=(SharedBorrow&&) = delete;
  ~SharedBorrow();

  // Counts the borrow among those held by work running without the
  // interpreter lock, for the guard's lifetime: meanwhile an edit from
  // another thread waits for the borrow to end instead of failing, since it
  // cannot be a re-entrant one. The guard must outlive the lock's release:
  //   auto unlocked = borrow.unlocked();
  //   text = without_gil([&] { ... });
  class UnlockedShare {
   public:
    explicit UnlockedShare(SharedBorrow& borrow);
    ~UnlockedShare();  // with the lock held
    UnlockedShare(const UnlockedShare&) = delete;
    UnlockedShare& operator=(const UnlockedShare&) = delete;

   private:
    BorrowFlag* flag_;
  };
  [[nodiscard]] UnlockedShare unlocked() { return UnlockedShare(*this); }

 private:
  friend class BorrowFlag;
  explicit SharedBorrow(BorrowFlag* flag) : flag_(flag) {}

  BorrowFlag* flag_;
};

// Exclusive access to a record (edits); released when the guard ends.
class ExclusiveBorrow {
 public:
  ExclusiveBorrow(ExclusiveBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
  ~ExclusiveBorrow();

 private:
  friend class BorrowFlag;
  explicit ExclusiveBorrow(BorrowFlag* flag) : flag_(flag) {}
  BorrowFlag* flag_;
};

// The shared/exclusive access flag of a record that Python code can reach
// while an operation on it is under way (a callback, another thread while the
// lock is released): reads share it, edits take it alone. A conflicting
// request fails instead of waiting, which would deadlock on the same thread;
// only an edit that meets nothing but reads running without the lock (on
// other threads, necessarily) waits for them to end.
// All-zero bytes are the free state, so a flag in zero-filled object memory
// is ready for use.
// Lock-held rule: shared borrows are taken and ended, and exclusive ones
// taken, with the interpreter lock held (docs/interpreter_lock.md), so no two
// threads change the count at once: a shared borrow reads and writes it with
// plain loads and stores, no locked instruction (a read takes one per handle
// and one per document). Threads without the lock only wait on it, or end an
// exclusive borrow, which no shared one can overlap.
// The module admits only builds of the interpreter that have the lock.
class BorrowFlag {
 public:
  // RuntimeError "Already mutably borrowed" while an exclusive borrow is held.
  // Inline: every read takes one or two.
  PyResult<SharedBorrow> try_share() {
    const std::int64_t current = state_.load(std::memory_order_acquire);
    if (current == kExclusive) return mutably_borrowed();
    state_.store(current + 1, std::memory_order_release);  // lock-held rule
    return SharedBorrow(this);
  }
  // RuntimeError "Already borrowed" while any borrow is held (but see above).
  PyResult<ExclusiveBorrow> try_exclusive();
  // Called before a read that will run without the lock: lets the edits of
  // other threads that wait for such reads go first, so that a thread writing
  // the record again and again cannot starve them. It waits for as many
  // waits to end as there are now, not for a moment with none: edits that
  // begin to wait later cannot hold it back.
  void yield_to_waiting_edits();

 private:
  friend class SharedBorrow;
  friend class ExclusiveBorrow;
  static std::unexpected<PendingException> mutably_borrowed();
  static constexpr std::int64_t kExclusive = -1;
  std::atomic<std::int64_t> state_{0};  // count of shared borrows, or kExclusive
  std::atomic<std::int64_t> unlocked_{0};  // shared borrows now running without the lock
  std::atomic<std::int32_t> waiting_edits_{0};
  std::atomic<std::uint32_t> ended_waits_{0};  // edits that have stopped waiting so far (wraps)
};

// An edit waits until the count differs from the one it saw, so every end of
// a shared borrow wakes it, not only that of a read without the lock: a read
// with the lock may have taken the count back to that value meanwhile. The
// edit counted itself as waiting with the lock held, before letting it go,
// so this test (with the lock) cannot miss it.
inline SharedBorrow::~SharedBorrow() {
  if (!flag_) return;
  flag_->state_.store(flag_->state_.load(std::memory_order_relaxed) - 1, std::memory_order_release);
  if (flag_->waiting_edits_.load(std::memory_order_relaxed) != 0) flag_->state_.notify_all();
}

}  // namespace quendrile::ffi
