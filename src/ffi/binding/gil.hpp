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
