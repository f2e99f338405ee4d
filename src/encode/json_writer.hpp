#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "encode/output_buffer.hpp"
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

// Appends the JSON text of `tree` to `out` and releases the tree: each
// collection as soon as it is written, while it is still in the cache, so
// that the tree is walked once rather than once to write and once to free.
[[nodiscard]] std::expected<void, std::string> write_json_value(OutputBuffer& out, Value tree,
                                                                const JsonSettings& settings);
void write_json_string(OutputBuffer& out, std::string_view text);
// The text of a float: the shared float text, or null when not finite.
void write_json_float(std::string& out, double value);

}  // namespace quendrile::encode
