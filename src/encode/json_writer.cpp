#include "encode/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/stack_guard.hpp"
#include "encode/scalar_writers.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile::encode {
namespace {

// Bytes that need an escape: controls, '"' and '\'; 0xE2 is the lead byte of
// U+2028 and U+2029, which are escaped too (other E2 sequences stay).
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = table[0xE2] = true;
  return table;
}();

// Whether any of the eight bytes of `word` is one of kNeedsEscape, eight at
// a time: a byte b is below 0x20 exactly when b - 0x20 borrows into its high
// bit while b's own high bit is clear; equality with c is b ^ c being zero,
// that is below 1. Borrows can mark a byte after a true hit, never a word
// without one.
bool has_byte_to_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto has_below = [](std::uint64_t x, std::uint64_t n) { return ((x - kOnes * n) & ~x & kHighs) != 0; };
  return has_below(word, 0x20) || has_below(word ^ (kOnes * '"'), 1) ||
         has_below(word ^ (kOnes * '\\'), 1) || has_below(word ^ (kOnes * 0xE2), 1);
}

// The index of the first byte at or after `i` that may need an escape, or
// the size of the text.
std::size_t next_byte_to_escape(std::string_view text, std::size_t i) {
  for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if (has_byte_to_escape(word)) break;
  }
  while (i < text.size() && !kNeedsEscape[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

bool is_line_or_paragraph_separator(std::string_view text, std::size_t i) {
  // U+2028 is E2 80 A8 and U+2029 is E2 80 A9.
  return i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9);
}

// The escape of an ASCII byte that kNeedsEscape marks; `scratch` holds
// the \u form.
std::string_view ascii_escape(unsigned char b, char (&scratch)[6]) {
  switch (b) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      std::memcpy(scratch, "\\u00", 4);
      scratch[4] = kHex[b >> 4];
      scratch[5] = kHex[b & 0xF];
      return std::string_view(scratch, 6);
    }
  }
}

char* write_int(char* out, std::int64_t value) { return std::to_chars(out, out + 20, value).ptr; }

// The text a scalar key is written with (in `scratch` unless the key is a
// string); an error for a collection.
std::expected<std::string_view, std::string> key_text(const Value& key, std::string& scratch) {
  const Value* k = &key;
  while (const auto* tagged = k->as_tagged()) k = tagged->value.get();
  scratch.clear();
  switch (k->kind()) {
    case ValueKind::String:
    case ValueKind::BorrowedString: return *k->string_text();
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return *k->as_bool() ? "true" : "false";
    case ValueKind::Int:
      scratch.resize(20);
      scratch.resize(static_cast<std::size_t>(write_int(scratch.data(), *k->as_int()) - scratch.data()));
      return std::string_view(scratch);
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
  Value* value;

  std::string_view text() const { return made.empty() ? held : std::string_view(made); }
};

// One pass over the tree: writes each value and empties each collection
// once written (its children are empty by then, so releasing it is cheap).
class JsonWriter {
 public:
  JsonWriter(OutputBuffer& out, const JsonSettings& settings) : out_(out), settings_(settings) {}

  // False with `error` set when a collection is used as a key.
  bool write(Value& value, std::uint32_t depth) {
    switch (value.kind()) {
      case ValueKind::Null: out_.append("null"); return true;
      case ValueKind::Bool: out_.append(*value.as_bool() ? "true" : "false"); return true;
      case ValueKind::Int: out_.commit(write_int(out_.room(20), *value.as_int())); return true;
      case ValueKind::BigInt: out_.append(value.as_big_int()->text); return true;
      case ValueKind::Float:
        scratch_.clear();
        write_json_float(scratch_, *value.as_float());
        out_.append(scratch_);
        return true;
      case ValueKind::String: write_json_string(out_, *value.as_string()); return true;
      case ValueKind::BorrowedString: write_json_string(out_, *value.string_text()); return true;
      case ValueKind::Timestamp: write_json_string(out_, format_timestamp(*value.as_timestamp())); return true;
      case ValueKind::Tagged:
        // The tag is dropped; the inner value sits at the same depth.
        return with_stack_guard([&] { return write(*value.as_tagged()->value, depth); });
      case ValueKind::Sequence:
        return with_stack_guard([&] { return write_sequence(*value.as_sequence(), depth); });
      case ValueKind::Mapping:
        return with_stack_guard([&] { return write_mapping(*value.as_mapping(), depth); });
    }
    return true;
  }

  std::string error;

 private:
  void newline_and_indent(std::uint32_t depth) {
    const std::size_t spaces = static_cast<std::size_t>(settings_.indent) * depth;
    char* out = out_.room(spaces + 1);
    *out = '\n';
    std::memset(out + 1, ' ', spaces);
    out_.commit(out + 1 + spaces);
  }

  // The separator and indentation before an item or entry.
  void begin_member(bool first, std::uint32_t depth) {
    if (!first) out_.push(',');
    if (settings_.indent != 0) newline_and_indent(depth + 1);
  }

  void end_collection(char close, std::uint32_t depth) {
    if (settings_.indent != 0) newline_and_indent(depth);
    out_.push(close);
  }

  bool write_sequence(Sequence& items, std::uint32_t depth) {
    if (items.empty()) {
      out_.append("[]");
      return true;
    }
    out_.push('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      begin_member(i == 0, depth);
      if (!write(items[i], depth + 1)) return false;
    }
    end_collection(']', depth);
    Sequence().swap(items);
    return true;
  }

  bool write_entry(std::string_view key, Value& value, bool first, std::uint32_t depth) {
    begin_member(first, depth);
    write_json_string(out_, key);
    out_.push(':');
    if (settings_.indent != 0) out_.push(' ');
    return write(value, depth + 1);
  }

  bool write_mapping(Mapping& pairs, std::uint32_t depth) {
    if (pairs.empty()) {
      out_.append("{}");
      return true;
    }
    out_.push('{');
    if (settings_.sort_keys) {
      // Sorted by the rendered texts, so every key is rendered first.
      std::vector<KeyEntry> entries(pairs.size());
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        auto text = key_text(pairs[i].key, entries[i].made);
        if (!text) return fail(std::move(text.error()));
        if (entries[i].made.empty()) entries[i].held = *text;
        entries[i].value = &pairs[i].value;
      }
      std::stable_sort(entries.begin(), entries.end(),
                       [](const KeyEntry& a, const KeyEntry& b) { return a.text() < b.text(); });
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (!write_entry(entries[i].text(), *entries[i].value, i == 0, depth)) return false;
    } else {
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        auto text = key_text(pairs[i].key, key_scratch_);
        if (!text) return fail(std::move(text.error()));
        if (!write_entry(*text, pairs[i].value, i == 0, depth)) return false;
      }
    }
    end_collection('}', depth);
    Mapping().swap(pairs);
    return true;
  }

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  OutputBuffer& out_;
  const JsonSettings& settings_;
  std::string scratch_;      // float texts
  std::string key_scratch_;  // key texts that are not strings
};

}  // namespace

void write_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  append_float(out, value);
}

void write_json_string(OutputBuffer& out, std::string_view text) {
  // Room for the text and its quotes; each escape asks for its own.
  char* p = out.room(text.size() + 2);
  *p++ = '"';
  std::size_t i = 0;
  for (;;) {
    const std::size_t special = next_byte_to_escape(text, i);
    copy_bytes(p, text.data() + i, special - i);
    p += special - i;
    if (special == text.size()) break;
    const auto b = static_cast<unsigned char>(text[special]);
    char scratch[6];
    std::string_view escape;
    if (b == 0xE2) {
      if (!is_line_or_paragraph_separator(text, special)) {
        *p++ = static_cast<char>(b);
        i = special + 1;
        continue;
      }
      escape = static_cast<unsigned char>(text[special + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i = special + 3;
    } else {
      escape = ascii_escape(b, scratch);
      i = special + 1;
    }
    out.commit(p);
    p = out.room(escape.size() + (text.size() - i) + 1);
    std::memcpy(p, escape.data(), escape.size());
    p += escape.size();
  }
  *p++ = '"';
  out.commit(p);
}

std::expected<void, std::string> write_json_value(OutputBuffer& out, Value tree, const JsonSettings& settings) {
  JsonWriter writer(out, settings);
  if (!writer.write(tree, 0)) return std::unexpected(std::move(writer.error));
  return {};
}

}  // namespace quendrile::encode
