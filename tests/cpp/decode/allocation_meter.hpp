#pragma once

#include <cstddef>

namespace quendrile::testing {

// Heap bytes in use through operator new, and the highest figure since the
// last reset. The test program replaces the global operator new and delete
// to keep them.
std::size_t heap_bytes_in_use();
std::size_t heap_peak_bytes();
void reset_heap_peak();

}  // namespace quendrile::testing
