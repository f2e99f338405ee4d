/*
 * Carries the waiting and the recursion error that every OnceCell instantiation shares.
 */
#include "ffi/binding/once_cell.hpp"

#include "ffi/binding/gil.hpp"

namespace quendrile::ffi::detail {

void wait_without_gil(std::mutex& mutex, std::condition_variable& changed,
                      const std::atomic<int>& state, int busy_state) {
  // Declared before the mutex lock, so it is destroyed after it: no thread asks for the
  // interpreter lock while holding the mutex.
  GilRelease released;
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return state.load(std::memory_order_acquire) != busy_state; });
}

void raise_recursive_fill() {
  PyErr_SetString(PyExc_RuntimeError, "a process-wide value was requested while it was being created");
}

}  // namespace quendrile::ffi::detail
