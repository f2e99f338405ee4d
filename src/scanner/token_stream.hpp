#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "scanner/scanner.hpp"

namespace quendrile {

namespace scan {
class Scanner;
}

// The token list of a text, scanned a window at a time as its reader asks
// for more, so the list never holds more than a few thousand tokens however
// long the text is (a whole list takes about four times the text's size).
// Tokens are numbered from the start of the text; the window holds the
// settled ones from `base()` on, and `advance` forgets those before the
// reader's position. Comments, when kept, are numbered and forgotten the
// same way; they are scanned with the tokens, so the window holds every
// comment that starts before its last token. Same preconditions on the
// text as scan_tokens.
class TokenStream {
 public:
  // Tokens scanned per step by default: 64 KiB of them, which stay in the
  // caches between being written and being read.
  static constexpr std::size_t kChunkTokens = 2048;

  // `options.window_tokens` is the stream's own choice.
  explicit TokenStream(std::string_view text, ScanOptions options = {}, std::size_t chunk_tokens = kChunkTokens);
  ~TokenStream();
  TokenStream(const TokenStream&) = delete;
  TokenStream& operator=(const TokenStream&) = delete;

  // Forgets the tokens before number `keep_from` and the comments before
  // number `keep_comments_from`, and scans on until the window has grown by
  // a chunk or the text is done. False once scanning failed (see error()).
  bool advance(std::uint32_t keep_from, std::size_t keep_comments_from = 0);
  // Scans on, forgetting nothing, until the scanner has read past line
  // `line` or past byte `offset`, so that every comment starting on that
  // line or before that byte is in the window; or until the text is done.
  // The window may move.
  void scan_past(std::uint32_t line, std::uint32_t offset);
  // Scans the rest of the text, keeping no token, to find a scan error that
  // lies beyond the point where the reader stopped.
  void drain();

  std::span<const Token> window() const;
  std::uint32_t base() const { return base_; }
  std::span<const ScannedComment> comments() const;
  std::size_t comment_base() const { return comment_base_; }
  bool ended() const;  // every token of the text has been in the window
  const std::optional<ScanError>& error() const { return error_; }
  std::string_view text(const Token& token) const;
  // Where the texts of tokens with `text_owned` lie; scanning may move them.
  const char* owned_text() const;
  // The lines the scanner has read past: every comment on them is in the
  // window (the greatest number when the text is done).
  std::uint32_t lines_scanned() const;
  std::string_view input() const { return input_; }
  bool bom() const;  // the text began with EF BB BF

 private:
  bool scanned_past(std::uint32_t line, std::uint32_t offset) const;

  std::unique_ptr<scan::Scanner> scanner_;
  std::size_t chunk_tokens_;
  std::string_view input_;
  std::uint32_t base_ = 0;
  std::size_t comment_base_ = 0;
  std::optional<ScanError> error_;
};

}  // namespace quendrile
