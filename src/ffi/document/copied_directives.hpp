#pragma once

// A view or node handle assigned into a round-trip document is copied as the
// value it reads, but a secret or an environment variable inside stays its
// directive (`password: !secret pw`), as a detached copy does: the copy
// never writes such a value in clear text. Where a directive cannot stay
// one (a copy from another document, into a key, through a merge key or
// repeated keys, or into a file of another directory, where `!secret` would
// read another secrets.yaml) the assignment is refused. So is a handle whose
// node lies inside the value a directive filled (a key of a secret's
// mapping, an item of its list): no directive writes only that part. A value
// taken out through Python (`.value`, to_dict()) is the caller's and is
// written as it is.

#include <absl/functional/function_ref.h>

#include "decode/anchors.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/binding/ref.hpp"
#include "ffi/document/python_to_node.hpp"
#include "roundtrip/document.hpp"

namespace quendrile::ffi {

// The value `handle` (a view when `view`, else a node handle) reads now,
// made a node by `convert`, with the directives of the handle's subtree put
// back in their places; `read` is set to the value read. What the copy
// expands to (aliases inside) is added to `copied` first, and the copy is
// refused once that passes the load's alias budget (copy_budget.hpp).
PyResult<YamlNode> copy_handle_value(PyObject* handle, bool view, const DocumentRecord& into, Place place,
                                     CopyCost& copied, Ref& read,
                                     absl::FunctionRef<PyResult<YamlNode>(PyObject*)> convert);

// Before `value` takes the place of `old` (or, with `new_child`, becomes a
// new child of `old`) in `root`, a document of `record`: refused when a
// directive copied into it would be read from another directory there.
PyResult<void> check_copied_directives_place(const DocumentRecord& record, const YamlNode& root, const YamlNode& old,
                                             bool new_child, const YamlNode& value);

}  // namespace quendrile::ffi
