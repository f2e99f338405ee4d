#pragma once

#include <utility>

#include "ffi/compat.hpp"

namespace quendrile::ffi {

// Releases the interpreter lock for the lifetime of the guard and takes it
// back on every exit path, exceptions included. Code inside the scope must not
// touch any Python object.
class GilRelease {
 public:
  GilRelease() : state_(PyEval_SaveThread()) {}
  ~GilRelease() { PyEval_RestoreThread(state_); }
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;

  // Holds the lock again for its own lifetime, inside the released scope:
  // for a step that must not race with Python code of other threads.
  class Reacquire {
   public:
    explicit Reacquire(GilRelease& released) : released_(released) { PyEval_RestoreThread(released_.state_); }
    ~Reacquire() { released_.state_ = PyEval_SaveThread(); }
    Reacquire(const Reacquire&) = delete;
    Reacquire& operator=(const Reacquire&) = delete;

   private:
    GilRelease& released_;
  };

 private:
  PyThreadState* state_;
};

// Runs `work` without the interpreter lock and returns its result.
template <class F>
decltype(auto) without_gil(F&& work) {
  GilRelease released;
  return std::forward<F>(work)();
}

}  // namespace quendrile::ffi
