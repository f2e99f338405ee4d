/*
 * Serves numbered tokens and comments from a finished list or from a moving stream window, and
 * reads the window's pointer and bounds again after a scan or a successful pull.
 */
#include "roundtrip/token_feed.hpp"

namespace quendrile {

const ScannedComment* TokenFeed::comment(std::size_t index) const {
  if (list_) return index < list_->comments.size() ? &list_->comments[index] : nullptr;
  const std::span<const ScannedComment> window = stream_->comments();
  const std::size_t base = stream_->comment_base();
  // Testing index >= base first keeps the unsigned subtraction from wrapping: with base 10, index
  // 7 gives null and index 12 looks at window[2].
  return index >= base && index - base < window.size() ? &window[index - base] : nullptr;
}

void TokenFeed::scan_past(std::uint32_t line, std::uint32_t offset) {
  if (!stream_) return;
  stream_->scan_past(line, offset);
  show_window();
}

bool TokenFeed::pull(std::uint32_t keep_from, std::size_t keep_comments_from) {
  if (stream_ == nullptr || stream_->ended() || !stream_->advance(keep_from, keep_comments_from)) return false;
  show_window();
  return true;
}

void TokenFeed::show_window() {
  const std::span<const Token> window = stream_->window();
  window_ = window.data();
  base_ = stream_->base();
  limit_ = base_ + static_cast<std::uint32_t>(window.size());
}

}  // namespace quendrile
