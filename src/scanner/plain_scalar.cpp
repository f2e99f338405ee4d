// Plain scalars: where they end, how their lines fold, and whether they are
// implicit keys (a plain scalar looks ahead for its ":" itself).

#include <array>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scanner/scanner_state.hpp"

namespace quendrile::scan {

namespace {

// 1 where a byte needs the careful path inside a plain scalar; runs of 0
// bytes (ASCII content and blanks) pass in one step and their trailing blanks
// are taken back afterwards. Byte 0 is the end of the text.
consteval std::array<std::uint8_t, 256> plain_stop_table(bool flow) {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0x80; b < 256; ++b) table[b] = 1;
  for (unsigned char b : {'\0', '\n', '\r', '#', ':'}) table[b] = 1;
  if (flow) {
    for (unsigned char b : {',', '[', ']', '{', '}'}) table[b] = 1;
  }
  return table;
}

constexpr auto kBlockStops = plain_stop_table(false);
constexpr auto kFlowStops = plain_stop_table(true);

// The first byte at or after `at` that the table flags. Sixteen bytes at a
// time while the block lies within the text and its 8 bytes of padding.
template <bool Flow>
std::uint32_t find_plain_stop(const unsigned char* in, std::uint32_t at, std::uint32_t len) {
  const auto& stops = Flow ? kFlowStops : kBlockStops;
#if defined(__SSE2__)
  auto equal = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  while (std::uint64_t{at} + 8 <= len) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    __m128i hit = _mm_or_si128(_mm_or_si128(equal(v, '\0'), equal(v, '\n')),
                               _mm_or_si128(_mm_or_si128(equal(v, '\r'), equal(v, '#')), equal(v, ':')));
    if constexpr (Flow) {
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(equal(v, ','), equal(v, '[')),
                                           _mm_or_si128(_mm_or_si128(equal(v, ']'), equal(v, '{')), equal(v, '}'))));
    }
    // movemask of the bytes themselves flags every byte of 0x80 and above.
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit) | _mm_movemask_epi8(v));
    if (mask != 0) return at + static_cast<std::uint32_t>(__builtin_ctz(mask));
    at += 16;
  }
#endif
  while (!stops[in[at]]) ++at;
  return at;
}

struct PlainText {
  TextRef text;
  std::uint32_t end_offset = 0;  // after the last content character
  bool tab_in_last_indent = false;  // the scalar stopped after a fold whose last line's blanks held a tab
  std::optional<Span> tab_indented_line;  // a continuation line indented by tabs only
  std::optional<Span> shallow_flow_line;  // a line of a flow collection that breaks flow_line_indented
};

// Scans the scalar's lines from the cursor; leaves the cursor on the
// character that ended it (after blanks and line breaks it consumed).
// `indent` is the block context's indentation.
template <bool Flow>
PlainText scan_plain(Reader& r, std::string& owned, std::int64_t indent) {
  const auto& stops = Flow ? kFlowStops : kBlockStops;
  const unsigned char* in = r.input;
  PlainText result;
  std::uint32_t start = r.pos;
  std::uint32_t line_start = start;   // content of the current line begins here
  std::uint32_t content_end = start;  // and ends here (== line_start: none yet)
  std::uint32_t fold = 0;             // line feeds of the pending fold (0: one space)
  bool folded = false;
  std::uint32_t owned_offset = 0;

  // Moves the current line's content, after its fold, into the owned text.
  auto flush_line = [&] {
    if (content_end == line_start) return;
    if (fold == 0) {
      owned.push_back(' ');
    } else {
      owned.append(fold, '\n');
    }
    owned.append(reinterpret_cast<const char*>(in) + line_start, content_end - line_start);
    result.end_offset = content_end;
  };

  for (;;) {
    unsigned char b = in[r.pos];
    if (!stops[b]) {
      std::uint32_t run_start = r.pos;
      std::uint32_t end = find_plain_stop<Flow>(in, r.pos + 1, r.len);
      r.column += end - run_start;
      r.pos = end;
      while (end > run_start && is_blank(in[end - 1])) --end;
      if (end > run_start) content_end = end;
      continue;
    }
    bool ends = false;
    switch (b) {
      case '#':
        ends = is_blank(in[r.pos - 1]);
        break;
      case ':': {
        unsigned char next = in[r.pos + 1];
        ends = is_blank_break_or_end(next) || (Flow && is_flow_indicator(next));
        break;
      }
      case '\n':
      case '\r':
      case '\0':
      case ',':
      case '[':
      case ']':
      case '{':
      case '}':
        ends = true;
        break;
      default:
        break;
    }
    if (!ends) {
      r.skip_char();
      content_end = r.pos;
      continue;
    }
    if (!is_break(b)) break;

    // Fold: the line break and any empty lines after it.
    std::uint32_t empty_lines = 0;
    bool tab = false;
    Span indentation_end;  // after the line's leading spaces, before any tab
    auto skip_line_start = [&] {
      r.consume_line_break();
      tab = false;
      while (in[r.pos] == ' ') r.skip_ascii();
      indentation_end = r.span();
      while (is_blank(in[r.pos])) {
        tab |= in[r.pos] == '\t';
        r.skip_ascii();
      }
    };
    skip_line_start();
    while (is_break(in[r.pos])) {
      ++empty_lines;
      skip_line_start();
    }
    if (r.at_end()) break;
    unsigned char c = in[r.pos];
    // "?" is no indicator inside the scalar: «a\n  ? b» is «a ? b».
    bool stops_here = c == '#' || (c == ':' && is_blank_break_or_end(in[r.pos + 1]));
    if constexpr (Flow) {
      // The next line is checked here, as the scanner checks a line that
      // starts after a token: this scalar consumed its line break.
      if (c != '#' && !flow_line_indented(r.column, c, indent)) {
        result.shallow_flow_line = r.span();
        break;
      }
      stops_here = stops_here || c == '[' || c == '{';
    } else {
      stops_here = stops_here || std::int64_t{r.column} <= indent || r.at_document_marker();
      // Only spaces indent: a line that tabs carry past the block's
      // indentation is refused, as in a quoted scalar.
      if (!stops_here && std::int64_t{indentation_end.column} <= indent) {
        result.tab_indented_line = indentation_end;
        break;
      }
    }
    if (stops_here) {
      result.tab_in_last_indent = tab;
      break;
    }
    if (!folded) {
      owned_offset = static_cast<std::uint32_t>(owned.size());
      owned.append(reinterpret_cast<const char*>(in) + start, content_end - start);
      result.end_offset = content_end;
      folded = true;
    } else {
      flush_line();
    }
    fold = empty_lines;
    line_start = content_end = r.pos;
  }

  if (!folded) {
    result.text = {false, start, content_end - start};
    result.end_offset = content_end;
  } else {
    flush_line();
    result.text = {true, owned_offset, static_cast<std::uint32_t>(owned.size()) - owned_offset};
  }
  return result;
}

}  // namespace

Step Scanner::fetch_plain_scalar() {
  const bool key_allowed = simple_key_allowed_;
  const bool tab_before = tab_in_whitespace_;
  const Span start = reader_.span();
  const bool flow = in_flow();
  PlainText scanned = flow ? scan_plain<true>(reader_, owned(), flow_start_indent_)
                           : scan_plain<false>(reader_, owned(), indent_);

  if (scanned.tab_indented_line) return fail_tab(*scanned.tab_indented_line);
  if (scanned.shallow_flow_line) return fail_shallow_flow_line(*scanned.shallow_flow_line);
  const bool later_line = reader_.line > start.line;
  simple_key_allowed_ = !flow && later_line;
  if (!flow) {
    if (simple_key_.state != SimpleKeyState::None && simple_key_.line != reader_.line) {
      simple_key_.state = SimpleKeyState::None;
    }
    tab_carried_from_fold_ = scanned.tab_in_last_indent;
  }

  unsigned char next = reader_.next_byte();
  const bool value_indicator =
      reader_.byte() == ':' && (is_blank_break_or_end(next) || (flow && is_flow_indicator(next)));
  if (key_allowed && !(flow && flow_explicit_key_) && value_indicator) {
    const bool multiline_block = !flow && later_line;
    if (!(multiline_block && reader_.column < start.column)) {
      if (multiline_block) {
        return fail("an implicit mapping key cannot span multiple lines", start);
      }
      if (flow && in_flow_sequence() && later_line) {
        return fail("the implicit key of a flow sequence pair must be on one line", start);
      }
      return fetch_scalar_key(start, tab_before, scanned.text, ScalarStyle::Plain, scanned.end_offset);
    }
  }
  if (flow && !flow_explicit_key_ && later_line && value_indicator) {
    return fail("missing ',' between flow collection entries", start);
  }
  push_text(TokenKind::Scalar, start, scanned.text, scanned.end_offset);
  if (flow) {
    flow_entry_complete_ = true;
    flow_entry_line_ = start.line;
  }
  return {};
}

}  // namespace quendrile::scan
