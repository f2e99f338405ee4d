#pragma once

#include "ffi/binding/pending_exception.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile::ffi {

// A datetime.date, or a datetime.datetime (naive, or with a fixed-offset
// datetime.timezone when the text carried an offset).
PyResult<Ref> timestamp_to_python(const Timestamp& timestamp);

}  // namespace quendrile::ffi
