#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "resolver/value.hpp"

namespace quendrile {

inline constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

// The canonical merge marker: Tagged("tag:yaml.org,2002:merge", String "<<").
Value merge_marker();

// Whether the value is a merge marker (a Tagged value with the merge tag,
// whatever it wraps).
bool is_merge_marker(const Value& value) noexcept;

// Rewrites a finished tree in place: every mapping holding merge markers as
// keys is rebuilt with the merged entries (explicit keys win, earlier sources
// win), and markers anywhere else become the string "<<". Mappings without a
// merge key keep their pairs exactly, repeats included. Gives the work done:
// the entries of the rebuilt mappings, before and after.
std::uint64_t apply_value_merge_keys(Value& root);

// Rebuilds one mapping whose values are final (their own merges applied)
// and which holds merge markers as keys; nothing may refer into it. Gives
// the work done, as apply_value_merge_keys counts it.
std::uint64_t merge_mapping_keys(Mapping& mapping);

// The same where other nodes may still refer to the buffers inside the
// mapping: the merge reads copies of its sources, and every
// value or key the rebuilt mapping drops moves to `retired`, which the
// caller keeps as long as such references live. Gives the work done, as
// apply_value_merge_keys counts it.
std::uint64_t merge_finished_mapping(Mapping& mapping, std::vector<Value>& retired);

// Appends the exact-type identity text of a value: two keys count as one
// exactly when their texts are equal (Int 1, Float 1.0 and String "1" differ;
// floats compare by bit pattern).
void merge_key_text(std::string& out, const Value& value);

// Replaces every merge marker inside a key by the string "<<".
void unmark_merge_keys(Value& key);

// Identity text to position in the pair list being built.
using MergeIdentityMap = StringMap<std::size_t>;

// Merges one merge key's value into the pair list of the mapping being
// rebuilt (keys already present win) and returns what could not be merged
// (scalars, tagged values, the rests of lists), if anything.
std::optional<Value> merge_source_into(Value source, Mapping& pairs, MergeIdentityMap& identities);

}  // namespace quendrile
