#pragma once

// Merge keys on the syntax-tree road, applied to the Python objects as they
// are built: explicit keys win over merged entries (before and after the
// merge key), earlier sources over later ones, keys compare by Python
// equality, and sources that are not mappings gather under one "<<" entry.

#include <optional>

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// Merges the converted source of a merge key into `dict`: a dict's entries
// whose keys are not there yet; a list's items in order, each merged the same
// way. Returns what could not be merged: nothing for None, a dict or a list
// of dicts; the source itself for anything else; for a list, a new list of
// its items' rests. Lists inside lists are followed under the stack guard and
// the interpreter's recursion limit, so a list that contains itself raises
// RecursionError.
PyResult<std::optional<Ref>> collect_merge_pairs(PyObject* dict, PyObject* source);

// The mapping's merge slot: `slot_open` is set while the "<<" entry under
// `key` gathers rests. With the slot open the rest joins that entry (a list
// is extended, a single object becomes a list first); with it closed the rest
// takes the key when the dict has none yet and opens the slot, else it is
// dropped. An open slot whose entry is gone (merge keys converted to
// different keys) counts as closed.
PyResult<void> append_to_merge_slot(PyObject* dict, PyObject* key, Ref rest, bool& slot_open);

}  // namespace quendrile::ffi
