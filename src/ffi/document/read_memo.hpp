#pragma once

// What reads of a round-trip document found under str keys: for a mapping
// and a key text, the last entry whose key is a scalar with that text and
// whether that key loads as its text (key_loads_as_text). Repeated reads of
// the same paths then cost one hash lookup per level instead of a scan or
// an index lookup plus resolving the key. Only lookups that found an entry
// are kept; their texts are views of the keys' own texts.
//
// Rules: memo-per-edit: the memo holds for one edit count of its document
// and empties itself when asked under another, since any edit may change or
// free the nodes it names. memo-bounded: past kMaxEntries lookups it starts
// over, so reading a whole large document costs no more than a bounded
// table.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <optional>

#include <absl/container/flat_hash_map.h>

#include "ffi/compat.hpp"

#include "roundtrip/ast.hpp"

namespace quendrile::ffi {

class ReadMemo {
 public:
  struct Found {
    const NodePair* pair;
    bool loads_as_text;
  };

  // What a read under edit count `edit_count` found in `mapping` under the
  // str `text`, if known; `hash` is the str's own hash (seeded by the
  // interpreter, and cached in the str). Returned by value: the caller may
  // run code that reads again.
  std::optional<Found> find(std::uint64_t edit_count, const MappingNode& mapping, std::string_view text,
                            Py_hash_t hash);
  // Records a lookup of the current edit count under a str of hash `hash`;
  // `found.pair` must have a scalar key with the str's text, which names it.
  void add(const MappingNode& mapping, Found found, Py_hash_t hash);

 private:
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 16;

  struct Lookup {
    const MappingNode* mapping;
    std::string_view text;
    std::size_t hash;  // of both
    friend bool operator==(const Lookup& a, const Lookup& b) { return a.mapping == b.mapping && a.text == b.text; }
  };
  struct LookupHash {
    std::size_t operator()(const Lookup& lookup) const { return lookup.hash; }
  };
  static Lookup lookup(const MappingNode& mapping, std::string_view text, Py_hash_t hash);

  absl::flat_hash_map<Lookup, Found, LookupHash> found_;
  std::uint64_t edit_count_ = 0;
};

}  // namespace quendrile::ffi
