#include "decode/scratch.hpp"

namespace quendrile {

namespace {

// Entries, over all depths, the thread keeps between decoders: 16,384 items
// and pairs, about 1 MiB.
constexpr std::size_t kKeptEntries = std::size_t{1} << 14;

thread_local DecodeScratch spare;
thread_local bool spare_lent = false;

// Empties every level, keeping its buffer; gives the total capacity kept.
template <class Collection>
std::size_t empty_levels(std::deque<Collection>& levels) {
  std::size_t kept = 0;
  for (Collection& level : levels) {
    level.clear();
    kept += level.capacity();
  }
  return kept;
}

}  // namespace

ScratchLoan::ScratchLoan() {
  if (spare_lent) {
    own_ = std::make_unique<DecodeScratch>();
  } else {
    spare_lent = true;
    lent_ = &spare;
  }
}

ScratchLoan::~ScratchLoan() {
  if (lent_ == nullptr) return;
  if (empty_levels(spare.items) + empty_levels(spare.pairs) > kKeptEntries) {
    std::deque<Sequence>().swap(spare.items);
    std::deque<Mapping>().swap(spare.pairs);
  }
  spare_lent = false;
}

}  // namespace quendrile
