#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendrile {

// One step of a path into a syntax tree, from a document root down.
struct PathStep {
  enum class Kind : std::uint8_t {
    Key,      // the value of the mapping entry whose scalar key has `text`
    Index,    // the sequence item at `index`
    KeyNode,  // the key node itself of the entry whose scalar key has `text`
  };
  Kind kind = Kind::Index;
  std::string text;
  // Index: the item. Key and KeyNode: the later entries with the same key
  // text passed over, 0 for the last, which a reader sees; more only for a
  // value a repeated key shadows (an anchor there stays reachable).
  std::uint32_t index = 0;

  static PathStep key(std::string text) { return {Kind::Key, std::move(text), 0}; }
  static PathStep at(std::uint32_t index) { return {Kind::Index, {}, index}; }
  static PathStep key_node(std::string text) { return {Kind::KeyNode, std::move(text), 0}; }

  friend bool operator==(const PathStep&, const PathStep&) = default;
};

using NodePath = std::vector<PathStep>;

}  // namespace quendrile
