#include "ffi/binding/borrow_flag.hpp"

#include <utility>

#include "ffi/binding/gil.hpp"

namespace quendrile::ffi {

SharedBorrow::UnlockedShare::UnlockedShare(SharedBorrow& borrow) : flag_(borrow.flag_) {
  flag_->unlocked_.fetch_add(1, std::memory_order_acq_rel);
}

SharedBorrow::UnlockedShare::~UnlockedShare() { flag_->unlocked_.fetch_sub(1, std::memory_order_acq_rel); }

ExclusiveBorrow::~ExclusiveBorrow() {
  if (flag_) flag_->state_.store(0, std::memory_order_release);
}

std::unexpected<PendingException> BorrowFlag::mutably_borrowed() {
  PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
  return python_error();
}

namespace {

// Counts an edit among those waiting while it lives; its end counts an
// ended wait and wakes the reads that yield to it.
class WaitingEdit {
 public:
  WaitingEdit(std::atomic<std::int32_t>& waiting, std::atomic<std::uint32_t>& ended)
      : waiting_(waiting), ended_(ended) {}
  ~WaitingEdit() {
    if (!counted_) return;
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
    ended_.fetch_add(1, std::memory_order_acq_rel);
    ended_.notify_all();
  }
  WaitingEdit(const WaitingEdit&) = delete;
  WaitingEdit& operator=(const WaitingEdit&) = delete;
  void count() {
    if (!std::exchange(counted_, true)) waiting_.fetch_add(1, std::memory_order_acq_rel);
  }

 private:
  std::atomic<std::int32_t>& waiting_;
  std::atomic<std::uint32_t>& ended_;
  bool counted_ = false;
};

}  // namespace

PyResult<ExclusiveBorrow> BorrowFlag::try_exclusive() {
  WaitingEdit waiting(waiting_edits_, ended_waits_);
  std::int64_t expected = 0;
  while (!state_.compare_exchange_strong(expected, kExclusive, std::memory_order_acq_rel)) {
    // Every holder runs without the lock, so none is this thread's: wait,
    // without the lock too, until the count changes (the end of any shared
    // borrow wakes this wait), then look again with the lock.
    if (expected <= 0 || unlocked_.load(std::memory_order_acquire) != expected) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return python_error();
    }
    waiting.count();
    {
      GilRelease released;
      state_.wait(expected, std::memory_order_acquire);
    }
    expected = 0;
  }
  return ExclusiveBorrow(this);
}

void BorrowFlag::yield_to_waiting_edits() {
  const std::int32_t waiting = waiting_edits_.load(std::memory_order_acquire);
  if (waiting == 0) return;
  const std::uint32_t until = ended_waits_.load(std::memory_order_acquire) + static_cast<std::uint32_t>(waiting);
  GilRelease released;
  for (std::uint32_t ended = ended_waits_.load(std::memory_order_acquire);
       static_cast<std::int32_t>(until - ended) > 0; ended = ended_waits_.load(std::memory_order_acquire)) {
    ended_waits_.wait(ended, std::memory_order_acquire);
  }
}

}  // namespace quendrile::ffi
