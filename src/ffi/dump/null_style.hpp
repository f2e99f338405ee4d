#pragma once

#include "encode/dump_settings.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/option_flags.hpp"

namespace quendrile::ffi {

// How nulls are written, from OPT_NULL_AS_KEYWORD and OPT_NULL_AS_TILDE;
// both together raise ValueError.
PyResult<encode::NullStyle> null_style_option(OptionFlags option);

}  // namespace quendrile::ffi
