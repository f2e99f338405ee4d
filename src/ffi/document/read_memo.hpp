#pragma once

// What reads of a round-trip document found under str keys: for a mapping
// and a key, the last entry whose key is a scalar with the key's text and
// whether that key loads as its text (key_loads_as_text). Repeated reads of
// the same paths then cost one hash lookup per level instead of a scan or
// an index lookup plus resolving the key; a read with the same str object
// as before does not even compare texts. Only lookups that found an entry
// are kept, each holding its str.
//
// Rules: memo-per-edit: the memo holds for one edit count of its document
// and empties itself when asked under another, since any edit may change or
// free the nodes it names. memo-bounded: past kMaxEntries lookups it starts
// over, so reading a whole large document costs no more than a bounded
// table. It lives with the interpreter lock, as its strs do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "ffi/binding/ref.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

class ReadMemo {
 public:
  struct Found {
    const NodePair* pair;
    bool loads_as_text;
    // The entry's value when it is an immutable scalar, which reads return
    // again as it is; held by the memo.
    PyObject* scalar = nullptr;
  };

  // The key of a lookup: an exact str, its UTF-8 text and its own hash
  // (seeded by the interpreter, kept in the str).
  struct Key {
    PyObject* str;
    std::string_view text;
    Py_hash_t hash;
  };

  // What a read under edit count `edit_count` found in `mapping` under
  // `key`, if known. Returned by value: the caller may run code that reads
  // again.
  std::optional<Found> find(std::uint64_t edit_count, const MappingNode& mapping, const Key& key);
  // Records a lookup of the current edit count; `scalar` is found.scalar's
  // reference.
  void add(const MappingNode& mapping, const Key& key, Found found, Ref scalar);

 private:
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 16;

  struct Query {
    const MappingNode* mapping;
    const Key& key;
  };
  struct Lookup {
    const MappingNode* mapping;
    PyObject* str;          // held by its Kept
    std::string_view text;  // the str's
    std::size_t hash;       // of the mapping and the text
  };
  struct Kept {
    Found found;
    Ref str;
    Ref scalar;
  };
  struct LookupHash {
    using is_transparent = void;
    std::size_t operator()(const Lookup& lookup) const { return lookup.hash; }
    std::size_t operator()(const Query& query) const { return mixed_hash(query); }
  };
  struct LookupEqual {
    using is_transparent = void;
    bool operator()(const Lookup& a, const Lookup& b) const { return a.mapping == b.mapping && a.text == b.text; }
    bool operator()(const Lookup& a, const Query& b) const {
      return a.mapping == b.mapping && (a.str == b.key.str || a.text == b.key.text);
    }
    bool operator()(const Query& a, const Lookup& b) const { return (*this)(b, a); }
  };
  static std::size_t mixed_hash(const Query& query);

  absl::flat_hash_map<Lookup, Kept, LookupHash, LookupEqual> found_;
  std::uint64_t edit_count_ = 0;
};

}  // namespace quendrile::ffi
