#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/span.hpp"

namespace quendrile {

enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// The kinds of the token list. Payloads live in `Token`: `flow` for the two
// collection starts, `is_explicit` for `Key`, a text for `Scalar`, `Anchor`,
// `Alias`, `Tag` and `Directive`, and a style for `Scalar`.
enum class TokenKind : std::uint8_t {
  StreamStart,
  StreamEnd,
  DocumentStart,   // "---"
  DocumentEnd,     // "..."
  MappingStart,    // flow: "{" (true) or a block mapping (false)
  MappingEnd,      // "}"; block mappings end with BlockEnd
  SequenceStart,   // flow: "[" (true) or a block sequence (false)
  SequenceEnd,     // "]"; block sequences end with BlockEnd
  BlockEnd,
  Key,             // is_explicit: "?" (true) or an implicit key (false)
  Value,           // ":"
  SequenceEntry,   // a block "-" entry
  FlowEntry,       // ","
  Scalar,          // text after folding and escapes, and its style
  Anchor,          // name without "&"
  Alias,           // name without "*"
  Tag,             // as written: "!", "!x", "!!x", "!h!x" or "!<uri>"
  Directive,       // everything after "%" up to the line break
};

// One token: 32 bytes, no heap memory of its own. A text payload is a slice
// either of the scanned input (when the text is written there verbatim) or of
// the list's `owned_text` (when folding or escapes changed it); read it with
// `TokenList::text`.
struct Token {
  Span span;                     // the token's first character
  std::uint32_t end_offset = 0;  // scalars: byte offset after the scalar; others: span.offset
  TokenKind kind = TokenKind::StreamStart;
  ScalarStyle style = ScalarStyle::Plain;
  bool flag = false;        // `flow` of MappingStart/SequenceStart, `explicit` of Key
  bool text_owned = false;  // text slice is in TokenList::owned_text, not the input
  std::uint32_t text_offset = 0;
  std::uint32_t text_size = 0;

  bool flow() const { return flag; }
  bool is_explicit() const { return flag; }
};
static_assert(sizeof(Token) == 32);

struct ScannedComment {
  std::string text;  // after "#", one leading space dropped, trailing white space removed
  Span span;         // the "#"
};

struct ScanError {
  std::string message;
  Span span;
};

struct TokenList {
  std::vector<Token> tokens;              // ends with exactly one StreamEnd
  std::vector<ScannedComment> comments;   // only with ScanOptions::keep_comments
  std::string owned_text;                 // texts that differ from their source
  std::string_view input;                 // the scanned text (borrowed, not owned)
  bool bom = false;                       // the text began with EF BB BF

  // The payload text of a Scalar, Anchor, Alias, Tag or Directive token (empty
  // for other kinds). Valid while this list and the scanned input live.
  std::string_view text(const Token& token) const {
    const char* base = token.text_owned ? owned_text.data() : input.data();
    return {base + token.text_offset, token.text_size};
  }
};

}  // namespace quendrile
