#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small text writers shared by every YAML writer and the JSON writer. Each is
// a pure function: it appends to the caller's output or returns new text, and
// none checks that a style suits its text (callers choose the style first).
// Widths and columns count bytes since the last line feed.
namespace quendrile::encode {

// Whether U+0085, U+2028 and U+2029 must be written as escapes. A YAML 1.1
// reader takes them for line breaks, so raw in a scalar they change the value.
enum class LineSeparators : std::uint8_t { Raw, Escaped };

// True when the text holds U+0085, U+2028 or U+2029, line breaks to a YAML
// 1.1 reader.
bool has_unicode_line_separator(std::string_view text);

// A break point is a single space at 0 < i < size - 1 with neither neighbour
// a space or a tab: a tab beside a fold would be stripped on reload.
bool is_break_point(std::string_view text, std::size_t i);
bool has_interior_single_space(std::string_view text);

// Bytes since the last line feed of `out`.
std::size_t current_column(std::string_view out);
// The last line of `out` is `column` bytes long. It looks back no further
// than that, so asking costs no more where `out` is one long line.
bool ends_at_column(std::string_view out, std::size_t column);

// Appends `text`, turning some break points into a line feed and
// `continuation_indent` spaces so that lines stay within `width` where the
// words allow. The first chunk always stays on the current line.
void write_folded(std::string& out, std::string_view text, std::uint32_t continuation_indent,
                  std::uint32_t width);

// False for C0 controls (tab included), DEL, C1 controls other than NEL,
// U+FFFE and U+FFFF.
bool is_printable_single_line(std::string_view text);

// Shortest round-trip text: positional for decimal exponents -4..15,
// otherwise mantissa, "e", sign and at least two exponent digits;
// ".inf", "-.inf", ".nan" for the non-finite values.
std::string format_float(double x);
void append_float(std::string& out, double x);

// True when `text` can be written as a literal block scalar and read back
// unchanged. Under LineSeparators::Escaped a text holding U+0085, U+2028 or
// U+2029 is refused: a block scalar cannot escape them.
bool fits_literal_block(std::string_view text, LineSeparators separators = LineSeparators::Raw);
// The character test of fits_literal_block alone: no character that a block
// scalar cannot carry (carriage return, controls but tab and line feed, DEL,
// C1 controls but NEL, U+FFFE, U+FFFF).
bool literal_block_can_hold(std::string_view text, LineSeparators separators = LineSeparators::Raw);

std::string escape_double_quoted(std::string_view text,
                                 LineSeparators separators = LineSeparators::Raw);
void append_double_quoted_body(std::string& out, std::string_view text,
                               LineSeparators separators = LineSeparators::Raw);
void write_double_quoted(std::string& out, std::string_view text,
                         LineSeparators separators = LineSeparators::Raw);
// The text with every single quote doubled.
std::string single_quoted_body(std::string_view text);
void write_single_quoted(std::string& out, std::string_view text);

// The body of a block scalar: a line feed ending the header, then each line
// indented (empty lines bare), then the extra trailing line feeds.
void write_literal_body(std::string& out, std::string_view text, std::uint32_t indent);
// The indicator ('|' or '>') and the chomping indicator that keeps the
// text's trailing line feeds.
void write_block_header(std::string& out, std::string_view text, char indicator);

}  // namespace quendrile::encode
