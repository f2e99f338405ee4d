#pragma once

#include <utility>

#include "ffi/compat.hpp"

namespace quendrile::ffi {

// An owned (strong) reference: move-only, released in the destructor. Every
// reference the module takes lives in one of these, so no path can leak or
// double-release it.
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a new reference (the result of a call that returns one).
  static Ref steal(PyObject* object) { return Ref(object); }
  // Takes a new reference to a borrowed object.
  static Ref borrow(PyObject* object) { return Ref(Py_XNewRef(object)); }

  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    Ref(std::move(other)).swap(*this);
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  // Hands the reference to the caller (for example to return it to Python).
  [[nodiscard]] PyObject* release() { return std::exchange(object_, nullptr); }
  // Another owned reference to the same object.
  Ref clone() const { return borrow(object_); }
  explicit operator bool() const { return object_ != nullptr; }
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

 private:
  explicit Ref(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

// A borrowed reference: valid only while its owner keeps the object alive.
// Spelled out so that signatures say which kind they take.
class Borrowed {
 public:
  Borrowed() = default;
  Borrowed(PyObject* object) : object_(object) {}
  Borrowed(const Ref& owner) : object_(owner.get()) {}

  PyObject* get() const { return object_; }
  Ref new_ref() const { return Ref::borrow(object_); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_ = nullptr;
};

}  // namespace quendrile::ffi
