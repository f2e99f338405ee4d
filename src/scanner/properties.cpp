// Node properties and aliases: "&anchor", "*alias" and tags. Their texts are
// always slices of the input; handles are resolved later, by the decoder.

#include "core/code_points.hpp"
#include "scanner/scanner_state.hpp"

namespace quendrile::scan {

namespace {

bool ends_name(unsigned char b) { return is_blank_break_or_end(b) || is_flow_indicator(b); }

}  // namespace

// Called before the property saves its simple key: the refusal waits until
// that key is taken by a ":" (fetch_value) or dropped (drop_simple_key).
void Scanner::note_property_indent(Span at) {
  if (!in_flow() && after_block_value_ && std::int64_t{at.column} <= indent_ && !keyless_property_.pending) {
    keyless_property_ = {at, static_cast<std::uint32_t>(out_.tokens.size()), true};
  }
}

Step Scanner::fail_keyless_property() {
  return fail("a node property must be indented past its mapping key", keyless_property_.at);
}

// Where the anchor or alias name at the cursor ends.
std::uint32_t Scanner::scan_name_end() const {
  std::uint32_t end = reader_.pos;
  while (!ends_name(reader_.byte_at(end))) ++end;
  return end;
}

// YAML 1.2 leaves the byte order mark out of the characters of anchor and
// alias names (ns-anchor-char excludes it), though the name scan takes it:
// refused where the mark stands. `at` is the position of the "&" or "*".
Step Scanner::refuse_byte_order_mark(Span at, std::uint32_t begin, std::uint32_t end, std::string_view what) {
  const std::string_view name(reinterpret_cast<const char*>(reader_.input) + begin, end - begin);
  const std::size_t mark = name.find("\xEF\xBB\xBF");
  if (mark == std::string_view::npos) return {};
  Span span = at;
  span.column += 1 + count_code_points(name.substr(0, mark));
  span.offset = begin + static_cast<std::uint32_t>(mark);
  return fail("disallowed character " + code_point_text(0xFEFF) + " (byte order mark) in " + std::string(what), span);
}

Step Scanner::fetch_alias() {
  Span at = reader_.span();
  save_simple_key(at);
  reader_.skip_ascii();
  std::uint32_t begin = reader_.pos;
  reader_.skip_to(scan_name_end());
  if (reader_.pos == begin) return fail("expected alias name", at);
  if (Step refused = refuse_byte_order_mark(at, begin, reader_.pos, "an alias name"); !refused) return refused;
  simple_key_allowed_ = false;
  if (in_flow()) {
    flow_entry_complete_ = true;
    flow_entry_line_ = at.line;
  }
  push_text(TokenKind::Alias, at, input_slice(begin, reader_.pos), at.offset);
  return {};
}

Step Scanner::fetch_anchor() {
  Span at = reader_.span();
  note_property_indent(at);
  save_simple_key(at);
  reader_.skip_ascii();
  std::uint32_t begin = reader_.pos;
  reader_.skip_to(scan_name_end());
  if (reader_.pos == begin) return fail("expected anchor name", at);
  if (Step refused = refuse_byte_order_mark(at, begin, reader_.pos, "an anchor name"); !refused) return refused;
  simple_key_allowed_ = false;
  if (!in_flow()) property_line_ = at.line;
  push_text(TokenKind::Anchor, at, input_slice(begin, reader_.pos), at.offset);
  return {};
}

Step Scanner::fetch_tag() {
  Span at = reader_.span();
  note_property_indent(at);
  save_simple_key(at);
  if (!in_flow()) property_line_ = at.line;
  reader_.skip_ascii();
  if (reader_.byte() == '<') {
    reader_.skip_ascii();
    std::uint32_t begin = reader_.pos;
    reader_.skip_until_any<'>', ' ', '\t', '\n', '\r'>();
    if (reader_.byte() != '>') return fail("unterminated verbatim tag: expected '>'", at);
    if (reader_.pos == begin) return fail("a verbatim tag must not be empty", at);
    reader_.skip_ascii();
  } else {
    if (reader_.byte() == '!') reader_.skip_ascii();
    // "[" and "{" belong to the run ("!a{b}"); ",", "]" and "}" end it.
    reader_.skip_until_any<' ', '\t', '\n', '\r', ',', ']', '}'>();
  }
  simple_key_allowed_ = false;
  push_text(TokenKind::Tag, at, input_slice(at.offset, reader_.pos), at.offset);
  return {};
}

}  // namespace quendrile::scan
