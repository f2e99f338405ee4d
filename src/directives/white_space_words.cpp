/*
 * Splits text at white space and tests for blankness by decoding one code point at a time, so
 * multi-byte spaces count too.
 */
#include "directives/white_space_words.hpp"

#include "core/whitespace.hpp"
#include "encode/utf8_step.hpp"

namespace quendrile {

// The returned views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_white_space_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const encode::CodePoint c = encode::decode_at(text, i);
    const bool space = is_unicode_white_space(c.value);
    // In "a  b" the first space closes "a"; the second finds in_word false and adds nothing.
    if (space && in_word) words.push_back(text.substr(word_start, i - word_start));
    if (!space && !in_word) word_start = i;
    in_word = !space;
    i += c.length;
  }
  // No space follows a word that ends the text, so it is added here.
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

bool is_blank_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const encode::CodePoint c = encode::decode_at(text, i);
    if (!is_unicode_white_space(c.value)) return false;
    i += c.length;
  }
  return true;
}

}  // namespace quendrile
