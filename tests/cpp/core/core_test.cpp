/*
 * Checks the white-space predicate on code points inside and just outside the Unicode set, then
 * lookup by string view in the seeded string map and a hash seed that stays the same between
 * calls.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/hash.hpp"
#include "core/whitespace.hpp"

namespace quendrile {
namespace {

TEST(WhiteSpace, UnicodeWhiteSpaceOnly) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A,
                     0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  // U+200B, U+FEFF and U+180E are invisible but lack the White_Space property.
  for (char32_t c : {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x200B, 0xFEFF, 0x180E}) {
    EXPECT_FALSE(is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(SeededHash, StringMapLooksUpByView) {
  StringMap<int> map;
  map.emplace("alpha", 1);
  std::string_view key = "alpha";
  ASSERT_TRUE(map.contains(key));
  EXPECT_EQ(map.find(key)->second, 1);
  EXPECT_EQ(process_hash_seed(), process_hash_seed());
}

}  // namespace
}  // namespace quendrile
