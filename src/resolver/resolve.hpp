#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "scanner/token.hpp"

namespace quendrile {

// The reading mode, fixed once per load or dump.
enum class ResolverMode : std::uint8_t {
  Yaml12 = 0,        // YAML 1.2 core schema
  Yaml11 = 1,        // YAML 1.1 types, ordinary flavour
  Yaml11Strict = 2,  // YAML 1.1 types, strict flavour (PyYAML compatible)
};

// Any code other than 0 and 1 reads as strict YAML 1.1.
constexpr ResolverMode resolver_mode_from_code(std::uint8_t code) noexcept {
  return code == 0 ? ResolverMode::Yaml12 : code == 1 ? ResolverMode::Yaml11 : ResolverMode::Yaml11Strict;
}

enum class ResolutionKind : std::uint8_t {
  Null = 0,
  Bool = 1,
  Int = 2,
  BigInt = 3,  // integer syntax whose value does not fit in signed 64 bits
  Float = 4,
  Str = 5,
  Merge = 6,
};

// What a scalar's text stands for. Carries no text: the caller still owns it.
struct Resolution {
  ResolutionKind kind = ResolutionKind::Str;
  bool bool_value = false;
  std::int64_t int_value = 0;
  double float_value = 0.0;
};

// Short ("!!int") or expanded ("tag:yaml.org,2002:int") tag text as written;
// nullopt when the scalar has no tag.
using ScalarTag = std::optional<std::string_view>;

Resolution resolve_yaml12(std::string_view text, ScalarStyle style, const ScalarTag& tag);
Resolution resolve_yaml11(bool strict, std::string_view text, ScalarStyle style, const ScalarTag& tag);
Resolution resolve_scalar(ResolverMode mode, std::string_view text, ScalarStyle style, const ScalarTag& tag);

// The owned form of a resolution. `text` holds the BigInt's decimal text (or
// the literal as written) and the Str's text; a merge key becomes Str "<<",
// a radix literal too long to convert (big_int_text) Str with its text.
// `kind` is never Merge.
struct ResolvedScalar {
  ResolutionKind kind = ResolutionKind::Str;
  bool bool_value = false;
  std::int64_t int_value = 0;
  double float_value = 0.0;
  std::string text;
};

ResolvedScalar resolve_plain(ResolverMode mode, std::string_view text, ScalarStyle style,
                             ScalarTag tag);

// "null", "bool", "int" (Int and BigInt), "float", "str", "merge".
std::string_view resolution_type_name(ResolutionKind kind) noexcept;

// The type names of the scalar's reading under `mode` and under YAML 1.2, when
// they differ and the first is not "str"; nothing otherwise.
std::optional<std::pair<std::string_view, std::string_view>> yaml11_yaml12_difference(
    ResolverMode mode, std::string_view text, ScalarStyle style, ScalarTag tag);

// The integer readers of each mode, also used by the tag rules. The *_syntax
// tests are asked after the reader gave nothing: true means "an integer too
// large for 64 bits".
std::optional<std::int64_t> parse_yaml12_int(std::string_view text) noexcept;
bool is_yaml12_int_syntax(std::string_view text) noexcept;
std::optional<std::int64_t> parse_yaml11_int(std::string_view text);
bool is_yaml11_int_syntax(std::string_view text);
std::optional<bool> parse_yaml11_bool(std::string_view text, bool strict) noexcept;
// Base-60 float ("1:30.5"); the text must hold no "_".
std::optional<double> parse_sexagesimal_float(std::string_view text) noexcept;

}  // namespace quendrile
