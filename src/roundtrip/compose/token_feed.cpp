#include "roundtrip/compose/token_feed.hpp"

namespace quendrile {

void TokenFeed::scan_past(std::uint32_t line, std::uint32_t offset) {
  if (!stream_) return;
  stream_->scan_past(line, offset);
  show_window();
}

bool TokenFeed::pull(std::uint32_t keep_from, std::size_t keep_comments_from) {
  if (stream_ == nullptr || stream_->ended()) return false;
  // A failed pull may have moved the window too: the token before the
  // cursor is still read.
  const bool pulled = stream_->advance(keep_from, keep_comments_from);
  show_window();
  return pulled;
}

void TokenFeed::show_window() {
  owned_text_ = stream_->owned_text();
  lines_scanned_ = stream_->lines_scanned();
  const std::span<const Token> window = stream_->window();
  window_ = window.data();
  base_ = stream_->base();
  limit_ = base_ + static_cast<std::uint32_t>(window.size());
  const std::span<const ScannedComment> comments = stream_->comments();
  comments_ = comments.data();
  comment_base_ = stream_->comment_base();
  comment_limit_ = comment_base_ + comments.size();
}

}  // namespace quendrile
