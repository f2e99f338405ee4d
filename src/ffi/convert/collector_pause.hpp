#pragma once

#include "ffi/compat.hpp"
#include "ffi/tag_hooks.hpp"

namespace quendrile::ffi {

// Keeps the cyclic collector from running while a conversion that calls no
// caller-supplied Python code builds its containers. Every container created counts towards
// the next collection, and a large document would trigger many, each walking
// the growing result (about a quarter of the load's time in profiles), though nothing
// built here can be cyclic garbage. The collections owed run after the pause.
// With tag hooks the collector stays on: their code may rely on it.
class CollectorPause {
 public:
  explicit CollectorPause(const TagHooks& hooks)
      : paused_(hooks.tags == nullptr && hooks.tag_handler == nullptr && PyGC_Disable() == 1) {}
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;
  ~CollectorPause() {
    if (paused_) PyGC_Enable();
  }

 private:
  bool paused_;
};

}  // namespace quendrile::ffi
