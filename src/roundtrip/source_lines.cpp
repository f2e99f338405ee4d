/*
 * Scans the text once for line starts, then finds an offset's line by binary search over them, or
 * counts on from the last answer when the offset lies further along the same line.
 */
#include "roundtrip/source_lines.hpp"

#include <algorithm>

#include "core/code_points.hpp"

namespace quendrile {

SourceLines::SourceLines(std::string_view text) : text_(text) {
  const std::uint32_t first = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  starts_.push_back(first);
  const std::size_t size = text.size();
  for (std::size_t i = first; i < size; ++i) {
    const char c = text[i];
    if (c == '\n') {
      starts_.push_back(static_cast<std::uint32_t>(i + 1));
    } else if (c == '\r') {
      // Steps over the LF, so that "\r\n" adds one line start, not two.
      if (i + 1 < size && text[i + 1] == '\n') ++i;
      starts_.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  line_ = 0;
  offset_ = first;
  column_ = 0;
}

LineColumn SourceLines::position(std::uint32_t offset) {
  if (offset < starts_.front()) return {0, 0};
  offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(text_.size()));
  // With 5 answered on a line from 0, asking 9 counts only bytes 5 to 9; asking 3 searches again
  // and recounts from 0.
  const bool same_line = offset >= offset_ && (line_ + 1 == starts_.size() || offset < starts_[line_ + 1]);
  if (!same_line) {
    auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    line_ = static_cast<std::uint32_t>(after - starts_.begin() - 1);
    offset_ = starts_[line_];
    column_ = 0;
  }
  column_ += count_code_points(text_.substr(offset_, offset - offset_));
  offset_ = offset;
  return {line_, column_};
}

}  // namespace quendrile
