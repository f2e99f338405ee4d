/*
 * Turns a measured copy cost past the load's alias budget into a Python ValueError whose text
 * opens with `refused` and names both limits; a cost within the budget returns success with no
 * exception set.
 */
#include "ffi/document/copy_budget.hpp"

#include <string>

#include "decode/decoder.hpp"
#include "directives/load_expansion.hpp"

namespace quendrile::ffi {

PyResult<void> check_copy_budget(const CopyCost& cost, std::string_view refused) {
  if (!exceeds_alias_budget(cost)) return {};
  const std::string message = std::string(refused) + ": the copy would expand to more than the " +
                              std::to_string(kAliasNodeBudget) + " nodes or " + std::to_string(kAliasTextBudget) +
                              " bytes of text a load may expand aliases to (possible alias bomb)";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return python_error();
}

}  // namespace quendrile::ffi
