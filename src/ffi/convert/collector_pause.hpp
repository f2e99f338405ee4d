#pragma once

#include "ffi/compat.hpp"
#include "ffi/tags/tag_hooks.hpp"

namespace quendrile::ffi {

// Keeps the cyclic collector from running while a conversion that calls no
// caller-supplied Python code builds its containers. Every container created counts towards
// the next collection, and a large document would trigger many, each walking
// the growing result (about a quarter of the load's time in profiles), though nothing
// built here can be cyclic garbage. The collections owed run after the pause.
// With tag hooks the collector stays on: their code may rely on it.
//
// The collector's switch is one for the process, so pauses of conversions on
// several threads nest: the first one turns the collector off and the last one
// to end turns it back on (if it was on). Otherwise the first thread to finish
// would switch it on under the others, whose conversions then pay for
// collections that walk every object the others have built so far.
class CollectorPause {
 public:
  explicit CollectorPause(const TagHooks& hooks)
      : active_(hooks.tags == nullptr && hooks.tag_handler == nullptr) {
    if (!active_) return;
    // The lock is held here and in the destructor, so plain counts are safe.
    if (pauses_running_++ == 0) collector_was_on_ = PyGC_Disable() == 1;
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;
  ~CollectorPause() {
    if (active_ && --pauses_running_ == 0 && collector_was_on_) PyGC_Enable();
  }

 private:
  bool active_;
  static inline int pauses_running_ = 0;
  static inline bool collector_was_on_ = false;
};

}  // namespace quendrile::ffi
