#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// Which head lines of a node an operation takes: every line, the lines above
// its key or dash line, or the lines between that line and a value below it.
enum class HeadPart : std::uint8_t { All, AboveIntroducer, BelowIntroducer };

// The selected lines joined with a line feed between two lines; nothing
// when no line is selected.
std::optional<std::string> join_head_comments(const std::vector<HeadComment>& head, HeadPart part);

// Foot lines joined the same way.
std::optional<std::string> join_comment_lines(const std::vector<std::string>& lines);

}  // namespace quendrile
