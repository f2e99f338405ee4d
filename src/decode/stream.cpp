// The stream and document loop.
#include <algorithm>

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
  d.retired.clear();  // only the anchors referred into it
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

// Merge keys left in the finished documents: with late merges every merge,
// charged to the alias budget at `late_at`; otherwise only the markers that
// were no keys of a merged mapping, which become the string "<<".
std::expected<void, LoadError> finish_merges(Decoder& d, std::vector<Value>& documents,
                                             const std::optional<Span>& late_at) {
  if (d.markers_made == 0) return {};
  if (!late_at) {
    for (Value& root : documents) unmark_merge_keys(root);
    return {};
  }
  for (Value& root : documents) {
    const std::uint64_t work = with_stack_guard([&] { return apply_value_merge_keys(root); });
    const std::uint64_t nodes = std::min<std::uint64_t>(work, kAliasNodeBudget + std::uint64_t{1});
    if (auto charged = charge_copies(d, CopyCost{static_cast<std::uint32_t>(nodes), 0}, *late_at); !charged) {
      return charged;
    }
  }
  return {};
}

// Decodes the stream with merges applied as mappings complete, or, with
// `late_at` (where that was found not to hold), after the documents are.
std::expected<DecodeOutput, LoadError> decode_with(Decoder& d, const std::optional<Span>& late_at) {
  d.late_merges = late_at.has_value();
  DecodeOutput out;
  if (auto ok = decode_documents(d, out.documents); !ok) return std::unexpected(std::move(ok.error()));
  if (d.first_duplicate) return std::unexpected(std::move(*d.first_duplicate));
  if (auto ok = finish_merges(d, out.documents, late_at); !ok) return std::unexpected(std::move(ok.error()));
  out.warnings = std::move(d.warnings);
  return out;
}

std::expected<DecodeOutput, LoadError> decode_token_stream_from(TokenStream& tokens, ResolverMode mode,
                                                                const DecodeSwitches& switches,
                                                                const std::optional<Span>& late_at) {
  std::optional<Span> late_merges_needed;
  auto decoded = [&] {
    Decoder d(tokens, mode, switches);
    auto result = decode_with(d, late_at);
    late_merges_needed = d.late_merges_needed;
    return result;
  }();
  if (!decoded && late_merges_needed) {
    // Scanned again as decode_stream scans, with the default options.
    TokenStream again(tokens.input());
    return decode_token_stream_from(again, mode, switches, late_merges_needed);
  }
  if (!decoded) tokens.drain();
  if (const std::optional<ScanError>& failed = tokens.error()) {
    return std::unexpected(parse_error(failed->message, failed->span));
  }
  return decoded;
}

}  // namespace

std::expected<DecodeOutput, LoadError> decode_tokens(const TokenList& list, ResolverMode mode,
                                                     const DecodeSwitches& switches) {
  Decoder d(list, mode, switches);
  auto decoded = decode_with(d, std::nullopt);
  if (decoded || !d.late_merges_needed) return decoded;
  Decoder again(list, mode, switches);
  return decode_with(again, d.late_merges_needed);
}

// Scanning runs a window ahead of decoding, but its errors still come first,
// as if the whole text had been scanned before: a decoding failure is
// reported only once the rest of the text scans cleanly.
std::expected<DecodeOutput, LoadError> decode_token_stream(TokenStream& tokens, ResolverMode mode,
                                                           const DecodeSwitches& switches) {
  return decode_token_stream_from(tokens, mode, switches, std::nullopt);
}

std::expected<DecodeOutput, LoadError> decode_stream(const PaddedText& text, ResolverMode mode,
                                                     const DecodeSwitches& switches) {
  TokenStream tokens(text.view());
  return decode_token_stream(tokens, mode, switches);
}

}  // namespace quendrile
