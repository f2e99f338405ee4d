#include "core/stack_guard.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <new>

#include <boost/context/fiber.hpp>
#include <boost/context/stack_context.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace quendrile {

namespace {

// Low end of the stack segment this thread currently runs on; 0 until the
// thread's own stack has been measured.
thread_local std::uintptr_t segment_low = 0;

std::uintptr_t current_frame() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

std::uintptr_t thread_stack_low() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  std::size_t size = 0;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  return reinterpret_cast<std::uintptr_t>(base);
}

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Maps the segment with an inaccessible page below and above it, so that an
// overrun faults instead of writing into a neighbour.
struct GuardedSegmentAllocator {
  std::uintptr_t* low_end;  // receives the lowest usable address

  boost::context::stack_context allocate() {
    const std::size_t page = page_size();
    const std::size_t total = kStackSegmentSize + 2 * page;
    void* block = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    auto* usable = static_cast<char*>(block) + page;
    if (mprotect(usable, kStackSegmentSize, PROT_READ | PROT_WRITE) != 0) {
      munmap(block, total);
      throw std::bad_alloc();
    }
    *low_end = reinterpret_cast<std::uintptr_t>(usable);
    boost::context::stack_context context;
    context.size = kStackSegmentSize;
    context.sp = usable + kStackSegmentSize;  // stacks grow downwards
    return context;
  }

  void deallocate(boost::context::stack_context& context) noexcept {
    const std::size_t page = page_size();
    auto* usable = static_cast<char*>(context.sp) - context.size;
#if defined(__SANITIZE_ADDRESS__)
    // Frames left on the segment stay poisoned in the shadow memory; a later
    // mapping at the same address would otherwise report false overflows.
    __asan_unpoison_memory_region(usable, context.size);
#endif
    munmap(usable - page, context.size + 2 * page);
  }
};

}  // namespace

std::size_t remaining_stack() {
  if (segment_low == 0) segment_low = thread_stack_low();
  const std::uintptr_t frame = current_frame();
  return frame > segment_low ? frame - segment_low : 0;
}

void run_on_new_stack(absl::FunctionRef<void()> step) {
  namespace ctx = boost::context;
  const std::uintptr_t outer_low = segment_low;
  std::uintptr_t inner_low = 0;
  std::exception_ptr failure;
  ctx::fiber fiber(std::allocator_arg, GuardedSegmentAllocator{&inner_low},
                   [&](ctx::fiber&& caller) {
                     segment_low = inner_low;
                     try {
                       step();
                     } catch (...) {
                       failure = std::current_exception();
                     }
                     return std::move(caller);
                   });
  std::move(fiber).resume();
  segment_low = outer_low;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quendrile
