#include "roundtrip/tree/entry_table.hpp"

#include <algorithm>
#include <bit>

namespace quendrile {

namespace {
constexpr std::size_t kFewestPlaces = 16;

// Places for `count` texts, at most half of them filled.
std::size_t places_for(std::size_t count) { return std::bit_ceil(std::max(kFewestPlaces, count * 2)); }
}  // namespace

void EntryTable::reserve(std::size_t count) {
  if (count * 2 > capacity()) grow_to(places_for(count));
}

void EntryTable::erase(Place* place) noexcept {
  // A place is the first member of its Stored, so the two addresses are one.
  std::size_t hole = static_cast<std::size_t>(reinterpret_cast<Stored*>(place) - places_.get());
  for (std::size_t at = (hole + 1) & mask_; tags_[at] != kEmpty; at = (at + 1) & mask_) {
    // A place may fill the hole when the hole lies between its home and it.
    const std::size_t from_home = (at - places_[at].place.hash) & mask_;
    const std::size_t from_hole = (at - hole) & mask_;
    if (from_home >= from_hole) {
      places_[hole] = places_[at];
      tags_[hole] = tags_[at];
      hole = at;
    }
  }
  tags_[hole] = kEmpty;
  --size_;
}

void EntryTable::grow_to(std::size_t places) {
  const std::size_t old_capacity = capacity();
  std::unique_ptr<Stored[]> old_places = std::exchange(places_, std::make_unique_for_overwrite<Stored[]>(places));
  std::unique_ptr<std::uint8_t[]> old_tags = std::exchange(tags_, std::make_unique<std::uint8_t[]>(places));
  mask_ = places - 1;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old_tags[i] == kEmpty) continue;
    std::size_t at = old_places[i].place.hash & mask_;
    while (tags_[at] != kEmpty) at = (at + 1) & mask_;
    tags_[at] = old_tags[i];
    places_[at] = old_places[i];
  }
}

}  // namespace quendrile
