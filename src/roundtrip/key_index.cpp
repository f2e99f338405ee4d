#include "roundtrip/key_index.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "resolver/timestamp.hpp"

namespace quendrile {

void KeyIndexRelease::operator()(KeyIndex* index) const noexcept { delete index; }

bool key_loads_as_text(const YamlNode& key, ResolverMode mode, bool timestamps) {
  const ScalarNode* scalar = key.as_scalar();
  if (scalar == nullptr || key.tag) return false;
  if (timestamps && scalar->style == ScalarStyle::Plain && parse_timestamp(scalar->text)) return false;
  const ResolutionKind kind = resolve_scalar(mode, scalar->text, scalar->style, std::nullopt).kind;
  return kind == ResolutionKind::Str || kind == ResolutionKind::Merge;
}

namespace {
// How many entries ahead the index build fetches what it will read: far
// enough to hide a miss to memory behind the work on the entries between.
constexpr std::size_t kFetchAhead = 16;

// The kind of an entry's key: a scalar's text (inline when short) and
// which kind it is.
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
  // places on is hashed and its place in the table fetched, and the key of
  // the entry twice as far on fetched, so that neither the entries (hundreds
  // of bytes apart) nor the places in the large table cost a miss each.
  const std::uint64_t seed = process_hash_seed();
  const std::size_t slots = mapping.pairs.slot_count();
  by_text_.reserve(mapping.pairs.size());
  std::array<Indexed, kFetchAhead> hashed{};  // by slot modulo kFetchAhead; a null `last` for no scalar key
  const auto hash_ahead = [&](std::size_t slot) {
    Indexed& next = hashed[slot % kFetchAhead];
    const NodePair* pair = mapping.pairs.in_slot(slot);
    const ScalarNode* key = pair == nullptr ? nullptr : pair->key.as_scalar();
    if (key == nullptr) {
      next.entries.last = nullptr;
      return;
    }
    next = Indexed{{pair, static_cast<std::uint32_t>(slot), 1}, hash_text(key->text, seed)};
    by_text_.prefetch(next);
  };
  const auto fetch = [&](std::size_t slot) {
    if (slot < slots) fetch_key_of(mapping.pairs.in_slot(slot));
  };
  for (std::size_t slot = 0; slot < 2 * kFetchAhead; ++slot) fetch(slot);
  for (std::size_t slot = 0; slot < std::min(slots, kFetchAhead); ++slot) hash_ahead(slot);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    fetch(slot + 2 * kFetchAhead);
    const Indexed indexed = hashed[slot % kFetchAhead];
    if (slot + kFetchAhead < slots) hash_ahead(slot + kFetchAhead);
    if (indexed.entries.last != nullptr) add(indexed);
  }
}

void KeyIndex::add(const Indexed& indexed) {
  auto [found, added] = by_text_.insert(indexed);
  if (added) return;
  // A repeated text: the entry now names the new last one.
  found->entries = Entries{indexed.entries.last, indexed.entries.slot, found->entries.count + 1};
}

const KeyIndex::Entries* KeyIndex::find(std::string_view text) const {
  auto found = by_text_.find(probe(text));
  return found == by_text_.end() ? nullptr : &found->entries;
}

std::size_t KeyIndex::position_of_last(const MappingNode& mapping, const Entries& entries) {
  const auto [position, slot] = mapping.pairs.locate(entries.last, entries.slot);
  entries.slot = static_cast<std::uint32_t>(slot);
  return position;
}

std::optional<std::size_t> KeyIndex::distinct_keys(const MappingNode& mapping) {
  if (!other_keys_) {
    other_keys_ = static_cast<std::size_t>(std::count_if(mapping.pairs.begin(), mapping.pairs.end(), [&](const NodePair& pair) {
      return !key_loads_as_text(pair.key, mode_, timestamps_);
    }));
  }
  if (*other_keys_ > 0) return std::nullopt;
  return by_text_.size();
}

void KeyIndex::appended(const MappingNode& mapping) {
  const NodePair& pair = mapping.pairs.back();
  if (other_keys_ && !key_loads_as_text(pair.key, mode_, timestamps_)) ++*other_keys_;
  const ScalarNode* key = pair.key.as_scalar();
  if (key == nullptr) return;
  const auto slot = static_cast<std::uint32_t>(mapping.pairs.slot_count() - 1);
  add(Indexed{{&pair, slot, 1}, probe(key->text).hash});
}

void KeyIndex::erase(MappingNode& mapping, std::span<const std::size_t> positions) {
  // Texts that lose their last entry but keep others, with the count left.
  std::vector<std::pair<std::string, std::uint32_t>> orphaned;
  for (const std::size_t position : positions) {
    const NodePair& pair = mapping.pairs[position];
    if (other_keys_ && !key_loads_as_text(pair.key, mode_, timestamps_)) --*other_keys_;
    if (const ScalarNode* key = pair.key.as_scalar()) {
      auto found = by_text_.find(probe(key->text));
      if (found == by_text_.end()) {  // an earlier erasure took its last entry
        auto waiting = std::find_if(orphaned.begin(), orphaned.end(), [&](const auto& o) { return o.first == key->text; });
        --waiting->second;
      } else if (found->entries.last == &pair) {
        // The table reads the text through this entry, which is about to go.
        orphaned.emplace_back(key->text, found->entries.count - 1);
        by_text_.erase(found);
      } else {
        --found->entries.count;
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
    by_text_.insert(Indexed{{&mapping.pairs[i], slot, count}, probe(text).hash});
    return;
  }
}

}  // namespace quendrile
