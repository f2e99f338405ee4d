/*
 * Pins the order used for sorting mapping keys. One list of key groups drives a comparison of each
 * key with each key, so a single table fixes the order between kinds of value as well as within
 * numbers and texts. A second test checks entry sorting on a whole mapping, with sorting on and
 * off.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/key_order.hpp"
#include "value_builders.hpp"

namespace quendrile::encode {
namespace {
using namespace testing;

const double kInf = std::numeric_limits<double>::infinity();

// Keys listed in ascending order; keys on one line compare equal.
std::vector<std::vector<Value>> ascending_groups() {
  std::vector<std::vector<Value>> groups;
  // Moves each argument into the group; a braced list could only copy its elements.
  const auto group = [&](auto&&... values) {
    std::vector<Value> g;
    (g.push_back(std::move(values)), ...);
    groups.push_back(std::move(g));
  };
  group(N());
  group(Value::boolean(false));
  group(Value::boolean(true));
  // The sign of a NaN picks its end of the number range: this one sorts below negative infinity,
  // the positive one above infinity.
  group(F(-std::nan("")));
  group(F(-kInf));
  group(B("-100000000000000000000000"));
  group(I(std::numeric_limits<std::int64_t>::min()), B("-9223372036854775808"));
  group(F(-1.5));
  group(I(0), F(0.0), F(-0.0), B("-0"));
  group(F(0.5));
  group(I(1), F(1.0), B("1"));
  group(F(1.0000000000000002));
  group(I(2), B("2"));
  // Around 2**54 doubles are 4 apart: a comparison through a 64-bit float
  // would call 2**54, 2**54 + 1 and 2**54 + 2 equal to 2.0**54.
  group(I(18014398509481984), F(18014398509481984.0));
  group(I(18014398509481985));
  group(I(18014398509481986));
  group(I(18014398509481988), F(18014398509481988.0));
  group(I(std::numeric_limits<std::int64_t>::max()));
  // As a double, the int64 maximum rounds up to 2**63, so comparing through doubles would merge
  // this group with the one before it.
  group(F(9223372036854775808.0), B("9223372036854775808"));
  group(B("9223372036854775809"));
  group(F(1e300));
  // This integer is beyond the largest double, about 1.8e308. Converted, it would become infinity
  // and wrongly equal the next group.
  group(B("1" + std::string(400, '0')));
  group(F(kInf));
  // Big integer text that is not a number shares the place of a positive NaN, so it still has a
  // fixed rank.
  group(F(std::nan("")), B("not-a-number"));
  group(S(""));
  group(S("B"));
  group(S("a"));
  group(S("ab"));
  group(S("b"));
  group(S("\xc3\xa9"));
  // Collections and tagged values are not ordered among themselves, whatever they hold.
  group(seq(), map(), T("!t", I(1)), seq(I(1)));
  return groups;
}

TEST(ValueKeyLess, IsAStrictWeakOrderMatchingTheListedOrder) {
  const auto groups = ascending_groups();
  for (std::size_t gi = 0; gi < groups.size(); ++gi)
    for (std::size_t gj = 0; gj < groups.size(); ++gj)
      for (const Value& a : groups[gi])
        for (const Value& b : groups[gj]) {
          // Since gi and gj each run over the whole list, both directions of a pair are tested,
          // and so is each key against itself, which must give false.
          EXPECT_EQ(value_key_less(a, b), gi < gj)
              << debug_value(a) << " vs " << debug_value(b);
        }
}

TEST(MappingEntryOrder, StableSortKeepsEqualKeysInInputOrder) {
  // Each value is the entry's input position, so the expected list reads as positions: null (4), 1
  // and 1.0 (1, 3), "a" (6), both "b" (0, 7), then the two sequences (2, 5).
  Value m = map(S("b"), I(0), I(1), I(1), seq(I(2)), I(2), F(1.0), I(3), N(), I(4), seq(I(1)), I(5),
                S("a"), I(6), S("b"), I(7));
  const auto order = mapping_entry_order(*m.as_mapping(), true);
  std::vector<std::int64_t> tags;
  for (const ValuePair* p : order) tags.push_back(*p->value.as_int());
  EXPECT_EQ(tags, (std::vector<std::int64_t>{4, 1, 3, 6, 0, 7, 2, 5}));

  const auto unsorted = mapping_entry_order(*m.as_mapping(), false);
  for (std::size_t i = 0; i < unsorted.size(); ++i) EXPECT_EQ(*unsorted[i]->value.as_int(), i);
}

}  // namespace
}  // namespace quendrile::encode
