#include "ffi/document/read_memo.hpp"

namespace quendrile::ffi {

ReadMemo::Lookup ReadMemo::lookup(const MappingNode& mapping, std::string_view text, Py_hash_t hash) {
  // The str's hash is already mixed; the mapping's address moves it per mapping.
  const auto address = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(&mapping));
  return Lookup{&mapping, text, static_cast<std::size_t>(hash) ^ (address * 0x9E3779B97F4A7C15ull)};
}

std::optional<ReadMemo::Found> ReadMemo::find(std::uint64_t edit_count, const MappingNode& mapping,
                                              std::string_view text, Py_hash_t hash) {
  if (edit_count != edit_count_) {
    found_.clear();
    edit_count_ = edit_count;
    return std::nullopt;
  }
  auto known = found_.find(lookup(mapping, text, hash));
  if (known == found_.end()) return std::nullopt;
  return known->second;
}

void ReadMemo::add(const MappingNode& mapping, Found found, Py_hash_t hash) {
  if (found_.size() >= kMaxEntries) found_.clear();
  found_.emplace(lookup(mapping, found.pair->key.as_scalar()->text, hash), found);
}

}  // namespace quendrile::ffi
