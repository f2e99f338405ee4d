#pragma once

// QuendrileScalar: the scalar node descriptor a represent callback returns.
// The dumping side reads its fields through scalar_descriptor().

#include <optional>
#include <string>
#include <string_view>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/types/descriptor_fields.hpp"
#include "scanner/token.hpp"

namespace quendrile::ffi {

struct ScalarDescriptor {
  std::string value;                // written verbatim
  std::optional<std::string> tag;   // explicit tag, unchecked
  std::optional<ScalarStyle> style; // absent: "auto", the writer chooses
  DescriptorComments comments;
};

// The class, created on first use and kept for the life of the process.
PyResult<PyTypeObject*> quendrile_scalar_class();

// The fields of a QuendrileScalar, or nullptr when `object` is not one.
const ScalarDescriptor* scalar_descriptor(PyObject* object);

// The Python-visible name of a style: "auto" for absent, else "plain",
// "single", "double", "literal" or "folded".
std::string_view scalar_style_name(std::optional<ScalarStyle> style);

}  // namespace quendrile::ffi
