// Token streams in the compact dump form of scan_helpers.hpp.

#include <string>

#include <gtest/gtest.h>

#include "scan_helpers.hpp"

namespace quendrile::testing {
namespace {

struct StreamCase {
  const char* text;
  const char* tokens;
};

void expect_streams(std::initializer_list<StreamCase> cases) {
  for (const StreamCase& c : cases) {
    EXPECT_EQ(scan_dump(c.text), c.tokens) << "input: " << escape_for_dump(c.text);
  }
}

TEST(TokenStream, BlockStructure) {
  expect_streams({
      {"", ""},
      {"a: 1", "MAP K P(a) : P(1) END"},
      {"a: 1\nb: 2", "MAP K P(a) : P(1) K P(b) : P(2) END"},
      {"a:\n  b: c\nd: e", "MAP K P(a) : MAP K P(b) : P(c) END K P(d) : P(e) END"},
      {"- - a", "SEQ - SEQ - P(a) END END"},
      {"- a\nb", "SEQ - P(a) END P(b)"},
      {"- a: 1\n  b: 2\n- c", "SEQ - MAP K P(a) : P(1) K P(b) : P(2) END - P(c) END"},
      {"? a\n: b", "MAP ?K P(a) : P(b) END"},
      {": b", "MAP : P(b) END"},
      {"a  : b", "MAP K P(a) : P(b) END"},
      {"\"a\": b", "MAP K D(a) : P(b) END"},
      {"'a' : b", "MAP K S(a) : P(b) END"},
      {"*a : b", "MAP K *a : P(b) END"},
      {"&x a: 1", "MAP K &x P(a) : P(1) END"},
      {"!!str a: 1", "MAP K !!str P(a) : P(1) END"},
      // The second ":" opens a mapping without a key; the decoder refuses it.
      {"a: b: c", "MAP K P(a) : P(b) MAP : P(c) END END"},
      {"key: |\nnext: 1", "MAP K P(key) : L() K P(next) : P(1) END"},
  });
}

TEST(TokenStream, IndentlessSequences) {
  expect_streams({
      {"key:\n- a\n- b", "MAP K P(key) : - P(a) - P(b) END"},
      {"a:\n- b\nc: d", "MAP K P(a) : - P(b) K P(c) : P(d) END"},
      {"key:\n  - a", "MAP K P(key) : SEQ - P(a) END END"},
  });
}

TEST(TokenStream, FlowStructure) {
  expect_streams({
      {"[a, b]", "[ P(a) , P(b) ]"},
      {"[a, ]", "[ P(a) , ]"},
      {"[]", "[ ]"},
      {"{a: 1}", "{ K P(a) : P(1) }"},
      {"{'a':1}", "{ S(a) : P(1) }"},
      {"{\"a\":1}", "{ D(a) : P(1) }"},
      {"{'a': 1}", "{ K S(a) : P(1) }"},
      {"{a:b}", "{ P(a:b) }"},
      {"[a: b]", "[ K P(a) : P(b) ]"},
      {"[a:]", "[ K P(a) : ]"},
      {"[a b]", "[ P(a b) ]"},
      {"[a] # c", "[ P(a) ]"},
      {"[a]: b", "MAP K [ P(a) ] : P(b) END"},
      {"{*a\n: b}", "{ *a : P(b) }"},
      {"[*a,*b]", "[ *a , *b ]"},
      {"[!t]", "[ !t ]"},
      // Every flow line is indented more than the block context, whatever
      // its first token; a closing bracket alone may stand at that column.
      {"key: [a\nb]", "error: flow content must be indented more than its block context @1:0:8"},
      {"key: [a,\nb]", "error: flow content must be indented more than its block context @1:0:9"},
      {"key: [\n  a\n]", "MAP K P(key) : [ P(a) ] END"},
      {"key: [\n  \"a\"\n]", "MAP K P(key) : [ D(a) ] END"},
      {"key: {\n  a: 1\n}", "MAP K P(key) : { K P(a) : P(1) } END"},
      {"a:\n  k: [\n ]", "error: flow content must be indented more than its block context @2:1:11"},
      // A closed flow collection's adjacent ":" does not outlive it.
      {"- {}\n- [:v]", "SEQ - { } - [ P(:v) ] END"},
      {"[[]\n, [:v]]", "[ [ ] , [ P(:v) ] ]"},
      {"key: [a,\n b]", "MAP K P(key) : [ P(a) , P(b) ] END"},
      {"[a,\nb]", "[ P(a) , P(b) ]"},
      {"[a,\n\t]", "[ P(a) , ]"},
      // The value of "a" is "b c"; a second ":" in one entry lacks its ",".
      {"{a: b c: d}", "error: missing ',' between flow collection entries @0:7:7"},
  });
}

// An explicit key keeps its flag across a nested collection, a quoted key
// of a flow sequence pair stays on one line, and no block sequence starts on
// the line of an alias or collection key.
TEST(TokenStream, MendedKeyRules) {
  expect_streams({
      {"[? [a]\n: b]", "[ ?K [ P(a) ] : P(b) ]"},
      {"[? {a: b}\n: c]", "[ ?K { K P(a) : P(b) } : P(c) ]"},
      {"[? [[a]]\n: b]", "[ ?K [ [ P(a) ] ] : P(b) ]"},
      // The flag belongs to its own entry only.
      {"[? [a], [b]\n: c]", "error: the implicit key of a flow sequence pair must be on one line @1:0:12"},
      {"[[a]\n: b]", "error: the implicit key of a flow sequence pair must be on one line @1:0:5"},
      {"[\"a\nb\": c]", "error: the implicit key of a flow sequence pair must be on one line @0:1:1"},
      {"['a\nb': c]", "error: the implicit key of a flow sequence pair must be on one line @0:1:1"},
      {"{\"a\nb\": c}", "{ K D(a b) : P(c) }"},
      {"[a]: - b", "error: a block sequence cannot start on the same line as its mapping key @0:5:5"},
      {"*x : - b", "error: a block sequence cannot start on the same line as its mapping key @0:5:5"},
      {"? a\n: - b", "MAP ?K P(a) : SEQ - P(b) END END"},
      {"a:\n  b: c\n \td: e", "error: a tab cannot be used for indentation @2:2:12"},
      {"a:\n  b: \"c\"\n \td: e", "error: a tab cannot be used for indentation @2:2:14"},
      {"a:\n  b: c\n  d: e", "MAP K P(a) : MAP K P(b) : P(c) K P(d) : P(e) END END"},
      // Properties at the mapping's indentation after an empty value start
      // the next key.
      {"a:\n&x c: 3", "MAP K P(a) : K &x P(c) : P(3) END"},
      {"a:\n!!str &x \"c\": 3", "MAP K P(a) : K !!str &x D(c) : P(3) END"},
      {"- a:\n  &x [c]: 3", "SEQ - MAP K P(a) : K &x [ P(c) ] : P(3) END END"},
      {"a:\n  b:\n&x c: 3", "MAP K P(a) : MAP K P(b) : END K &x P(c) : P(3) END"},
      {"? a\n:\n!t c: 3", "MAP ?K P(a) : K !t P(c) : P(3) END"},
  });
}

TEST(TokenStream, DocumentsAndDirectives) {
  expect_streams({
      {"%YAML 1.2\n%TAG ! x\n---\na", "%(YAML 1.2) %(TAG ! x) --- P(a)"},
      {"a\n...\n%YAML 1.2\n---", "P(a) ... %(YAML 1.2) ---"},
      {"a\n---\nb\n...\n", "P(a) --- P(b) ..."},
      {"--- a", "--- P(a)"},
      {"...x", "P(...x)"},
      {"---x", "P(---x)"},
      {"... # c", "..."},
      {"a\n---", "P(a) ---"},
      // A "%" line inside a plain scalar folds into it.
      {"a\n%YAML 1.2", "P(a %YAML 1.2)"},
  });
}

TEST(TokenStream, PropertiesAndAliases) {
  expect_streams({
      {"&a x", "&a P(x)"},
      {"*a", "*a"},
      {"&a:b x", "&a:b P(x)"},
      {"!!str a", "!!str P(a)"},
      {"!local a", "!local P(a)"},
      {"!e!tag a", "!e!tag P(a)"},
      {"! a", "! P(a)"},
      {"!<tag:example,2000:x> a", "!<tag:example,2000:x> P(a)"},
      {"!a{b x", "!a{b P(x)"},
      {"key:\n  &a x", "MAP K P(key) : &a P(x) END"},
      {"key: &a x", "MAP K P(key) : &a P(x) END"},
      {"&é x", "&é P(x)"},
  });
}

TEST(TokenStream, PlainScalarEnds) {
  expect_streams({
      {"a b c", "P(a b c)"},
      {"a   \nb", "P(a b)"},
      {"a\n  b\n\n  c", "P(a b\\nc)"},
      {"a  # c", "P(a)"},
      {"a#b", "P(a#b)"},
      {"a:b", "P(a:b)"},
      {"key: a\n  b", "MAP K P(key) : P(a b) END"},
      {"key: a\nb: c", "MAP K P(key) : P(a) K P(b) : P(c) END"},
      {"- a\n  - b", "SEQ - P(a - b) END"},
      {"a\n# c\nb", "P(a) P(b)"},
      {"[a\n---\n]", "[ P(a ---) ]"},
      {"-x", "P(-x)"},
      {"?x", "P(?x)"},
      {":x", "P(:x)"},
      {"a: -1", "MAP K P(a) : P(-1) END"},
      {"a:\tb", "MAP K P(a) : P(b) END"},
      {"a: b\t# c", "MAP K P(a) : P(b) END"},
      {"é ü: 1", "MAP K P(é ü) : P(1) END"},
      {"[a\n: b\n]", "error: the implicit key of a flow sequence pair must be on one line @0:1:1"},
  });
}

// Texts large enough that the list grows past its initial capacity. The
// first line shifts the later lines' tokens by 0 to 5 places, so that in
// one of the texts the growth comes while a key is inserted in front of
// its flow collection.
TEST(TokenStream, LongTextsGrowTheList) {
  for (std::size_t lines : {3000, 40000}) {
    for (int shift = 0; shift < 6; ++shift) {
      std::string text = shift % 2 ? "&x [a" : "[a";
      std::string tokens = shift % 2 ? "MAP K &x [ P(a)" : "MAP K [ P(a)";
      for (int i = 0; i < shift / 2; ++i) {
        text += ", a";
        tokens += " , P(a)";
      }
      text += "]: b\n";
      tokens += " ] : P(b)";
      for (std::size_t i = 1; i < lines; ++i) {
        text += "[a]: b\n";
        tokens += " K [ P(a) ] : P(b)";
      }
      EXPECT_EQ(scan_dump(text), tokens + " END") << lines << " lines, shift " << shift;
    }
  }
}

}  // namespace
}  // namespace quendrile::testing
