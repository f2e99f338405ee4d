// The stream and document loop.
#include "core/stack_guard.hpp"
#include "decode/decoder_state.hpp"
#include "decode/directive_block.hpp"
#include "decode/merge.hpp"
#include "scanner/token_stream.hpp"

namespace quendrile {

namespace {

// Anchors and %TAG handles belong to one document.
void reset_document_state(Decoder& d) {
  d.anchors.clear();
  d.tag_handles.clear();
  d.directives_allowed = false;
}

std::expected<void, LoadError> finish_document(Decoder& d) {
  if (!d.at_end()) {
    const Token& token = d.current();
    switch (token.kind) {
      case TokenKind::StreamEnd:
      case TokenKind::DocumentStart:
      case TokenKind::DocumentEnd:
      case TokenKind::Directive:
        break;
      default:
        return std::unexpected(parse_error("trailing content after document", token.span));
    }
  }
  reset_document_state(d);
  return {};
}

std::expected<void, LoadError> decode_documents(Decoder& d, std::vector<Value>& documents) {
  while (!d.at_end()) {
    const Token& token = d.current();
    switch (token.kind) {
      case TokenKind::StreamStart:
      case TokenKind::StreamEnd:
        ++d.pos;
        continue;
      case TokenKind::DocumentEnd:
        ++d.pos;
        d.directives_allowed = true;
        continue;
      case TokenKind::Directive:
        if (!d.directives_allowed) {
          return std::unexpected(parse_error(
              "a directive must be at the start of the stream or follow a document-end marker (...)", token.span));
        }
        if (auto ok = read_directive_block(d); !ok) return ok;
        continue;
      case TokenKind::DocumentStart: {
        ++d.pos;
        // No node after "---" leaves the document null.
        NodeResult stored = decode_node(d, false, documents.emplace_back());
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (auto ok = finish_document(d); !ok) return ok;
        continue;
      }
      default: {
        std::uint32_t start = d.pos;
        NodeResult stored = decode_node(d, false, documents.emplace_back());
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (*stored) {
          if (auto ok = finish_document(d); !ok) return ok;
        } else {
          documents.pop_back();
          // A stray closing or separator token: skip it.
          reset_document_state(d);
          if (d.pos == start) ++d.pos;
        }
        continue;
      }
    }
  }
  return {};
}

std::expected<DecodeOutput, LoadError> decode_with(Decoder& d) {
  DecodeOutput out;
  if (auto ok = decode_documents(d, out.documents); !ok) return std::unexpected(std::move(ok.error()));
  if (d.first_duplicate) return std::unexpected(std::move(*d.first_duplicate));
  if (d.merge_seen) {
    for (Value& root : out.documents) with_stack_guard([&] { apply_value_merge_keys(root); });
  }
  out.warnings = std::move(d.warnings);
  return out;
}

}  // namespace

std::expected<DecodeOutput, LoadError> decode_tokens(const TokenList& list, ResolverMode mode,
                                                     const DecodeSwitches& switches) {
  Decoder d(list, mode, switches);
  return decode_with(d);
}

// Scanning runs a window ahead of decoding, but its errors still come first,
// as if the whole text had been scanned before: a decoding failure is
// reported only once the rest of the text scans cleanly.
std::expected<DecodeOutput, LoadError> decode_token_stream(TokenStream& tokens, ResolverMode mode,
                                                           const DecodeSwitches& switches) {
  Decoder d(tokens, mode, switches);
  auto decoded = decode_with(d);
  if (!decoded) tokens.drain();
  if (const std::optional<ScanError>& failed = tokens.error()) {
    return std::unexpected(parse_error(failed->message, failed->span));
  }
  return decoded;
}

std::expected<DecodeOutput, LoadError> decode_stream(const PaddedText& text, ResolverMode mode,
                                                     const DecodeSwitches& switches) {
  TokenStream tokens(text.view());
  return decode_token_stream(tokens, mode, switches);
}

}  // namespace quendrile
