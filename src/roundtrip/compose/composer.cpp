// The entry points and the documents of a stream.
#include "roundtrip/compose/composer.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "decode/directive_block.hpp"
#include "roundtrip/compose/composer_state.hpp"
#include "scanner/token_stream.hpp"

namespace quendrile {

namespace {

const NodeContext kRootContext{{}, true, false};

std::unexpected<ScanError> fail(std::string message, const Span& span) {
  return std::unexpected(ScanError{std::move(message), span});
}

// Directive lines read since the last document, waiting for theirs.
struct PendingDirectives {
  std::vector<std::string> texts;
  std::uint32_t first_offset = 0;
};

// A block of directive lines: each is checked (and a %TAG handle recorded
// for the document) as the plain road checks it, and a "---" must follow.
// Where a directive may stand at all is the scanner's check.
ComposeStatus read_directives(Composer& c, PendingDirectives& pending) {
  const Span first = c.current().span;
  if (pending.texts.empty()) pending.first_offset = first.offset;
  bool yaml_seen = false;
  while (c.current_is(TokenKind::Directive)) {
    const Token token = c.current();
    const std::string_view text = c.text_of(token);
    if (auto ok = read_directive_line(text, token.span, yaml_seen, c.tag_handles); !ok) {
      return fail(std::move(ok.error().message), ok.error().span);
    }
    pending.texts.emplace_back(text);
    ++c.cursor;
  }
  if (!c.current_is(TokenKind::DocumentStart)) return fail("directive must be followed by a document start (---)", first);
  return {};
}

// After a document's node only the stream's end, another document or a
// directive may follow; content there is an error, not another document.
ComposeStatus finish_document(Composer& c) {
  if (!c.at_end()) {
    const Token token = c.current();
    switch (token.kind) {
      case TokenKind::StreamEnd:
      case TokenKind::DocumentStart:
      case TokenKind::DocumentEnd:
      case TokenKind::Directive:
        break;
      default:
        return fail("trailing content after document", token.span);
    }
  }
  c.tag_handles.clear();
  return {};
}

void add_root(Composer& c, PendingDirectives& pending, std::uint32_t token_offset, bool explicit_start,
              YamlNode& root) {
  const bool first = c.document_starts.empty();
  std::uint32_t start = first ? 0 : pending.texts.empty() ? token_offset : pending.first_offset;
  // A byte order mark that begins the line of its first directive or
  // marker begins its part of the stream.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (start >= kByteOrderMark.size() && c.text[start - 1] == kByteOrderMark.back() &&
      c.text.substr(start - kByteOrderMark.size(), kByteOrderMark.size()) == kByteOrderMark &&
      (start == kByteOrderMark.size() || c.text[start - kByteOrderMark.size() - 1] == '\n' ||
       c.text[start - kByteOrderMark.size() - 1] == '\r')) {
    start -= static_cast<std::uint32_t>(kByteOrderMark.size());
  }
  c.document_starts.push_back(start);
  root.explicit_start = explicit_start || !pending.texts.empty();
  if (!pending.texts.empty()) root.edit_properties().directives = std::move(pending.texts);
  pending.texts.clear();
}

// A document after "---": its node, or an empty root when `keep_empty`
// (otherwise it is dropped with its directives).
ComposeStatus compose_explicit_document(Composer& c, bool keep_empty, PendingDirectives& pending,
                                        std::vector<YamlNode>& roots) {
  const Token marker = c.current();
  ++c.cursor;
  c.anchor_names.clear();
  YamlNode& root = roots.emplace_back();
  NodeComposed composed = compose_node(c, false, kRootContext, root);
  if (!composed) return std::unexpected(std::move(composed.error()));
  if (*composed || keep_empty) {
    if (!*composed) {
      root = empty_node_at(marker.span);
      c.attacher.leaf(root, {}, true);
    }
    add_root(c, pending, marker.span.offset, true, root);
  } else {
    roots.pop_back();
    pending.texts.clear();
  }
  return finish_document(c);
}

// A document without "---"; a stray token that begins no node is skipped.
ComposeStatus compose_implicit_document(Composer& c, PendingDirectives& pending, std::vector<YamlNode>& roots) {
  const std::uint32_t start = c.cursor;
  const std::uint32_t start_offset = c.current().span.offset;
  c.anchor_names.clear();
  YamlNode& root = roots.emplace_back();
  NodeComposed composed = compose_node(c, false, kRootContext, root);
  if (!composed) return std::unexpected(std::move(composed.error()));
  if (*composed) {
    // Its part of the stream begins with its first line: indentation and
    // the properties before its first token are its own.
    const std::uint32_t first = root.has_source_range() ? std::min(start_offset, root.source_start) : start_offset;
    const std::size_t break_before = first == 0 ? std::string_view::npos : c.text.find_last_of("\r\n", first - 1);
    add_root(c, pending, break_before == std::string_view::npos ? 0 : static_cast<std::uint32_t>(break_before + 1), false,
             root);
    return finish_document(c);
  }
  // A stray token: skipped, and it ends the document's anchors and handles
  // as the plain road's reading does.
  roots.pop_back();
  c.tag_handles.clear();
  if (c.cursor == start) ++c.cursor;
  return {};
}

ComposeStatus compose_documents(Composer& c, bool keep_empty, std::vector<YamlNode>& roots) {
  PendingDirectives pending;
  while (!c.at_end()) {
    ComposeStatus status;
    switch (c.current().kind) {
      case TokenKind::StreamStart:
      case TokenKind::StreamEnd:
      case TokenKind::DocumentEnd:  // the end of a document, or a stray "..."
        ++c.cursor;
        break;
      case TokenKind::Directive:
        status = read_directives(c, pending);
        break;
      case TokenKind::DocumentStart:
        status = compose_explicit_document(c, keep_empty, pending, roots);
        break;
      default:
        status = compose_implicit_document(c, pending, roots);
        break;
    }
    if (!status) return status;
  }
  return {};
}

}  // namespace

std::expected<ComposedStream, ScanError> compose_stream(const PaddedText& text, std::uint32_t file_id,
                                                        bool keep_empty) {
  TokenStream tokens(text.view(), ScanOptions{.keep_comments = true, .file_id = file_id});
  return compose_token_stream(tokens, keep_empty);
}

namespace {

std::expected<ComposedStream, ScanError> compose_feed(TokenFeed& feed, bool keep_empty) {
  Composer composer(feed);
  ComposedStream out;
  if (auto ok = compose_documents(composer, keep_empty, out.roots); !ok) return std::unexpected(std::move(ok.error()));
  if (!out.roots.empty()) composer.attacher.attach_rest_as_foot(out.roots.back());
  if (!out.roots.empty() && feed.bom()) out.roots.front().leading_bom = true;
  out.document_starts = std::move(composer.document_starts);
  return out;
}

}  // namespace

std::expected<ComposedStream, ScanError> compose_token_list(const TokenList& list, bool keep_empty) {
  TokenFeed feed(list);
  return compose_feed(feed, keep_empty);
}

// Scanning runs a window ahead of composing, but its errors still come
// first, as if the whole text had been scanned before: a composing failure
// is reported only once the rest of the text scans cleanly.
std::expected<ComposedStream, ScanError> compose_token_stream(TokenStream& tokens, bool keep_empty) {
  TokenFeed feed(tokens);
  auto composed = compose_feed(feed, keep_empty);
  if (!composed) tokens.drain();
  if (const std::optional<ScanError>& failed = tokens.error()) return std::unexpected(*failed);
  return composed;
}

ComposeResult compose_with_comments(const PaddedText& text) {
  auto composed = compose_stream(text, 0, false);
  if (!composed) return std::unexpected(std::move(composed.error()));
  return std::move(composed->roots);
}

std::expected<ComposedStream, ScanError> compose_all_with_comments(const PaddedText& text) {
  return compose_stream(text, 0, true);
}

ComposeResult compose_file_with_comments(const PaddedText& text, std::uint32_t file_id) {
  auto composed = compose_stream(text, file_id, false);
  if (!composed) return std::unexpected(std::move(composed.error()));
  return std::move(composed->roots);
}

}  // namespace quendrile
