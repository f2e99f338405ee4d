/*
 * Runs the decoder on a text and flattens the outcome into one string, so a test can compare a
 * whole result, good or bad, with a single literal. Both decoding functions hand a failure to
 * error_summary, so errors read the same from either.
 */
#include "decode_support.hpp"

namespace quendrile::testing {

std::string error_summary(const LoadError& error) {
  std::string out = "error: " + error.message + " @" + std::to_string(error.span.line + 1) + ":" +
                    std::to_string(error.span.column + 1);
  if (error.kind == LoadErrorKind::DuplicateKey) out += " [duplicate]";
  if (error.kind == LoadErrorKind::ComplexKey) out += " [complex]";
  return out;
}

std::string decode_summary(std::string_view text, const DecodeSwitches& switches, ResolverMode mode) {
  auto out = decode_stream(PaddedText(text), mode, switches);
  if (!out) return error_summary(out.error());
  std::string summary;
  for (const Value& doc : out->documents) {
    if (!summary.empty()) summary += " | ";
    summary += debug_value(doc);
  }
  return summary;
}

std::string decode_warnings(std::string_view text, const DecodeSwitches& switches, ResolverMode mode) {
  auto out = decode_stream(PaddedText(text), mode, switches);
  if (!out) return error_summary(out.error());
  std::string summary;
  for (const std::string& warning : out->warnings) {
    if (!summary.empty()) summary += " | ";
    summary += warning;
  }
  return summary;
}

}  // namespace quendrile::testing
