#include "ffi/binding/borrow_flag.hpp"

#include <utility>

#include "ffi/binding/gil.hpp"

namespace quendrile::ffi {

SharedBorrow::UnlockedShare::UnlockedShare(SharedBorrow& borrow) : flag_(borrow.flag_) {
  borrow.ran_unlocked_ = true;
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

// Counts an edit among those waiting while it lives.
class WaitingEdit {
 public:
  explicit WaitingEdit(std::atomic<std::int32_t>& count) : count_(count) {}
  ~WaitingEdit() {
    if (!counted_) return;
    count_.fetch_sub(1, std::memory_order_acq_rel);
    count_.notify_all();
  }
  WaitingEdit(const WaitingEdit&) = delete;
  WaitingEdit& operator=(const WaitingEdit&) = delete;
  void count() {
    if (!std::exchange(counted_, true)) count_.fetch_add(1, std::memory_order_acq_rel);
  }

 private:
  std::atomic<std::int32_t>& count_;
  bool counted_ = false;
};

}  // namespace

PyResult<ExclusiveBorrow> BorrowFlag::try_exclusive() {
  WaitingEdit waiting(waiting_edits_);
  std::int64_t expected = 0;
  while (!state_.compare_exchange_strong(expected, kExclusive, std::memory_order_acq_rel)) {
    // Every holder runs without the lock: wait, without it too, until one of
    // them has ended (its thread takes the lock back to end the borrow).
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
  std::int32_t waiting = waiting_edits_.load(std::memory_order_acquire);
  if (waiting == 0) return;
  GilRelease released;
  while (waiting != 0) {
    waiting_edits_.wait(waiting, std::memory_order_acquire);
    waiting = waiting_edits_.load(std::memory_order_acquire);
  }
}

}  // namespace quendrile::ffi
