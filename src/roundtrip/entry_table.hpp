#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "roundtrip/ast.hpp"

namespace quendrile {

// The table of a key index: one place per distinct scalar key text, naming
// the last entry with that text. Open addressing with linear probing, at
// most half full. A place is 16 bytes and keeps 32 bits of the text's hash,
// which choose its home and let the table grow without reading an entry;
// texts are compared through the entry only when those bits agree. Removal
// shifts the places after it back (no tombstones), so a lookup stops at the
// first empty place.
class EntryTable {
 public:
  struct Place {
    const NodePair* pair = nullptr;  // null: empty
    std::uint32_t slot = 0;          // the pair's slot when last seen (a hint, NodeList::locate)
    std::uint32_t hash = 0;
  };

  std::size_t size() const noexcept { return size_; }
  // Room for `count` texts without growing.
  void reserve(std::size_t count);
  // Fetches where a text of this hash would be looked for.
  void prefetch(std::uint32_t hash) const noexcept {
    if (places_) __builtin_prefetch(&places_[hash & mask_]);
  }
  // The place of `text`, or null. Valid until the next insertion or removal.
  const Place* find(std::string_view text, std::uint32_t hash) const noexcept {
    if (!places_) return nullptr;
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Place& place = places_[at];
      if (place.pair == nullptr) return nullptr;
      if (place.hash == hash && text_of(place) == text) return &place;
    }
  }
  Place* find(std::string_view text, std::uint32_t hash) noexcept {
    return const_cast<Place*>(std::as_const(*this).find(text, hash));
  }
  // The place of `text`, the text of `entry`'s key: filled with `entry` if
  // the text was not there (then true).
  std::pair<Place*, bool> insert(const Place& entry, std::string_view text);
  void erase(Place* place) noexcept;

 private:
  static std::string_view text_of(const Place& place) noexcept { return place.pair->key.as_scalar()->text; }
  std::size_t capacity() const noexcept { return places_ ? mask_ + 1 : 0; }
  void grow_to(std::size_t capacity);

  std::unique_ptr<Place[]> places_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quendrile
