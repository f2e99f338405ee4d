#include <cstddef>
#include <string_view>

#include <gtest/gtest.h>

#include "roundtrip/source/source_lines.hpp"

namespace quendrile::source_lines {
namespace {

// They look back from the offset only as far as the first byte that
// decides, never to the line's start: each answer is the one the whole
// prefix of its line gives.
TEST(SourceLines, FirstOnLineAndLeadsLineDecideFromTheNearestByte) {
  const struct {
    std::string_view text;
    std::size_t at;
    bool first;
    bool leads;
  } cases[] = {
      {"a", 0, true, true},
      {"  a", 2, true, true},
      {"\t a", 2, true, true},
      {"x: a", 3, false, false},
      {"x\n  a", 4, true, true},
      {"x\r\n  a", 5, true, true},
      {"- a", 2, false, true},
      {"- - a", 4, false, true},
      {"  -\ta", 4, false, true},
      {"-a", 1, false, false},
      {"x - a", 4, false, false},
      {"[1, 2]", 4, false, false},
      {"-\n- a", 4, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_on_line(c.text, c.at), c.first) << c.text << " at " << c.at;
    EXPECT_EQ(leads_line(c.text, c.at), c.leads) << c.text << " at " << c.at;
  }
}

// The shared reader answers each offset as lines_below_content does,
// in the order a planner asks and out of it.
TEST(SourceLines, BodyColumnsBelowCommentsAgreeAtEveryOffset) {
  const std::string_view texts[] = {
      "{a: 1, b: 2}\n    # deep\n  \nc: 3\n",
      "[x, y]\n# c\nz\n",
      "a: 1\n\n   \n",
      "one line, no break",
      "k: v\r\n  # c\r\nx\r\n",
  };
  for (const std::string_view text : texts) {
    BodyColumnsBelowComments shared(text);
    for (std::size_t at = 0; at <= text.size(); ++at) {
      EXPECT_EQ(shared.at(at), lines_below_content(text, at).body_column) << text << " at " << at;
    }
    for (std::size_t at = text.size() + 1; at-- > 0;) {
      EXPECT_EQ(shared.at(at), lines_below_content(text, at).body_column) << text << " back at " << at;
    }
  }
}

}  // namespace
}  // namespace quendrile::source_lines
