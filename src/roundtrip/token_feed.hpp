#pragma once

#include <cstdint>
#include <string_view>

#include "scanner/token.hpp"
#include "scanner/token_stream.hpp"

namespace quendrile {

// The tokens and comments a composition reads: a whole list scanned before,
// or a TokenStream scanned a window at a time as the composition goes (see
// docs/token_window.md). Both are numbered from the start of the text. A
// pull forgets what lies before the numbers the reader still needs and may
// move the rest, so a token or comment read before a pull is read again, not
// kept by reference.
class TokenFeed {
 public:
  explicit TokenFeed(const TokenList& list)
      : list_(&list), window_(list.tokens.data()), limit_(static_cast<std::uint32_t>(list.tokens.size())) {}
  explicit TokenFeed(TokenStream& stream) : stream_(&stream) {}

  // Whether token `index` exists, pulling as needed; a pull forgets the
  // tokens before `keep_from` and the comments before `keep_comments_from`.
  bool has(std::uint32_t index, std::uint32_t keep_from, std::size_t keep_comments_from) {
    while (index >= limit_) {
      if (!pull(keep_from, keep_comments_from)) return false;
    }
    return true;
  }
  // A token in the window (has() said so, or it is not forgotten yet).
  const Token& token(std::uint32_t index) const { return window_[index - base_]; }
  std::string_view text(const Token& token) const { return list_ ? list_->text(token) : stream_->text(token); }
  std::string_view input() const { return list_ ? list_->input : stream_->input(); }
  bool bom() const { return list_ ? list_->bom : stream_->bom(); }

  // The comment numbered `index`, or null when it is not scanned (yet).
  const ScannedComment* comment(std::size_t index) const;
  // Scans on until every comment that starts on `line` or before `offset`
  // is there (TokenStream::scan_past).
  void scan_past(std::uint32_t line, std::uint32_t offset);
  // Whether every comment that starts on `line` or before is there.
  bool scanned_past(std::uint32_t line) const { return !stream_ || stream_->scanned_past(line, UINT32_MAX); }

 private:
  bool pull(std::uint32_t keep_from, std::size_t keep_comments_from);
  void show_window();

  const TokenList* list_ = nullptr;
  TokenStream* stream_ = nullptr;
  const Token* window_ = nullptr;
  std::uint32_t base_ = 0;
  std::uint32_t limit_ = 0;
};

}  // namespace quendrile
