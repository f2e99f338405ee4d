#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "resolver/value.hpp"

// The JSON writer: one Value tree to JSON text. Tags are dropped, non-finite
// floats become null, mapping keys become strings. Touches no Python object.
namespace quendrile::encode {

struct JsonSettings {
  std::uint32_t indent = 0;  // spaces per level; 0 is compact output
  bool sort_keys = false;
};

// The only failure: a sequence or mapping used as a mapping key.
inline constexpr std::string_view kJsonCollectionKeyError = "a collection cannot be a JSON object key";

[[nodiscard]] std::expected<void, std::string> write_json_value(std::string& out, const Value& value,
                                                                const JsonSettings& settings,
                                                                std::uint32_t depth = 0);
void write_json_string(std::string& out, std::string_view text);
void write_json_float(std::string& out, double value);

}  // namespace quendrile::encode
