#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "ffi/compat.hpp"

namespace quendrile::ffi {

namespace detail {
// Blocks until `state` leaves `busy_state`, with the interpreter lock released meanwhile so
// that the thread filling the cell (which may need the lock) can finish.
void wait_without_gil(std::mutex& mutex, std::condition_variable& changed,
                      const std::atomic<int>& state, int busy_state);
// Raises the RuntimeError of a cell whose filling asked for the cell itself.
void raise_recursive_fill();
}  // namespace detail

// A process-wide value created on first use with the interpreter lock held
// and kept until the process ends. The lock itself serialises ordinary access;
// the creating code may release it (imports do), so a second thread arriving
// meanwhile waits with the lock released instead of deadlocking or creating a
// second value. A failed creation stores nothing: the next use tries again.
//
// The value is never destroyed (interpreter objects must not be released
// after the interpreter is gone), hence the trivially destructible type.
template <class T>
class OnceCell {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  OnceCell() = default;
  OnceCell(const OnceCell&) = delete;
  OnceCell& operator=(const OnceCell&) = delete;

  // The value when filled, else nothing.
  const T* get() const {
    return state_.load(std::memory_order_acquire) == kFilled ? &value_ : nullptr;
  }

  // The value, created by `create` (which returns std::optional<T>, empty
  // with a Python exception raised on failure) when the cell is empty.
  // Returns nullptr with the exception raised when creation fails.
  template <class F>
  const T* get_or_init(F&& create) {
    for (;;) {
      if (const T* value = get()) return value;
      int expected = kEmpty;
      if (state_.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
        return fill(std::forward<F>(create));
      }
      if (expected == kFilling) {
        if (filler_ == std::this_thread::get_id()) {
          detail::raise_recursive_fill();
          return nullptr;
        }
        detail::wait_without_gil(mutex_, changed_, state_, kFilling);
      }
    }
  }

 private:
  static constexpr int kEmpty = 0;
  static constexpr int kFilling = 1;
  static constexpr int kFilled = 2;

  template <class F>
  const T* fill(F&& create) {
    filler_ = std::this_thread::get_id();
    std::optional<T> created;
    try {
      created = std::forward<F>(create)();
    } catch (...) {
      finish(std::nullopt);  // waiting threads must not wait forever
      throw;
    }
    finish(created);
    return created ? &value_ : nullptr;
  }

  void finish(const std::optional<T>& created) {
    filler_ = std::thread::id();
    {
      std::lock_guard lock(mutex_);
      if (created) value_ = *created;
      state_.store(created ? kFilled : kEmpty, std::memory_order_release);
    }
    changed_.notify_all();
  }

  std::atomic<int> state_{kEmpty};
  std::thread::id filler_;
  T value_{};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace quendrile::ffi
