// Texts at the edges of what the scanner takes: the size limit of 32-bit
// positions, and a large text whose start misleads the token list's growth.

#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/span.hpp"
#include "scanner/padded_text.hpp"
#include "scanner/scanner.hpp"

namespace quendrile {
namespace {

// The limit holds for every width of size_t.
static_assert(!is_text_too_large(std::size_t{UINT32_MAX} - 1));
static_assert(is_text_too_large(std::size_t{UINT32_MAX}));

// The text is a read-only mapping of zero pages, so only the bytes read cost
// memory: the longest text is scanned (and fails at once on its first byte,
// a zero), one byte more is refused before scanning.
TEST(LargeTexts, LongestTextIsScannedAndOneByteMoreIsRefused) {
#if SIZE_MAX <= UINT32_MAX
  GTEST_SKIP() << "a text of 4 GiB does not fit a 32-bit address space";
#else
  const std::size_t mapped = kMaxTextBytes + 1 + kScanPadding;
  void* zeros = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zeros, MAP_FAILED);
  const auto* text = static_cast<const char*>(zeros);

  auto longest = scan_tokens(std::string_view(text, kMaxTextBytes));
  ASSERT_FALSE(longest);
  EXPECT_EQ(longest.error().message, "disallowed control character U+0000");

  auto longer = scan_tokens(std::string_view(text, kMaxTextBytes + 1));
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error().message, "input text is too large");
  munmap(zeros, mapped);
#endif
}

// The list's capacity is predicted from the density of the text scanned so
// far. A dense start and then one long scalar predict tens of millions of
// tokens for a text of ten thousand, more than a 32-bit address space gives:
// the scan must not depend on the prediction being granted.
TEST(LargeTexts, DenseStartBeforeALongScalar) {
  std::string text = "- [";
  for (int i = 0; i < 5000; ++i) text += "a,";
  text += "a]\n- ";
  const std::size_t scalar_size = std::size_t{64} << 20;
  text.append(scalar_size, 'b');
  const PaddedText padded(std::move(text));

  auto list = scan_tokens(padded.view());
  ASSERT_TRUE(list) << list.error().message;
  // The long scalar, then BlockEnd and StreamEnd.
  ASSERT_GE(list->tokens.size(), 3u);
  const Token& last_scalar = list->tokens[list->tokens.size() - 3];
  EXPECT_EQ(last_scalar.kind, TokenKind::Scalar);
  EXPECT_EQ(list->text(last_scalar).size(), scalar_size);
}

}  // namespace
}  // namespace quendrile
