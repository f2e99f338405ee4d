// libFuzzer harness for the scanner: any input either fails with an error
// whose span lies inside the text, or gives a token list whose spans and
// texts all lie inside their buffers and that ends with one StreamEnd.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scanner/padded_text.hpp"
#include "scanner/scanner.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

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
    (void)list.text(t);
  }
  for (const auto& comment : list.comments) check(comment.span.offset < size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quendrile::PaddedText text(std::string_view(reinterpret_cast<const char*>(data), size));
  for (bool keep_comments : {false, true}) {
    auto result = quendrile::scan_tokens(text.view(), {.keep_comments = keep_comments});
    if (result) {
      check_list(*result, size);
    } else {
      check(result.error().span.offset <= size);
      check(!result.error().message.empty());
    }
  }
  return 0;
}
