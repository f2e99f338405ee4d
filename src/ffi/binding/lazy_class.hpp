#pragma once

#include "ffi/binding/once_cell.hpp"
#include "ffi/compat.hpp"

namespace quendrile::ffi {

// An attribute of a Python module (a class, as a rule) looked up by name on
// first use and kept for the life of the process. A failed lookup stores
// nothing and is tried again at the next use.
class LazyAttribute {
 public:
  // With `require_type`, a value that is not a type object counts as a
  // failed lookup (TypeError).
  LazyAttribute(const char* module_name, const char* attribute_name,
                          bool require_type = true)
      : module_name_(module_name), attribute_name_(attribute_name), require_type_(require_type) {}

  // Borrowed value, or nullptr with the lookup's Python error raised.
  PyObject* get();

  const char* module_name() const { return module_name_; }
  const char* attribute_name() const { return attribute_name_; }

 private:
  const char* module_name_;
  const char* attribute_name_;
  bool require_type_;
  OnceCell<PyObject*> cell_;
};

}  // namespace quendrile::ffi
