/*
 * Answers repeated key lookups from a hash table that holds for one edit count: find empties it
 * when the count moves, and add files under the count find saw last, so find has to run first.
 */
#include "ffi/document/read_memo.hpp"

namespace quendrile::ffi {

std::size_t ReadMemo::mixed_hash(const Query& query) {
  // The str's hash is already mixed; the mapping's address moves it per mapping.
  const auto address = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(query.mapping));
  return static_cast<std::size_t>(query.key.hash) ^ (address * 0x9E3779B97F4A7C15ull);
}

std::optional<ReadMemo::Found> ReadMemo::find(std::uint64_t edit_count, const MappingNode& mapping, const Key& key) {
  if (edit_count != edit_count_) {
    found_.clear();
    edit_count_ = edit_count;
    return std::nullopt;
  }
  auto known = found_.find(Query{&mapping, key});
  if (known == found_.end()) return std::nullopt;
  return known->second.found;
}

void ReadMemo::add(const MappingNode& mapping, const Key& key, Found found, Ref scalar) {
  if (found_.size() >= kMaxEntries) found_.clear();
  const Query query{&mapping, key};
  // Kept's reference to the str keeps the bytes behind the text view alive.
  found_.try_emplace(Lookup{&mapping, key.str, key.text, mixed_hash(query)},
                     Kept{found, Ref::borrow(key.str), std::move(scalar)});
}

}  // namespace quendrile::ffi
