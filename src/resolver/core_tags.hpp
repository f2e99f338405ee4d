#pragma once

#include <string_view>

#include "resolver/resolve.hpp"

namespace quendrile {

// The explicit core tags both resolvers recognise, in short or expanded
// form and compared byte for byte.
enum class CoreTag : unsigned char { Null, Bool, Int, Float, Merge, Other };

CoreTag classify_core_tag(std::string_view tag) noexcept;

// Shared shapes of Resolution.
inline Resolution str_resolution() noexcept { return {}; }
inline Resolution null_resolution() noexcept { return {ResolutionKind::Null}; }
inline Resolution merge_resolution() noexcept { return {ResolutionKind::Merge}; }
inline Resolution bool_resolution(bool value) noexcept {
  return {ResolutionKind::Bool, value};
}
inline Resolution int_resolution(std::int64_t value) noexcept {
  return {ResolutionKind::Int, false, value};
}
inline Resolution big_int_resolution() noexcept { return {ResolutionKind::BigInt}; }
inline Resolution float_resolution(double value) noexcept {
  return {ResolutionKind::Float, false, 0, value};
}

// "", "~", "null", "Null", "NULL".
bool is_null_word(std::string_view text) noexcept;
// "true"/"True"/"TRUE" and "false"/"False"/"FALSE".
std::optional<bool> parse_core_bool(std::string_view text) noexcept;

}  // namespace quendrile
