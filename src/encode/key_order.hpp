#pragma once

#include <vector>

#include "resolver/value.hpp"

// The order in which sorted mappings are written. It is a strict weak order
// over every Value (as any C++ sort needs): numbers of all kinds compare by
// their exact values, NaNs sit at the ends by sign, and keys that compare
// equal keep their input order because the sort is stable.
namespace quendrile::encode {

// Ranks: null, bool, numbers (Int, BigInt, Float), texts (String and
// Timestamp, by their text), then collections and tagged values (all equal).
bool value_key_less(const Value& a, const Value& b);

// The entries in writing order: input order, or stably sorted by key.
std::vector<ValuePair*> mapping_entry_order(Mapping& entries, bool sort_keys);

}  // namespace quendrile::encode
