/*
 * Fills, removes and rehashes the places of a linear-probing table, where a null pair marks an
 * empty place. Insertion grows the table first, so at least half the places stay empty and probe
 * loops end. Growth and removal move places, which makes earlier Place pointers stale.
 */
#include "roundtrip/entry_table.hpp"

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

std::pair<EntryTable::Place*, bool> EntryTable::insert(const Place& entry, std::string_view text) {
  // With 16 places the eighth text still fits; the ninth grows the table to 32.
  if ((size_ + 1) * 2 > capacity()) grow_to(places_for(size_ + 1));
  for (std::size_t at = entry.hash & mask_;; at = (at + 1) & mask_) {
    Place& place = places_[at];
    if (place.pair == nullptr) {
      place = entry;
      ++size_;
      return {&place, true};
    }
    if (place.hash == entry.hash && text_of(place) == text) return {&place, false};
  }
}

void EntryTable::erase(Place* place) noexcept {
  std::size_t hole = static_cast<std::size_t>(place - places_.get());
  for (std::size_t at = (hole + 1) & mask_; places_[at].pair != nullptr; at = (at + 1) & mask_) {
    // A place may fill the hole when the hole lies between its home and it.
    const std::size_t from_home = (at - places_[at].hash) & mask_;
    const std::size_t from_hole = (at - hole) & mask_;
    // With the hole at 3, a place at 5 whose home is 4 stays (1 < 2); with home 3 it moves (2 >=
    // 2).
    if (from_home >= from_hole) {
      places_[hole] = places_[at];
      hole = at;
    }
  }
  places_[hole] = Place{};
  --size_;
}

void EntryTable::grow_to(std::size_t places) {
  const std::size_t old_capacity = capacity();
  std::unique_ptr<Place[]> old = std::exchange(places_, std::make_unique<Place[]>(places));
  mask_ = places - 1;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old[i].pair == nullptr) continue;
    // Texts here are already distinct, so the stored hash suffices and no entry is read.
    std::size_t at = old[i].hash & mask_;
    while (places_[at].pair != nullptr) at = (at + 1) & mask_;
    places_[at] = old[i];
  }
}

}  // namespace quendrile
