/*
 * Checks how merge keys are applied to a Value tree and how keys are identified while doing so.
 * The first test rewrites each input tree in place and compares its debug text with that of the
 * expected tree; the second pins the identity text that merge_key_text gives for a key.
 */
#include <gtest/gtest.h>

#include <limits>

#include "build_values.hpp"
#include "decode/merge.hpp"

namespace quendrile {
namespace {

using namespace testing;

// Holds move-only values, and tree is overwritten by the test, which is why the case array is not
// const.
struct MergeCase {
  std::string_view name;
  Value tree;
  Value expected;
};

TEST(ApplyMergeKeys, RebuildsMappingsThatHoldMergeKeys) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Explicit keys beat merged ones, and among merged ones the first source wins. With <<: {x: 1,
  // y: 2} followed by y: 3, the merge places x and y, then 3 replaces the 2 in y's slot, giving
  // {x: 1, y: 3}; with y: 3 first, y keeps its place and x follows it. Sources that are not
  // mappings are left over under a plain "<<" key: 5 and then [6, {z: 1}] leave [5, 6], while z is
  // merged. An explicit "<<" string key beats those leftovers from either side.
  MergeCase cases[] = {
      {"explicit key after the merge wins in place",
       Map(KV(Merge(), Map(KV(S("x"), I(1)), KV(S("y"), I(2)))), KV(S("y"), I(3))),
       Map(KV(S("x"), I(1)), KV(S("y"), I(3)))},
      {"explicit key before the merge wins",
       Map(KV(S("y"), I(3)), KV(Merge(), Map(KV(S("x"), I(1)), KV(S("y"), I(2))))),
       Map(KV(S("y"), I(3)), KV(S("x"), I(1)))},
      {"first mapping of a list wins",
       Map(KV(Merge(), Seq(Map(KV(S("k"), I(1))), Map(KV(S("k"), I(2)), KV(S("j"), I(3)))))),
       Map(KV(S("k"), I(1)), KV(S("j"), I(3)))},
      {"first merge key wins",
       Map(KV(Merge(), Map(KV(S("k"), I(1)))), KV(Merge(), Map(KV(S("k"), I(2))))),
       Map(KV(S("k"), I(1)))},
      {"null and empty list merge nothing",
       Map(KV(Merge(), N()), KV(Merge(), Seq()), KV(S("a"), I(1))), Map(KV(S("a"), I(1)))},
      {"scalar sources gather under one << key",
       Map(KV(Merge(), I(5)), KV(Merge(), Seq(I(6), Map(KV(S("z"), I(1)))))),
       Map(KV(S("<<"), Seq(I(5), I(6))), KV(S("z"), I(1)))},
      {"rest of nested lists keeps its nesting",
       Map(KV(Merge(), Seq(Seq(Map(KV(S("a"), I(1))), I(7))))),
       Map(KV(S("a"), I(1)), KV(S("<<"), Seq(Seq(I(7)))))},
      {"tagged mapping is not merged",
       Map(KV(Merge(), T("!t", Map(KV(S("a"), I(1)))))),
       Map(KV(S("<<"), T("!t", Map(KV(S("a"), I(1))))))},
      {"quoted << before a scalar source keeps its value",
       Map(KV(S("<<"), S("q")), KV(Merge(), I(5))), Map(KV(S("<<"), S("q")))},
      {"quoted << after a scalar source replaces it",
       Map(KV(Merge(), I(5)), KV(S("<<"), S("q")), KV(Merge(), I(6))),
       Map(KV(S("<<"), S("q")))},
      {"source repeats collapse to first position, last value",
       Map(KV(Merge(), Map(KV(S("a"), I(1)), KV(S("b"), I(2)), KV(S("a"), I(3))))),
       Map(KV(S("a"), I(3)), KV(S("b"), I(2)))},
      {"explicit repeats collapse where a merge key stands",
       Map(KV(S("a"), I(1)), KV(Merge(), Map()), KV(S("a"), I(2))), Map(KV(S("a"), I(2)))},
      {"keys compare by exact type",
       Map(KV(I(1), S("int")), KV(F(1.0), S("float")), KV(Merge(), Map(KV(I(1), S("m")), KV(B(true), S("b")),
                                                                        KV(F(-0.0), S("neg")), KV(F(0.0), S("pos"))))),
       Map(KV(I(1), S("int")), KV(F(1.0), S("float")), KV(B(true), S("b")), KV(F(-0.0), S("neg")),
           KV(F(0.0), S("pos")))},
      {"a NaN key matches its own bit pattern",
       Map(KV(F(nan), I(1)), KV(Merge(), Map(KV(F(nan), I(2))))), Map(KV(F(nan), I(1)))},
      {"sources merge their own merge keys first",
       Map(KV(Merge(), Map(KV(Merge(), Map(KV(S("deep"), I(1)))), KV(S("mid"), I(2)))), KV(S("top"), I(3))),
       Map(KV(S("deep"), I(1)), KV(S("mid"), I(2)), KV(S("top"), I(3)))},
      {"a merge tag around any text merges its value",
       Map(KV(T(std::string(kMergeTag), S("x")), Map(KV(S("a"), I(1))))), Map(KV(S("a"), I(1)))},
      {"markers in value and item position become <<",
       Map(KV(S("a"), Merge()), KV(S("b"), Seq(Merge(), T("!t", Merge())))),
       Map(KV(S("a"), S("<<")), KV(S("b"), Seq(S("<<"), T("!t", S("<<")))))},
      {"markers inside complex keys are never applied",
       Map(KV(Map(KV(Merge(), Map(KV(S("x"), I(1))))), I(2)), KV(Seq(Merge()), I(3))),
       Map(KV(Map(KV(S("<<"), Map(KV(S("x"), I(1))))), I(2)), KV(Seq(S("<<")), I(3)))},
      {"mappings without merge keys keep their repeats",
       Seq(Map(KV(S("a"), I(1)), KV(S("a"), I(2))), Merge()),
       Seq(Map(KV(S("a"), I(1)), KV(S("a"), I(2))), S("<<"))},
      {"a marker at the root becomes <<", Merge(), S("<<")},
      {"merges inside sequences and tagged values",
       Seq(T("!t", Map(KV(Merge(), Map(KV(S("a"), I(1))))))), Seq(T("!t", Map(KV(S("a"), I(1)))))},
  };
  for (MergeCase& c : cases) {
    apply_value_merge_keys(c.tree);
    // Comparing text makes the order of entries count and puts both trees into the failure
    // message.
    EXPECT_EQ(debug_value(c.tree), debug_value(c.expected)) << c.name;
  }
}

// Two keys count as the same when these texts match, so the format has to keep different kinds and
// contents apart.
TEST(MergeKeyText, IdentifiesByKindAndContent) {
  struct Case {
    Value value;
    std::string_view text;
  };
  // A leading digit names the kind. Numbers end in ";" while strings, tags and containers state
  // their length or count first, so content cannot run into what follows. "7:2:2:1;5:1:x" reads as
  // a sequence of 2 items, the integer 1 and a string of length 1, "x". "8:1:011" is one pair,
  // null ("0") to true ("11"). Floats are written as their bits in decimal, which separates 0.0
  // from -0.0 and 1.0 from the integer 1.
  Case cases[] = {
      {N(), "0"},
      {B(false), "10"},
      {B(true), "11"},
      {I(-5), "2:-5;"},
      {Value::big_int("123"), "3:123;"},
      {F(1.0), "4:4607182418800017408;"},
      {F(-0.0), "4:9223372036854775808;"},
      {S("ab"), "5:2:ab"},
      {S(""), "5:0:"},
      {T("!t", N()), "6:2:!t0"},
      {Seq(I(1), S("x")), "7:2:2:1;5:1:x"},
      {Map(KV(N(), B(true))), "8:1:011"},
      {Value::timestamp(Date{2002, 12, 14}), "9:2002-12-14;"},
  };
  for (const Case& c : cases) {
    std::string out;
    merge_key_text(out, c.value);
    EXPECT_EQ(out, c.text) << debug_value(c.value);
  }
}

}  // namespace
}  // namespace quendrile
