#include "ffi/represent/represent_road.hpp"

#include "core/stack_guard.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/represent/represent.hpp"
#include "roundtrip/emit/emit.hpp"

namespace quendrile::ffi {
namespace {

// A RecursionError anywhere in the walk (also inside the callable) reads as
// the too-deep error, caused by it.
PendingException map_recursion_error(PendingException error) {
  PyObject* raised = error.object();
  if (!PyErr_GivenExceptionMatches(raised, PyExc_RecursionError)) return error;
  PendingException too_deep = std::move(too_deeply_nested_error().error());
  PyException_SetCause(too_deep.object(), Py_NewRef(raised));
  return too_deep;
}

}  // namespace

PyResult<std::string> dump_with_represent(PyObject* obj, const RepresentRoad& road) {
  YamlNode root;
  {
    RepresentState state;
    state.represent = road.represent;
    state.encode = road.encode;
    state.mode = road.mode;
    state.sort_keys = road.sort_keys;
    state.flow_style = road.flow_style;
    state.prefer_double_quotes = !road.emitter.single_quotes;
    // Room for the tracked objects of a small document, which would
    // otherwise grow the tables three times on every call.
    state.active.reserve(16);
    state.anchor_of.reserve(16);
    state.held.reserve(16);
    PyResult<void> walked = represent_object(state, obj, 0, false, false, root);
    if (!walked) return std::unexpected(map_recursion_error(std::move(walked.error())));
    with_stack_guard([&] { renumber_anchors(root, state); });
  }  // releases the sets and the held references
  root.explicit_start = road.explicit_start;
  EmitterSettings settings = road.emitter;
  settings.separators = encode::separators_for(road.mode);
  // The tree holds no Python object: write and release it without the lock.
  return without_gil(
      [&, tree = std::move(root)]() mutable { return emit_owned_document(std::move(tree), settings); });
}

}  // namespace quendrile::ffi
