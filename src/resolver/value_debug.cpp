/*
 * Renders a value tree as diagnostic text without recursing on its depth. The printer keeps a
 * stack of steps, each a node still to print or a piece of fixed text such as a closing bracket; a
 * container appends its opening at once and pushes the rest, while scalars are written directly.
 * Text steps view string literals and node steps point into the caller's tree, so the stack owns
 * neither.
 */
#include <variant>

#include "core/escaped_text.hpp"
#include "core/float_text.hpp"
#include "resolver/value.hpp"

namespace quendrile {
namespace {

// A step of the printer: a value to print, or fixed text to append.
using PrintStep = std::variant<const Value*, std::string_view>;

void append_scalar(std::string& out, const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null:
      out += "Null";
      break;
    case ValueKind::Bool:
      out += *value.as_bool() ? "Bool(true)" : "Bool(false)";
      break;
    case ValueKind::Int:
      out += "Int(";
      out += std::to_string(*value.as_int());
      out += ')';
      break;
    case ValueKind::BigInt:
      out += "BigInt(";
      append_escaped_literal(out, value.as_big_int()->text);
      out += ')';
      break;
    case ValueKind::Float:
      out += "Float(";
      append_float_debug(out, *value.as_float());
      out += ')';
      break;
    case ValueKind::String:
    case ValueKind::BorrowedString:
      out += "String(";
      append_escaped_literal(out, *value.string_text());
      out += ')';
      break;
    case ValueKind::Timestamp:
      out += "Timestamp(";
      append_timestamp_debug(out, *value.as_timestamp());
      out += ')';
      break;
    // Reached by a Tagged value whose box was moved away; it prints nothing.
    default:
      break;
  }
}

}  // namespace

void append_debug_value(std::string& out, const Value& value, std::size_t limit) {
  // Steps are pushed in reverse so that they pop in print order.
  std::vector<PrintStep> work{&value};
  // The limit applies to the whole of `out`, including what it held before the call, and is
  // checked only between steps. Stopping early leaves brackets unclosed.
  while (!work.empty() && out.size() < limit) {
    // Copied, because the pop destroys the entry and later pushes may move the buffer.
    const PrintStep step = work.back();
    work.pop_back();
    if (const auto* text = std::get_if<std::string_view>(&step)) {
      out += *text;
      continue;
    }
    const Value& v = *std::get<const Value*>(step);
    if (const auto* items = v.as_sequence()) {
      out += "Sequence([";
      work.emplace_back(std::string_view("])"));
      for (std::size_t i = items->size(); i-- > 0;) {
        work.emplace_back(&(*items)[i]);
        // For [1, null] the pushes are "])", Null, ", ", Int 1, which pop as Int(1), Null]).
        if (i > 0) work.emplace_back(std::string_view(", "));
      }
    } else if (const auto* pairs = v.as_mapping()) {
      out += "Mapping([";
      work.emplace_back(std::string_view("])"));
      for (std::size_t i = pairs->size(); i-- > 0;) {
        work.emplace_back(std::string_view(")"));
        work.emplace_back(&(*pairs)[i].value);
        work.emplace_back(std::string_view(", "));
        work.emplace_back(&(*pairs)[i].key);
        // The separator between pairs is part of the opening bracket of every pair but the first:
        // {1: 2, 3: 4} prints Mapping([(Int(1), Int(2)), (Int(3), Int(4))]).
        work.emplace_back(std::string_view(i > 0 ? ", (" : "("));
      }
    } else if (const auto* tagged = v.as_tagged()) {
      out += "Tagged(";
      append_escaped_literal(out, tagged->tag);
      out += ", ";
      work.emplace_back(std::string_view(")"));
      if (tagged->value) work.emplace_back(tagged->value.get());
    } else {
      append_scalar(out, v);
    }
  }
}

std::string debug_value(const Value& value) {
  std::string out;
  append_debug_value(out, value);
  return out;
}

}  // namespace quendrile
