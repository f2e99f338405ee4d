/*
 * Turns YAML text into what the schema tests compare: a syntax tree, a Value, or the validator's
 * verdict as one line of text. For a verdict, the document is composed and the schema decoded
 * before both go to validate_document.
 */
#include "schema_support.hpp"

#include <gtest/gtest.h>

#include "decode/decoder.hpp"
#include "roundtrip/compose/composer.hpp"
#include "schema/validator.hpp"

namespace quendrile::testing {

YamlNode compose_first(std::string_view yaml) {
  auto composed = compose_all_with_comments(PaddedText(yaml));
  EXPECT_TRUE(composed.has_value()) << yaml;
  // EXPECT_TRUE records a failure but carries on, so an empty node is returned instead of reading
  // an absent result.
  if (!composed || composed->roots.empty()) return YamlNode();
  return std::move(composed->roots.front());
}

Value decode_first(std::string_view yaml, ResolverMode mode) {
  auto decoded = decode_stream(PaddedText(yaml), mode, DecodeSwitches{});
  EXPECT_TRUE(decoded.has_value()) << yaml;
  if (!decoded || decoded->documents.empty()) return Value();
  return std::move(decoded->documents.front());
}

std::string node_verdict(std::string_view yaml, std::string_view schema, ResolverMode mode) {
  // `mode` governs the validation only; schema_of decodes the schema with its default, Yaml12.
  const std::optional<SchemaViolation> violation = validate_document(compose_first(yaml), schema_of(schema), mode);
  if (!violation) return "";
  return violation->message + " at " + violation->path + " " + std::to_string(violation->span.line + 1) + ":" +
         std::to_string(violation->span.column + 1);
}

}  // namespace quendrile::testing
