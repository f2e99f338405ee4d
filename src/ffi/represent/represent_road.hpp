#pragma once

#include <string>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/convert/encode.hpp"
#include "roundtrip/emit/emit.hpp"

namespace quendrile::ffi {

// What dumps hands to its represent road: the callable, the conversion
// context, the walk's switches and the emitter's settings.
struct RepresentRoad {
  PyObject* represent = nullptr;  // borrowed
  EncodeContext encode;
  ResolverMode mode = ResolverMode::Yaml12;
  bool sort_keys = false;
  bool flow_style = false;
  bool explicit_start = false;
  EmitterSettings emitter;
};

// dumps(obj, represent=...): the object walked into a synthetic tree
// through the callable, anchors renamed, the tree written by the
// NodeEmitter. Called with the interpreter lock held; releases it while
// writing.
PyResult<std::string> dump_with_represent(PyObject* obj, const RepresentRoad& road);

}  // namespace quendrile::ffi
