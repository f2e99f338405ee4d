#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "roundtrip/tree/compact_text.hpp"

namespace quendrile {
namespace {

// Lengths on both sides of the in-place limit, with bytes that could be
// mistaken for the layout's markers (NUL, 0xFF).
std::vector<std::string> sample_texts() {
  std::vector<std::string> texts;
  for (std::size_t size : {0, 1, 13, 14, 15, 16, 300}) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>("a\0\xff"[i % 3]));
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(CompactText, HoldsEveryLengthThroughCopiesMovesAndAssignments) {
  const std::vector<std::string> texts = sample_texts();
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    CompactText held(text);
    EXPECT_EQ(held.view(), text);
    EXPECT_EQ(held.size(), text.size());
    EXPECT_EQ(held.empty(), text.empty());

    CompactText copy(held);
    EXPECT_EQ(copy, std::string_view(text));
    CompactText moved(std::move(copy));
    EXPECT_EQ(moved, std::string_view(text));
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty

    for (const std::string& other : texts) {  // every length over every other
      CompactText target(other);
      target = held;
      EXPECT_EQ(target, std::string_view(text));
      CompactText source(other);
      target = std::move(source);
      EXPECT_EQ(target, std::string_view(other));
    }
    CompactText& alias = held;
    held = alias;
    EXPECT_EQ(held, std::string_view(text));
  }
}

}  // namespace
}  // namespace quendrile
