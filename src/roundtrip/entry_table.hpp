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
// texts are compared through the entry only when those bits agree. Beside
// the places, one tag byte each (empty, or 7 more bits of the hash) is all
// a lookup reads until a tag agrees: a missing text, as every addition
// looks up, costs no read of the places, whose array is 16 times larger.
// Removal shifts the places after it back (no tombstones), so a lookup
// stops at the first empty tag.
class EntryTable {
 public:
  struct Place {
    const NodePair* pair;
    std::uint32_t slot;  // the pair's slot when last seen (a hint, NodeList::locate)
    std::uint32_t hash;
  };

  std::size_t size() const noexcept { return size_; }
  // Room for `count` texts without growing.
  void reserve(std::size_t count);
  // Fetches where a text of this hash would be looked for.
  void prefetch(std::uint32_t hash) const noexcept {
    if (!tags_) return;
    __builtin_prefetch(&tags_[hash & mask_]);
    __builtin_prefetch(&places_[hash & mask_]);
  }
  // The place of `text`, or null. Valid until the next insertion or removal.
  const Place* find(std::string_view text, std::uint32_t hash) const noexcept {
    if (!tags_) return nullptr;
    const std::uint8_t tag = tag_of(hash);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      if (tags_[at] == kEmpty) {
        // Where an insertion of the text would write, as one mostly follows.
        __builtin_prefetch(&places_[at], 1);
        return nullptr;
      }
      if (tags_[at] == tag && places_[at].hash == hash && text_of(places_[at]) == text) return &places_[at];
    }
  }
  Place* find(std::string_view text, std::uint32_t hash) noexcept {
    return const_cast<Place*>(std::as_const(*this).find(text, hash));
  }
  // The place of the text of `entry`'s key (read only where a place's hash
  // agrees): filled with `entry` if the text was not there (then true).
  std::pair<Place*, bool> insert(const Place& entry) {
    if ((size_ + 1) * 2 > capacity()) reserve(size_ + 1);
    const std::uint8_t tag = tag_of(entry.hash);
    for (std::size_t at = entry.hash & mask_;; at = (at + 1) & mask_) {
      if (tags_[at] == kEmpty) {
        tags_[at] = tag;
        places_[at] = entry;
        ++size_;
        return {&places_[at], true};
      }
      if (tags_[at] == tag && places_[at].hash == entry.hash && text_of(places_[at]) == text_of(entry)) {
        return {&places_[at], false};
      }
    }
  }
  void erase(Place* place) noexcept;

 private:
  static constexpr std::uint8_t kEmpty = 0;
  // The hash bits above any home's: tags of one run differ where the texts do.
  static std::uint8_t tag_of(std::uint32_t hash) noexcept { return static_cast<std::uint8_t>(0x80 | hash >> 25); }
  static std::string_view text_of(const Place& place) noexcept { return place.pair->key.as_scalar()->text; }
  std::size_t capacity() const noexcept { return tags_ ? mask_ + 1 : 0; }
  void grow_to(std::size_t capacity);

  // Places are written before a tag names them, so they start unwritten.
  std::unique_ptr<Place[]> places_;
  std::unique_ptr<std::uint8_t[]> tags_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quendrile
