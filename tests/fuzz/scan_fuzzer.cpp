// libFuzzer harness for the scanner: any input either fails with an error
// whose span lies inside the text, or gives a token list whose spans and
// texts all lie inside their buffers and that ends with one StreamEnd.
// Collecting comments changes neither the tokens nor the error.

#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "scanner/padded_text.hpp"
#include "scanner/scanner.hpp"

namespace {

using quendrile::fuzzing::check;

void check_list(const quendrile::TokenList& list, std::size_t size) {
  using quendrile::TokenKind;
  check(!list.tokens.empty());
  check(list.tokens.front().kind == TokenKind::StreamStart);
  check(list.tokens.back().kind == TokenKind::StreamEnd);
  for (std::size_t i = 0; i < list.tokens.size(); ++i) {
    const quendrile::Token& t = list.tokens[i];
    check(t.kind != TokenKind::StreamEnd || i + 1 == list.tokens.size());
    check(t.span.offset <= size && t.end_offset <= size && t.end_offset >= t.span.offset);
    std::size_t limit = t.text_owned ? list.owned_text.size() : size;
    check(std::size_t{t.text_offset} + t.text_size <= limit);
  }
  for (const auto& comment : list.comments) check(comment.span.offset < size);
}

bool same_tokens(const quendrile::TokenList& a, const quendrile::TokenList& b) {
  if (a.tokens.size() != b.tokens.size()) return false;
  for (std::size_t i = 0; i < a.tokens.size(); ++i) {
    const quendrile::Token& x = a.tokens[i];
    const quendrile::Token& y = b.tokens[i];
    if (x.kind != y.kind || x.span != y.span || x.end_offset != y.end_offset || x.style != y.style ||
        x.flag != y.flag || a.text(x) != b.text(y)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quendrile::PaddedText text(std::string_view(reinterpret_cast<const char*>(data), size));
  auto plain = quendrile::scan_tokens(text.view());
  auto commented = quendrile::scan_tokens(text.view(), {.keep_comments = true});
  check(plain.has_value() == commented.has_value());
  if (plain) {
    check_list(*plain, size);
    check_list(*commented, size);
    check(plain->comments.empty());
    check(same_tokens(*plain, *commented));
  } else {
    check(plain.error().span.offset <= size);
    check(!plain.error().message.empty());
    check(plain.error().message == commented.error().message && plain.error().span == commented.error().span);
  }
  return 0;
}
