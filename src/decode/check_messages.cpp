/*
 * Builds the load-check texts by appending, leaving keys and scalar text unescaped; positions come
 * from append_line_column, which adds one to the zero-based line and column.
 */
#include "decode/check_messages.hpp"

#include "decode/decoder_state.hpp"

namespace quendrile {

std::string duplicate_key_message(std::string_view shown) {
  std::string message = "duplicate mapping key: ";
  message += shown;
  return message;
}

std::string duplicate_key_warning(std::string_view shown, const Span& span) {
  std::string warning = "duplicate mapping key '";
  warning += shown;
  warning += '\'';
  append_line_column(warning, span);
  warning += "; keeping the last value";
  return warning;
}

std::optional<std::string> yaml11_difference_warning(ResolverMode mode, std::string_view text, ScalarStyle style,
                                                     ScalarTag tag, const Span& span) {
  auto names = yaml11_yaml12_difference(mode, text, style, tag);
  if (!names) return std::nullopt;
  std::string warning = "YAML 1.1 syntax '";
  warning.append(text).append("' resolves as ").append(names->first);
  warning.append(" in 1.1 but ").append(names->second).append(" in 1.2");
  append_line_column(warning, span);
  return warning;
}

}  // namespace quendrile
