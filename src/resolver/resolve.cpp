/*
 * Sends a scalar to the YAML 1.2 or 1.1 rules by mode, then turns the result into an owned value
 * or a type name. The rule sets report a kind and a value but no text, so strings and big integers
 * get their text here. The comparison reads one scalar under both rule sets.
 */
#include "resolver/resolve.hpp"

#include "resolver/numbers.hpp"

namespace quendrile {

Resolution resolve_scalar(ResolverMode mode, std::string_view text, ScalarStyle style, const ScalarTag& tag) {
  if (mode == ResolverMode::Yaml12) return resolve_yaml12(text, style, tag);
  return resolve_yaml11(mode != ResolverMode::Yaml11, text, style, tag);
}

ResolvedScalar resolve_plain(ResolverMode mode, std::string_view text, ScalarStyle style,
                             ScalarTag tag) {
  const Resolution r = resolve_scalar(mode, text, style, tag);
  // The text starts empty and stays so for null, bool, int and float.
  ResolvedScalar out{r.kind, r.bool_value, r.int_value, r.float_value, {}};
  switch (r.kind) {
    case ResolutionKind::BigInt:
      // "0x8000000000000000" is one past INT64_MAX, so its text becomes "9223372036854775808".
      if (auto digits = big_int_text(text)) {
        out.text = std::move(*digits);
      } else {
        out.kind = ResolutionKind::Str;  // a radix literal too long to convert
        out.text = text;
      }
      break;
    case ResolutionKind::Str:
      out.text = text;
      break;
    case ResolutionKind::Merge:
      out.kind = ResolutionKind::Str;
      // Written out because a key tagged as a merge key may hold other text.
      out.text = "<<";
      break;
    default:
      break;
  }
  return out;
}

std::string_view resolution_type_name(ResolutionKind kind) noexcept {
  switch (kind) {
    case ResolutionKind::Null:
      return "null";
    case ResolutionKind::Bool:
      return "bool";
    case ResolutionKind::Int:
    case ResolutionKind::BigInt:
      return "int";
    case ResolutionKind::Float:
      return "float";
    case ResolutionKind::Str:
      return "str";
    case ResolutionKind::Merge:
      return "merge";
  }
  return "str";
}

std::optional<std::pair<std::string_view, std::string_view>> yaml11_yaml12_difference(
    ResolverMode mode, std::string_view text, ScalarStyle style, ScalarTag tag) {
  if (mode == ResolverMode::Yaml12) return std::nullopt;
  const std::string_view first = resolution_type_name(resolve_scalar(mode, text, style, tag).kind);
  // The 1.2 reading is skipped for strings. In 1.1 mode "010" gives int against str, so the pair
  // is returned.
  if (first == "str") return std::nullopt;
  const std::string_view second = resolution_type_name(resolve_yaml12(text, style, tag).kind);
  if (first == second) return std::nullopt;
  return std::pair{first, second};
}

}  // namespace quendrile
