#pragma once

// The round-trip roads of loads and loads_all (OPT_ROUND_TRIP): the composed
// trees, after the load checks, kept in QuendrileDocument objects.

#include <string>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/loads/load_options.hpp"
#include "ffi/loads/loads_switches.hpp"

namespace quendrile::ffi {

// One document object for the whole stream (directives expanded when the
// options ask for it), its first document checked against `schema` (may be
// null) after the load checks.
PyResult<Ref> loads_round_trip(std::string text, const ReadingSwitches& switches, const LoadOptions& options,
                               PyObject* schema);

// One document object per document, each with its own part of the text and
// the mode of its own %YAML directive.
PyResult<Ref> loads_all_round_trip(std::string text, const ReadingSwitches& switches, OptionFlags option);

}  // namespace quendrile::ffi
