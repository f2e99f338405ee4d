/*
 * Turns one Value tree into YAML text by appending to a single string, emptying the tree as it
 * goes. write_document picks literal, block or flow form for the root; the block writers then call
 * each other for nested collections and hand scalars, empty collections and keys to
 * write_flow_value. No position is tracked: where a column matters for folding, it is read back
 * from the end of the output. Keys are written with in_key_ set, which turns off line breaking.
 * Since written collections are released, a tree can be written only once.
 */
#include "encode/yaml_writer.hpp"

#include <charconv>

#include "core/stack_guard.hpp"
#include "encode/key_order.hpp"
#include "encode/plain_safety.hpp"
#include "encode/scalar_writers.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile::encode {
namespace {

// Readers give up on an implicit key longer than 1024 characters; a longer
// key is written in the explicit "? " form instead.
constexpr std::size_t kMaxImplicitKeyBytes = 1024;

// Texts that cannot stand plain inside a flow collection: the flow
// indicators end them, and 1.1 readers (libyaml) refuse ":" followed by "?".
bool breaks_flow_plain(std::string_view text, ResolverMode mode) {
  if (text.find_first_of(",[]{}") != std::string_view::npos) return true;
  return mode != ResolverMode::Yaml12 && text.find(":?") != std::string_view::npos;
}

// Empties a collection once it is written; its members are empty or
// scalars by then, so this frees the tree bottom-up without recursion.
template <class Members>
void release_written(Members& members) {
  // The swap hands the old storage to a temporary that dies at the end of this statement, so the
  // memory goes too, not just the elements.
  Members().swap(members);
}

void append_int(std::string& out, std::int64_t value) {
  // The longest 64-bit value takes 20 characters, a minus sign and 19 digits, so the conversion
  // cannot run out of room and its error code is not looked at.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

}  // namespace

// The writer keeps a reference to the settings, so they must outlive it.
DumpWriter::DumpWriter(const DumpSettings& settings) : settings_(settings) { out_.reserve(1024); }

bool DumpWriter::fits_literal(const Value& value) const {
  const auto text = value.string_text();
  return text && fits_literal_block(*text, separators_for(settings_.mode));
}

// Empty collections count as non-block because block style has no text for them; they fall through
// to write_flow_value, which writes [] or {}.
bool DumpWriter::is_block_collection(const Value& value) const {
  if (settings_.flow_style) return false;
  if (const auto* items = value.as_sequence()) return !items->empty();
  if (const auto* entries = value.as_mapping()) return !entries->empty();
  return false;
}

void DumpWriter::write_literal(std::string_view text, std::uint32_t indent) {
  write_block_header(out_, text, '|');
  write_literal_body(out_, text, indent);
}

void DumpWriter::write_document(Value& root) {
  if (settings_.explicit_start) out_ += "---\n";
  // The literal test comes before the collection tests and ignores flow_style, so a root string
  // that fits is a literal block even in flow output.
  if (fits_literal(root)) {
    write_literal(*root.string_text(), settings_.indent);
  } else if (is_block_collection(root)) {
    if (auto* items = root.as_sequence())
      write_block_sequence(*items, 0);
    else
      write_block_mapping(*root.as_mapping(), 0);
  } else if (auto* tagged = root.as_tagged()) {
    out_ += tagged->tag;
    // Only the tag is written here, with no space after it: write_block_value begins with the
    // space or line feed that must follow.
    write_block_value(*tagged->value, 0);
  } else {
    write_flow_value(root, false);
    out_.push_back('\n');
  }
  if (settings_.explicit_end) out_ += "...\n";
}

// Continuation lines sit one indent step deeper than the line the collection opens on. With an
// indent of 2, a collection opened after "  key: " continues at column 4.
std::uint32_t DumpWriter::flow_continuation_indent() const {
  const std::size_t line_start = out_.rfind('\n') + 1;  // npos + 1 == 0
  std::size_t spaces = 0;
  while (line_start + spaces < out_.size() && out_[line_start + spaces] == ' ') ++spaces;
  return static_cast<std::uint32_t>(spaces) + settings_.indent;
}

void DumpWriter::write_flow_separator(std::uint32_t continuation_indent) {
  out_.push_back(',');
  // The comma is already counted here. With a width of 80, a comma that brings the line to 79
  // bytes is followed by a space, and one that brings it to 80 by a line feed. Items are not
  // measured ahead, so a line may overrun by the last one. Keys never break, since an implicit key
  // must stay on one line.
  if (settings_.width == 0 || in_key_ || current_column(out_) < settings_.width) {
    out_.push_back(' ');
    return;
  }
  out_.push_back('\n');
  out_.append(continuation_indent, ' ');
}

void DumpWriter::write_key(Value& key, bool in_flow) {
  // The old value is restored rather than false because keys nest: when a mapping is itself a key,
  // the rest of it must stay unbroken after its own first key is done.
  const bool outer_in_key = in_key_;
  in_key_ = true;
  write_flow_value(key, in_flow);
  in_key_ = outer_in_key;
}

void DumpWriter::write_flow_value(Value& value, bool in_flow) {
  switch (value.kind()) {
    case ValueKind::Null:
      // NullStyle::Default gives "null" here; only the block writers can leave such a value out.
      out_ += settings_.null_style == NullStyle::Tilde ? "~" : "null";
      return;
    case ValueKind::Bool:
      out_ += *value.as_bool() ? "true" : "false";
      return;
    case ValueKind::Int:
      append_int(out_, *value.as_int());
      return;
    case ValueKind::BigInt:
      out_ += value.as_big_int()->text;
      return;
    case ValueKind::Float:
      append_float(out_, *value.as_float());
      return;
    case ValueKind::String:
    case ValueKind::BorrowedString:
      write_string_scalar(*value.string_text(), in_flow);
      return;
    case ValueKind::Timestamp:
      write_string_scalar(format_timestamp(*value.as_timestamp()), in_flow);
      return;
    case ValueKind::Sequence: {
      Sequence& items = *value.as_sequence();
      if (items.empty()) {
        out_ += "[]";
        return;
      }
      // Measured before the bracket and kept for all items, so later breaks line up even when a
      // nested collection has moved the output to another line. Width 0 never breaks, so the look
      // back is skipped.
      const std::uint32_t continuation = settings_.width != 0 ? flow_continuation_indent() : 0;
      out_.push_back('[');
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) write_flow_separator(continuation);
        with_stack_guard([&] { write_flow_value(items[i], true); });
      }
      out_.push_back(']');
      release_written(items);
      return;
    }
    case ValueKind::Mapping: {
      Mapping& entries = *value.as_mapping();
      if (entries.empty()) {
        out_ += "{}";
        return;
      }
      const std::uint32_t continuation = settings_.width != 0 ? flow_continuation_indent() : 0;
      out_.push_back('{');
      bool first = true;
      // The loop goes through pointers to the entries, so the mapping may be released only after
      // it ends.
      for (ValuePair* entry : mapping_entry_order(entries, settings_.sort_keys)) {
        if (!first) write_flow_separator(continuation);
        first = false;
        with_stack_guard([&] {
          const std::size_t key_start = out_.size();
          write_key(entry->key, true);
          // The length is known only once the key is written, hence the insertion in front of it.
          // It counts bytes, quotes included, which is never less than the character count: 1024
          // bytes stay implicit, 1025 get the "? ".
          if (out_.size() - key_start > kMaxImplicitKeyBytes) out_.insert(key_start, "? ");
          out_ += ": ";
          write_flow_value(entry->value, true);
        });
      }
      out_.push_back('}');
      release_written(entries);
      return;
    }
    case ValueKind::Tagged: {
      Tagged& tagged = *value.as_tagged();
      out_ += tagged.tag;
      out_.push_back(' ');
      with_stack_guard([&] { write_flow_value(*tagged.value, in_flow); });
      return;
    }
  }
}

void DumpWriter::write_string_scalar(std::string_view text, bool in_flow) {
  // An empty plain scalar would read back as null, so empty text is always quoted.
  if (text.empty()) {
    out_ += settings_.prefer_double_quotes ? "\"\"" : "''";
    return;
  }
  if (needs_quotes(text, settings_.mode) || (in_flow && breaks_flow_plain(text, settings_.mode))) {
    write_quoted_string(text);
    return;
  }
  // A plain scalar cannot be folded safely; quote a long one that has a
  // place to fold.
  if (settings_.width != 0 && !in_key_ && current_column(out_) + text.size() > settings_.width &&
      has_interior_single_space(text)) {
    write_quoted_string(text);
    return;
  }
  out_ += text;
}

void DumpWriter::write_quoted_string(std::string_view text) {
  const LineSeparators separators = separators_for(settings_.mode);
  // Single quotes cannot escape anything, so line separators that a 1.1
  // reader would break on force double quotes.
  const bool single = !settings_.prefer_double_quotes && text.find('\'') == std::string_view::npos &&
                      is_printable_single_line(text) &&
                      !(separators == LineSeparators::Escaped && has_unicode_line_separator(text));
  if (settings_.width == 0 || in_key_) {
    if (single)
      write_single_quoted(out_, text);
    else
      write_double_quoted(out_, text, separators);
    return;
  }
  // Continuation lines start under the opening quote, whose column is taken before it is pushed.
  // The minimum of 1 keeps a root scalar's later lines off column 0, where one starting with "---"
  // would read as a document marker.
  const auto column = static_cast<std::uint32_t>(std::max<std::size_t>(current_column(out_), 1));
  const char quote = single ? '\'' : '"';
  out_.push_back(quote);
  // A single-quoted text has no quote to double, so it is its own body.
  const std::string escaped = single ? std::string() : escape_double_quoted(text, separators);
  write_folded(out_, single ? text : std::string_view(escaped), column, settings_.width);
  out_.push_back(quote);
}

// The column is that of the parent key or dash, not of the value; each branch adds its own indent
// and ends the line. The order matters: the last branch takes what the others refuse, including
// empty collections.
void DumpWriter::write_block_value(Value& value, std::uint32_t column) {
  if (value.is_null() && settings_.null_style == NullStyle::Default) {
    out_.push_back('\n');
  } else if (fits_literal(value)) {
    out_.push_back(' ');
    write_literal(*value.string_text(), column + settings_.indent);
  } else if (is_block_collection(value)) {
    out_.push_back('\n');
    // A sequence may share its key's column because the dashes set it apart from the keys. A
    // mapping must go deeper, or its entries would read as siblings of the key.
    if (auto* items = value.as_sequence())
      write_block_sequence(*items, settings_.indentless_sequences ? column : column + settings_.indent);
    else
      write_block_mapping(*value.as_mapping(), column + settings_.indent);
  } else if (auto* tagged = value.as_tagged()) {
    out_.push_back(' ');
    out_ += tagged->tag;
    Value& inner = *tagged->value;
    // indentless_sequences applies to untagged sequences only.
    if (inner.as_sequence() != nullptr && is_block_collection(inner)) {
      out_.push_back('\n');
      write_block_sequence(*inner.as_sequence(), column + settings_.indent);
    } else {
      // The column is unchanged, so the value is laid out as if the tag were not there: "key:",
      // then " !t", then " 5" and the line feed.
      write_block_value(inner, column);
    }
  } else {
    out_.push_back(' ');
    write_flow_value(value, false);
    out_.push_back('\n');
  }
}

void DumpWriter::write_block_mapping(Mapping& entries, std::uint32_t column) {
  bool not_first = false;
  for (ValuePair* entry : mapping_entry_order(entries, settings_.sort_keys)) {
    out_.append(column, ' ');
    write_block_entry(*entry, column, not_first);
    not_first = true;
  }
  release_written(entries);
}

// The caller writes the indentation before the entry, which lets a sequence item put its first
// entry right after the dash.
void DumpWriter::write_block_entry(ValuePair& entry, std::uint32_t column, bool not_first) {
  with_stack_guard([&] {
    const std::size_t key_start = out_.size();
    const bool tagged_later_key = not_first && entry.key.as_tagged() != nullptr;
    if (tagged_later_key) out_ += "? ";
    write_key(entry.key, false);
    bool explicit_key = tagged_later_key;
    // Skipped when the key already has its "? ", which would otherwise be written twice.
    if (!explicit_key && out_.size() - key_start > kMaxImplicitKeyBytes) {
      out_.insert(key_start, "? ");
      explicit_key = true;
    }
    if (explicit_key) {
      // An explicit key ends its line, and the colon starts the next one in the same column as the
      // question mark.
      out_.push_back('\n');
      out_.append(column, ' ');
    }
    out_.push_back(':');
    write_block_value(entry.value, column);
  });
}

void DumpWriter::write_block_sequence(Sequence& items, std::uint32_t column) {
  for (Value& item : items) {
    out_.append(column, ' ');
    out_.push_back('-');
    with_stack_guard([&] { write_block_sequence_item(item, column); });
  }
  release_written(items);
}

void DumpWriter::write_block_sequence_item(Value& item, std::uint32_t column) {
  // Two is the width of "- ", whatever the indent setting, so the later keys of a mapping line up
  // under the first: "- a: 1" at column 0 is followed by "b" at column 2.
  const std::uint32_t inner = column + 2;
  if (item.is_null() && settings_.null_style == NullStyle::Default) {
    out_.push_back('\n');
  } else if (fits_literal(item)) {
    out_.push_back(' ');
    write_literal(*item.string_text(), inner);
  } else if (is_block_collection(item)) {
    if (auto* items = item.as_sequence()) {
      out_.push_back('\n');
      write_block_sequence(*items, inner);
      return;
    }
    out_.push_back(' ');
    bool not_first = false;
    Mapping& entries = *item.as_mapping();
    for (ValuePair* entry : mapping_entry_order(entries, settings_.sort_keys)) {
      if (not_first) out_.append(inner, ' ');
      write_block_entry(*entry, inner, not_first);
      not_first = true;
    }
    release_written(entries);
  } else if (auto* tagged = item.as_tagged()) {
    out_.push_back(' ');
    out_ += tagged->tag;
    Value& value = *tagged->value;
    if (value.as_sequence() != nullptr && is_block_collection(value)) {
      out_.push_back('\n');
      write_block_sequence(*value.as_sequence(), inner);
    } else {
      // Passes the dash's column rather than the inner one, because write_block_value adds the
      // indent step itself.
      write_block_value(value, column);
    }
  } else {
    out_.push_back(' ');
    write_flow_value(item, false);
    out_.push_back('\n');
  }
}

// Takes the tree by value because writing empties it; a caller that moves its tree in avoids a
// copy.
std::string dump_yaml(Value root, const DumpSettings& settings) {
  DumpWriter writer(settings);
  writer.write_document(root);
  return writer.take_output();
}

}  // namespace quendrile::encode
