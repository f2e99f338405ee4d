// Literal ("|") and folded (">") block scalars: header, content indentation,
// content lines and chomping.

#include <algorithm>

#include "scanner/scanner_state.hpp"

namespace quendrile::scan {

namespace {

enum class Chomping { Strip, Clip, Keep };

struct Header {
  Chomping chomping = Chomping::Clip;
  std::uint32_t indentation = 0;  // the indicator digit, 0 when absent
};

// Content indentation as the first non-empty line shows it, and the widest
// empty line before it. `found` is false when the text ends first.
struct Detected {
  std::int64_t indentation = 0;
  std::int64_t widest_empty = 0;
  bool found = false;
};

Detected detect_indentation(Reader r) {
  Detected d;
  for (;;) {
    std::uint32_t spaces = 0;
    while (r.byte() == ' ') {
      r.skip_ascii();
      ++spaces;
    }
    if (r.at_end()) return d;
    if (!is_break(r.byte())) {
      d.indentation = spaces;
      d.found = true;
      return d;
    }
    d.widest_empty = std::max<std::int64_t>(d.widest_empty, spaces);
    r.consume_line_break();
  }
}

}  // namespace

Step Scanner::fetch_block_scalar(bool literal) {
  const Span indicator = reader_.span();
  const std::int64_t parent_indent = indent_;
  reader_.skip_ascii();

  Header header;
  bool chomping_seen = false;
  for (;;) {
    unsigned char b = reader_.byte();
    if ((b == '+' || b == '-') && !chomping_seen) {
      header.chomping = b == '+' ? Chomping::Keep : Chomping::Strip;
      chomping_seen = true;
    } else if (b >= '1' && b <= '9' && header.indentation == 0) {
      header.indentation = b - '0';
    } else {
      break;
    }
    reader_.skip_ascii();
  }
  reader_.skip_blanks();
  if (reader_.byte() == '#') {
    if (!is_blank(reader_.byte_at(reader_.pos - 1))) {
      return fail("a comment must be preceded by whitespace", reader_.span());
    }
    // The header's comment belongs to the scalar's syntax, not to the
    // comments handed out.
    reader_.skip_rest_of_line();
  } else if (!is_break(reader_.byte()) && !reader_.at_end()) {
    return fail("unexpected content after block scalar indicator", reader_.span());
  }
  if (is_break(reader_.byte())) reader_.consume_line_break();

  std::string& owned_text = owned();
  const auto text_offset = static_cast<std::uint32_t>(owned_text.size());
  std::int64_t indentation = 0;
  bool has_content = false;
  if (header.indentation != 0) {
    indentation = header.indentation + std::max<std::int64_t>(parent_indent, 0);
    has_content = true;
  } else {
    Detected d = detect_indentation(reader_);
    indentation = d.indentation;
    // Lines indented no deeper than the parent hold no content. A text that
    // ends before any non-empty line holds none either, at stream level too.
    has_content = d.found && indentation > parent_indent;
    if (has_content && d.widest_empty > indentation) {
      return fail(
          "a leading empty line in a block scalar is indented more than the content", indicator);
    }
  }

  std::uint32_t trailing_breaks = 0;
  bool last_line_broken = false;  // the last content line ends with a line break
  if (has_content) {
    std::uint32_t empty_lines = reader_.skip_indentation(indentation);
    bool first = true;
    bool previous_more_indented = false;
    while (std::int64_t{reader_.column} == indentation && !reader_.at_end() && !reader_.at_document_marker()) {
      unsigned char lead = reader_.byte();
      bool more_indented = is_blank(lead);
      if (!first) {
        // Folding joins two plain lines with a space, or with nothing but the
        // empty lines between them; anything more indented keeps its breaks.
        bool joins = !literal && !previous_more_indented && !more_indented;
        if (!joins) {
          owned_text.push_back('\n');
        } else if (empty_lines == 0) {
          owned_text.push_back(' ');
        }
      }
      owned_text.append(empty_lines, '\n');
      std::uint32_t begin = reader_.pos;
      reader_.skip_rest_of_line();
      owned_text.append(reinterpret_cast<const char*>(reader_.input) + begin, reader_.pos - begin);
      bool had_break = is_break(reader_.byte());
      if (had_break) reader_.consume_line_break();
      last_line_broken = had_break;
      empty_lines = reader_.skip_indentation(indentation);
      trailing_breaks = empty_lines + (had_break ? 1 : 0);
      previous_more_indented = more_indented;
      first = false;
    }
    if (first) trailing_breaks = empty_lines;
  } else {
    // No content line: only blank lines belong to the scalar.
    for (;;) {
      std::uint32_t at = reader_.pos;
      while (is_blank(reader_.byte_at(at))) ++at;
      unsigned char end = reader_.byte_at(at);
      if (!is_break(end) && end != 0) break;
      bool blank_line = at > reader_.pos;
      while (is_blank(reader_.byte())) {
        if (reader_.byte() == '\t') return fail_tab(reader_.span());
        reader_.skip_ascii();
      }
      if (reader_.at_end()) {
        // A last line of spaces without a line break still counts as a
        // line: "- |+\n   " keeps one line feed.
        trailing_breaks += blank_line;
        break;
      }
      reader_.consume_line_break();
      ++trailing_breaks;
    }
  }

  const bool text_empty = owned_text.size() == text_offset;
  switch (header.chomping) {
    case Chomping::Strip:
      break;
    case Chomping::Clip:
      // Clipping keeps the last line's break; a text that ends on the last
      // content line has none to keep.
      if (!text_empty && last_line_broken) owned_text.push_back('\n');
      break;
    case Chomping::Keep:
      owned_text.append(trailing_breaks, '\n');
      break;
  }

  if (auto step = drop_simple_key(); !step) return step;
  simple_key_allowed_ = true;
  push_text(TokenKind::Scalar, indicator,
            {true, text_offset, static_cast<std::uint32_t>(owned_text.size() - text_offset)}, reader_.pos,
            literal ? ScalarStyle::Literal : ScalarStyle::Folded);
  return {};
}

}  // namespace quendrile::scan
