#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// Mapping-key text to the one interned str made for it, so equal keys across
// a document (a whole stream for loads_all) share one object and each
// distinct key is created once. The cache keeps its own copy of every key
// text, so the tree it serves may be released while it is converted.
//
// An open-addressing table on a fast text hash. Its storage is kept per
// thread between calls while small, so loading small documents allocates no
// table; short ASCII keys missing from it are looked up in a process-wide
// table of recent keys before a new str is made and interned. Used with the
// interpreter lock held.
class KeyInternCache {
 public:
  KeyInternCache();
  ~KeyInternCache();
  KeyInternCache(const KeyInternCache&) = delete;
  KeyInternCache& operator=(const KeyInternCache&) = delete;

  // A new reference to the interned str for `text`.
  PyResult<Ref> get(std::string_view text);

  struct Slot {
    std::uint64_t hash = 0;
    PyObject* key = nullptr;  // owned; null for a free slot
    std::size_t text_offset = 0;
    std::size_t text_size = 0;
  };
  struct Storage {
    std::vector<Slot> slots;  // a power of two long, at most 7/8 full
    std::string texts;        // the key texts, end to end
  };

 private:
  std::string_view text_of(const Slot& slot) const {
    return std::string_view(storage_.texts).substr(slot.text_offset, slot.text_size);
  }
  void grow();

  Storage storage_;
  std::size_t used_ = 0;
};

}  // namespace quendrile::ffi
