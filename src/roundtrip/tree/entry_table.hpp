#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The table of a key index: one place per distinct scalar key text, naming
// the last entry with that text. Open addressing with linear probing, at
// most half full. A place keeps 32 bits of the text's hash, which choose its
// home and let the table grow without reading an entry, and the text itself
// when it is short (ShortKey): a lookup that finds a short text reads no
// entry, which in a large mapping would be a miss of its own. Longer texts
// are compared through the entry where the hash bits agree. Beside the
// places, one tag byte each (empty, or 7 more bits of the hash) is all a
// lookup reads until a tag agrees: a missing text, as every addition looks
// up, costs no read of the places, whose array is 32 times larger. Removal
// shifts the places after it back (no tombstones), so a lookup stops at the
// first empty tag.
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
    const ShortKey key(text);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      if (tags_[at] == kEmpty) {
        // Where an insertion of the text would write, as one mostly follows.
        __builtin_prefetch(&places_[at], 1);
        return nullptr;
      }
      if (tags_[at] == tag && holds(places_[at], hash, key, text)) return &places_[at].place;
    }
  }
  Place* find(std::string_view text, std::uint32_t hash) noexcept {
    return const_cast<Place*>(std::as_const(*this).find(text, hash));
  }
  // The place of the text of `entry`'s key: filled with `entry` if the text
  // was not there (then true).
  std::pair<Place*, bool> insert(const Place& entry) {
    if ((size_ + 1) * 2 > capacity()) reserve(size_ + 1);
    const std::uint8_t tag = tag_of(entry.hash);
    const std::string_view text = text_of(entry);
    const ShortKey key(text);
    for (std::size_t at = entry.hash & mask_;; at = (at + 1) & mask_) {
      if (tags_[at] == kEmpty) {
        tags_[at] = tag;
        places_[at] = {entry, key};
        ++size_;
        return {&places_[at].place, true};
      }
      if (tags_[at] == tag && holds(places_[at], entry.hash, key, text)) return {&places_[at].place, false};
    }
  }
  void erase(Place* place) noexcept;

 private:
  // A key text of at most kBytes bytes as it stands in the table: its bytes
  // padded with zeros, then its length. A longer text stands as kLong alone,
  // so that it never equals a short one and is compared through its entry.
  class ShortKey {
   public:
    static constexpr std::size_t kBytes = 15;

    ShortKey() = default;  // unwritten, as places start
    explicit ShortKey(std::string_view text) noexcept : bytes_{} {
      if (text.size() > kBytes) {
        bytes_[kBytes] = kLong;
        return;
      }
      // Copies of fixed sizes, overlapping, instead of a call for any size.
      const std::size_t size = text.size();
      const char* from = text.data();
      if (size >= 8) {
        std::memcpy(bytes_, from, 8);
        std::memcpy(bytes_ + size - 8, from + size - 8, 8);
      } else if (size >= 4) {
        std::memcpy(bytes_, from, 4);
        std::memcpy(bytes_ + size - 4, from + size - 4, 4);
      } else if (size > 0) {
        bytes_[0] = static_cast<unsigned char>(from[0]);
        bytes_[size / 2] = static_cast<unsigned char>(from[size / 2]);
        bytes_[size - 1] = static_cast<unsigned char>(from[size - 1]);
      }
      bytes_[kBytes] = static_cast<unsigned char>(size);
    }
    bool is_long() const noexcept { return bytes_[kBytes] == kLong; }
    friend bool operator==(const ShortKey& a, const ShortKey& b) noexcept {
      return std::memcmp(a.bytes_, b.bytes_, sizeof a.bytes_) == 0;
    }

   private:
    static constexpr unsigned char kLong = 0xFF;
    unsigned char bytes_[kBytes + 1];
  };
  // Two places to a cache line, none across two.
  struct alignas(32) Stored {
    Place place;
    ShortKey key;
  };
  static_assert(sizeof(Stored) == 32);

  static constexpr std::uint8_t kEmpty = 0;
  // The hash bits above any home's: tags of one run differ where the texts do.
  static std::uint8_t tag_of(std::uint32_t hash) noexcept { return static_cast<std::uint8_t>(0x80 | hash >> 25); }
  static std::string_view text_of(const Place& place) noexcept { return place.pair->key.as_scalar()->text; }
  // Whether a stored place is the one of `text`, whose hash and key are given.
  static bool holds(const Stored& stored, std::uint32_t hash, const ShortKey& key, std::string_view text) noexcept {
    return stored.place.hash == hash && stored.key == key && (!key.is_long() || text_of(stored.place) == text);
  }
  std::size_t capacity() const noexcept { return tags_ ? mask_ + 1 : 0; }
  void grow_to(std::size_t capacity);

  // Places are written before a tag names them, so they start unwritten.
  std::unique_ptr<Stored[]> places_;
  std::unique_ptr<std::uint8_t[]> tags_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quendrile
