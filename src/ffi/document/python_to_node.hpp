#pragma once

// Python values assigned into round-trip documents, as syntax nodes: no
// positions, comments, anchor or tag of their own, block collections, and
// scalars in the style they will be written with.

#include <cstdint>
#include <string_view>

#include "ffi/binding/pending_exception.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/ast.hpp"

namespace quendrile::ffi {

// None, bool, int, float, str, list and dict (subclasses too, objects with
// __index__ or __float__); anything else is a TypeError. `depth` is 0 for
// the assigned value; 1000 levels are refused (self-reference).
PyResult<YamlNode> python_to_node(PyObject* value, bool prefer_double_quotes, ResolverMode mode,
                                  std::uint32_t depth = 0);

// Plain when the text reads back as itself, else quoted: double quotes when
// preferred, when the text holds an apostrophe or cannot be written on one
// printable line; single quotes otherwise.
ScalarStyle assigned_string_style(std::string_view text, bool prefer_double_quotes, ResolverMode mode);

}  // namespace quendrile::ffi
