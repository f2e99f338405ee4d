#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "resolver/value.hpp"

namespace quendrile {

// How duplicate-key messages show a key, on every load road alike: as YAML
// text of the value Python gets, in flow style. A string is its text ('' when
// empty), other
// scalars their canonical form ("null", "true", "1.0", ".nan"), collections
// "[a, b]" and "{a: 1}"; tags are not shown (without hooks they do not
// change the key). A key pasted together from aliases can run to millions
// of characters, so the text is cut after kShownKeyChars characters, and
// writers stop adding once it is full.
class ShownKey {
 public:
  static constexpr std::size_t kShownKeyChars = 300;

  bool full() const { return text_.size() > kShownKeyBytes; }
  void append(std::string_view text);
  void append_value(const Value& value);
  // The text, cut with a note when it grew past kShownKeyChars characters.
  std::string finish() &&;

 private:
  // Enough bytes for kShownKeyChars characters of up to four bytes, and one more.
  static constexpr std::size_t kShownKeyBytes = kShownKeyChars * 4 + 1;
  void append_scalar(const Value& scalar);
  std::string text_;
};

}  // namespace quendrile
