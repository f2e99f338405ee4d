#include "ffi/convert/converted_subtrees.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <utility>
#include <variant>

#include "ffi/binding/gil.hpp"

namespace quendrile::ffi {
namespace {

// About 1.6 MB of nodes: a trim walks the free blocks of the heap, so batches
// are large enough that trimming costs little beside converting them.
constexpr std::size_t kBatchNodes = 16384;

// Conversions releasing their trees now. A trim locks every malloc arena in
// turn and walks its free blocks: while other conversions run, it stalls
// their allocations, so only a conversion running alone trims.
std::atomic<int> releasing_conversions{0};

std::size_t child_count(const NodeKind& kind) {
  if (const auto* sequence = std::get_if<SequenceNode>(&kind)) return sequence->items.size();
  if (const auto* mapping = std::get_if<MappingNode>(&kind)) return 2 * mapping->pairs.size();
  return 0;
}

}  // namespace

ConvertedSubtrees::ConvertedSubtrees() { releasing_conversions.fetch_add(1, std::memory_order_relaxed); }

ConvertedSubtrees::~ConvertedSubtrees() {
  release(false);
  releasing_conversions.fetch_sub(1, std::memory_order_relaxed);
}

void ConvertedSubtrees::take(const YamlNode& node) {
  // The owner of the tree gave it to the conversion to be consumed; only the
  // conversion reads it, and never this node's children again.
  NodeKind& kind = const_cast<YamlNode&>(node).kind;
  const std::size_t children = child_count(kind);
  if (children == 0) return;
  taken_nodes_ += children;
  taken_.push_back(std::exchange(kind, NodeKind(NullNode{})));
  if (taken_nodes_ >= kBatchNodes) release(true);
}

void ConvertedSubtrees::release(bool trim) noexcept {
  if (taken_.empty()) return;
  without_gil([&] {
    std::vector<NodeKind>().swap(taken_);
#if defined(__GLIBC__)
    if (trim && releasing_conversions.load(std::memory_order_relaxed) == 1) malloc_trim(0);
#endif
  });
  taken_nodes_ = 0;
}

}  // namespace quendrile::ffi
