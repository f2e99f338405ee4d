/*
 * Runs a Scanner in steps and keeps just the stretch of tokens and comments its reader still
 * needs. Each advance drops what lies before the reader's position, moves base_ and comment_base_
 * by the same amounts, and then fetches until another chunk has settled. The first scan error is
 * kept in error_ and stops further scanning. A text that is too large sets it before a Scanner
 * exists, which is why window, comments and ended test scanner_ for null.
 */
#include "scanner/token_stream.hpp"

#include <algorithm>

#include "scanner/scanner_state.hpp"

namespace quendrile {

TokenStream::TokenStream(std::string_view text, ScanOptions options, std::size_t chunk_tokens)
    : chunk_tokens_(chunk_tokens), input_(text) {
  if (is_text_too_large(text.size())) {
    error_ = ScanError{"input text is too large", Span{options.file_id, 0, 0, 0}};
    return;
  }
  options.window_tokens = 2 * chunk_tokens + 64;
  scanner_ = std::make_unique<scan::Scanner>(text, options);
}

TokenStream::~TokenStream() = default;

bool TokenStream::advance(std::uint32_t keep_from, std::size_t keep_comments_from) {
  if (error_) return false;
  std::size_t settled = scanner_->settled_tokens();
  // The inner min keeps the unsigned subtraction from wrapping: with base_ 100, keep_from 130
  // drops 30 tokens and keep_from 40 drops none. Unsettled tokens are never dropped.
  std::size_t drop = std::min<std::size_t>(keep_from - std::min(keep_from, base_), settled);
  if (drop > 0) {
    scanner_->drop_tokens(drop);
    base_ += static_cast<std::uint32_t>(drop);
  }
  std::size_t comments_drop = std::min(keep_comments_from - std::min(keep_comments_from, comment_base_),
                                       scanner_->list().comments.size());
  if (comments_drop > 0) {
    scanner_->drop_comments(comments_drop);
    comment_base_ += comments_drop;
  }
  // Measured after the drop, so the window grows by a chunk beyond what the reader kept. Tokens
  // from a pending simple key onward do not count, as others may still be inserted there.
  std::size_t target = scanner_->settled_tokens() + chunk_tokens_;
  while (!scanner_->ended() && scanner_->settled_tokens() < target) {
    if (!scanner_->fetch_next_token()) {
      error_ = scanner_->take_error();
      return false;
    }
  }
  return true;
}

void TokenStream::scan_past(std::uint32_t line, std::uint32_t offset) {
  while (!error_ && !scanned_past(line, offset)) {
    if (!scanner_->fetch_next_token()) error_ = scanner_->take_error();
  }
}

bool TokenStream::scanned_past(std::uint32_t line, std::uint32_t offset) const {
  if (ended()) return true;
  const Span reached = scanner_->position();
  return reached.line > line || reached.offset > offset;
}

void TokenStream::drain() {
  while (!error_ && !ended()) {
    // Keeping from the end of what has settled empties the window before each chunk.
    advance(base_ + static_cast<std::uint32_t>(scanner_->settled_tokens()),
            comment_base_ + scanner_->list().comments.size());
  }
}

std::span<const Token> TokenStream::window() const {
  if (!scanner_) return {};
  return std::span<const Token>(scanner_->list().tokens.data(), scanner_->settled_tokens());
}

std::span<const ScannedComment> TokenStream::comments() const {
  if (!scanner_) return {};
  return scanner_->list().comments;
}

bool TokenStream::ended() const { return !scanner_ || scanner_->ended(); }

bool TokenStream::bom() const { return scanner_ && scanner_->list().bom; }

std::string_view TokenStream::text(const Token& token) const { return scanner_->list().text(token); }

const char* TokenStream::owned_text() const { return scanner_ ? scanner_->list().owned_text.data() : nullptr; }

std::uint32_t TokenStream::lines_scanned() const { return ended() ? UINT32_MAX : scanner_->position().line; }

}  // namespace quendrile
