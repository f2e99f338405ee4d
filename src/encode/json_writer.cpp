#include "encode/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/stack_guard.hpp"
#include "encode/scalar_writers.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile::encode {
namespace {

// Bytes that need an escape: controls, '"' and '\'. U+2028 and U+2029 are
// caught separately through their lead byte 0xE2.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = table[0xE2] = true;
  return table;
}();

void append_int(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void newline_and_indent(std::string& out, const JsonSettings& settings, std::uint32_t depth) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(settings.indent) * depth, ' ');
}

// The text a scalar key is written with (in `scratch` unless the key is a
// string); an error for a collection.
std::expected<std::string_view, std::string> key_text(const Value& key, std::string& scratch) {
  const Value* k = &key;
  while (const auto* tagged = k->as_tagged()) k = tagged->value.get();
  scratch.clear();
  switch (k->kind()) {
    case ValueKind::String: return std::string_view(*k->as_string());
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return *k->as_bool() ? "true" : "false";
    case ValueKind::Int: append_int(scratch, *k->as_int()); return std::string_view(scratch);
    case ValueKind::BigInt: return std::string_view(k->as_big_int()->text);
    case ValueKind::Float: write_json_float(scratch, *k->as_float()); return std::string_view(scratch);
    case ValueKind::Timestamp: scratch = format_timestamp(*k->as_timestamp()); return std::string_view(scratch);
    default: return std::unexpected(std::string(kJsonCollectionKeyError));
  }
}

// A rendered key for sorting. The text is a view of the key's own string (or
// a constant) unless it had to be made; views into `made` are taken only
// after the sort, since moving an entry moves a short string's bytes.
struct KeyEntry {
  std::string made;
  std::string_view held;
  const Value* value;

  std::string_view text() const { return made.empty() ? held : std::string_view(made); }
};

}  // namespace

void write_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  append_float(out, value);
}

void write_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t clean_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!kNeedsEscape[b]) continue;
    if (b == 0xE2) {
      // U+2028 is E2 80 A8 and U+2029 is E2 80 A9; other E2 sequences stay.
      if (i + 2 >= text.size() || static_cast<unsigned char>(text[i + 1]) != 0x80) continue;
      const auto last = static_cast<unsigned char>(text[i + 2]);
      if (last != 0xA8 && last != 0xA9) continue;
      out.append(text.substr(clean_start, i - clean_start));
      out += last == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      clean_start = i + 1;
      continue;
    }
    out.append(text.substr(clean_start, i - clean_start));
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
      }
    }
    clean_start = i + 1;
  }
  out.append(text.substr(clean_start));
  out.push_back('"');
}

namespace {

std::expected<void, std::string> write_child(std::string& out, const Value& value, const JsonSettings& settings,
                                             std::uint32_t depth);

std::expected<void, std::string> write_entry(std::string& out, std::string_view key, const Value& value,
                                             const JsonSettings& settings, std::uint32_t depth, bool first) {
  if (!first) out.push_back(',');
  if (settings.indent != 0) newline_and_indent(out, settings, depth + 1);
  write_json_string(out, key);
  out.push_back(':');
  if (settings.indent != 0) out.push_back(' ');
  return write_child(out, value, settings, depth + 1);
}

std::expected<void, std::string> write_mapping(std::string& out, const Mapping& pairs, const JsonSettings& settings,
                                               std::uint32_t depth) {
  if (pairs.empty()) {
    out += "{}";
    return {};
  }
  out.push_back('{');
  if (settings.sort_keys) {
    // Sorted by the rendered texts, so every key is rendered first.
    std::vector<KeyEntry> entries(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      auto text = key_text(pairs[i].key, entries[i].made);
      if (!text) return std::unexpected(std::move(text.error()));
      if (entries[i].made.empty()) entries[i].held = *text;
      entries[i].value = &pairs[i].value;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const KeyEntry& a, const KeyEntry& b) { return a.text() < b.text(); });
    for (std::size_t i = 0; i < entries.size(); ++i) {
      auto written = write_entry(out, entries[i].text(), *entries[i].value, settings, depth, i == 0);
      if (!written) return written;
    }
  } else {
    std::string scratch;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      auto text = key_text(pairs[i].key, scratch);
      if (!text) return std::unexpected(std::move(text.error()));
      auto written = write_entry(out, *text, pairs[i].value, settings, depth, i == 0);
      if (!written) return written;
    }
  }
  if (settings.indent != 0) newline_and_indent(out, settings, depth);
  out.push_back('}');
  return {};
}

std::expected<void, std::string> write_sequence(std::string& out, const Sequence& items,
                                                const JsonSettings& settings, std::uint32_t depth) {
  if (items.empty()) {
    out += "[]";
    return {};
  }
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    if (settings.indent != 0) newline_and_indent(out, settings, depth + 1);
    auto written = write_child(out, items[i], settings, depth + 1);
    if (!written) return written;
  }
  if (settings.indent != 0) newline_and_indent(out, settings, depth);
  out.push_back(']');
  return {};
}

// Scalars are written in place; collections and tags recurse under the
// stack guard.
std::expected<void, std::string> write_child(std::string& out, const Value& value, const JsonSettings& settings,
                                             std::uint32_t depth) {
  switch (value.kind()) {
    case ValueKind::Null: out += "null"; return {};
    case ValueKind::Bool: out += *value.as_bool() ? "true" : "false"; return {};
    case ValueKind::Int: append_int(out, *value.as_int()); return {};
    case ValueKind::BigInt: out += value.as_big_int()->text; return {};
    case ValueKind::Float: write_json_float(out, *value.as_float()); return {};
    case ValueKind::String: write_json_string(out, *value.as_string()); return {};
    case ValueKind::Timestamp:
      write_json_string(out, format_timestamp(*value.as_timestamp()));
      return {};
    case ValueKind::Tagged:
      // The tag is dropped; the inner value sits at the same depth.
      return with_stack_guard([&] { return write_child(out, *value.as_tagged()->value, settings, depth); });
    case ValueKind::Sequence:
      return with_stack_guard([&] { return write_sequence(out, *value.as_sequence(), settings, depth); });
    case ValueKind::Mapping:
      return with_stack_guard([&] { return write_mapping(out, *value.as_mapping(), settings, depth); });
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_json_value(std::string& out, const Value& value,
                                                  const JsonSettings& settings, std::uint32_t depth) {
  return write_child(out, value, settings, depth);
}

}  // namespace quendrile::encode
