/*
 * Reduces the two null flags to the one style that both roads of dumps write with.
 */
#include "ffi/dump/null_style.hpp"

namespace quendrile::ffi {

PyResult<encode::NullStyle> null_style_option(OptionFlags option) {
  const bool keyword = (option & OPT_NULL_AS_KEYWORD) != 0;
  const bool tilde = (option & OPT_NULL_AS_TILDE) != 0;
  // Tested first, since the choice below would quietly let the keyword win.
  if (keyword && tilde) {
    PyErr_SetString(PyExc_ValueError, "OPT_NULL_AS_KEYWORD and OPT_NULL_AS_TILDE are mutually exclusive");
    return python_error();
  }
  return keyword ? encode::NullStyle::Keyword : tilde ? encode::NullStyle::Tilde : encode::NullStyle::Default;
}

}  // namespace quendrile::ffi
