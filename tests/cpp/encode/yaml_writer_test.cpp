/*
 * Tests the YAML writer from Value tree to finished text. Tables pair a tree and its settings with
 * the exact output, final line feed included: one covers layout, styles, tags and reader modes,
 * another covers line width. A last test covers keys too long for the short key form. Settings are
 * built by changing the defaults, so a row shows only what differs.
 */
#include <string>

#include <gtest/gtest.h>

#include "encode/yaml_writer.hpp"
#include "value_builders.hpp"

namespace quendrile::encode {
namespace {
using namespace testing;

// The auto parameter accepts any callable, which lets a row pass a small lambda that changes a
// field or two.
DumpSettings with(auto&& change) {
  DumpSettings s;
  change(s);
  return s;
}
// A const object without an initializer compiles only while DumpSettings gives its fields defaults
// or has a default constructor of its own.
const DumpSettings kDefault;

// Holds a list, a nested mapping and a null, so one tree shows the effect of indentation, flow
// style and null style. The tree is built anew on each call, as each row keeps its own.
Value sample() { return map(S("a"), seq(I(1), I(2)), S("b"), map(S("c"), N())); }

// By default a null is written as nothing inside block collections, but as the word null at the
// root and in flow. A mapping in a list starts on the dash line, while a list in a list starts on
// the next. A tagged collection starts below its tag and is indented even with indentless
// sequences. A collection used as a key is written in flow form to stay on the key's line. The
// literal item's body sits two columns in although the indent is 4.
TEST(DumpYaml, LayoutPerOption) {
  const struct {
    const char* name;
    Value value;
    DumpSettings settings;
    const char* expected;
  } cases[] = {
      {"block", sample(), kDefault, "a:\n  - 1\n  - 2\nb:\n  c:\n"},
      {"indent 4", sample(), with([](auto& s) { s.indent = 4; }), "a:\n    - 1\n    - 2\nb:\n    c:\n"},
      {"indentless", sample(), with([](auto& s) { s.indentless_sequences = true; }),
       "a:\n- 1\n- 2\nb:\n  c:\n"},
      {"flow", sample(), with([](auto& s) { s.flow_style = true; }), "{a: [1, 2], b: {c: null}}\n"},
      {"tilde", sample(), with([](auto& s) { s.null_style = NullStyle::Tilde; }),
       "a:\n  - 1\n  - 2\nb:\n  c: ~\n"},
      {"keyword", sample(), with([](auto& s) { s.null_style = NullStyle::Keyword; }),
       "a:\n  - 1\n  - 2\nb:\n  c: null\n"},
      {"start and end", I(5), with([](auto& s) { s.explicit_start = s.explicit_end = true; }),
       "---\n5\n...\n"},
      {"mapping in list", seq(map(S("a"), I(1), S("b"), I(2))), kDefault, "- a: 1\n  b: 2\n"},
      {"list in list", seq(seq(I(1), I(2)), I(3)), kDefault, "-\n  - 1\n  - 2\n- 3\n"},
      {"nulls in list", seq(N(), N()), kDefault, "-\n-\n"},
      {"root null", N(), kDefault, "null\n"},
      {"root null tilde", N(), with([](auto& s) { s.null_style = NullStyle::Tilde; }), "~\n"},
      {"empty collections", map(S("a"), seq(), S("b"), map()), kDefault, "a: []\nb: {}\n"},
      {"root empty list", seq(), kDefault, "[]\n"},
      {"empty string", seq(S("")), kDefault, "- \"\"\n"},
      {"empty string single", seq(S("")), with([](auto& s) { s.prefer_double_quotes = false; }),
       "- ''\n"},
      {"root literal", S("a\nb"), kDefault, "|-\n  a\n  b\n"},
      {"literal value", map(S("k"), S("x\ny\n")), kDefault, "k: |\n  x\n  y\n"},
      {"literal item", seq(S("x\n")), with([](auto& s) { s.indent = 4; }), "- |\n  x\n"},
      {"carriage return", seq(S("a\r\nb")), kDefault, "- \"a\\r\\nb\"\n"},
      {"single quotes", seq(S("yes"), S("it's"), S("a\tb")),
       with([](auto& s) { s.prefer_double_quotes = false; }), "- 'yes'\n- it's\n- \"a\\tb\"\n"},
      {"quoted flow text", map(S("k"), seq(S("a,b"), S("c"))),
       with([](auto& s) { s.flow_style = true; }), "{k: [\"a,b\", c]}\n"},
      {"colon and question mark in flow", seq(S("a:?"), S("a?b")), with([](auto& s) { s.flow_style = true; }),
       "[a:?, a?b]\n"},
      {"colon and question mark in 1.1 flow", seq(S("a:?"), S("a?b")), with([](auto& s) {
         // Same texts as the row before. Under YAML 1.1 the text a:? gets quotes, while a?b stays
         // plain in both modes.
         s.flow_style = true;
         s.mode = ResolverMode::Yaml11;
       }),
       "[\"a:?\", a?b]\n"},
      {"numbers", seq(F(1e16), F(0.5), B("123456789012345678901234"), I(-7), Value::boolean(true)),
       kDefault, "- 1.0e+16\n- 0.5\n- 123456789012345678901234\n- -7\n- true\n"},
      {"collection key", map(seq(I(1), I(2)), S("x")), kDefault, "[1, 2]: x\n"},
      {"tagged root map", T("!t", map(S("a"), I(1))), kDefault, "!t\n  a: 1\n"},
      {"tagged root scalar", T("!t", S("x")), kDefault, "!t x\n"},
      {"tagged value seq", map(S("k"), T("!t", seq(I(1)))),
       with([](auto& s) { s.indentless_sequences = true; }), "k: !t\n  - 1\n"},
      {"tagged item map", seq(T("!t", map(S("a"), I(1)))), kDefault, "- !t\n  a: 1\n"},
      {"tagged null item", seq(T("!t", N())), kDefault, "- !t\n"},
      {"tagged flow", seq(T("!t", seq(I(1)))), with([](auto& s) { s.flow_style = true; }),
       "[!t [1]]\n"},
      {"tagged keys", map(T("!k", S("a")), I(1), T("!k", S("b")), I(2)), kDefault,
       "!k a: 1\n? !k b\n: 2\n"},
      {"sorted", map(S("b"), I(1), N(), I(2), S("a"), I(3), I(10), I(4), F(2.5), I(5)),
       with([](auto& s) { s.sort_keys = true; }), "null: 2\n2.5: 5\n10: 4\na: 3\nb: 1\n"},
      {"line separators under 1.2", seq(S("x\xc2\x85y")), kDefault, "- x\xc2\x85y\n"},
      {"line separators under 1.1", seq(S("x\xc2\x85y"), S("a\n\xe2\x80\xa8")),
       with([](auto& s) {
         // Single quotes are preferred here, yet both texts come out double-quoted, because only
         // that form can write \N and \L. The line feed in the second text does not make it a
         // literal block for the same reason.
         s.mode = ResolverMode::Yaml11;
         s.prefer_double_quotes = false;
       }),
       "- \"x\\Ny\"\n- \"a\\n\\L\"\n"},
  };
  // The rows are const and dump_yaml is handed a tree of its own, hence the clone.
  for (const auto& c : cases) EXPECT_EQ(dump_yaml(clone_value(c.value), c.settings), c.expected) << c.name;
}

// Folding needs a quoted form, so a plain text that is too wide and has a break point gains
// quotes. In the first row "key: " and the bare text would take 24 columns. With quotes, the first
// line ends at column 15 of 16, and the rest lines up under the opening quote.
TEST(DumpYaml, WidthFoldsQuotedTextsAndFlowLines) {
  const struct {
    const char* name;
    Value value;
    DumpSettings settings;
    const char* expected;
  } cases[] = {
      {"long plain becomes folded quotes", map(S("key"), S("aaaa bbbb cccc dddd")),
       with([](auto& s) { s.width = 16; }), "key: \"aaaa bbbb\n     cccc dddd\"\n"},
      {"folded single quotes", seq(S("aaaa bbbb cccc")),
       with([](auto& s) {
         // The first line, "- 'aaaa", is 7 wide and " bbbb" would make it 12, so each word lands
         // on its own line.
         s.width = 8;
         s.prefer_double_quotes = false;
       }),
       "- 'aaaa\n  bbbb\n  cccc'\n"},
      {"no break point stays plain", seq(S("aaaaaaaaaaaaaaaaaaaa")), with([](auto& s) { s.width = 5; }),
       "- aaaaaaaaaaaaaaaaaaaa\n"},
      {"keys never wrap", map(S("aaaa bbbb cccc"), I(1)), with([](auto& s) { s.width = 5; }),
       "aaaa bbbb cccc: 1\n"},
      {"flow line breaks", map(S("k"), seq(I(100), I(200), I(300), I(400))),
       with([](auto& s) {
         // Flow lines break after the item that passes the width, so they may overrun it. After
         // "100," the line is 9 wide and goes on; after "200," it is 14, so 300 starts a new line.
         s.width = 10;
         s.flow_style = true;
       }),
       "{k: [100, 200,\n  300, 400]}\n"},
      {"flow continuation under a key", map(S("key"), seq(I(100), I(200), I(300))),
       with([](auto& s) {
         // Here "{key: [100," is already 11 wide, so the break comes one item earlier, and the
         // continuation is indented by the setting's 4 columns.
         s.width = 10;
         s.indent = 4;
         s.flow_style = true;
       }),
       "{key: [100,\n    200, 300]}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_yaml(clone_value(c.value), c.settings), c.expected) << c.name;
}

// YAML limits a key written without a question mark to 1024 characters, beyond which a reader may
// reject it. Both block and flow output have to switch to the explicit form.
TEST(DumpYaml, OverlongKeysUseTheExplicitForm) {
  const std::string key(1100, 'k');
  EXPECT_EQ(dump_yaml(map(S(key), I(1)), kDefault), "? " + key + "\n: 1\n");
  EXPECT_EQ(dump_yaml(map(S(key), I(1)), with([](auto& s) { s.flow_style = true; })),
            "{? " + key + ": 1}\n");
  // Exactly 1024 is still within the limit, which guards against an off-by-one in the comparison.
  EXPECT_EQ(dump_yaml(map(S(std::string(1024, 'k')), I(1)), kDefault), std::string(1024, 'k') + ": 1\n");
}

}  // namespace
}  // namespace quendrile::encode
