/*
 * Replaces the global operator new and delete to keep two atomic counters, bytes in use and their
 * peak, which the query functions read.
 */
#include "allocation_meter.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace quendrile::testing {
namespace {
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void* counted_alloc(std::size_t size) {
  // malloc(0) may return null, which would look like a failure.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  // fetch_add returns the old total, so the size is added again. Usable size is counted here and
  // on release, so the two cancel out.
  std::size_t now = in_use.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once another thread has recorded a higher
  // peak.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return p;
}

void counted_free(void* p) noexcept {
  if (!p) return;
  in_use.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

std::size_t heap_bytes_in_use() { return in_use.load(); }
std::size_t heap_peak_bytes() { return peak.load(); }
void reset_heap_peak() { peak.store(in_use.load()); }

}  // namespace quendrile::testing

void* operator new(std::size_t size) { return quendrile::testing::counted_alloc(size); }
void* operator new[](std::size_t size) { return quendrile::testing::counted_alloc(size); }
void operator delete(void* p) noexcept { quendrile::testing::counted_free(p); }
void operator delete[](void* p) noexcept { quendrile::testing::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { quendrile::testing::counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { quendrile::testing::counted_free(p); }
