#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "roundtrip/tree/entry_table.hpp"

namespace quendrile {
namespace {

// Random insertions and removals against a std::map, with hashes drawn from
// a few values so that runs of places collide, wrap around the end of the
// table and are shifted back by removals; the table grows past its first
// size on the way. The homes collide either with the same tag bits (the
// top of the hash) or with tags that differ within a run.
class EntryTableUnderCollidingHashes : public testing::TestWithParam<std::uint32_t> {};

TEST_P(EntryTableUnderCollidingHashes, AgreesWithAMap) {
  const std::uint32_t tag_bits = GetParam();
  std::mt19937 random(11);
  std::vector<std::unique_ptr<NodePair>> pairs;
  for (int i = 0; i < 64; ++i) {
    pairs.push_back(std::make_unique<NodePair>(YamlNode(ScalarNode{"k" + std::to_string(i)}), YamlNode()));
  }
  const auto text_of = [&](int i) { return std::string_view(pairs[i]->key.as_scalar()->text); };
  const auto hash_of = [&](int i) {
    return static_cast<std::uint32_t>(i % 5 == 0 ? 15 : i % 7) | (tag_bits * static_cast<std::uint32_t>(i % 3)) << 25;
  };
  EntryTable table;
  std::map<int, std::uint32_t> model;  // pair number to slot
  for (int step = 0; step < 20000; ++step) {
    const int i = static_cast<int>(random() % (step < 10000 ? 12 : pairs.size()));
    if (model.contains(i) && random() % 2 == 0) {
      table.erase(table.find(text_of(i), hash_of(i)));
      model.erase(i);
    } else {
      const auto slot = static_cast<std::uint32_t>(step);
      auto [place, added] = table.insert({pairs[i].get(), slot, hash_of(i)});
      ASSERT_EQ(added, !model.contains(i));
      ASSERT_EQ(place->pair, pairs[i].get());
      if (added) model[i] = slot;
    }
    ASSERT_EQ(table.size(), model.size());
    for (int j = 0; j < static_cast<int>(pairs.size()); ++j) {
      const EntryTable::Place* place = table.find(text_of(j), hash_of(j));
      ASSERT_EQ(place != nullptr, model.contains(j)) << "step " << step << ", pair " << j;
      if (place) {
        ASSERT_EQ(place->slot, model[j]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TagBits, EntryTableUnderCollidingHashes, testing::Values(0u, 1u, 21u));

// Texts of one hash, so that only their comparison tells them apart: those
// the table holds itself (up to 15 bytes), longer ones read through their
// entries, and texts that differ by a trailing zero byte, by their length or
// past the bytes held.
TEST(EntryTable, TellsApartTextsOfOneHash) {
  using namespace std::string_literals;
  const std::vector<std::string> texts = {
      ""s,  "a"s, "a\0"s, "ab"s, "abcdefghijklmno"s, "abcdefghijklmnop"s, "abcdefghijklmnoq"s, "abcdefghijklmn\0"s,
      "abcdefghijklmnopqrstuvwxyz"s, "abcdefghijklmnopqrstuvwxyZ"s,
  };
  constexpr std::uint32_t kHash = 5;
  std::vector<std::unique_ptr<NodePair>> pairs;
  EntryTable table;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    pairs.push_back(std::make_unique<NodePair>(YamlNode(ScalarNode{texts[i]}), YamlNode()));
    ASSERT_TRUE(table.insert({pairs[i].get(), static_cast<std::uint32_t>(i), kHash}).second) << i;
  }
  // Every other text removed: the rest are shifted back over the holes.
  for (std::size_t i = 0; i < texts.size(); i += 2) table.erase(table.find(texts[i], kHash));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const EntryTable::Place* place = table.find(texts[i], kHash);
    if (i % 2 == 0) {
      EXPECT_EQ(place, nullptr) << i;
    } else {
      ASSERT_NE(place, nullptr) << i;
      EXPECT_EQ(place->pair, pairs[i].get()) << i;
      EXPECT_FALSE(table.insert({pairs[i].get(), 0, kHash}).second) << i;
    }
  }
  EXPECT_EQ(table.find("abcdefghijklmnopqrstuvwxy", kHash), nullptr);
}

}  // namespace
}  // namespace quendrile
