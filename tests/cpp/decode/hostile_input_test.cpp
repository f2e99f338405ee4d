// Hostile input: alias bombs, nested anchors, deep nesting and deep trees
// built through aliases, each within time and memory bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "../support/small_stack.hpp"
#include "allocation_meter.hpp"
#include "decode_support.hpp"

namespace quendrile::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Time bounds hold for optimised builds; sanitizer and unoptimised builds,
// and runs under an emulator (whose runner sets QUENDRILE_EMULATED), get room
// for their own slowdown.
int slowdown() {
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
  return 20;
#else
  return std::getenv("QUENDRILE_EMULATED") != nullptr ? 20 : 1;
#endif
}

std::chrono::seconds time_bound(int seconds) { return std::chrono::seconds(seconds * slowdown()); }

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Anchored lists: the first of ten scalars, each later one of ten aliases of
// the one before.
std::string alias_levels(int levels) {
  std::string text = "l0: &l0 [" + repeat("x, ", 9) + "x]\n";
  for (int i = 1; i <= levels; ++i) {
    std::string alias = "*l" + std::to_string(i - 1);
    text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [" + repeat(alias + ", ", 9) + alias + "]\n";
  }
  return text;
}

TEST(AliasBudget, FiveLevelsDecodeAndTheEighthAliasOfTheSixthFails) {
  auto five = decode_stream(PaddedText(alias_levels(5)), ResolverMode::Yaml12, {});
  ASSERT_TRUE(five) << five.error().message;
  auto six = decode_stream(PaddedText(alias_levels(6)), ResolverMode::Yaml12, {});
  ASSERT_FALSE(six);
  EXPECT_EQ(error_summary(six.error()), "error: document expands to too many nodes (possible alias bomb) @7:45");
}

TEST(AliasBudget, BillionLaughsFailsFast) {
  std::string text = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (char level = 'b'; level <= 'i'; ++level) {
    std::string alias = std::string("*") + static_cast<char>(level - 1);
    text += std::string(1, level) + ": &" + level + " [" + repeat(alias + ", ", 8) + alias + "]\n";
  }
  auto start = Clock::now();
  auto out = decode_stream(PaddedText(text), ResolverMode::Yaml12, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "document expands to too many nodes (possible alias bomb)");
  EXPECT_LT(Clock::now() - start, time_bound(5));
}

TEST(AliasBudget, CoversTheWholeStream) {
  // Each document copies a list of 1000 nulls 4000 times: about four million
  // nodes, so the third document passes the budget.
  std::string document = "--- {a: &a [" + repeat("~, ", 999) + "~], b: [" + repeat("*a, ", 3999) + "*a]}\n";
  std::string two = document + document;
  ASSERT_TRUE(decode_stream(PaddedText(two), ResolverMode::Yaml12, {}));
  auto three = decode_stream(PaddedText(two + document), ResolverMode::Yaml12, {});
  ASSERT_FALSE(three);
  EXPECT_EQ(three.error().message, "document expands to too many nodes (possible alias bomb)");
  EXPECT_EQ(three.error().span.line, 2u);
}

TEST(AliasBudget, CountsTheTextThatAliasesCopy) {
  // One node per alias, but each copies a mebibyte: the 257th copy would
  // pass 256 MiB of copied text.
  std::string text = "a: &a " + std::string(1 << 20, 'x') + "\nb: [" + repeat("*a, ", 299) + "*a]\n";
  auto start = Clock::now();
  auto out = decode_stream(PaddedText(text), ResolverMode::Yaml12, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "document expands to too many nodes (possible alias bomb)");
  EXPECT_EQ(out.error().span.column, 4u + 256 * 4);
  EXPECT_LT(Clock::now() - start, time_bound(5));
  // Short texts leave the node count as the only limit.
  EXPECT_TRUE(decode_stream(PaddedText("a: &a " + std::string(1000, 'x') + "\nb: [" + repeat("*a, ", 9999) + "*a]\n"),
                            ResolverMode::Yaml12, {}));
}

TEST(NestedAnchors, CostNoMoreMemoryThanTheirTree) {
  // 999 nested anchored lists of 100 scalars each, about 1 MB of text and not
  // a single alias. Copying each anchored list when it is defined would take
  // about 50 million nodes (gigabytes); the tree itself is about 100,000.
  std::string text;
  for (int i = 0; i < 999; ++i) text += "&a" + std::to_string(i) + " [" + repeat("scalar, ", 100);
  text += "x" + std::string(999, ']');
  ASSERT_GT(text.size(), 800'000u);
  PaddedText padded(text);
  reset_heap_peak();
  std::size_t before = heap_bytes_in_use();
  auto start = Clock::now();
  auto out = decode_stream(padded, ResolverMode::Yaml12, {});
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_LT(heap_peak_bytes() - before, std::size_t{64} << 20);
  EXPECT_LT(Clock::now() - start, time_bound(2));
}

TEST(HugeNumbers, DecodeInLinearTime) {
  // Converting a megabyte of hex digits digit by digit would take hours. Past
  // the conversion cap a radix literal stays a string of its text; a decimal
  // literal is kept as written.
  const std::string hex = "0x" + std::string(1 << 20, 'F');
  const std::string decimal(1 << 20, '7');
  auto start = Clock::now();
  for (ResolverMode mode : {ResolverMode::Yaml12, ResolverMode::Yaml11}) {
    auto out = decode_stream(PaddedText("[" + hex + ", " + decimal + "]"), mode, {.warn_yaml11 = true});
    ASSERT_TRUE(out) << out.error().message;
    const Sequence& items = *out->documents.at(0).as_sequence();
    ASSERT_TRUE(items.at(0).as_string());
    EXPECT_EQ(*items[0].as_string(), hex);
    ASSERT_TRUE(items.at(1).as_big_int());
    EXPECT_EQ(items[1].as_big_int()->text, decimal);
  }
  EXPECT_LT(Clock::now() - start, time_bound(2));
}

TEST(NestingDepth, LimitHoldsInFlowAndBlockOnASmallStack) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const std::string limit = "error: maximum nesting depth (1000) exceeded";
  Row rows[] = {
      {std::string(999, '[') + "x" + std::string(999, ']'), ""},
      {repeat("- ", 999) + "x", ""},
      {repeat("- ", 1000) + "x", limit + " @1:2001"},
      {repeat("{a: ", 999) + "x" + std::string(999, '}'), ""},
  };
  run_on_small_stack([&] {
    for (const Row& row : rows) {
      std::string summary = decode_summary(row.text);
      if (row.expected.empty()) {
        EXPECT_EQ(summary.find("error"), std::string::npos) << summary.substr(0, 200);
      } else {
        EXPECT_EQ(summary, row.expected);
      }
    }
  });
  // A 1000th open flow collection is refused, by the scanner or here.
  std::string flow = decode_summary(std::string(1000, '[') + "x" + std::string(1000, ']'));
  EXPECT_TRUE(flow.starts_with(limit)) << flow;
}

TEST(DeepAliasChain, MergeAndDuplicateChecksOnASmallStack) {
  // c{i} wraps c{i-1} in 998 more lists, the most the nesting limit lets one
  // definition add: a tree about 40,000 levels deep built by aliases, with a
  // merge key at its bottom, used twice as a key.
  constexpr int kLevels = 40;
  constexpr std::size_t kWraps = 998;
  std::string text = "m: &m {x: 1}\nc0: &c0 {<<: *m, y: 0}\n";
  for (int i = 1; i <= kLevels; ++i) {
    text += "c" + std::to_string(i) + ": &c" + std::to_string(i) + " " + std::string(kWraps, '[') + "*c" +
            std::to_string(i - 1) + std::string(kWraps, ']') + "\n";
  }
  std::string last = "*c" + std::to_string(kLevels);
  text += "dup: {? " + last + " : 1, ? " + last + " : 2}\n";
  PaddedText padded(text);

  run_on_small_stack([&] {
    auto failed = decode_stream(padded, ResolverMode::Yaml12, {.duplicate_keys_error = true});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, LoadErrorKind::DuplicateKey);
    EXPECT_TRUE(failed.error().message.starts_with("duplicate mapping key: [[[["));

    auto warned = decode_stream(padded, ResolverMode::Yaml12, {.duplicate_keys_warn = true});
    ASSERT_TRUE(warned) << warned.error().message;
    ASSERT_EQ(warned->warnings.size(), 1u);
    // The merge at the bottom of the last chain was applied.
    const Mapping& root = *warned->documents.at(0).as_mapping();
    const Value* node = &root[kLevels + 1].value;
    std::size_t depth = 0;
    for (; const Sequence* items = node->as_sequence(); ++depth) node = &items->at(0);
    EXPECT_EQ(depth, kLevels * kWraps);
    EXPECT_EQ(debug_value(*node), R"(Mapping([(String("x"), Int(1)), (String("y"), Int(0))]))");
  });
}

}  // namespace
}  // namespace quendrile::testing
