// The scanner's step: white space and comments, line-level bookkeeping, the
// end of the stream, directives, document markers and the dispatch to the
// fetchers of the other files.

#include "scanner/scanner.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "scanner/disallowed.hpp"
#include "scanner/scanner_state.hpp"
#include "scanner/text_util.hpp"

namespace quendrile {

namespace {

// Reserve once so that typical texts never grow the list: about one token per
// two bytes of small texts, one per eight bytes of large ones.
std::size_t initial_token_capacity(std::size_t n) {
  std::size_t c = std::min<std::size_t>(n / 2, 4096);
  c = std::max(c, n / 8);
  c = std::max<std::size_t>(c, 8);
  return std::min<std::size_t>(c, 65536);
}

constexpr std::size_t kEarlyGrowthCheck = 8192;

// A list of many megabytes is written once from start to end: on Linux,
// ask for huge pages so that filling it costs a few hundred page faults
// rather than tens of thousands.
void advise_huge_pages([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  if (bytes < 4 * kHugePage) return;
  auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// Reserves room for the predicted number of tokens, or else grows the list
// by half. The prediction extrapolates from the start of the text, so a dense
// start followed by long scalars can ask for far more than the text needs:
// more than a 32-bit address space holds, or more memory than the machine has
// when the text is large. It is only a hint, never worth a failure.
void reserve_predicted(std::vector<Token>& tokens, std::uint64_t predicted) {
  // No prediction is trusted with more than a quarter of the address space.
  constexpr std::uint64_t kMaxPrediction = std::numeric_limits<std::size_t>::max() / 4 / sizeof(Token);
  const std::size_t by_half = std::min(tokens.size() + tokens.size() / 2, tokens.max_size());
  if (predicted > by_half && predicted <= kMaxPrediction) {
    try {
      tokens.reserve(static_cast<std::size_t>(predicted));
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  tokens.reserve(by_half);
}

}  // namespace

std::expected<TokenList, ScanError> scan_tokens(std::string_view text, const ScanOptions& options) {
  if (is_text_too_large(text.size())) {
    return std::unexpected(ScanError{"input text is too large", Span{options.file_id, 0, 0, 0}});
  }
  scan::Scanner scanner(text, options);
  while (!scanner.ended()) {
    if (!scanner.fetch_next_token()) return std::unexpected(scanner.take_error());
  }
  return scanner.take_list();
}

namespace scan {

Scanner::Scanner(std::string_view text, const ScanOptions& options) : keep_comments_(options.keep_comments) {
  auto bytes = reinterpret_cast<const unsigned char*>(text.data());
  auto len = static_cast<std::uint32_t>(text.size());
  reader_ = Reader{bytes, len, 0, 0, 0, options.file_id};
  if (len > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    reader_.pos = 3;
    out_.bom = true;
  }
  out_.input = text;
  windowed_ = options.window_tokens != 0;
  std::size_t capacity = initial_token_capacity(text.size());
  out_.tokens.reserve(windowed_ ? std::min(capacity, options.window_tokens) : capacity);
  growth_check_ = std::min(out_.tokens.capacity(), kEarlyGrowthCheck);
  indents_.reserve(16);
  indent_is_sequence_.reserve(16);
}

Step Scanner::fail(std::string message, Span at) {
  error_ = {std::move(message), at};
  return {false};
}

Step Scanner::fail_tab(Span at) { return fail("a tab cannot be used for indentation", at); }

Step Scanner::fail_shallow_flow_line(Span at) {
  return fail("flow content must be indented more than its block context", at);
}

Step Scanner::fail_reserved_indicator(unsigned char c) {
  return fail(std::string("'") + static_cast<char>(c) + "' is a reserved indicator and cannot start a plain scalar",
              reader_.span());
}

// Grows the list to the count the text so far predicts for the whole text
// (at least by half), so a large text reallocates once or twice instead of
// doubling from 65,536 tokens up. A large initial capacity is checked early,
// at kEarlyGrowthCheck tokens: when the text will not fit, growing then copies
// a few hundred kilobytes instead of the full list.
void Scanner::grow_token_list() {
  std::vector<Token>& tokens = out_.tokens;
  std::uint64_t size = tokens.size();
  if (windowed_) {
    if (size == tokens.capacity()) tokens.reserve(2 * size);
    growth_check_ = tokens.capacity();
    return;
  }
  std::uint64_t scanned = std::max<std::uint32_t>(reader_.pos, 1);
  std::uint64_t predicted = size * reader_.len / scanned;
  predicted += predicted / 8 + 64;
  if (size == tokens.capacity() || predicted > tokens.capacity()) {
    reserve_predicted(tokens, predicted);
    advise_huge_pages(tokens.data() + tokens.size(), (tokens.capacity() - tokens.size()) * sizeof(Token));
  }
  growth_check_ = tokens.capacity();
}

void Scanner::drop_tokens(std::size_t count) {
  std::vector<Token>& tokens = out_.tokens;
  tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(count));
  if (simple_key_.state != SimpleKeyState::None) simple_key_.token_index -= static_cast<std::uint32_t>(count);
  // The owned texts start afresh once no kept token refers to them.
  for (const Token& token : tokens) {
    if (token.text_owned) return;
  }
  out_.owned_text.clear();
}

void Scanner::drop_comments(std::size_t count) {
  std::vector<ScannedComment>& comments = out_.comments;
  comments.erase(comments.begin(), comments.begin() + static_cast<std::ptrdiff_t>(count));
}

void Scanner::insert(std::uint32_t index, TokenKind kind, Span span, bool flag) {
  Token t;
  t.span = span;
  t.end_offset = span.offset;
  t.kind = kind;
  t.flag = flag;
  if (out_.tokens.size() == growth_check_) grow_token_list();
  out_.tokens.insert(out_.tokens.begin() + index, t);
}

Step Scanner::fetch_stream_start() {
  started_ = true;
  if (auto bad = find_disallowed_character(reader_.input, reader_.pos, reader_.len)) {
    // Line and column of the offending character, counted from the start
    // of the check (after a byte order mark).
    Reader counter = reader_;
    while (counter.pos < *bad) {
      if (is_break(counter.byte())) {
        counter.consume_line_break();
      } else {
        counter.skip_char();
      }
    }
    return fail("disallowed control character " + code_point_text(counter.char_at(*bad)), counter.span());
  }
  push(TokenKind::StreamStart, reader_.span());
  return {};
}

Step Scanner::fetch_next_token() {
  if (!started_) return fetch_stream_start();
  std::uint32_t first_line = reader_.line;
  if (auto step = skip_white_space(); !step) return step;
  bool at_end = reader_.at_end();

  if (in_flow() && !at_end && reader_.line != first_line &&
      !flow_line_indented(reader_.column, reader_.byte(), flow_start_indent_)) {
    return fail_shallow_flow_line(reader_.span());
  }
  if (!in_flow() && !at_end) {
    // A closed flow collection's adjacent ":" ends with the flow context.
    adjacent_value_allowed_ = false;
    block_closed_ = false;
    unroll_indent(reader_.column);
    if (in_sequence_) close_finished_sequence();
  }
  if (at_end) return fetch_stream_end();

  unsigned char c = reader_.byte();
  return in_flow() ? dispatch_flow(c) : dispatch_block(c);
}

Step Scanner::skip_white_space() {
  tab_in_whitespace_ = tab_carried_from_fold_;
  tab_carried_from_fold_ = false;
  for (;;) {
    switch (reader_.byte()) {
      case ' ':
        reader_.skip_spaces();
        break;
      case '\t':
        if (!in_flow()) {
          tab_in_whitespace_ = true;
        } else if (reader_.column == 0) {
          unsigned char after = reader_.peek_after_blanks();
          if (!(is_flow_indicator(after) || is_break(after) || after == 0)) {
            return fail_tab(reader_.span());
          }
        }
        reader_.skip_ascii();
        break;
      case '\n':
      case '\r':
        reader_.consume_line_break();
        tab_in_whitespace_ = false;
        document_start_on_line_ = false;
        if (simple_key_.state != SimpleKeyState::None && simple_key_.line != reader_.line) {
          if (auto step = drop_simple_key(); !step) return step;
        }
        if (!in_flow()) simple_key_allowed_ = true;
        break;
      case '#': {
        std::uint32_t pos = reader_.pos;
        // Column 0 is the start of a line, of the text or of the text after
        // a byte order mark.
        bool comment = reader_.column == 0 || is_blank(reader_.byte_at(pos - 1));
        if (!comment) return {};
        skip_comment();
        break;
      }
      case 0xEF:
        if (!at_document_prefix_bom()) return {};
        reader_.pos += 3;  // the column stays 0: it counts from the mark
        break;
      default:
        return {};
    }
  }
}

// A byte order mark may open every document of a stream: at the start of a
// line after a document-end marker.
bool Scanner::at_document_prefix_bom() const {
  const unsigned char* at = reader_.input + reader_.pos;
  return directives_allowed_ && reader_.column == 0 && !in_flow() && at[0] == 0xEF && at[1] == 0xBB &&
         at[2] == 0xBF;
}

void Scanner::skip_comment() {
  Span at = reader_.span();
  reader_.skip_ascii();
  if (reader_.byte() == ' ') reader_.skip_ascii();
  std::uint32_t begin = reader_.pos;
  reader_.skip_rest_of_line();
  if (keep_comments_) {
    std::string_view text(reinterpret_cast<const char*>(reader_.input) + begin, reader_.pos - begin);
    out_.comments.push_back({std::string(trim_trailing_white_space(text)), at});
  }
}

// A block sequence whose column the new line reaches without a "- " ends.
void Scanner::close_finished_sequence() {
  if (std::int64_t{reader_.column} == indent_ &&
      !(reader_.byte() == '-' && is_blank_break_or_end(reader_.next_byte()))) {
    push(TokenKind::BlockEnd, reader_.span());
    pop_indent();
  }
}

Step Scanner::fetch_stream_end() {
  if (ended_) return {};
  if (in_flow()) return fail("unclosed flow collection at end of input", reader_.span());
  if (auto step = drop_simple_key(); !step) return step;
  unroll_indent(-1);
  ended_ = true;
  push(TokenKind::StreamEnd, reader_.span());
  return {};
}

Step Scanner::dispatch_block(unsigned char c) {
  if (c != '!' && c != '&') after_block_value_ = false;
  bool after_entry = after_block_entry_;
  after_block_entry_ = false;
  unsigned char next = reader_.next_byte();
  if (reader_.column == 0) {
    if (c == '.' && reader_.at_marker('.', '.', '.') && is_blank_break_or_end(reader_.byte_at(reader_.pos + 3))) {
      return fetch_document_end();
    }
    if (c == '%') return fetch_directive();
  }
  directives_allowed_ = false;
  switch (c) {
    case '!': return fetch_tag();
    case '&': return fetch_anchor();
    case '*': return fetch_alias();
    case '"': return fetch_double_quoted_scalar();
    case '\'': return fetch_single_quoted_scalar();
    case '|': return fetch_block_scalar(true);
    case '>': return fetch_block_scalar(false);
    case '[': return fetch_flow_collection_start(false);
    case '{': return fetch_flow_collection_start(true);
    case ']': return fetch_flow_collection_end(false);
    case '}': return fetch_flow_collection_end(true);
    case '-':
      if (is_blank_break_or_end(next)) return fetch_block_entry(after_entry);
      if (reader_.column == 0 && reader_.at_marker('-', '-', '-') &&
          is_blank_break_or_end(reader_.byte_at(reader_.pos + 3))) {
        fetch_document_start();
        return {};
      }
      return fetch_plain_scalar();
    case ':':
      return is_blank_break_or_end(next) ? fetch_value() : fetch_plain_scalar();
    case '?':
      return is_blank_break_or_end(next) ? fetch_key() : fetch_plain_scalar();
    case ',':
      return fail("a plain scalar cannot start with ','", reader_.span());
    case '#':
      return fail("a comment must be preceded by whitespace", reader_.span());
    case '@':
    case '`':
      return fail_reserved_indicator(c);
    default:
      return fetch_plain_scalar();
  }
}

// The checks that run before every token inside a flow collection.
Step Scanner::check_flow_token(unsigned char c, bool& adjacent_value) {
  if (reader_.at_document_marker()) {
    return fail("a document marker is not allowed inside a flow collection", reader_.span());
  }
  adjacent_value = adjacent_value_allowed_;
  adjacent_value_allowed_ = false;
  unsigned char next = reader_.next_byte();
  bool ends_indicator = is_blank_break_or_end(next) || is_flow_indicator(next);
  // An explicit key "? " opens an entry too, so it needs the "," before it.
  bool new_content = !(c == '#' || c == ',' || c == ':' || c == ']' || c == '}' || (c == '-' && ends_indicator));
  if (flow_entry_complete_ && new_content) {
    return fail("missing ',' between flow collection entries", reader_.span());
  }
  if (c == ':' && flow_entry_complete_ && !flow_explicit_key_ && in_flow_sequence() &&
      flow_entry_line_ != reader_.line) {
    return fail("the implicit key of a flow sequence pair must be on one line", reader_.span());
  }
  return {};
}

Step Scanner::dispatch_flow(unsigned char c) {
  bool adjacent_value = false;
  if (auto step = check_flow_token(c, adjacent_value); !step) return step;
  unsigned char next = reader_.next_byte();
  bool ends_indicator = is_blank_break_or_end(next) || is_flow_indicator(next);
  Step step;
  switch (c) {
    case '!': step = fetch_tag(); break;
    case '&': step = fetch_anchor(); break;
    case '*': step = fetch_alias(); break;
    case '"': step = fetch_double_quoted_scalar(); break;
    case '\'': step = fetch_single_quoted_scalar(); break;
    case '[': return fetch_flow_collection_start(false);
    case '{': return fetch_flow_collection_start(true);
    case ']': return fetch_flow_collection_end(false);
    case '}': return fetch_flow_collection_end(true);
    case ',': return fetch_flow_entry();
    case '-':
      if (ends_indicator) {
        return fail("a plain scalar cannot be a bare '-' here", reader_.span());
      }
      step = fetch_plain_scalar();
      break;
    case ':':
      if (adjacent_value || ends_indicator) return fetch_value();
      step = fetch_plain_scalar();
      break;
    case '?':
      if (ends_indicator) return fetch_key();
      step = fetch_plain_scalar();
      break;
    case '#':
      return fail("a comment must be preceded by whitespace", reader_.span());
    case '@':
    case '`':
      return fail_reserved_indicator(c);
    default:
      step = fetch_plain_scalar();
      break;
  }
  if (step) flow_entry_has_content_ = true;
  return step;
}

Step Scanner::fetch_directive() {
  if (!directives_allowed_) {
    return fail(
        "a directive must start the stream or follow a document-end marker (...)", reader_.span());
  }
  unroll_indent(-1);
  Span at = reader_.span();
  reader_.skip_ascii();
  std::uint32_t begin = reader_.pos;
  reader_.skip_rest_of_line();
  simple_key_allowed_ = false;
  push_text(TokenKind::Directive, at, input_slice(begin, reader_.pos), at.offset);
  return {};
}

void Scanner::fetch_document_start() {
  unroll_indent(-1);
  indent_ = -1;
  Span at = reader_.span();
  reader_.skip_ascii(3);
  document_start_on_line_ = true;
  simple_key_allowed_ = false;
  push(TokenKind::DocumentStart, at);
}

Step Scanner::fetch_document_end() {
  unroll_indent(-1);
  indent_ = -1;
  Span at = reader_.span();
  reader_.skip_ascii(3);
  unsigned char after = reader_.peek_after_blanks();
  if (!(after == 0 || is_break(after) || after == '#')) {
    return fail("unexpected content after document-end marker (...)", at);
  }
  directives_allowed_ = true;
  simple_key_allowed_ = false;
  push(TokenKind::DocumentEnd, at);
  return {};
}

}  // namespace scan
}  // namespace quendrile
