#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "core/hash.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/ast.hpp"

// The entries of one mapping by the text of their scalar keys, so that a
// lookup, an assignment or a deletion in a large mapping of a round-trip
// document costs a hash lookup instead of a scan. The index lives in its
// mapping (MappingNode::key_index) and dies with it; the item edits keep it
// up to date (appended, erase), and an edit that changes a key node in place
// resets it. Entries are boxed (NodeList), so an entry's address holds while
// others come and go; positions do not, and are re-found from a hint.
namespace quendrile {

// Whether a key loads as exactly its own text: an untagged scalar that
// resolves as a string (dates count as non-strings while timestamps are
// read). Two such keys are equal exactly when their texts are.
bool key_loads_as_text(const YamlNode& key, ResolverMode mode, bool timestamps);

class KeyIndex {
 public:
  struct Entries {
    const NodePair* last = nullptr;  // the last entry whose key has the text
    // `last`'s slot when last seen, never below where it is: a hint that
    // lookups refresh.
    mutable std::uint32_t slot = 0;
    std::uint32_t count = 0;         // entries whose key has the text
  };

  KeyIndex(const MappingNode& mapping, ResolverMode mode, bool timestamps);

  const Entries* find(std::string_view text) const;

  // The position of the last entry of `entries` (found in this index),
  // found from the slot it had when last seen (NodeList::locate).
  std::size_t position_of_last(const MappingNode& mapping, const Entries& entries);

  // The number of distinct keys when every key loads as its text; none when
  // some key would have to be converted to be compared.
  std::optional<std::size_t> distinct_keys(const MappingNode& mapping);

  // After an entry was appended to the mapping.
  void appended(const MappingNode& mapping);

  // Erases the entries at `positions` (from the last to the first) from the
  // mapping.
  void erase(MappingNode& mapping, std::span<const std::size_t> positions);

 private:
  // A table entry keeps its text's hash, so that growing the table reads no
  // key node, and compares texts through `last` only when hashes agree.
  struct Indexed {
    mutable Entries entries;
    std::uint64_t hash;
    std::string_view text() const { return entries.last->key.as_scalar()->text; }
  };
  struct Probe {
    std::string_view text;
    std::uint64_t hash;
  };
  struct IndexedHash {
    using is_transparent = void;
    std::size_t operator()(const Indexed& indexed) const { return indexed.hash; }
    std::size_t operator()(const Probe& probe) const { return probe.hash; }
  };
  struct IndexedEqual {
    using is_transparent = void;
    bool operator()(const Indexed& a, const Indexed& b) const { return a.hash == b.hash && a.text() == b.text(); }
    bool operator()(const Indexed& a, const Probe& b) const { return a.hash == b.hash && a.text() == b.text; }
    bool operator()(const Probe& a, const Indexed& b) const { return (*this)(b, a); }
  };
  static Probe probe(std::string_view text) { return {text, hash_text(text, process_hash_seed())}; }

  // Indexes an entry whose key is a scalar; `indexed.entries.count` is 1.
  void add(const Indexed& indexed);
  // Re-indexes a text whose last entry went while others remain.
  void find_new_last(const MappingNode& mapping, std::string_view text, std::uint32_t count);

  absl::flat_hash_set<Indexed, IndexedHash, IndexedEqual> by_text_;
  // Keys that do not load as their text, counted on first need (resolving
  // every key costs more than indexing it).
  std::optional<std::size_t> other_keys_;
  ResolverMode mode_;
  bool timestamps_;
};

}  // namespace quendrile
