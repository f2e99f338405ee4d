#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "resolver/value.hpp"

namespace quendrile::testing {

// Reads a text of zero or more JSON values separated by white space (the
// test suite's in.json files) into Value trees; nothing on a syntax error.
// Integers become Int (BigInt past 64 bits), other numbers Float.
std::optional<std::vector<Value>> read_json_values(std::string_view text);

// Equality as Python sees the loaded objects: tags are unwrapped, numbers
// compare by value (but booleans only with booleans), mappings compare as
// dicts whose later repeated keys win.
bool python_equal(const Value& yaml, const Value& json);

}  // namespace quendrile::testing
