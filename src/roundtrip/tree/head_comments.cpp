/*
 * Filters a node's head lines by their side of the introducer and folds them, or a list of foot
 * lines, into one string.
 */
#include "roundtrip/tree/head_comments.hpp"

namespace quendrile {
namespace {

bool selected(const HeadComment& line, HeadPart part) {
  switch (part) {
    case HeadPart::AboveIntroducer:
      return !line.below_introducer;
    case HeadPart::BelowIntroducer:
      return line.below_introducer;
    // All takes this branch, so both sides are kept in list order.
    default:
      return true;
  }
}

}  // namespace

std::optional<std::string> join_head_comments(const std::vector<HeadComment>& head, HeadPart part) {
  std::optional<std::string> text;
  for (const HeadComment& line : head) {
    if (!selected(line, part)) continue;
    // Tests for an earlier selected line, not for non-empty text: "" then "a" gives "\na".
    if (text) {
      *text += '\n';
      *text += line.text;
    } else {
      text = line.text;
    }
  }
  return text;
}

std::optional<std::string> join_comment_lines(const std::vector<std::string>& lines) {
  // Guards front() below; a single empty line still gives an empty string, not nullopt.
  if (lines.empty()) return std::nullopt;
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace quendrile
