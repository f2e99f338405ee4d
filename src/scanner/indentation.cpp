// Block structure: opening and closing block collections by indentation,
// implicit keys, and the "-", "?" and ":" indicators.

#include "scanner/scanner_state.hpp"

namespace quendrile::scan {

// Opens a block collection when the column is deeper than the current level. At the same column or
// a shallower one nothing is pushed and the open collection goes on; closing levels is left to
// close_block_levels.
Step Scanner::roll_indent(std::uint32_t column, bool sequence, Span span) {
  if (in_flow()) return {};
  if (document_start_on_line_) {
    return fail("a block collection cannot start on the same line as ---", span);
  }
  // The stream level is -1, so a collection at column 0 still opens. The comparison must stay
  // signed.
  if (std::int64_t{column} > indent_) {
    // Both stacks grow and shrink together; pop_indent takes one item from each.
    indents_.push_back(indent_);
    indent_is_sequence_.push_back(in_sequence_);
    indent_ = column;
    in_sequence_ = sequence;
    push(sequence ? TokenKind::SequenceStart : TokenKind::MappingStart, span, false);
  }
  return {};
}

void Scanner::pop_indent() {
  if (indents_.empty()) {
    indent_ = -1;
    in_sequence_ = false;
    return;
  }
  indent_ = indents_.back();
  indents_.pop_back();
  in_sequence_ = indent_is_sequence_.back();
  indent_is_sequence_.pop_back();
}

// Pushes one BlockEnd for each level deeper than the column; a level at the column itself stays
// open. With levels 0, 2 and 4 open, column 2 closes only 4, and -1 closes them all.
void Scanner::close_block_levels(std::int64_t column) {
  while (indent_ > column) {
    push(TokenKind::BlockEnd, reader_.span());
    pop_indent();
    block_closed_ = true;
  }
}

// A property waiting to be the start of a key fails when its key is dropped.
Step Scanner::drop_simple_key() {
  simple_key_.state = SimpleKeyState::None;
  if (keyless_property_.pending) [[unlikely]] return fail_keyless_property();
  return {};
}

// Remembers where a key would start, in case a ":" follows. It must run before the token is
// pushed, since the index is that of the next token. An earlier candidate wins, so in "&a [b]: c"
// the key starts at the anchor.
void Scanner::save_simple_key(Span at) {
  if (in_flow() || !simple_key_allowed_ || simple_key_.state != SimpleKeyState::None) return;
  // A tab is no error yet: fetch_value refuses it only if a ":" makes this a key.
  simple_key_.state = tab_in_whitespace_ ? SimpleKeyState::PossibleAfterTab : SimpleKeyState::Possible;
  simple_key_.token_index = static_cast<std::uint32_t>(out_.tokens.size());
  simple_key_.column = at.column;
  simple_key_.line = at.line;
}

// Handles a ":" whose key, if any, is already in the token list. A candidate on the same line gets
// its Key token inserted in front of it; otherwise the ":" stands at its own column, as after "?"
// or with an empty key.
Step Scanner::fetch_value() {
  Span at = reader_.span();
  if (auto step = take_flow_value_indicator(at); !step) return step;
  if (!in_flow()) {
    SimpleKey key = simple_key_;
    simple_key_.state = SimpleKeyState::None;
    if (key.state != SimpleKeyState::None && key.line == at.line) {
      if (key.state == SimpleKeyState::PossibleAfterTab) return fail_tab(at);
      if (keyless_property_.pending) {
        // The waiting property is accepted only if it is the very token that starts this key.
        if (keyless_property_.token_index != key.token_index) return fail_keyless_property();
        keyless_property_.pending = false;
      }
      Span inserted{at.file_id, at.line, key.column, at.offset};
      std::uint32_t index = key.token_index;
      // This mirrors roll_indent, but inserts rather than pushes, as the key's tokens are already
      // out. If "[" is token 5 and opens a new level, MappingStart goes to 5, Key to 6 and "["
      // moves to 7.
      if (std::int64_t{key.column} > indent_) {
        indents_.push_back(indent_);
        indent_is_sequence_.push_back(in_sequence_);
        indent_ = key.column;
        in_sequence_ = false;
        insert(index++, TokenKind::MappingStart, inserted, false);
      }
      insert(index, TokenKind::Key, inserted, false);
      // The key's line is a key line like that of a scalar key: no block
      // sequence may start on it ("[a]: - b").
      key_value_line_ = at.line;
    } else if (auto step = roll_indent(at.column, false, at); !step) {
      return step;
    }
  }
  reader_.skip_ascii();
  if (reader_.byte() == ' ') reader_.skip_ascii();
  flow_entry_complete_ = false;
  flow_explicit_key_ = false;
  simple_key_allowed_ = true;
  if (!in_flow()) after_block_value_ = true;
  push(TokenKind::Value, at);
  return {};
}

// The scalar has been scanned but not pushed, and the cursor is on its ":". The tokens can
// therefore be pushed in their final order, with no insertion.
Step Scanner::fetch_scalar_key(Span start, bool tab_before, TextRef text, ScalarStyle style,
                               std::uint32_t end_offset) {
  if (!in_flow()) {
    if (tab_before) return fail_tab(start);
    if (auto step = roll_indent(start.column, false, start); !step) return step;
  }
  Span colon = reader_.span();
  if (auto step = take_flow_value_indicator(colon); !step) return step;
  push(TokenKind::Key, start, false);
  push_text(TokenKind::Scalar, start, text, end_offset, style);
  if (!in_flow()) {
    after_block_value_ = true;
    key_value_line_ = reader_.line;
  }
  reader_.skip_ascii();
  if (reader_.byte() == ' ') reader_.skip_ascii();
  push(TokenKind::Value, colon);
  flow_entry_complete_ = false;
  return {};
}

// A flow entry has one ":" at most: «{a: 1 : 2}» lacks a "," (in block
// context the indentation rules decide).
Step Scanner::take_flow_value_indicator(Span at) {
  // The flag is cleared by "," and by an opening bracket, and the closing bracket restores the
  // outer entry's value.
  if (!in_flow()) return {};
  if (flow_entry_has_value_) return fail("missing ',' between flow collection entries", at);
  flow_entry_has_value_ = true;
  return {};
}

Step Scanner::fetch_key() {
  Span at = reader_.span();
  if (!in_flow()) {
    if (tab_in_whitespace_) return fail_tab(at);
    if (auto step = roll_indent(at.column, false, at); !step) return step;
  }
  reader_.skip_ascii();
  if (!in_flow() && reader_.byte() == '\t') return fail_tab(reader_.span());
  if (reader_.byte() == ' ') reader_.skip_ascii();
  flow_entry_complete_ = false;
  // Until the ":" or "," clears this, fetch_plain_scalar pushes a scalar before ":" as plain
  // content rather than making a second key of it.
  if (in_flow()) flow_explicit_key_ = true;
  simple_key_allowed_ = true;
  push(TokenKind::Key, at, true);
  return {};
}

Step Scanner::fetch_block_entry(bool after_entry) {
  Span at = reader_.span();
  if (tab_in_whitespace_) return fail_tab(at);
  // This refuses "a: - b". With "- b" on the next line at the key's column, roll_indent opens
  // nothing, so the SequenceEntry comes without a SequenceStart.
  if (std::int64_t{at.line} == key_value_line_) {
    return fail("a block sequence cannot start on the same line as its mapping key", at);
  }
  if (std::int64_t{at.line} == property_line_) {
    return fail("a block sequence entry cannot follow an anchor or tag on the same line", at);
  }
  // After "-   - a", an entry at column 2 closes the level at 4 but is still deeper than the
  // sequence at 0, so it matches neither. A "-" right after another one is exempt, since it opens
  // a nested sequence.
  if (std::int64_t{at.column} > indent_ && in_sequence_ && !after_entry && block_closed_) {
    return fail("a sequence entry is indented past its sequence", at);
  }
  if (auto step = roll_indent(at.column, true, at); !step) return step;
  reader_.skip_ascii();
  if (reader_.byte() == ' ') reader_.skip_ascii();
  after_block_entry_ = true;
  simple_key_allowed_ = true;
  push(TokenKind::SequenceEntry, at);
  return {};
}

}  // namespace quendrile::scan
