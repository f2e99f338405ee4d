#include "roundtrip/key_index.hpp"

#include <algorithm>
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

KeyIndex::KeyIndex(const MappingNode& mapping, ResolverMode mode, bool timestamps)
    : mode_(mode), timestamps_(timestamps) {
  by_text_.reserve(mapping.pairs.size());
  for (std::size_t i = 0; i < mapping.pairs.size(); ++i) add(mapping.pairs[i], mapping.pairs.slot_of(i));
}

void KeyIndex::add(const NodePair& pair, std::size_t slot) {
  if (other_keys_ && !key_loads_as_text(pair.key, mode_, timestamps_)) ++*other_keys_;
  const ScalarNode* key = pair.key.as_scalar();
  if (key == nullptr) return;
  const Entries entries{&pair, static_cast<std::uint32_t>(slot), 1};
  auto [found, added] = by_text_.try_emplace(std::string_view(key->text), entries);
  if (added) return;
  // A repeated text: the map's key must view the text of the new last entry.
  const std::uint32_t count = found->second.count + 1;
  by_text_.erase(found);
  by_text_.emplace(std::string_view(key->text), Entries{&pair, entries.slot, count});
}

const KeyIndex::Entries* KeyIndex::find(std::string_view text) const {
  auto found = by_text_.find(text);
  return found == by_text_.end() ? nullptr : &found->second;
}

std::size_t KeyIndex::position_of_last(const MappingNode& mapping, std::string_view text) {
  Entries& entries = by_text_.find(text)->second;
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

void KeyIndex::appended(const MappingNode& mapping) { add(mapping.pairs.back(), mapping.pairs.slot_count() - 1); }

void KeyIndex::erase(MappingNode& mapping, std::span<const std::size_t> positions) {
  // Texts that lose their last entry but keep others, with the count left.
  std::vector<std::pair<std::string, std::uint32_t>> orphaned;
  for (const std::size_t position : positions) {
    const NodePair& pair = mapping.pairs[position];
    if (other_keys_ && !key_loads_as_text(pair.key, mode_, timestamps_)) --*other_keys_;
    if (const ScalarNode* key = pair.key.as_scalar()) {
      auto found = by_text_.find(key->text);
      if (found == by_text_.end()) {  // an earlier erasure took its last entry
        auto waiting = std::find_if(orphaned.begin(), orphaned.end(), [&](const auto& o) { return o.first == key->text; });
        --waiting->second;
      } else if (found->second.last == &pair) {
        // The map's key views this entry's text, which is about to go.
        orphaned.emplace_back(key->text, found->second.count - 1);
        by_text_.erase(found);
      } else {
        --found->second.count;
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
    by_text_.emplace(std::string_view(key->text), Entries{&mapping.pairs[i], slot, count});
    return;
  }
}

}  // namespace quendrile
