#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "core/hash.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"
#include "roundtrip/tree/entry_table.hpp"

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
  struct Found {
    const NodePair* last;  // the last entry whose key has the text
    std::uint32_t count;   // entries whose key has the text
  };

  KeyIndex(const MappingNode& mapping, ResolverMode mode, bool timestamps);

  // A text with its hash, kept from a lookup for the addition of that text
  // that may follow it.
  struct Probe {
    std::string_view text;
    std::uint32_t hash;
  };
  // Hashes a text and starts fetching where its place would be, for a lookup
  // made after other work.
  Probe probe(std::string_view text) const {
    const Probe probe{text, hash_of(text)};
    table_.prefetch(probe.hash);
    return probe;
  }

  std::optional<Found> find(const Probe& probe) const {
    const EntryTable::Place* place = table_.find(probe.text, probe.hash);
    if (place == nullptr) return std::nullopt;
    return Found{place->pair, count_of(probe.text)};
  }
  std::optional<Found> find(std::string_view text) const { return find(Probe{text, hash_of(text)}); }

  // The position of the last entry with the text, which must be indexed,
  // found from the slot it had when last seen (NodeList::locate).
  std::size_t position_of_last(const MappingNode& mapping, const Probe& probe);

  // The number of distinct keys when every key loads as its text; none when
  // some key would have to be converted to be compared.
  std::optional<std::size_t> distinct_keys(const MappingNode& mapping);

  // After an entry was appended to the mapping; `probe` when its key is
  // the probed text.
  void appended(const MappingNode& mapping);
  void appended(const MappingNode& mapping, const Probe& probe);

  // Erases the entries at `positions` (from the last to the first) from the
  // mapping.
  void erase(MappingNode& mapping, std::span<const std::size_t> positions);

 private:
  std::uint32_t hash_of(std::string_view text) const {
    return static_cast<std::uint32_t>(hash_text(text, seed_) >> 32);
  }
  // Indexes an entry whose key is a scalar.
  void add(const EntryTable::Place& entry) {
    auto [place, added] = table_.insert(entry);
    if (!added) repeated(*place, entry);
  }
  // Makes the place of a text that an earlier entry has name `entry`.
  void repeated(EntryTable::Place& place, const EntryTable::Place& entry);
  std::uint32_t count_of(std::string_view text) const {
    if (repeated_.empty()) return 1;
    auto repeats = repeated_.find(text);
    return repeats == repeated_.end() ? 1 : repeats->second;
  }
  // Re-indexes a text whose last entry went while others remain.
  void find_new_last(const MappingNode& mapping, std::string_view text, std::uint32_t count);

  std::uint64_t seed_ = process_hash_seed();
  EntryTable table_;
  // How many entries share each text that more than one has (most texts
  // have one).
  absl::flat_hash_map<std::string, std::uint32_t, SeededStringHash, StringEqual> repeated_;
  // Keys that do not load as their text, counted on first need (resolving
  // every key costs more than indexing it).
  std::optional<std::size_t> other_keys_;
  ResolverMode mode_;
  bool timestamps_;
};

}  // namespace quendrile
