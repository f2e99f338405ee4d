// Merge keys as the decoder reads them: which keys are merge keys in each
// mode, and merges of aliased mappings that carry merge keys of their own.
#include <gtest/gtest.h>

#include "decode_support.hpp"

namespace quendrile::testing {
namespace {

struct Case {
  const char* text;
  ResolverMode mode;
  const char* expected;
};

class MergeKeys : public ::testing::TestWithParam<Case> {};

TEST_P(MergeKeys, Decodes) {
  EXPECT_EQ(decode_summary(GetParam().text, {}, GetParam().mode), GetParam().expected) << GetParam().text;
}

constexpr ResolverMode k12 = ResolverMode::Yaml12;
constexpr ResolverMode k11 = ResolverMode::Yaml11;

INSTANTIATE_TEST_SUITE_P(
    Decoder, MergeKeys,
    ::testing::Values(
        Case{"- &b {x: 1, y: 2}\n- {<<: *b, y: 3}", k12,
             R"(Sequence([Mapping([(String("x"), Int(1)), (String("y"), Int(2))]), )"
             R"(Mapping([(String("x"), Int(1)), (String("y"), Int(3))])]))"},
        Case{"- &b {x: 1, y: 2}\n- {y: 3, <<: *b}", k12,
             R"(Sequence([Mapping([(String("x"), Int(1)), (String("y"), Int(2))]), )"
             R"(Mapping([(String("y"), Int(3)), (String("x"), Int(1))])]))"},
        Case{"- &a {k: 1}\n- &b {k: 2, j: 3}\n- <<: [*a, *b]", k12,
             R"(Sequence([Mapping([(String("k"), Int(1))]), Mapping([(String("k"), Int(2)), (String("j"), Int(3))]), )"
             R"(Mapping([(String("k"), Int(1)), (String("j"), Int(3))])]))"},
        // An alias copies the merge key of its anchor, applied in the copy too.
        Case{"- &a {x: 1}\n- &b {<<: *a, y: 2}\n- {<<: *b, z: 3}", k12,
             R"(Sequence([Mapping([(String("x"), Int(1))]), Mapping([(String("x"), Int(1)), (String("y"), Int(2))]), )"
             R"(Mapping([(String("x"), Int(1)), (String("y"), Int(2)), (String("z"), Int(3))])]))"},
        // A quoted "<<" is an ordinary key; "!!merge" marks a merge key in
        // every mode, whatever its text.
        Case{"- &a {x: 1}\n- {'<<': *a}", k11,
             R"(Sequence([Mapping([(String("x"), Int(1))]), Mapping([(String("<<"), Mapping([(String("x"), Int(1))]))])]))"},
        Case{"- &a {x: 1}\n- {!!merge m: *a}", k11,
             R"(Sequence([Mapping([(String("x"), Int(1))]), Mapping([(String("x"), Int(1))])]))"},
        Case{"%TAG !y! tag:yaml.org,2002:\n---\n- &a {x: 1}\n- {!y!merge <<: *a}", k11,
             R"(Sequence([Mapping([(String("x"), Int(1))]), Mapping([(String("x"), Int(1))])]))"},
        Case{"- &a {x: 1}\n- {!!merge m: *a}", k12,
             R"(Sequence([Mapping([(String("x"), Int(1))]), Mapping([(String("x"), Int(1))])]))"},
        // Empty and scalar sources; a merge in a later document.
        Case{"<<:\na: 1", k12, R"(Mapping([(String("a"), Int(1))]))"},
        Case{"<<: 5\nx: 1", k12, R"(Mapping([(String("<<"), Int(5)), (String("x"), Int(1))]))"},
        Case{"--- a\n--- {<<: {x: 1}}", k12, R"(String("a") | Mapping([(String("x"), Int(1))]))"}));

}  // namespace
}  // namespace quendrile::testing
