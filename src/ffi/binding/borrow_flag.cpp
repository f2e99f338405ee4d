#include "ffi/binding/borrow_flag.hpp"

namespace quendrile::ffi {

SharedBorrow::~SharedBorrow() {
  if (flag_) flag_->state_.fetch_sub(1, std::memory_order_release);
}

ExclusiveBorrow::~ExclusiveBorrow() {
  if (flag_) flag_->state_.store(0, std::memory_order_release);
}

PyResult<SharedBorrow> BorrowFlag::try_share() {
  std::int64_t current = state_.load(std::memory_order_acquire);
  do {
    if (current == kExclusive) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return python_error();
    }
  } while (!state_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel));
  return SharedBorrow(this);
}

PyResult<ExclusiveBorrow> BorrowFlag::try_exclusive() {
  std::int64_t expected = 0;
  if (!state_.compare_exchange_strong(expected, kExclusive, std::memory_order_acq_rel)) {
    PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    return python_error();
  }
  return ExclusiveBorrow(this);
}

}  // namespace quendrile::ffi
