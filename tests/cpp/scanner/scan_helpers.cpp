/*
 * Scans a text and flattens the outcome, tokens or error, into one string that a test can compare
 * with a literal. On success the token list is walked in order and each token adds at most one
 * item, with a single space between items. On failure only the message and position are kept, so
 * no tokens scanned before the error show up. Scalar texts go through the same escaping that the
 * tests use to print a failing input.
 */
#include "scan_helpers.hpp"

#include "scanner/padded_text.hpp"

namespace quendrile::testing {

std::string escape_for_dump(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      // Everything else stays raw, even a backslash or a zero byte, so an expected text must hold
      // those bytes themselves.
      out += c;
    }
  }
  return out;
}

std::string dump_tokens(const TokenList& list) {
  std::string out;
  auto add = [&](std::string_view item) {
    if (!out.empty()) out += ' ';
    out += item;
  };
  for (const Token& t : list.tokens) {
    std::string_view text = list.text(t);
    switch (t.kind) {
      case TokenKind::StreamStart:
      case TokenKind::StreamEnd: break;
      case TokenKind::DocumentStart: add("---"); break;
      case TokenKind::DocumentEnd: add("..."); break;
      case TokenKind::MappingStart: add(t.flow() ? "{" : "MAP"); break;
      case TokenKind::MappingEnd: add("}"); break;
      case TokenKind::SequenceStart: add(t.flow() ? "[" : "SEQ"); break;
      case TokenKind::SequenceEnd: add("]"); break;
      case TokenKind::BlockEnd: add("END"); break;
      case TokenKind::Key: add(t.is_explicit() ? "?K" : "K"); break;
      case TokenKind::Value: add(":"); break;
      case TokenKind::SequenceEntry: add("-"); break;
      case TokenKind::FlowEntry: add(","); break;
      case TokenKind::Scalar: {
        // Indexed by the style's numeric value, so the letters must stand in the order of the
        // enumerators.
        static constexpr char kStyles[] = {'P', 'S', 'D', 'L', 'F'};
        add(std::string(1, kStyles[static_cast<int>(t.style)]) + "(" + escape_for_dump(text) + ")");
        break;
      }
      case TokenKind::Anchor: add("&" + std::string(text)); break;
      case TokenKind::Alias: add("*" + std::string(text)); break;
      case TokenKind::Tag: add(text); break;
      case TokenKind::Directive: add("%(" + std::string(text) + ")"); break;
    }
  }
  return out;
}

std::string scan_dump(std::string_view text, const ScanOptions& options) {
  PaddedText padded(text);
  auto result = scan_tokens(padded.view(), options);
  if (!result) {
    // Positions count from zero: "key: [a\nb]" fails at the b, which gives @1:0:8.
    const Span& s = result.error().span;
    return "error: " + result.error().message + " @" + std::to_string(s.line) + ":" +
           std::to_string(s.column) + ":" + std::to_string(s.offset);
  }
  return dump_tokens(*result);
}

}  // namespace quendrile::testing
