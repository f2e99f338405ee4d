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
// reader's position. Same preconditions on the text as scan_tokens; plain
// road only (no comments, file id 0).
class TokenStream {
 public:
  // Tokens scanned per step by default: 64 KiB of them, which stay in the
  // caches between being written and being read.
  static constexpr std::size_t kChunkTokens = 2048;

  explicit TokenStream(std::string_view text, std::size_t chunk_tokens = kChunkTokens);
  ~TokenStream();
  TokenStream(const TokenStream&) = delete;
  TokenStream& operator=(const TokenStream&) = delete;

  // Forgets the tokens before number `keep_from` and scans on until the
  // window has grown by a chunk or the text is done. False once scanning
  // failed (see error()).
  bool advance(std::uint32_t keep_from);
  // Scans the rest of the text, keeping no token, to find a scan error that
  // lies beyond the point where the reader stopped.
  void drain();

  std::span<const Token> window() const;
  std::uint32_t base() const { return base_; }
  bool ended() const;  // every token of the text has been in the window
  const std::optional<ScanError>& error() const { return error_; }
  std::string_view text(const Token& token) const;

 private:
  std::unique_ptr<scan::Scanner> scanner_;
  std::size_t chunk_tokens_;
  std::uint32_t base_ = 0;
  std::optional<ScanError> error_;
};

}  // namespace quendrile
