#include "scanner/token_stream.hpp"

#include <algorithm>

#include "scanner/scanner_state.hpp"

namespace quendrile {

TokenStream::TokenStream(std::string_view text, std::size_t chunk_tokens) : chunk_tokens_(chunk_tokens) {
  if (is_text_too_large(text.size())) {
    error_ = ScanError{"input text is too large", Span{}};
    return;
  }
  scanner_ = std::make_unique<scan::Scanner>(text, ScanOptions{.window_tokens = 2 * chunk_tokens + 64});
}

TokenStream::~TokenStream() = default;

bool TokenStream::advance(std::uint32_t keep_from) {
  if (error_) return false;
  std::size_t settled = scanner_->settled_tokens();
  std::size_t drop = std::min<std::size_t>(keep_from - std::min(keep_from, base_), settled);
  if (drop > 0) {
    scanner_->drop_tokens(drop);
    base_ += static_cast<std::uint32_t>(drop);
  }
  std::size_t target = scanner_->settled_tokens() + chunk_tokens_;
  while (!scanner_->ended() && scanner_->settled_tokens() < target) {
    if (!scanner_->fetch_next_token()) {
      error_ = scanner_->take_error();
      return false;
    }
  }
  return true;
}

void TokenStream::drain() {
  while (!error_ && !ended()) advance(base_ + static_cast<std::uint32_t>(scanner_->settled_tokens()));
}

std::span<const Token> TokenStream::window() const {
  if (!scanner_) return {};
  return std::span<const Token>(scanner_->list().tokens.data(), scanner_->settled_tokens());
}

bool TokenStream::ended() const { return !scanner_ || scanner_->ended(); }

std::string_view TokenStream::text(const Token& token) const { return scanner_->list().text(token); }

}  // namespace quendrile
