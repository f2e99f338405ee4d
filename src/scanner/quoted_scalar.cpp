// Single- and double-quoted scalars: folding, the "''" quote, escapes, and
// the look-ahead that makes a quoted scalar an implicit key. A scalar without
// fold or escape stays a slice of the input.

#include <string>

#include "scanner/scanner_state.hpp"
#include "scanner/text_util.hpp"

namespace quendrile::scan {

namespace {

// The owned text of one quoted scalar, started lazily at its first fold,
// escape or "''".
class QuotedText {
 public:
  QuotedText(std::string& owned, const unsigned char* input) : owned_(owned), input_(input) {}

  bool started() const { return started_; }
  std::string& text() { return owned_; }

  // Appends input[begin, end); moves the cut point past the run's last
  // character that is not a blank, if it has one.
  void append_run(std::uint32_t begin, std::uint32_t end) {
    // The start comes first even for an empty run: it fixes offset_ before a caller pushes a quote
    // or an escape straight into the shared string.
    start();
    owned_.append(reinterpret_cast<const char*>(input_) + begin, end - begin);
    std::uint32_t last = end;
    while (last > begin && is_blank(input_[last - 1])) --last;
    // With 10 bytes owned, a run of "ab" and two spaces grows the string to 14 and sets the cut
    // point to 12. A run of blanks alone leaves it alone, so a fold also drops those blanks but
    // nothing before them.
    if (last > begin) cut_ = owned_.size() - (end - last);
  }
  // Text produced by an escape is never removed by a fold.
  void mark_cut() { cut_ = owned_.size(); }
  // Literal blanks before an unescaped line break are dropped.
  void cut_trailing_blanks() { owned_.resize(cut_); }

  TextRef ref() const {
    // An offset and a length stay valid when the shared string reallocates; a pointer into it
    // would not.
    return {true, offset_, static_cast<std::uint32_t>(owned_.size() - offset_)};
  }

 private:
  void start() {
    if (started_) return;
    started_ = true;
    offset_ = static_cast<std::uint32_t>(owned_.size());
    // The cut point starts at the scalar's own beginning, so a first run of blanks before a line
    // break cannot cut into text owned earlier.
    cut_ = owned_.size();
  }

  std::string& owned_;
  const unsigned char* input_;
  bool started_ = false;
  std::uint32_t offset_ = 0;
  std::size_t cut_ = 0;
};

int hex_digit_value(unsigned char b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// The character a one-letter escape stands for, or -1.
int simple_escape(unsigned char b) {
  switch (b) {
    // Zero is a real result here, which is why failure is -1 and the caller tests for c >= 0.
    case '0': return 0x00;
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 't':
    case '\t': return 0x09;
    case 'n': return 0x0A;
    case 'v': return 0x0B;
    case 'f': return 0x0C;
    case 'r': return 0x0D;
    case 'e': return 0x1B;
    case ' ': return 0x20;
    case '"': return 0x22;
    case '/': return 0x2F;
    case '\\': return 0x5C;
    case 'N': return 0x85;
    case '_': return 0xA0;
    case 'L': return 0x2028;
    case 'P': return 0x2029;
    default: return -1;
  }
}

}  // namespace

Step Scanner::check_quoted_document_marker(Span start) {
  // The marker test needs column 0, so it runs after each line break inside a scalar, once the
  // cursor stands on the next content. At document level indent_ is -1 and the indentation check
  // lets such a line through.
  if (reader_.at_document_marker()) {
    return fail("a document marker cannot appear inside a quoted scalar", start);
  }
  return {};
}

// The fold at an unescaped line break: empty lines become line feeds, a
// single break one space.
Step Scanner::fold_quoted_line_breaks() {
  reader_.consume_line_break();
  // Only spaces are skipped, so that the column compared with indent_ below does not count tabs.
  reader_.skip_spaces();
  std::uint32_t empty_lines = 0;
  for (;;) {
    unsigned char b = reader_.byte();
    unsigned char after = reader_.peek_after_blanks();
    // Spaces are already behind the cursor, so an empty line shows either its break or a tab
    // followed by nothing but blanks.
    bool empty = is_break(b) || (b == '\t' && (is_break(after) || after == 0));
    if (!empty) break;
    reader_.skip_blanks();
    ++empty_lines;
    // Reaching the end is no error here: the caller's loop then reads the zero byte and reports
    // the scalar as unterminated at its opening quote.
    if (reader_.at_end()) return {};
    reader_.consume_line_break();
    reader_.skip_spaces();
  }
  if (reader_.at_end()) return {};
  if (!in_flow() && std::int64_t{reader_.column} <= indent_) {
    return fail(
        "a multi-line quoted scalar must be indented past its block context", reader_.span());
  }
  reader_.skip_blanks();
  // The first break is not counted. "a", two empty lines and "b" give two line feeds; with no
  // empty line between them they give "a b".
  if (empty_lines == 0) {
    owned().push_back(' ');
  } else {
    owned().append(empty_lines, '\n');
  }
  return {};
}

Step Scanner::fetch_single_quoted_scalar() {
  const bool key_allowed = simple_key_allowed_;
  const bool tab_before = tab_in_whitespace_;
  const Span start = reader_.span();
  reader_.skip_ascii();
  const std::uint32_t begin = reader_.pos;
  QuotedText text(owned(), reader_.input);
  // Input from run up to the cursor is not yet copied; each fold or quote pair copies it and moves
  // run past itself.
  std::uint32_t run = begin;
  for (;;) {
    reader_.skip_until_any<'\'', '\n', '\r'>();
    unsigned char b = reader_.byte();
    if (b == 0) return fail("unterminated single-quoted scalar", start);
    if (is_break(b)) {
      text.append_run(run, reader_.pos);
      // The cut must precede the fold, which appends its space or line feeds to the same string.
      text.cut_trailing_blanks();
      if (auto step = fold_quoted_line_breaks(); !step) return step;
      if (auto step = check_quoted_document_marker(start); !step) return step;
      // After a fold the cursor is at the end or on a character that is neither blank nor break.
      // The next run or mark_cut therefore moves the cut point past the folded text before another
      // cut can happen.
      run = reader_.pos;
      continue;
    }
    // A doubled quote has to be recognised before a closing one: 'it''s' becomes the run "it", a
    // quote, then the run "s".
    if (reader_.next_byte() == '\'') {
      text.append_run(run, reader_.pos);
      text.text().push_back('\'');
      // Without this, a line break right after the pair would cut back to the last non-blank of
      // the run before it and lose the quote.
      text.mark_cut();
      reader_.skip_ascii(2);
      run = reader_.pos;
      continue;
    }
    TextRef ref = input_slice(begin, reader_.pos);
    // Once started, the text lacks only the last run. Blanks before the closing quote stay, since
    // no cut follows.
    if (text.started()) {
      text.append_run(run, reader_.pos);
      ref = text.ref();
    }
    reader_.skip_ascii();
    return finish_quoted_scalar(ref, ScalarStyle::SingleQuoted, start, key_allowed, tab_before);
  }
}

Step Scanner::fetch_double_quoted_scalar() {
  const bool key_allowed = simple_key_allowed_;
  const bool tab_before = tab_in_whitespace_;
  const Span start = reader_.span();
  reader_.skip_ascii();
  const std::uint32_t begin = reader_.pos;
  QuotedText text(owned(), reader_.input);
  std::uint32_t run = begin;
  for (;;) {
    reader_.skip_until_any<'"', '\\', '\n', '\r'>();
    unsigned char b = reader_.byte();
    if (b == 0) return fail("unterminated double-quoted scalar", start);
    if (is_break(b)) {
      text.append_run(run, reader_.pos);
      text.cut_trailing_blanks();
      if (auto step = fold_quoted_line_breaks(); !step) return step;
      if (auto step = check_quoted_document_marker(start); !step) return step;
      run = reader_.pos;
      continue;
    }
    if (b == '\\') {
      // Blanks before an escape are content, so the run is copied without a cut. The call also
      // starts the text before append_escape writes to owned() directly.
      text.append_run(run, reader_.pos);
      reader_.skip_ascii();
      if (reader_.at_end()) return fail("unterminated escape sequence", start);
      if (auto step = append_escape(start); !step) return step;
      text.mark_cut();
      run = reader_.pos;
      continue;
    }
    TextRef ref = input_slice(begin, reader_.pos);
    if (text.started()) {
      text.append_run(run, reader_.pos);
      ref = text.ref();
    }
    reader_.skip_ascii();
    return finish_quoted_scalar(ref, ScalarStyle::DoubleQuoted, start, key_allowed, tab_before);
  }
}

// The escape whose character is at the cursor (the backslash is behind it).
Step Scanner::append_escape(Span start) {
  unsigned char b = reader_.byte();
  if (int c = simple_escape(b); c >= 0) {
    reader_.skip_ascii();
    append_utf8(owned(), static_cast<char32_t>(c));
    return {};
  }
  if (b == 'x' || b == 'u' || b == 'U') {
    reader_.skip_ascii();
    char32_t code_point = 0;
    // On success the cursor is behind the last digit, where the caller starts its next run.
    if (auto step = scan_unicode_escape(b == 'x' ? 2 : b == 'u' ? 4 : 8, start, code_point); !step) {
      return step;
    }
    append_utf8(owned(), code_point);
    return {};
  }
  if (is_break(b)) {
    // An escaped line break joins the lines without a space.
    reader_.consume_line_break();
    reader_.skip_spaces();
    while (is_break(reader_.byte())) {
      owned().push_back('\n');
      reader_.consume_line_break();
      reader_.skip_spaces();
    }
    // The joined line may begin at column 0, and this path does not go through the fold, so the
    // marker check is repeated here.
    return check_quoted_document_marker(start);
  }
  std::string message = "unknown escape character: '\\";
  append_utf8(message, reader_.char_at(reader_.pos));
  message += "'";
  return fail(std::move(message), reader_.span());
}

Step Scanner::scan_unicode_escape(int digits, Span start, char32_t& code_point) {
  std::uint32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    if (reader_.at_end()) return fail("incomplete unicode escape", start);
    int digit = hex_digit_value(reader_.byte());
    if (digit < 0) {
      std::string message = "invalid hex digit in unicode escape: '";
      append_utf8(message, reader_.char_at(reader_.pos));
      message += "'";
      return fail(std::move(message), reader_.span());
    }
    // Eight digits fill the 32 bits exactly, so the value cannot overflow before the range check.
    // For \x41 it goes 4, then 4 * 16 + 1 = 65.
    value = value * 16 + static_cast<std::uint32_t>(digit);
    reader_.skip_ascii();
  }
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return fail("invalid unicode code point: " + code_point_text(value), start);
  }
  code_point = value;
  return {};
}

Step Scanner::finish_quoted_scalar(TextRef text, ScalarStyle style, Span start, bool key_allowed,
                                   bool tab_before) {
  simple_key_allowed_ = false;
  const bool flow = in_flow();
  // A copy of the cursor lets the look-ahead skip blanks and be undone, and its position is the
  // token's end in either case.
  const Reader after_quote = reader_;
  if (key_allowed && !(flow && flow_explicit_key_)) {
    // Separation within a line is spaces or tabs: «"a"\t: b» is a pair.
    reader_.skip_blanks();
    unsigned char next = reader_.next_byte();
    // In flow context {"a":} is a key here as well. In {"a":1} the ":" fails this test and is
    // taken later through adjacent_value_allowed_.
    if (reader_.byte() == ':' && (is_blank_break_or_end(next) || (flow && is_flow_indicator(next)))) {
      if (after_quote.line != start.line) {
        if (!flow) {
          return fail("an implicit mapping key cannot span multiple lines", start);
        }
        // Like a plain key: a pair inside "[...]" keeps its key on one line.
        if (in_flow_sequence()) {
          return fail("the implicit key of a flow sequence pair must be on one line", start);
        }
      }
      return fetch_scalar_key(start, tab_before, text, style, after_quote.pos);
    }
    reader_ = after_quote;
  }
  if (!flow) {
    unsigned char after = reader_.peek_after_blanks();
    // A "#" directly after the quote passes here, but skip_white_space does not take it as a
    // comment and dispatch_block refuses it.
    if (!(after == 0 || is_break(after) || after == '#' || after == ':')) {
      return fail("unexpected content after quoted scalar", reader_.span());
    }
  }
  push_text(TokenKind::Scalar, start, text, after_quote.pos, style);
  if (flow) {
    // check_flow_token reads these three for the next token: new content now needs a "," first, a
    // ":" may touch its value, and in a flow sequence a ":" on a line other than the scalar's
    // first is an error.
    flow_entry_complete_ = true;
    adjacent_value_allowed_ = true;
    flow_entry_line_ = start.line;
  }
  return {};
}

}  // namespace quendrile::scan
