#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/hash.hpp"
#include "directives/anchor_index.hpp"
#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The value a scalar (or an empty node, read as the empty text) converts to,
// as the plain decoder would hold it.
Value key_scalar_value(ResolverMode mode, std::string_view text, ScalarStyle style,
                       const std::optional<std::string>& tag);

// Numbers mapping keys so that two keys get the same number exactly when
// Python finds them equal as dict keys once converted: 1, 1.0, 0x1 and true
// are one key, "1" (quoted) another; a big integer as written and its digits,
// an integral float beyond 64 bits and the big integer of its value, an alias
// and the node it means, a sequence and the same items under another anchor,
// a mapping and the sequence of its pairs (both become tuples). Scalars are
// canonicalised exactly as the plain decoder does.
//
// Collections are numbered from their children's numbers and each definition
// behind an alias is numbered once, so keying every entry of a mapping by a
// huge anchored collection costs nothing per entry. Numbers mean something
// only within one KeyIdentities.
class KeyIdentities {
 public:
  KeyIdentities(ResolverMode mode, const AnchorIndex& anchors) : mode_(mode), anchors_(anchors) {}

  std::uint32_t identity(const YamlNode& key);

 private:
  // The key's canonical text; collection texts name their children by number.
  std::string canonical_key_text(const YamlNode& key);
  std::string scalar_text(const YamlNode& key) const;
  std::uint32_t intern(std::string text);

  ResolverMode mode_;
  const AnchorIndex& anchors_;
  StringMap<std::uint32_t> numbers_;
  HashMap<const YamlNode*, std::uint32_t> definitions_;
};

}  // namespace quendrile
