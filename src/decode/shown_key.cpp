/*
 * Builds the text of a mapping key within a fixed size. append_value walks collections and hands
 * other values to append_scalar, and both write through append, which caps the bytes held. finish
 * comes last: it cuts by characters and moves the text out.
 */
#include "decode/shown_key.hpp"

#include "core/float_text.hpp"
#include "core/stack_guard.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile {

namespace {
constexpr std::string_view kCutMarker = "... (key cut after 300 characters)";
}  // namespace

// At most kShownKeyBytes + 1 = 1202 bytes are held, the size at which full() turns true. That cap
// may split a UTF-8 character, but 300 characters take at most 1200 bytes, so finish still meets
// the start of the 301st and drops the split one.
void ShownKey::append(std::string_view text) {
  if (!full()) text_.append(text.substr(0, kShownKeyBytes + 1 - text_.size()));
}

void ShownKey::append_scalar(const Value& scalar) {
  if (full()) return;
  switch (scalar.kind()) {
    case ValueKind::Null:
      append("null");
      return;
    case ValueKind::Bool:
      append(*scalar.as_bool() ? "true" : "false");
      return;
    case ValueKind::Int:
      append(std::to_string(*scalar.as_int()));
      return;
    case ValueKind::BigInt:
      append(scalar.as_big_int()->text);
      return;
    case ValueKind::Float: {
      std::string text;
      append_float_yaml(text, *scalar.as_float());
      append(text);
      return;
    }
    case ValueKind::String:
    case ValueKind::BorrowedString: {
      const std::string_view text = *scalar.string_text();
      append(text.empty() ? "''" : text);
      return;
    }
    case ValueKind::Timestamp: {
      std::string text;
      append_timestamp(text, *scalar.as_timestamp());
      append(text);
      return;
    }
    // The inner value may be a collection, so it goes back through append_value.
    case ValueKind::Tagged:
      append_value(*scalar.as_tagged()->value);
      return;
    case ValueKind::Sequence:
    case ValueKind::Mapping:
      return;  // walked by append_value
  }
}

void ShownKey::append_value(const Value& value) {
  with_stack_guard([&] {
    if (const Sequence* items = value.as_sequence()) {
      append("[");
      for (std::size_t i = 0; i < items->size() && !full(); ++i) {
        if (i) append(", ");
        append_value((*items)[i]);
      }
      append("]");
    } else if (const Mapping* pairs = value.as_mapping()) {
      append("{");
      for (std::size_t i = 0; i < pairs->size() && !full(); ++i) {
        if (i) append(", ");
        append_value((*pairs)[i].key);
        append(": ");
        append_value((*pairs)[i].value);
      }
      append("}");
    } else {
      append_scalar(value);
    }
  });
}

std::string ShownKey::finish() && {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) continue;  // inside a character
    // chars counts the characters before this one: 300 ASCII letters pass uncut, and with 301 the
    // cut falls at i = 300.
    if (chars++ == kShownKeyChars) {
      text_.resize(i);
      text_ += kCutMarker;
      break;
    }
  }
  return std::move(text_);
}

}  // namespace quendrile
