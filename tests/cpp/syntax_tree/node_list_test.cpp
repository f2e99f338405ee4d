#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "roundtrip/tree/node_list.hpp"

namespace quendrile {
namespace {

// Checks the list against the model before each random change.
void agree_under_random_changes(NodeList<int>& list, std::vector<int>& model, int& next, std::mt19937& random) {
  for (int step = 0; step < 20000; ++step) {
    ASSERT_EQ(list.size(), model.size());
    ASSERT_EQ(list.empty(), model.empty());
    if (!model.empty()) {
      ASSERT_EQ(list.front(), model.front());
      ASSERT_EQ(list.back(), model.back());
      const std::size_t probe = random() % model.size();
      ASSERT_EQ(list[probe], model[probe]);
      const std::size_t slot = list.slot_of(probe);
      ASSERT_EQ(list.locate(&list[probe], slot + random() % 50), std::make_pair(probe, slot));
      ASSERT_EQ(list.locate(&list[probe], 0), std::make_pair(probe, slot));  // a wrong hint costs a search
    }
    if (step % 500 == 0) {
      ASSERT_EQ(std::vector<int>(list.begin(), list.end()), model);
      ASSERT_EQ(std::vector<int>(list.rbegin(), list.rend()), std::vector<int>(model.rbegin(), model.rend()));
    }
    if (model.empty() || random() % 20 < 11) {  // grows slowly, holes pile up
      list.push_back(int(next));
      model.push_back(next++);
    } else {
      const std::size_t at = random() % model.size();
      list.erase_at(at);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
}

// Random appends and removals (enough removals to leave holes and to
// squeeze them out) against a std::vector: positions, iteration both ways,
// front and back, and the positions found from stale hints must agree.
// From an empty list, from one built as one block, whose first change gives
// it its slot table, and from one built in several blocks.
TEST(NodeList, AgreesWithAVectorUnderRandomRemovals) {
  for (const int blocks : {0, 1, 3}) {
    SCOPED_TRACE(blocks);
    std::mt19937 random(7);
    NodeList<int> list;
    std::vector<int> model;
    int next = 0;
    for (int block = 0; block < blocks; ++block) {
      std::vector<int> elements;
      for (int i = 0; i < 100; ++i) elements.push_back(next++);
      model.insert(model.end(), elements.begin(), elements.end());
      list.append_block(elements);
      ASSERT_TRUE(elements.empty());
    }
    agree_under_random_changes(list, model, next, random);
  }
}

TEST(NodeList, ElementsKeepTheirAddressesAndRemovingTheLastLeavesNoHole) {
  NodeList<int> list(std::vector<int>{1, 2, 3, 4});
  const int* second = &list[1];
  list.erase_at(0);
  list.push_back(5);
  EXPECT_EQ(&list[0], second);
  list.erase_at(1);  // 3 and 4 leave holes
  list.erase_at(1);
  list.erase_at(1);  // 5, the last: the holes before it go too
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{2}));
  EXPECT_EQ(&list.back(), second);
  list.erase_at(0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
}

}  // namespace
}  // namespace quendrile
