#include "roundtrip/tree/key_index.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "resolver/timestamp.hpp"

namespace quendrile {

void KeyIndexRelease::operator()(KeyIndex* index) const noexcept { delete index; }

bool key_loads_as_text(const YamlNode& key, ResolverMode mode, bool timestamps) {
  const ScalarNode* scalar = key.as_scalar();
  if (scalar == nullptr || key.tag()) return false;
  if (timestamps && scalar->style == ScalarStyle::Plain && parse_timestamp(scalar->text)) return false;
  const ResolutionKind kind = resolve_scalar(mode, scalar->text, scalar->style, std::nullopt).kind;
  return kind == ResolutionKind::Str || kind == ResolutionKind::Merge;
}

namespace {
// How many entries ahead the index build fetches what it will read: far
// enough to hide a miss to memory behind the work on the entries between.
constexpr std::size_t kFetchAhead = 16;

// Fetches the kind of an entry's key: a scalar's text (inline when short)
// and which kind it is.
void fetch_key_of(const NodePair* pair) {
  if (pair == nullptr) return;
  const char* kind = reinterpret_cast<const char*>(&pair->key.kind);
  __builtin_prefetch(kind);
  __builtin_prefetch(kind + sizeof(pair->key.kind) - 1);
}
}  // namespace

KeyIndex::KeyIndex(const MappingNode& mapping, ResolverMode mode, bool timestamps)
    : mode_(mode), timestamps_(timestamps) {
  // One pass that fetches ahead twice: the key of the entry kFetchAhead
  // entries on is hashed and its home in the table fetched, and the key of
  // the entry twice as far on fetched, so that neither the entries (hundreds
  // of bytes apart) nor the places of the large table cost a miss each.
  const std::size_t slots = mapping.pairs.slot_count();
  table_.reserve(mapping.pairs.size());
  std::array<EntryTable::Place, kFetchAhead> hashed{};  // by slot modulo kFetchAhead; a null pair for no scalar key
  const auto hash_ahead = [&](std::size_t slot) {
    EntryTable::Place& next = hashed[slot % kFetchAhead];
    const NodePair* pair = mapping.pairs.in_slot(slot);
    const ScalarNode* key = pair == nullptr ? nullptr : pair->key.as_scalar();
    next = {key == nullptr ? nullptr : pair, static_cast<std::uint32_t>(slot), key == nullptr ? 0 : hash_of(key->text)};
    table_.prefetch(next.hash);
  };
  const auto fetch = [&](std::size_t slot) {
    if (slot < slots) fetch_key_of(mapping.pairs.in_slot(slot));
  };
  for (std::size_t slot = 0; slot < 2 * kFetchAhead; ++slot) fetch(slot);
  for (std::size_t slot = 0; slot < std::min(slots, kFetchAhead); ++slot) hash_ahead(slot);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    fetch(slot + 2 * kFetchAhead);
    const EntryTable::Place entry = hashed[slot % kFetchAhead];
    if (slot + kFetchAhead < slots) hash_ahead(slot + kFetchAhead);
    if (entry.pair != nullptr) add(entry);
  }
}

void KeyIndex::repeated(EntryTable::Place& place, const EntryTable::Place& entry) {
  const std::string_view text = entry.pair->key.as_scalar()->text;
  place.pair = entry.pair;
  place.slot = entry.slot;
  if (auto repeats = repeated_.find(text); repeats != repeated_.end()) {
    ++repeats->second;
  } else {
    repeated_.emplace(text, 2);
  }
}

std::size_t KeyIndex::position_of_last(const MappingNode& mapping, const Probe& probe) {
  EntryTable::Place* place = table_.find(probe.text, probe.hash);
  const auto [position, slot] = mapping.pairs.locate(place->pair, place->slot);
  place->slot = static_cast<std::uint32_t>(slot);
  return position;
}

std::optional<std::size_t> KeyIndex::distinct_keys(const MappingNode& mapping) {
  if (!other_keys_) {
    other_keys_ = static_cast<std::size_t>(std::count_if(mapping.pairs.begin(), mapping.pairs.end(), [&](const NodePair& pair) {
      return !key_loads_as_text(pair.key, mode_, timestamps_);
    }));
  }
  if (*other_keys_ > 0) return std::nullopt;
  return table_.size();
}

void KeyIndex::appended(const MappingNode& mapping) {
  const ScalarNode* key = mapping.pairs.back().key.as_scalar();
  if (key != nullptr) {
    appended(mapping, Probe{key->text, hash_of(key->text)});
  } else if (other_keys_) {
    ++*other_keys_;
  }
}

void KeyIndex::appended(const MappingNode& mapping, const Probe& probe) {
  const NodePair& pair = mapping.pairs.back();
  if (other_keys_ && !key_loads_as_text(pair.key, mode_, timestamps_)) ++*other_keys_;
  add({&pair, static_cast<std::uint32_t>(mapping.pairs.slot_count() - 1), probe.hash});
}

void KeyIndex::erase(MappingNode& mapping, std::span<const std::size_t> positions) {
  // Texts that lose their last entry but keep others, with the count left.
  std::vector<std::pair<std::string, std::uint32_t>> orphaned;
  for (const std::size_t position : positions) {
    const NodePair& pair = mapping.pairs[position];
    if (other_keys_ && !key_loads_as_text(pair.key, mode_, timestamps_)) --*other_keys_;
    if (const ScalarNode* key = pair.key.as_scalar()) {
      const std::string_view text = key->text;
      EntryTable::Place* place = table_.find(text, hash_of(text));
      if (place == nullptr) {  // an earlier erasure took its last entry
        auto waiting = std::find_if(orphaned.begin(), orphaned.end(), [&](const auto& o) { return o.first == text; });
        --waiting->second;
      } else if (place->pair == &pair) {
        // The table reads the text through this entry, which is about to go.
        orphaned.emplace_back(text, count_of(text) - 1);
        repeated_.erase(text);
        table_.erase(place);
      } else {
        auto repeats = repeated_.find(text);  // another entry is the last: the text is repeated
        if (--repeats->second == 1) repeated_.erase(repeats);
      }
    }
    mapping.pairs.erase_at(position);
  }
  for (const auto& [text, count] : orphaned) {
    if (count > 0) find_new_last(mapping, text, count);
  }
}

void KeyIndex::find_new_last(const MappingNode& mapping, std::string_view text, std::uint32_t count) {
  for (std::size_t i = mapping.pairs.size(); i-- > 0;) {
    const ScalarNode* key = mapping.pairs[i].key.as_scalar();
    if (key == nullptr || key->text != text) continue;
    const auto slot = static_cast<std::uint32_t>(mapping.pairs.slot_of(i));
    table_.insert({&mapping.pairs[i], slot, hash_of(text)});
    if (count > 1) repeated_.emplace(text, count);
    return;
  }
}

}  // namespace quendrile
