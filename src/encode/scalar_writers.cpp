/*
 * Tests which YAML scalar styles can carry a string and appends the string in the chosen style:
 * folded at spaces, single-quoted, double-quoted or as a literal block. The tests walk the UTF-8
 * text by byte or code point and change nothing, while most writers append to the caller's string
 * and trust that the text suits the style. Double quotes are the fallback, being the one style
 * here that can escape characters. For a literal block, write_block_header comes first and
 * write_literal_body follows with the same text, because the header's chomping sign and the body's
 * final line feeds are both derived from it.
 */
#include "encode/scalar_writers.hpp"

#include <cstring>

#include "core/float_text.hpp"
#include "encode/utf8_step.hpp"

namespace quendrile::encode {

// Stepping by single bytes cannot match inside a character of valid UTF-8, because C2 and E2 are
// lead bytes and do not occur as continuation bytes.
bool has_unicode_line_separator(std::string_view text) {
  // NEL is C2 85; LS and PS are E2 80 A8 and E2 80 A9.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
    if (b == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      const auto c = static_cast<unsigned char>(text[i + 2]);
      if (c == 0xA8 || c == 0xA9) return true;
    }
  }
  return false;
}

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Only a lone space may become a line break, since a reader folds the break back into exactly one
// space. In a run of blanks the others would be lost around the break.
bool is_break_point(std::string_view text, std::size_t i) {
  return i > 0 && i + 1 < text.size() && text[i] == ' ' && !is_blank(text[i - 1]) &&
         !is_blank(text[i + 1]);
}

// Uses the same bounds and test as write_folded, so it is true exactly when that function has
// somewhere to break.
bool has_interior_single_space(std::string_view text) {
  for (std::size_t i = 1; i + 1 < text.size(); ++i)
    if (is_break_point(text, i)) return true;
  return false;
}

// Counts bytes, not characters, so non-ASCII text appears wider than it is.
std::size_t current_column(std::string_view out) {
  const std::size_t last = out.rfind('\n');
  return last == std::string_view::npos ? out.size() : out.size() - last - 1;
}

// Gives the same answer as comparing current_column with `column`, but looks at no more than
// column + 1 bytes, however long the last line is. For "ab\ncd" and column 2, the line starts at
// index 3 and the byte before it is the line feed.
bool ends_at_column(std::string_view out, std::size_t column) {
  if (out.size() < column) return false;
  const std::size_t line = out.size() - column;
  return out.find('\n', line) == std::string_view::npos && (line == 0 || out[line - 1] == '\n');
}

void write_folded(std::string& out, std::string_view text, std::uint32_t continuation_indent,
                  std::uint32_t width) {
  if (text.empty()) return;
  // The column where the latest chunk starts, not where it ends; prev_length supplies the rest.
  // With width 10, "aaaa bbbb cc" from column 0 gives 0+4+1+4 = 9, which fits, then 5+4+1+2 = 12,
  // so "cc" goes to a new line. A chunk wider than the limit is left whole.
  std::size_t col = current_column(out);
  std::size_t chunk_start = 0;
  std::size_t prev_length = 0;
  bool first = true;
  const auto emit_chunk = [&](std::size_t end) {
    const std::string_view chunk = text.substr(chunk_start, end - chunk_start);
    if (first) {
      first = false;
    } else if (col + prev_length + 1 + chunk.size() <= width) {
      out.push_back(' ');
      col += prev_length + 1;
    } else {
      out.push_back('\n');
      out.append(continuation_indent, ' ');
      col = continuation_indent;
    }
    out.append(chunk);
    prev_length = chunk.size();
  };
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (!is_break_point(text, i)) continue;
    emit_chunk(i);
    // Skips the space itself; emit_chunk puts back either a space or a line break in its place.
    chunk_start = i + 1;
  }
  emit_chunk(text.size());
}

namespace {
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// True when all eight bytes are printable ASCII (0x20 to 0x7E).
bool is_printable_ascii_word(const char* p) {
  // Copied rather than read through a cast pointer, as `p` may be unaligned. Eight bytes must be
  // readable there.
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // A byte under 0x20 wraps and sets its high bit: 0x1F - 0x20 gives 0xFF. A borrow can also mark
  // the next byte, but only after a real hit, so the answer for the word stands.
  const std::uint64_t below_space = (word - 0x20 * kEveryByte) & ~word;
  // The xor turns 0x7F into zero, and subtracting one from zero sets the high bit in the same way.
  const std::uint64_t is_delete = ((word ^ 0x7F * kEveryByte) - kEveryByte) & ~(word ^ 0x7F * kEveryByte);
  return ((below_space | is_delete | word) & kHighBits) == 0;
}
}  // namespace

bool is_printable_single_line(std::string_view text) {
  std::size_t i = 0;
  while (i + 8 <= text.size() && is_printable_ascii_word(text.data() + i)) i += 8;
  // Goes on from the first word that was not pure printable ASCII, or from a tail under eight
  // bytes, and does not return to whole words.
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return false;
      ++i;
      continue;
    }
    const CodePoint cp = decode_at(text, i);
    // NEL, LS and PS pass here; has_unicode_line_separator is the separate test for them.
    if (is_c1_control_except_nel(cp.value) || cp.value == 0xFFFE || cp.value == 0xFFFF)
      return false;
    i += cp.length;
  }
  return true;
}

void append_float(std::string& out, double x) { append_float_yaml(out, x); }

std::string format_float(double x) {
  std::string out;
  append_float(out, x);
  return out;
}

bool literal_block_can_hold(std::string_view text, LineSeparators separators) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // A literal block has no escapes, so a carriage return is refused: a reader would take it
      // for a line break and return a line feed.
      if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) return false;
      ++i;
      continue;
    }
    const CodePoint cp = decode_at(text, i);
    if (is_c1_control_except_nel(cp.value) || cp.value == 0xFFFE || cp.value == 0xFFFF)
      return false;
    if (separators == LineSeparators::Escaped && is_unicode_line_separator(cp.value)) return false;
    i += cp.length;
  }
  return true;
}

bool fits_literal_block(std::string_view text, LineSeparators separators) {
  if (text.find('\n') == std::string_view::npos || !literal_block_can_hold(text, separators)) return false;
  const std::size_t first_content = text.find_first_not_of('\n');
  // A reader takes the block's indentation from its first non-empty line, and write_block_header
  // gives no explicit indentation. A leading blank there would be mistaken for indentation or
  // misread.
  return first_content == std::string_view::npos || !is_blank(text[first_content]);
}

namespace {
constexpr char kHex[] = "0123456789abcdef";

void append_hex_escape(std::string& out, char prefix, char32_t value, int digits) {
  out.push_back('\\');
  out.push_back(prefix);
  // Starts at the highest digit and keeps leading zeros: 0x1B with two digits gives 1 at shift 4
  // and b at shift 0.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}
}  // namespace

void append_double_quoted_body(std::string& out, std::string_view text, LineSeparators separators) {
  std::size_t clean_start = 0;
  std::size_t i = 0;
  // Copies the pending run of bytes that need no escape. It must run before `i` moves past the
  // character to be escaped, or that character would be copied raw as well.
  const auto flush = [&] { out.append(text.substr(clean_start, i - clean_start)); };
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      const char* escape = nullptr;
      switch (b) {
        case 0: escape = "\\0"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        default: break;
      }
      if (escape == nullptr && b >= 0x20 && b != 0x7F) {
        ++i;
        continue;
      }
      flush();
      if (escape != nullptr)
        out += escape;
      else
        append_hex_escape(out, 'x', b, 2);
      clean_start = ++i;
      continue;
    }
    const CodePoint cp = decode_at(text, i);
    const bool separator = separators == LineSeparators::Escaped && is_unicode_line_separator(cp.value);
    if (!separator && !is_c1_control_except_nel(cp.value) && cp.value != 0xFFFE && cp.value != 0xFFFF) {
      i += cp.length;
      continue;
    }
    flush();
    if (separator)
      out += cp.value == 0x85 ? "\\N" : cp.value == 0x2028 ? "\\L" : "\\P";
    else if (cp.value <= 0x9F)
      append_hex_escape(out, 'x', cp.value, 2);
    else
      append_hex_escape(out, 'u', cp.value, 4);
    i += cp.length;
    clean_start = i;
  }
  flush();
}

std::string escape_double_quoted(std::string_view text, LineSeparators separators) {
  std::string out;
  append_double_quoted_body(out, text, separators);
  return out;
}

void write_double_quoted(std::string& out, std::string_view text, LineSeparators separators) {
  out.push_back('"');
  append_double_quoted_body(out, text, separators);
  out.push_back('"');
}

// Doubling the quote is the only escape in this style, so "it's" becomes "it''s". Anything else
// passes unchanged, and the caller must have ruled out text that needs more.
std::string single_quoted_body(std::string_view text) {
  std::string body;
  body.reserve(text.size());
  for (char c : text) {
    body.push_back(c);
    if (c == '\'') body.push_back('\'');
  }
  return body;
}

void write_single_quoted(std::string& out, std::string_view text) {
  out.push_back('\'');
  for (char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  out.push_back('\'');
}

namespace {
std::size_t trailing_line_feeds(std::string_view text) {
  const std::size_t last = text.find_last_not_of('\n');
  return last == std::string_view::npos ? text.size() : text.size() - last - 1;
}
}  // namespace

void write_literal_body(std::string& out, std::string_view text, std::uint32_t indent) {
  const std::size_t k = trailing_line_feeds(text);
  const std::string_view content = text.substr(0, text.size() - k);
  out.push_back('\n');
  // An empty text has no line at all: an empty one would not be its value
  // under strip chomping, and would read as a blank line before what
  // follows.
  if (text.empty()) return;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = content.find('\n', start);
    const std::string_view line =
        content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Empty lines get no indentation, which avoids trailing spaces; a reader still counts them as
    // line feeds.
    if (!line.empty()) {
      out.append(indent, ' ');
      out.append(line);
    }
    out.push_back('\n');
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The loop has already ended the last line with one line feed, so only the remaining k - 1 are
  // added. With k == 0 that one is surplus, and the header's "-" makes the reader drop it.
  if (k > 1) out.append(k - 1, '\n');
}

void write_block_header(std::string& out, std::string_view text, char indicator) {
  out.push_back(indicator);
  const std::size_t k = trailing_line_feeds(text);
  // "a" gets "-" (no final line feed), "a\n" gets no sign (a reader keeps one by default), and
  // "a\n\n" gets "+" to keep both. A lone "\n" also needs "+", because without any content the
  // default would drop it.
  if (k == 0)
    out.push_back('-');
  else if (k >= 2 || text.size() == 1)
    out.push_back('+');
}

}  // namespace quendrile::encode
