#pragma once

#include <string_view>
#include <vector>

namespace quendrile {

// The text split at runs of Unicode white space, empty pieces dropped.
std::vector<std::string_view> split_white_space_words(std::string_view text);

// Whether the text holds nothing but Unicode white space (or nothing).
bool is_blank_text(std::string_view text);

}  // namespace quendrile
