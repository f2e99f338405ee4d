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
// request fails instead of waiting, which would deadlock on the same thread.
// All-zero bytes are the free state, so a flag in zero-filled object memory
// is ready for use.
class BorrowFlag {
 public:
  // RuntimeError "Already mutably borrowed" while an exclusive borrow is held.
  PyResult<SharedBorrow> try_share();
  // RuntimeError "Already borrowed" while any borrow is held.
  PyResult<ExclusiveBorrow> try_exclusive();

 private:
  friend class SharedBorrow;
  friend class ExclusiveBorrow;
  static constexpr std::int64_t kExclusive = -1;
  std::atomic<std::int64_t> state_{0};  // count of shared borrows, or kExclusive
};

}  // namespace quendrile::ffi
