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
      : input_(list.input),
        owned_text_(list.owned_text.data()),
        window_(list.tokens.data()),
        limit_(static_cast<std::uint32_t>(list.tokens.size())),
        comments_(list.comments.data()),
        comment_limit_(list.comments.size()),
        bom_(list.bom) {}
  explicit TokenFeed(TokenStream& stream) : stream_(&stream), input_(stream.input()), bom_(stream.bom()) {
    show_window();
  }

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
  std::string_view text(const Token& token) const {
    return {(token.text_owned ? owned_text_ : input_.data()) + token.text_offset, token.text_size};
  }
  std::string_view input() const { return input_; }
  bool bom() const { return bom_; }

  // The comment numbered `index`, or null when it is not scanned (yet).
  const ScannedComment* comment(std::size_t index) const {
    return index < comment_limit_ ? &comments_[index - comment_base_] : nullptr;
  }
  // Scans on until every comment that starts on `line` or before `offset`
  // is there (TokenStream::scan_past).
  void scan_past(std::uint32_t line, std::uint32_t offset);
  // Whether every comment that starts on `line` or before is there.
  bool scanned_past(std::uint32_t line) const { return line < lines_scanned_; }

 private:
  bool pull(std::uint32_t keep_from, std::size_t keep_comments_from);
  void show_window();

  TokenStream* stream_ = nullptr;  // null over a whole list
  std::string_view input_;
  // What only scanning changes, read again after each pull.
  const char* owned_text_ = nullptr;
  const Token* window_ = nullptr;
  std::uint32_t base_ = 0;
  std::uint32_t limit_ = 0;
  const ScannedComment* comments_ = nullptr;
  std::size_t comment_base_ = 0;
  std::size_t comment_limit_ = 0;
  std::uint32_t lines_scanned_ = UINT32_MAX;  // lines before the scanner's position
  bool bom_ = false;
};

}  // namespace quendrile
