#pragma once

// The scanner's internal state and the fetchers that drive it. Only the
// scanner's own files include this; callers use scanner.hpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/reader.hpp"
#include "scanner/scanner.hpp"
#include "scanner/token.hpp"

namespace quendrile::scan {

// What a fetcher returns. A failure's record waits in the scanner
// (Scanner::take_error), so the hot path passes one bool in a register.
struct [[nodiscard]] Step {
  bool ok = true;
  explicit operator bool() const { return ok; }
};

enum class SimpleKeyState : std::uint8_t { Possible, PossibleAfterTab, None };

// A node that may turn out to be an implicit key once a ":" follows it on the
// same line (aliases, properties and flow collections; scalars look ahead
// for the ":" themselves).
struct SimpleKey {
  std::uint32_t token_index = 0;  // where Key (and MappingStart) get inserted
  std::uint32_t column = 0;
  std::uint32_t line = 0;
  SimpleKeyState state = SimpleKeyState::None;
};

// A property at its mapping's indentation right after a value cannot belong
// to that value; it is sound only as the start of the next implicit key
// («a:\n&x b: 1»), which only a ":" later on its line shows. Only that ":"
// clears it; it is refused when its key is dropped at a line break or by a
// block scalar, and at the latest at the end of the stream.
struct KeylessProperty {
  Span at;
  std::uint32_t token_index = 0;  // where its simple key was saved
  bool pending = false;
};

// One open flow collection. The explicit-key and value flags of the
// enclosing entry are kept here so that closing the collection gives them
// back: "[? [a]\n: b]" must still know its entry began with "?", and
// "{a: [b] : c}" that its entry had its ":" already.
struct FlowLevel {
  bool mapping = false;
  bool outer_explicit_key = false;
  bool outer_has_value = false;
};

// Every line of a flow collection inside a block collection is indented
// more than the block context, whatever its first token; only a closing
// bracket or brace may stand at the block context's own indentation.
constexpr bool flow_line_indented(std::int64_t column, unsigned char first, std::int64_t block_indent) {
  return column > block_indent || (column == block_indent && (first == ']' || first == '}'));
}

// Where a token's text lives: a slice of the input or of the owned texts.
struct TextRef {
  bool owned = false;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

class Scanner {
 public:
  Scanner(std::string_view text, const ScanOptions& options);

  Step fetch_next_token();
  bool ended() const { return ended_; }
  TokenList take_list() { return std::move(out_); }
  ScanError take_error() { return std::move(error_); }

  // Reading the list while it is scanned (TokenStream). The tokens before
  // this count are final: only a pending simple key can still get tokens
  // inserted, at its own index.
  std::size_t settled_tokens() const {
    return simple_key_.state == SimpleKeyState::None ? out_.tokens.size() : simple_key_.token_index;
  }
  const TokenList& list() const { return out_; }
  // Forgets the first `count` tokens (settled ones) and the owned texts no
  // later token refers to, so the list stays a window of the text.
  void drop_tokens(std::size_t count);
  // Forgets the first `count` comments.
  void drop_comments(std::size_t count);
  // Where scanning has reached: every comment before it is in the list.
  Span position() const { return reader_.span(); }

 private:
  // Stream, white space, directives, document markers, dispatch.
  Step fetch_stream_start();
  Step skip_white_space();
  void skip_comment();
  bool at_document_prefix_bom() const;
  void close_finished_sequence();
  Step fetch_stream_end();
  Step dispatch_block(unsigned char c);
  Step dispatch_flow(unsigned char c);
  Step check_flow_token(unsigned char c, bool& adjacent_value);
  Step fetch_directive();
  void fetch_document_start();
  Step fetch_document_end();

  // Indentation, simple keys, entries, keys and values.
  Step roll_indent(std::uint32_t column, bool sequence, Span span);
  void unroll_indent(std::int64_t column) {
    if (indent_ > column && !in_flow()) close_block_levels(column);
  }
  [[gnu::noinline]] void close_block_levels(std::int64_t column);
  void pop_indent();
  void save_simple_key(Span at);
  Step drop_simple_key();
  Step fetch_value();
  Step fetch_key();
  Step fetch_block_entry(bool after_entry);
  Step fetch_scalar_key(Span start, bool tab_before, TextRef text, ScalarStyle style,
                        std::uint32_t end_offset);

  // Flow collections.
  Step fetch_flow_collection_start(bool mapping);
  Step fetch_flow_collection_end(bool mapping);
  Step fetch_flow_entry();
  bool in_flow_sequence() const { return !flow_levels_.empty() && !flow_levels_.back().mapping; }

  // Anchors, aliases, tags.
  void note_property_indent(Span at);
  Step fail_keyless_property();
  Step fetch_alias();
  Step fetch_anchor();
  Step fetch_tag();
  std::uint32_t scan_name_end() const;
  Step refuse_byte_order_mark(Span at, std::uint32_t begin, std::uint32_t end, std::string_view what);

  // Scalars.
  Step fetch_plain_scalar();
  Step fetch_single_quoted_scalar();
  Step fetch_double_quoted_scalar();
  Step fold_quoted_line_breaks();
  Step check_quoted_document_marker(Span start);
  Step append_escape(Span start);
  Step scan_unicode_escape(int digits, Span start, char32_t& code_point);
  Step finish_quoted_scalar(TextRef text, ScalarStyle style, Span start, bool key_allowed,
                            bool tab_before);
  Step fetch_block_scalar(bool literal);

  // Token queue.
  [[gnu::noinline]] void grow_token_list();
  Token& append_token(TokenKind kind, Span span, std::uint32_t end_offset) {
    if (out_.tokens.size() == growth_check_) [[unlikely]]
      grow_token_list();
    Token& t = out_.tokens.emplace_back();
    // The list is written once, front to back, into memory that is rarely
    // cached: ask for the lines a few tokens ahead before they are stored to.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(&t) + 16 * sizeof(Token)), 1);
    t.span = span;
    t.end_offset = end_offset;
    t.kind = kind;
    return t;
  }
  void push(TokenKind kind, Span span, bool flag = false) { append_token(kind, span, span.offset).flag = flag; }
  void push_text(TokenKind kind, Span span, TextRef text, std::uint32_t end_offset,
                 ScalarStyle style = ScalarStyle::Plain) {
    Token& t = append_token(kind, span, end_offset);
    t.style = style;
    t.text_owned = text.owned;
    t.text_offset = text.offset;
    t.text_size = text.size;
  }
  void insert(std::uint32_t index, TokenKind kind, Span span, bool flag);
  TextRef input_slice(std::uint32_t begin, std::uint32_t end) const {
    return {false, begin, end - begin};
  }
  // Records the first error; scanning stops with it.
  Step fail(std::string message, Span at);
  Step fail_tab(Span at);  // the tab-indentation error
  Step fail_shallow_flow_line(Span at);  // a flow line that breaks flow_line_indented
  Step take_flow_value_indicator(Span at);
  Step fail_reserved_indicator(unsigned char c);

  bool in_flow() const { return flow_level_ > 0; }
  std::string& owned() { return out_.owned_text; }

  TokenList out_;
  // The list's size at which grow_token_list looks again; never above its
  // capacity.
  std::size_t growth_check_ = 0;
  ScanError error_;
  Reader reader_;
  std::vector<std::int64_t> indents_;
  std::vector<bool> indent_is_sequence_;
  std::vector<FlowLevel> flow_levels_;
  SimpleKey simple_key_;
  KeylessProperty keyless_property_;
  std::int64_t indent_ = -1;
  std::uint32_t flow_level_ = 0;
  std::uint32_t flow_entry_line_ = 0;
  std::uint32_t flow_start_line_ = 0;
  std::int64_t flow_start_indent_ = -1;
  std::int64_t key_value_line_ = -1;
  std::int64_t property_line_ = -1;
  bool in_sequence_ = false;
  bool flow_entry_has_content_ = false;
  bool flow_entry_complete_ = false;
  bool flow_explicit_key_ = false;
  bool flow_entry_has_value_ = false;  // the entry's ":" has been read
  bool adjacent_value_allowed_ = false;
  bool document_start_on_line_ = false;
  bool directives_allowed_ = true;
  bool after_block_value_ = false;
  bool after_block_entry_ = false;
  bool block_closed_ = false;
  bool tab_in_whitespace_ = false;
  // A folded plain scalar consumed the leading blanks of the line it stopped
  // on and a tab was among them: the next step starts as if it had skipped it.
  bool tab_carried_from_fold_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool simple_key_allowed_ = true;
  bool keep_comments_ = false;
  bool windowed_ = false;  // ScanOptions::window_tokens
};

}  // namespace quendrile::scan
