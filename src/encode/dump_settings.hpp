#pragma once

#include <cstdint>

#include "encode/scalar_writers.hpp"
#include "resolver/resolve.hpp"

namespace quendrile::encode {

// How nulls are written. Default writes nothing after a block key's colon or
// a block dash and "null" on a line; the values are shared with the
// comment-preserving emitter and round-trip documents.
enum class NullStyle : std::uint8_t { Keyword = 0, Default = 1, Tilde = 2 };

// Readers of the YAML 1.1 modes take NEL, LS and PS raw for line breaks, so
// every writer escapes them for those modes.
inline LineSeparators separators_for(ResolverMode mode) {
  return mode == ResolverMode::Yaml12 ? LineSeparators::Raw : LineSeparators::Escaped;
}

// The plain YAML writer's settings, derived once per dumps call.
struct DumpSettings {
  std::uint32_t indent = 2;
  std::uint32_t width = 0;  // 0: no wrapping
  NullStyle null_style = NullStyle::Default;
  ResolverMode mode = ResolverMode::Yaml12;
  bool sort_keys = false;
  bool flow_style = false;
  bool explicit_start = false;
  bool explicit_end = false;
  bool prefer_double_quotes = true;
  bool indentless_sequences = false;
};

}  // namespace quendrile::encode
