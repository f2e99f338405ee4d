/*
 * Checks the JSON writer through one table. Each row builds a Value tree, the json helper writes
 * it with the row's indent and key sorting, and the text or error that comes back is compared with
 * an exact string.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "encode/json_writer.hpp"
#include "value_builders.hpp"

namespace quendrile::encode {
namespace {
using namespace testing;

// Folds both outcomes into one string, so a row can expect a failure the same way it expects
// output. On failure the buffer's content is ignored.
std::string json(const Value& v, std::uint32_t indent = 0, bool sort_keys = false) {
  OutputBuffer out;
  const auto written = write_json_value(out, clone_value(v), JsonSettings{indent, sort_keys});
  return written ? std::string(out.view()) : "error: " + written.error();
}

// Sorting goes by the key's text, not its value: 10 precedes 9 because "1" sorts before "9". Keys
// that share a text, such as null and infinity, are both written. The escapes row passes a length
// of 12 so that its trailing NUL is kept.
TEST(JsonWriter, Texts) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Value value;
    std::uint32_t indent;
    bool sort;
    const char* expected;
  } cases[] = {
      {"empty", map(S("a"), seq(), S("b"), map()), 2, false, "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {"compact", map(S("a"), seq(I(1), I(2))), 0, false, "{\"a\":[1,2]}"},
      {"indent 2", map(S("a"), seq(I(1), I(2))), 2, false, "{\n  \"a\": [\n    1,\n    2\n  ]\n}"},
      {"indent 4", seq(I(1)), 4, false, "[\n    1\n]"},
      {"scalars", seq(N(), Value::boolean(false), I(-5), B("123456789012345678901234"), F(1e16),
                      F(0.1), F(std::nan("")), F(-inf)),
       0, false, "[null,false,-5,123456789012345678901234,1.0e+16,0.1,null,null]"},
      {"key texts", map(N(), I(1), Value::boolean(true), I(2), I(1), I(3), F(1.5), I(4), F(inf), I(5),
                        T("!t", S("k")), I(6)),
       0, false, "{\"null\":1,\"true\":2,\"1\":3,\"1.5\":4,\"null\":5,\"k\":6}"},
      {"sorted by text", map(S("a"), I(1), S("B"), I(2), S("ab"), I(3), I(9), I(4), I(10), I(5)), 0, true,
       "{\"10\":5,\"9\":4,\"B\":2,\"a\":1,\"ab\":3}"},
      {"tag dropped", T("!a", T("!b", seq(I(1)))), 0, false, "[1]"},
      {"collection key", map(S("ok"), map(seq(I(1)), I(2))), 0, false,
       "error: a collection cannot be a JSON object key"},
      {"escapes", S(std::string("\"\\/\b\f\n\r\t\x01\x1b\x7f\0", 12) + "\xc2\x85\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xa6"),
       0, false, "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001b\x7f\\u0000\xc2\x85\\u2028\\u2029\xe2\x80\xa6\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json(c.value, c.indent, c.sort), c.expected) << c.name;
}

}  // namespace
}  // namespace quendrile::encode
